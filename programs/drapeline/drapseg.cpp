#include "programs/drapeline/drapseg.h"

#include <algorithm>
#include <cmath>

#include "programs/drapeline/facetreader.h"
#include "support/console.h"
#include "support/freeform.h"
#include "support/runmarker.h"
#include "support/segfile.h"
#include "support/seqfile.h"
#include "support/status.h"

namespace drapeline {

namespace {

constexpr int SPILL_READ_UNIT = 77;
constexpr float EXTRA = 0.02f;

float col(const Row& r, int c) { return c == 1 ? r.a : c == 2 ? r.b : r.c; }

// Tool height at (x, y) with the extra radius; a failed query stops the run.
float tool_height(float x, float y) {
  // Starting from NO_CONTACT means a query that leaves z untouched reads as no contact; callers
  // compare with that exact value.
  float z = NO_CONTACT;
  int st = 0;
  facetreader::calvalz(x, y, EXTRA, z, st);
  if (st == 1) {
    support::console_free(support::FreeLine().text("PROBLEME AVEC calvalz"));
    support::orderly_stop();
  }
  return z;
}

float floor_div(float d) {
  if (std::fabs(d) < 0.00001f) d = d > 0 ? 0.0001f : -0.0001f;
  return d;
}

// Rejects UNSET (99999) but lets NO_CONTACT (-99999) through, so drapseg stores grid crossings
// without contact as UNSET.
bool valid_height(float z) { return z <= 98000.0f; }

}  // namespace

// The y at x = c on the line through both points: (0, 0) to (10, 20) with c = 5 gives 20 - 5 * 20
// / 10 = 10. Nothing is clamped, so crossings on the lengthened part of a segment are
// extrapolated.
float intgrx(float x1, float x2, float y1, float y2, float c) {
  const float d = floor_div(x2 - x1);
  return y2 - (x2 - c) * (y2 - y1) / d;
}

float intgry(float x1, float x2, float y1, float y2, float c) {
  const float d = floor_div(y2 - y1);
  return x2 - (y2 - c) * (x2 - x1) / d;
}

float intzx(float a, float b, float za, float zb, float t) {
  const float d = floor_div(b - a);
  return za + (t - a) * (zb - za) / d;
}

float intzy(float a, float b, float za, float zb, float t) { return intzx(a, b, za, zb, t); }

float dist3p(float x1, float y1, float z1, float x2, float y2, float z2) {
  const float dx = x1 - x2, dy = y1 - y2, dz = z1 - z2;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Rows count from 1 and the result is a row number. Direction 1 finds the smallest value, any
// other the largest; the strict comparison keeps the earliest of equal rows.
int extcol(const Row* t, int from, int to, int column, int direction) {
  int r = from;
  for (int i = from + 1; i <= to; ++i) {
    const float v = col(t[i - 1], column), best = col(t[r - 1], column);
    if (direction == 1 ? v < best : v > best) r = i;
  }
  return r;
}

// Selection sort that swaps whole rows, with a cost quadratic in their number. Rows with equal
// keys may change their relative order. An empty range (1 to 0) touches nothing, so empty vectors
// can be passed.
void tri3col(Row* t, int from, int to, int direction, int column) {
  for (int i = from; i <= to; ++i) {
    const int r = extcol(t, i, to, column, direction);
    if (r != i) std::swap(t[i - 1], t[r - 1]);
  }
}

// Shared ends are tested before the parallel case, so collinear segments that touch at an end
// still meet there; other parallel pairs, overlapping ones included, report none. x and y may be
// written even when found ends up 0.
void interseg(int& found, const float* A, const float* B, const float* C, const float* D, float& x, float& y) {
  const float e = 0.0000001f;
  auto same = [e](const float* p, const float* q) { return std::fabs(p[0] - q[0]) < e && std::fabs(p[1] - q[1]) < e; };
  found = 1;
  if (same(A, C) || same(A, D)) {
    x = A[0];
    y = A[1];
    return;
  }
  if (same(B, C) || same(B, D)) {
    x = B[0];
    y = B[1];
    return;
  }
  // Determinant of the two line equations. For (0, 0)-(10, 0) and (5, -5)-(5, 5) it is 100, with
  // pAB = 0 and pCD = 50, giving x = 500 / 100 = 5 and y = 0.
  const float den = (B[1] - A[1]) * (C[0] - D[0]) - (A[0] - B[0]) * (D[1] - C[1]);
  if (std::fabs(den) <= e) {
    found = 0;
    return;
  }
  const float pAB = A[0] * B[1] - A[1] * B[0];
  const float pCD = C[0] * D[1] - C[1] * D[0];
  x = (pAB * (C[0] - D[0]) - pCD * (A[0] - B[0])) / den;
  y = (pCD * (B[1] - A[1]) - pAB * (D[1] - C[1])) / den;
  // The 0.005 margin lets rounded results pass on axis-parallel segments, whose range in one
  // coordinate has no width. The negated form also counts a NaN as outside.
  auto outside = [](float v, float p, float q) {
    return !(v >= std::min(p, q) - 0.005f && v <= std::max(p, q) + 0.005f);
  };
  if (outside(x, A[0], B[0]) || outside(x, C[0], D[0]) || outside(y, A[1], B[1]) || outside(y, C[1], D[1])) found = 0;
}

// Crossings come out in the order of the level points, not along the segment, so the caller has to
// sort them.
void intniv(const Levels& lv, const float* e1, const float* e2, std::vector<Row>& out) {
  out.clear();
  // A level edge can meet the segment only where their boxes, widened by
  // the intersection's tolerance, overlap.
  const float m = 0.011f;
  // Both segments are allowed 0.005 in interseg, so a margin of 0.011, just over their sum, keeps
  // this box test from discarding a crossing it would accept.
  const float bx0 = std::min(e1[0], e2[0]) - m, bx1 = std::max(e1[0], e2[0]) + m;
  const float by0 = std::min(e1[1], e2[1]) - m, by1 = std::max(e1[1], e2[1]) + m;
  auto test = [&](std::int64_t i, const Row& p, const Row& q) {
    // A coordinate above 90,000 marks a separator, so no edge may start or end there.
    if (p.a > 90000.0f || p.b > 90000.0f || q.a > 90000.0f || q.b > 90000.0f) return;
    if (p.c != q.c || lv.file_edge(i)) return;
    if (std::max(p.a, q.a) < bx0 || std::min(p.a, q.a) > bx1 || std::max(p.b, q.b) < by0 || std::min(p.b, q.b) > by1)
      return;
    const float c[2] = {p.a, p.b}, d[2] = {q.a, q.b};
    int found = 0;
    float x = 0, y = 0;
    interseg(found, e1, e2, c, d, x, y);
    if (found) out.push_back({x, y, p.c});
  };
  const std::int64_t held = static_cast<std::int64_t>(lv.points.size());
  // The edges held, through their index, in the order of the points.
  thread_local std::vector<std::int64_t> near;
  lv.edges_near(bx0, bx1, by0, by1, near);
  for (std::int64_t i : near)
    test(i, lv.points[static_cast<std::size_t>(i - 1)], lv.points[static_cast<std::size_t>(i)]);
  if (!lv.spilled || held == 0) return;
  if (support::open_seg_unit(SPILL_READ_UNIT, lv.spill_path, false) != support::OK) return;
  support::SegFile* f = support::seg_unit(SPILL_READ_UNIT);
  // The first spilled edge joins the last point in memory to the first in the file: with 50,000
  // held, it is edge 50,000, between points 50,000 and 50,001. The spill has no index and is read
  // from its start on every call.
  Row prev = lv.points.back();
  std::int64_t i = held;
  std::vector<unsigned char> rec;
  while (f->read_record(rec) == support::OK) {
    support::RecordReader r(rec);
    Row p;
    if (r.get_real(p.a) != 0 || r.get_real(p.b) != 0 || r.get_real(p.c) != 0) break;
    test(i, prev, p);
    prev = p;
    ++i;
  }
  support::close_unit(SPILL_READ_UNIT);
}

// Expects rows sorted by along. Gaps are measured from the previous row, so a run can grow longer
// than 0.01. Alongs 1.000, 1.008, 1.016 with heights 5, 7, 6 become two rows, at 1.000 and 1.016,
// both at height 7.
void thin_levels(const std::vector<Row>& lr, std::vector<Row>& tl) {
  tl.clear();
  const int m = static_cast<int>(lr.size());
  if (m == 0) return;
  // The first crossing is kept; a run's first row is replaced by its start.
  tl.push_back(lr[0]);
  bool open = false;
  float a0 = 0, hr = NO_CONTACT;
  auto close = [&](float across, float a1) {
    tl.back() = {across, a0, hr};
    tl.push_back({across, a1, hr});
    open = false;
  };
  for (int i = 1; i < m; ++i) {
    const Row& r = lr[static_cast<std::size_t>(i)];
    const Row& q = lr[static_cast<std::size_t>(i - 1)];
    if (r.b - q.b <= 0.01f) {
      if (!open) {
        // Each run has its own height: the highest of its rows.
        open = true;
        a0 = q.b;
        hr = q.c;
      }
      hr = std::max(hr, r.c);
    } else {
      if (open) close(r.a, q.b);
      tl.push_back(r);
    }
  }
  if (open) close(lr.back().a, lr.back().b);
}

void fusion(std::vector<Row>& merged, const std::vector<Row>& grid, const std::vector<Row>& levels, float h,
            std::vector<Row>* dropped) {
  merged.clear();
  if (dropped) dropped->clear();
  auto drop = [&](const Row& r) {
    if (dropped && valid_height(r.c)) dropped->push_back(r);
  };
  auto pass = [&](const std::vector<Row>& t, float end_gap, float gap, bool keep_unset) {
    const int n = static_cast<int>(t.size());
    if (n < 3)
      for (const Row& r : t) drop(r);
    for (int i = 2; i <= n - 1; ++i) {
      const Row& p = t[static_cast<std::size_t>(i - 2)];
      const Row& r = t[static_cast<std::size_t>(i - 1)];
      const Row& q = t[static_cast<std::size_t>(i)];
      const float d1 = dist3p(p.a, p.b, p.c, r.a, r.b, r.c);
      const float d2 = dist3p(r.a, r.b, r.c, q.a, q.b, q.c);
      if (i == 2) {
        if (d1 <= end_gap * h)
          merged.push_back(p);
        else
          drop(p);
      }
      if (i == n - 1) {
        if (d2 <= end_gap * h)
          merged.push_back(q);
        else
          drop(q);
      }
      if (d1 <= gap * h || d2 <= gap * h || (keep_unset && r.c > 98000.0f))
        merged.push_back(r);
      else
        drop(r);
    }
  };
  pass(grid, 1.5f, 1.6f, true);
  pass(levels, 1.5f, 1.4f, false);
  tri3col(merged.data(), 1, static_cast<int>(merged.size()), 1, 2);
}

bool chord_may_cut(const Row* p, const Row& a, const Row& b, const Row* n) {
  // Where the tool's height bends down with curvature k, a chord of length
  // L stands k L^2 / 8 below it, and the slope changes at its ends by about
  // k (L + L') / 2 >= k L / 2 against the neighbouring chords (L' long): a
  // bend d of the slope there gives a sag of at most about d L / 4.
  constexpr double SAG = 0.0025;
  auto xy = [](const Row& u, const Row& v) {
    const double dx = static_cast<double>(v.a) - u.a, dy = static_cast<double>(v.b) - u.b;
    return std::sqrt(dx * dx + dy * dy);
  };
  auto slope = [&](const Row& u, const Row& v) { return (static_cast<double>(v.c) - u.c) / std::max(xy(u, v), 0.001); };
  if (!p && !n) return true;
  const double s = slope(a, b);
  double bend = 0;
  if (p) bend = std::max(bend, slope(*p, a) - s);
  if (n) bend = std::max(bend, s - slope(b, *n));
  return bend * xy(a, b) / 4 > SAG;
}

void chord_points(const Row& a, const Row& b, std::vector<Row>& out, std::vector<Row>& prof, double cut) {
  constexpr float STEP = 0.05f;       // largest distance of two tool heights
  constexpr double MISS = 0.005;      // what the chord may pass below them
  constexpr int MAX_SAMPLES = 20000;  // tool heights of one chord at most
  const double dx = static_cast<double>(b.a) - a.a, dy = static_cast<double>(b.b) - a.b;
  const double len = std::sqrt(dx * dx + dy * dy);
  if (!(len > 0.0) || !(len < 1.0e6)) return;
  // prof: (t along the chord from 0 to 1, 0, tool height); -99999 where
  // nothing is under the tool.
  prof.clear();
  auto sample = [&](double t) {
    const float x = static_cast<float>(a.a + t * dx), y = static_cast<float>(a.b + t * dy);
    prof.push_back({static_cast<float>(t), 0.0f, tool_height(x, y)});
  };
  const int n = std::clamp(static_cast<int>(std::ceil(len / STEP)), 2, MAX_SAMPLES / 2);
  prof.push_back({0.0f, 0.0f, a.c});
  for (int i = 1; i < n; ++i) sample(static_cast<double>(i) / n);
  prof.push_back({1.0f, 0.0f, b.c});
  // Where the heights climb, closer samples (their 3-D distance at most
  // about the step).
  for (std::size_t i = 0; i + 1 < prof.size() && static_cast<int>(prof.size()) < MAX_SAMPLES;) {
    const Row& p = prof[i];
    const Row& q = prof[i + 1];
    const double gap_xy = (static_cast<double>(q.a) - p.a) * len;
    if (valid_height(p.c) && valid_height(q.c) && p.c != NO_CONTACT && q.c != NO_CONTACT &&
        std::fabs(q.c - p.c) > STEP && gap_xy > 0.001) {
      const double t = 0.5 * (static_cast<double>(p.a) + q.a);
      const float x = static_cast<float>(a.a + t * dx), y = static_cast<float>(a.b + t * dy);
      prof.insert(prof.begin() + static_cast<std::ptrdiff_t>(i + 1), Row{static_cast<float>(t), 0, tool_height(x, y)});
      continue;
    }
    ++i;
  }
  const std::size_t m = prof.size();
  double deepest = 0;
  for (std::size_t k = 1; k + 1 < m; ++k) {
    const Row& r = prof[k];
    if (r.c == NO_CONTACT) continue;
    deepest = std::max(deepest, r.c - (a.c + static_cast<double>(r.a) * (static_cast<double>(b.c) - a.c)));
  }
  if (!(deepest > cut)) return;
  // The deepest miss of the chord i..j becomes a point, then each half in
  // turn, from the start (a stack of spans, the later half below).
  std::vector<std::pair<std::size_t, std::size_t>> spans = {{0, m - 1}};
  std::vector<std::size_t> keep;
  while (!spans.empty()) {
    const auto [i, j] = spans.back();
    spans.pop_back();
    const Row& p = prof[i];
    const Row& q = prof[j];
    double worst = MISS;
    std::size_t at = 0;
    for (std::size_t k = i + 1; k < j; ++k) {
      const Row& r = prof[k];
      if (r.c == NO_CONTACT) continue;
      const double f = (static_cast<double>(r.a) - p.a) / (static_cast<double>(q.a) - p.a);
      const double chord = p.c + f * (static_cast<double>(q.c) - p.c);
      if (r.c - chord > worst) {
        worst = r.c - chord;
        at = k;
      }
    }
    if (at == 0) continue;
    keep.push_back(at);
    spans.push_back({at, j});
    spans.push_back({i, at});
  }
  std::sort(keep.begin(), keep.end());
  for (std::size_t k : keep) {
    const double t = prof[k].a;
    out.push_back({static_cast<float>(a.a + t * dx), static_cast<float>(a.b + t * dy), prof[k].c});
  }
}

void drapseg(Run& run, float x1, float y1, float x2, float y2, int& f) {
  const float h = run.h;
  float M[9];
  facetreader::repseg(x1, y1, x2, y2, M);
  Row P1, P2;
  facetreader::versloc(x1, y1, 0, P1.a, P1.b, P1.c, M);
  facetreader::versloc(x2, y2, 0, P2.a, P2.b, P2.c, M);
  const float s1 = P1.b, s2 = P2.b;
  const float dx = x2 - x1, dy = y2 - y1;
  float L = std::sqrt(dx * dx + dy * dy);
  if (!std::isfinite(L)) L = static_cast<float>(std::hypot(static_cast<double>(dx), static_cast<double>(dy)));
  const float k = 1.5f * h / L;
  const float e1[2] = {x1 - k * dx, y1 - k * dy}, e2[2] = {x2 + k * dx, y2 + k * dy};
  const float xlo = std::min(e1[0], e2[0]), xhi = std::max(e1[0], e2[0]);
  const float ylo = std::min(e1[1], e2[1]), yhi = std::max(e1[1], e2[1]);
  int u = 0;

  // Grid crossings: lines of constant x, then of constant y (memory lines
  // before spilled ones in each).
  std::vector<Row>& gr = run.grid_rows;
  gr.clear();
  auto cross = [&](const Grid& grid, float lo, float hi) {
    grid.lines_between(lo, hi, run.line_ids);
    for (int id : run.line_ids) {
      const GridLine& l = grid.lines[static_cast<std::size_t>(id)];
      if (static_cast<int>(gr.size()) >= CROSSINGS_MAX) support::trterr(100, "TABLEAU resusi");
      const float V = l.value;
      Row c;
      float t;
      if (grid.constant_x) {
        t = intgrx(x1, x2, y1, y2, V);
        c = {V, t, 0};
      } else {
        t = intgry(x1, x2, y1, y2, V);
        c = {t, V, 0};
      }
      float zc = 0;
      if (!grid.height_on_line(l, t, zc, run.line_pts)) {
        const float z = tool_height(c.a, c.b);
        if (z == NO_CONTACT) {
          zc = UNSET;
          if (gr.empty()) u = 1;
        } else {
          zc = z;
        }
      }
      c.c = zc;
      gr.push_back(c);
    }
  };
  cross(run.gx, xlo, xhi);
  cross(run.gy, ylo, yhi);
  for (Row& r : gr) facetreader::versloc(r.a, r.b, r.c, r.a, r.b, r.c, M);
  tri3col(gr.data(), 1, static_cast<int>(gr.size()), 1, 2);

  // Level crossings, repeats of the previous crossing dropped.
  intniv(run.levels, e1, e2, run.crossings);
  std::vector<Row>& lr = run.level_rows;
  lr.clear();
  for (std::size_t i = 0; i < run.crossings.size(); ++i) {
    if (static_cast<int>(lr.size()) >= CROSSINGS_MAX) support::trterr(100, "TABLEAU rescbn");
    const Row& c = run.crossings[i];
    if (i > 0) {
      const Row& p = run.crossings[i - 1];
      if (std::fabs(c.c - p.c) < 0.0001f && std::fabs(c.a - p.a) < 0.02f && std::fabs(c.b - p.b) < 0.02f) continue;
    }
    Row r;
    facetreader::versloc(c.a, c.b, c.c, r.a, r.b, r.c, M);
    lr.push_back(r);
  }
  tri3col(lr.data(), 1, static_cast<int>(lr.size()), 1, 2);
  thin_levels(lr, run.thinned);

  std::vector<Row>& mf = run.merged;
  fusion(mf, gr, run.thinned, h, &run.dropped);
  // A curve where a row was dropped has its chords checked as it is
  // written.
  const bool drops = !run.dropped.empty();
  if (drops) run.check_chords = true;
  // Alongs of the rows with a height that the merge dropped: a chord of
  // the curve across one of them is checked against the tool.
  std::vector<float>& gone = run.dropped_along;
  gone.clear();
  for (const Row& r : run.dropped) gone.push_back(r.b);
  std::sort(gone.begin(), gone.end());
  auto dropped_between = [&](float lo, float hi) {
    auto it = std::upper_bound(gone.begin(), gone.end(), lo);
    return it != gone.end() && *it < hi;
  };
  const int nf = static_cast<int>(mf.size());
  auto row = [&](int j) -> Row& { return mf[static_cast<std::size_t>(j - 1)]; };

  // The segment's ends among the merged rows.
  int jf = 1, jl = nf;
  bool start_found = false, end_found = false, inside = false;
  for (int j = 1; j <= nf; ++j) {
    if (j < nf) {
      const Row& a = row(j);
      const Row& b = row(j + 1);
      // A row without height gives no height to interpolate.
      const bool heights = valid_height(a.c) && valid_height(b.c);
      if (a.b <= s1 && s1 < b.b) {
        jf = j + 1;
        if (heights) {
          P1.c = intzx(a.b, b.b, a.c, b.c, s1);
          start_found = true;
        }
      }
      if (a.b <= s2 && s2 < b.b) {
        jl = j;
        if (heights) {
          P2.c = intzx(a.b, b.b, a.c, b.c, s2);
          end_found = true;
        }
      }
    }
    if (s1 < row(j).b && row(j).b < s2) inside = true;
  }
  // An end between two merged rows takes their interpolated height, but
  // never less than the tool's height there: the chord between two rows
  // passes below a rounded part.
  Row Q1, Q2;
  facetreader::versglob(P1.a, P1.b, P1.c, Q1.a, Q1.b, Q1.c, M);
  const float z1 = tool_height(Q1.a, Q1.b);
  Q1.c = start_found ? std::max(Q1.c, z1) : z1;
  facetreader::versglob(P2.a, P2.b, P2.c, Q2.a, Q2.b, Q2.c, M);
  const float z2 = tool_height(Q2.a, Q2.b);
  Q2.c = end_found ? std::max(Q2.c, z2) : z2;
  if (!inside && nf != 0) jl = 0;

  auto global = [&](const Row& r) {
    Row g;
    facetreader::versglob(r.a, r.b, r.c, g.a, g.b, g.c, M);
    return g;
  };
  std::int64_t w = 0;
  // Start point.
  if (Q1.c != NO_CONTACT) {
    if (nf >= 1 && start_found && std::fabs(Q1.c - row(jf).c) > 3.0f * h) Q1.c = tool_height(Q1.a, Q1.b);
    if (run.E.c != UNSET) {
      Q1.c = std::max(Q1.c, run.E.c);
    } else {
      if (run.S.a > 90000.0f) run.S = Q1;
      run.g = 1.0f;
    }
    bool far = true;
    if (nf >= 1) {
      const Row G = global(row(jf));
      far = dist3p(G.a, G.b, G.c, Q1.a, Q1.b, Q1.c) >= 0.05f;
    }
    if (far && run.g >= 0.05f && Q1.c < 98000.0f && Q1.c != NO_CONTACT) {
      run.put_point(Q1.a, Q1.b, Q1.c);
      ++w;
    }
  }
  // The last point written in the curve being built and its along; a
  // chord from it that spans a dropped row gets the points of the part
  // where it would pass below the tool.
  bool have_last = run.ce + w >= run.cs;
  Row last = run.last_point;
  float last_along = s1;
  bool skipped = false;
  auto mend_to = [&](const Row& to, float along) {
    if (!have_last || !(skipped || dropped_between(last_along, along))) return;
    run.inserted.clear();
    chord_points(last, to, run.inserted, run.profile);
    for (const Row& q : run.inserted) {
      run.put_point(q.a, q.b, q.c);
      ++w;
    }
  };
  // Interior.
  Row Gprev;
  for (int j = jf; j <= jl; ++j) {
    if (j != jl) {
      Row& a = row(j);
      Row& b = row(j + 1);
      if (b.b - a.b <= 0.05f && std::fabs(b.c - a.c) <= 0.2f) {
        // The pair meets at its mean along, at the higher of its
        // heights (the mean would lower one of them).
        const float al = (a.b + b.b) / 2.0f, he = std::max(a.c, b.c);
        a.b = b.b = al;
        a.c = b.c = he;
      }
    }
    const Row G = global(row(j));
    if (G.c > 98000.0f) {
      run.ce += w;
      run.put_curve();
      run.check_chords = drops;
      w = 0;
      have_last = false;
    } else if (!(j != jf && std::fabs(Gprev.b - G.b) <= 0.05f && std::fabs(Gprev.c - G.c) > 2.0f * h)) {
      mend_to(G, row(j).b);
      run.put_point(G.a, G.b, G.c);
      ++w;
      have_last = true;
      last = G;
      last_along = row(j).b;
      skipped = false;
    } else {
      skipped = true;
      run.check_chords = true;
    }
    Gprev = G;
  }
  // End point: kept for the next segment's start or the closing point.
  run.end_touched = Q2.c != NO_CONTACT;
  if (Q2.c != NO_CONTACT) {
    if (jl >= 1) {
      if (end_found && std::fabs(Q2.c - row(jl).c) > 3.0f * h) Q2.c = tool_height(Q2.a, Q2.b);
      const Row G = global(row(jl));
      run.g = dist3p(G.a, G.b, G.c, Q2.a, Q2.b, Q2.c);
      // The end is written next (the next segment's start or the closing
      // point): the chord to it is mended here.
      const std::int64_t before = w;
      mend_to(Q2, s2);
      if (w != before) run.g = dist3p(run.last_point.a, run.last_point.b, run.last_point.c, Q2.a, Q2.b, Q2.c);
    } else {
      run.g = 1.0f;
    }
    run.E = Q2;
  }
  run.ce += w;
  f = (nf <= 1 && u == 1) ? 0 : 1;
}

}  // namespace drapeline
