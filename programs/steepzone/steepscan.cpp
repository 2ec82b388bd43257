#include "programs/steepzone/steepscan.h"

#include <cmath>
#include <cstring>
#include <string>

#include "partmodel/params.h"
#include "partmodel/safety.h"
#include "partmodel/textcat.h"
#include "programs/steepzone/passfile.h"
#include "programs/steepzone/scratch.h"
#include "support/console.h"
#include "support/expand.h"
#include "support/freeform.h"
#include "support/ident.h"
#include "support/progress.h"
#include "support/runmarker.h"
#include "support/seqfile.h"
#include "support/status.h"
#include "support/textnum.h"

namespace steepzone {

namespace {

// Kept on purpose: degrees become radians with 0.017444445, not pi/180
// (0.0174533), so 45 degrees is taken as about 44.98; the steep zones of the
// finishing paths made before were cut with it.
constexpr float kDegree = 0.017444445f;  // the program's degree factor
constexpr float kVertical = 99999.0f;    // slope of a segment with no run
constexpr float kGapExtension = 0.1f;

constexpr int kInputUnit = 1;
constexpr int kOutputUnit = 45;
constexpr int kSafetyUnit = 3;

// Both ends belong to the band, so a slope equal to pval is a band value and does not count as
// steep in widen.
bool in_band(const ScanSettings& set, float v) { return set.plim <= v && v <= set.pval; }

// Length of sample segment i in the x-z plane.
float seglen(const ScanWork& w, int i) {
  const double dx = static_cast<double>(w.xs[i + 1]) - w.xs[i];
  const double dz = static_cast<double>(w.zs[i + 1]) - w.zs[i];
  return static_cast<float>(std::sqrt(dx * dx + dz * dz));
}

}  // namespace

ScanSettings scan_settings(const float* par, float safety, bool found) {
  auto P = [par](int i) { return par[i - 1]; };
  ScanSettings s;
  s.n = partmodel::par_int(P(2));
  s.r0 = P(3);
  s.allowance = P(10);
  s.type = partmodel::par_int(P(28));
  s.angle = P(45);
  if (s.type == 601 || s.angle < 1.0f) s.angle = 45.0f;
  s.neighbours = s.type != 601;
  s.pval = std::tan(s.angle * kDegree);
  s.zlim = found ? 2.0f * P(20) + safety : P(18);
  s.lmin = P(4);
  if (s.lmin == 0.0f) s.lmin = s.r0;
  if (s.lmin < 2.0f) s.lmin = 2.0f;
  if (s.lmin > 5.0f) s.lmin = 5.0f;
  s.step = P(7) * 1.0f;
  return s;
}

void finish_settings(ScanSettings& s, float h1) {
  s.dmin = 0.1f;
  if (h1 + s.allowance < s.dmin) s.dmin = h1 + s.allowance;
  s.plim = s.pval - 0.01f * s.pval;
  // 2.0 as long as it lies above the angle's tangent; beyond that (angles
  // from about 63.47 degrees) twice the tangent.
  s.mark = 2.0f > s.pval ? 2.0f : 2.0f * s.pval;
  // The negated test also holds when the tangent is infinite or not a number, where doubling gives
  // no larger value.
  if (!(s.mark > s.pval)) s.mark = HUGE_VALF;
}

void interx(float z0, float x0, float z1, float x1, float z, float& xout) {
  // Also keeps the division below away from zero. For a segment from (0, 10) to (4, 20) and height
  // 15, t is 0.5 and xout 2.
  if (std::fabs(z1 - z0) < 0.01f) return;
  const float t = (z - z0) / (z1 - z0);
  if (t < 0.0f || t > 1.0f) return;
  xout = x0 + t * (x1 - x0);
}

// pos moves forward only, past segments that end left of x - step, so calls for one neighbour must
// come with x not decreasing. The scan itself uses j and leaves pos alone, because the next x may
// need the same segments again.
void distvois(const Pass& nb, int& pos, float x, float z, float& dist, float step, float zlim) {
  dist = 99999.0f;
  const int count = nb.count();
  const std::vector<float>& X = nb.x;
  const std::vector<float>& Z = nb.z;
  while (pos <= count - 1 && X[pos + 1] < x - step) ++pos;
  if (pos > count - 1) return;
  for (int j = pos; j <= count - 1 && X[j] <= x + step; ++j) {
    // Segments touching the height limit are skipped, so a crossing on a gap move does not confirm
    // a slope.
    if (Z[j] < zlim && Z[j + 1] < zlim) {
      // Preset far away, because interx leaves xo untouched when it finds no crossing.
      float xo = 99999.0f;
      interx(Z[j], X[j], Z[j + 1], X[j + 1], z, xo);
      const float d = std::fabs(xo - x);
      if (d < dist) dist = d;
    }
  }
}

// Repeated sweeps that turn a band value next to a steep one into a steep
// one settle on this: each run of band values among segments 2 to n - 1
// becomes steep when a segment just outside it is steep. Done in one pass.
void widen(const ScanSettings& set, std::vector<float>& s, int n) {
  int i = 2;
  while (i <= n - 1) {
    if (!in_band(set, s[i])) {
      ++i;
      continue;
    }
    const int a = i;
    while (i <= n - 1 && in_band(set, s[i])) ++i;
    const int b = i - 1;
    // With pval 0.9992 and plim 0.9892, slopes 1.2, 0.99, 0.995, 0.5 have a run of two band values
    // after a steep one, and both become mark. s[b + 1] may be s[n], which steep_pass keeps at 0.
    if (s[a - 1] > set.pval || s[b + 1] > set.pval) {
      for (int k = a; k <= b; ++k) s[k] = set.mark;
    }
  }
}

// Steep zones grow over up to 0.1 of length into the flat segments next
// to them (not over samples at or above the height limit).
void extend_gaps(const ScanSettings& set, ScanWork& w, int n) {
  std::vector<float>& S = w.s;
  int i = 2;
  while (i <= n - 1) {
    if (S[i] > set.pval || w.zs[i] >= set.zlim) {
      ++i;
      continue;
    }
    if (S[i - 1] > set.pval) {
      float sum = 0.0f;
      int k = i;
      while (k <= n - 1) {
        const float t = sum + seglen(w, k);
        if (t > kGapExtension) break;
        sum = t;
        S[k] = set.mark;
        ++k;
      }
      // Resuming at k would find the marked segment before it and grant another 0.1, or loop
      // forever when nothing was marked.
      i = k + 2;
    } else if (S[i + 1] > set.pval) {
      // Growth runs backward from the flat segment just before the zone. Lengths 0.06 and 0.03 are
      // taken, and a further 0.05 would pass 0.1 and stops it.
      float sum = 0.0f;
      for (int k = i; k >= 1; --k) {
        const float t = sum + seglen(w, k);
        if (t > kGapExtension) break;
        sum = t;
        S[k] = set.mark;
      }
      i = i + 1;
    } else {
      ++i;
    }
  }
}

// A gap shorter than lmin between two steep zones becomes steep.
void fill_gaps(const ScanSettings& set, ScanWork& w, int n) {
  std::vector<float>& S = w.s;
  int i = 1;
  while (i <= n - 1) {
    if (!(S[i] >= set.pval && S[i + 1] <= set.pval)) {
      ++i;
      continue;
    }
    float sum = 0.0f;
    int j = i + 1;
    while (j <= n - 1 && S[j] <= set.pval && sum <= set.lmin) {
      sum += seglen(w, j);
      ++j;
    }
    // A gap that runs to the end of the pass stays open, as no zone follows it. With lmin 3, three
    // segments of 0.9 (2.7) are bridged and four (3.6) are not.
    if (j <= n - 1 && S[j] > set.pval && sum < set.lmin) {
      for (int k = i; k <= j; ++k) S[k] = set.mark;
    }
    // Segment j may be the last of its zone, so it is tested again as the start of the next gap.
    i = j;
  }
}

// Every zone gets one more segment; a zone not longer than dmin is dropped.
void drop_short(const ScanSettings& set, ScanWork& w, int n) {
  std::vector<float>& S = w.s;
  int i = 1;
  while (i <= n - 1) {
    if (!(S[i] >= set.pval)) {
      ++i;
      continue;
    }
    S[i] = set.mark;
    int j = i + 1;
    while (j <= n - 1 && !(S[j] < set.pval)) ++j;
    float sum = 0.0f;
    // The sum stops early once dmin is reached, since adding the last segment cannot bring it back
    // below.
    for (int k = i; k <= j - 2 && sum < set.dmin; ++k) sum += seglen(w, k);
    sum += seglen(w, j - 1);
    // A zone of segments 4 to 6 ends at sample 7, so marking s[7] keeps that end point in the
    // output. j can be n, which has no segment of its own.
    S[j] = set.mark;
    if (sum <= set.dmin) {
      for (int k = i; k <= j; ++k) S[k] = 0.0f;
    }
    i = j + 1;
  }
}

std::int64_t segment_samples(const ScanSettings& set, float x0, float z0, float x1, float z1) {
  if (!(z0 < set.zlim && z1 < set.zlim)) return 1;
  const double dx = static_cast<double>(x1) - x0, dz = static_cast<double>(z1) - z0;
  const float d = static_cast<float>(std::sqrt(dx * dx + dz * dz));
  if (!(d < static_cast<float>(MAX_SAMPLES))) return 0;
  return static_cast<std::int64_t>(d) + 1;
}

bool steep_pass(const ScanSettings& set, const Pass& prev, const Pass& cur, const Pass& next, ScanWork& w,
                std::vector<OutPoint>& out) {
  out.clear();
  const int np = cur.count();
  std::vector<float>& S = w.s;
  w.xs.resize(1);
  w.zs.resize(1);
  w.flag.resize(1);
  int n = 0;
  if (np == 2) {
    // Two points: no samples, so nothing steep.
    S.assign(3, 0.0f);
    return true;
  }
  // Resampling: about one sample a unit of length, one segment a sample
  // where either end is at or above the height limit.
  if (np >= 1) {
    w.xs.push_back(cur.x[1]);
    w.zs.push_back(cur.z[1]);
    w.flag.push_back(1);
    n = 1;
  }
  for (int i = 1; i <= np - 1; ++i) {
    const float x0 = cur.x[i], z0 = cur.z[i], x1 = cur.x[i + 1], z1 = cur.z[i + 1];
    const std::int64_t m = segment_samples(set, x0, z0, x1, z1);
    if (m == 0 || n + m > MAX_SAMPLES) return false;
    const float fm = static_cast<float>(m);
    for (std::int64_t j = 1; j < m; ++j) {
      const float t = static_cast<float>(j) / fm;
      w.xs.push_back(x0 + (x1 - x0) * t);
      w.zs.push_back(z0 + (z1 - z0) * t);
      w.flag.push_back(0);
    }
    w.xs.push_back(x1);
    w.zs.push_back(z1);
    w.flag.push_back(1);
    n += static_cast<int>(m);
  }

  // Slopes, confirmed by a neighbour crossing the same height nearby.
  S.assign(static_cast<std::size_t>(n) + 2, 0.0f);
  int pos_prev = 1, pos_next = 1;
  for (int i = 1; i <= n - 1; ++i) {
    const float dx = std::fabs(w.xs[i + 1] - w.xs[i]);
    float s = dx < 0.0001f ? kVertical : (w.zs[i + 1] - w.zs[i]) / dx;
    if (w.zs[i] >= set.zlim || w.zs[i + 1] >= set.zlim) s = 0.0f;
    S[i] = std::fabs(s);
    if (S[i] > set.plim && set.neighbours) {
      const float xm = (w.xs[i] + w.xs[i + 1]) * 0.5f;
      const float zm = (w.zs[i] + w.zs[i + 1]) * 0.5f;
      float d = 0.0f;
      distvois(prev, pos_prev, xm, zm, d, set.step, set.zlim);
      if (d > set.step) {
        distvois(next, pos_next, xm, zm, d, set.step, set.zlim);
        if (d > set.step) S[i] = 0.0f;
      }
    }
  }

  widen(set, S, n);
  extend_gaps(set, w, n);
  fill_gaps(set, w, n);
  drop_short(set, w, n);

  // Zone ends are kept as samples.
  for (int k = 2; k <= n - 1; ++k) {
    if (S[k] >= set.pval && (S[k - 1] < set.pval || S[k + 1] < set.pval)) w.flag[k] = 1;
  }

  bool seen = false, gap = false;
  for (int k = 1; k <= n; ++k) {
    if (w.zs[k] >= set.zlim) S[k] = 0.0f;
    if (std::fabs(S[k]) >= set.pval) {
      if (gap) out.push_back({w.xs[k - 1], PASS_END});
      gap = false;
      seen = true;
      if (w.flag[k]) out.push_back({w.xs[k], w.zs[k]});
    } else if (seen) {
      gap = true;
    }
  }
  return true;
}

namespace {

[[noreturn]] void input_stop(int status, const std::string& name, const std::string& message) {
  support::runtime_error_stop('F', status == support::ERR_EOF ? support::RTE_END_OF_FILE : support::RTE_READ_FAILED,
                              "read", std::to_string(kInputUnit) + ", " + name, message);
}

void check_write(int status, const std::string& name) {
  if (status != support::OK)
    support::runtime_error_stop('F', support::RTE_WRITE_FAILED, "write", std::to_string(kOutputUnit) + ", " + name,
                                "write failed");
}

std::string blanks(std::size_t n) { return std::string(n, ' '); }

}  // namespace

int run_steepscan() {
  support::ident_set("steepscan");
  float par[partmodel::NPAR] = {};
  static char parstr[partmodel::NPAR * partmodel::PARSTR_LEN];
  partmodel::lioutil(par, parstr, partmodel::PARSTR_LEN);

  float safety = 0.0f;
  int found = 0;
  const int n = partmodel::par_int(par[1]);
  partmodel::lizma(kSafetyUnit, n, safety, found);
  ScanSettings set = scan_settings(par, safety, found == 1);

  // The whole input is read and checked before the output it would
  // replace is touched.
  const std::string out_name = expand_tmp("$TMP/outil.usi");
  const std::string in_name = support::nomout(n, ".usi");
  if (n < 1)
    support::runtime_error_stop(
        'F', support::RTE_OPEN_MISSING, "open", std::to_string(kInputUnit) + ", " + in_name,
        "tool path " + std::to_string(n) + ": the pass file to read is the one this run writes");
  int st = 0;
  support::openuf(kInputUnit, in_name, 1, st);
  support::SegFile* in = support::seg_unit(kInputUnit);
  if (st != support::OK || in == nullptr)
    support::runtime_error_stop('F', support::RTE_OPEN_MISSING, "open", std::to_string(kInputUnit) + ", " + in_name,
                                "file not found");
  PassReader reader(*in);
  PassHeader header;
  st = reader.header(header);
  if (st != support::OK) input_stop(st, in_name, "no header record");
  finish_settings(set, header.h1);

  support::console_free(
      support::FreeLine().text("pval..plim..dmin..xnx..").r(set.pval).r(set.plim).r(set.dmin).r(1.0f));
  support::console_line(blanks(2));
  support::console_line(blanks(2));

  // The whole tool path goes to the scratch files. A value that is no
  // number (NaN, or an infinity that is not a mark) is damaged input; so is
  // a pass too long to resample, found here so that the run stops before
  // writing anything.
  PassTable passes;
  passes.create();
  int p = 0;
  std::int64_t k = 0;
  std::int64_t record = 1;  // the header
  int too_long = 0;         // first pass after the first that needs too many samples
  bool damaged = false;
  auto check = [&](float v) {
    if (std::isnan(v) || v == -HUGE_VALF)
      support::trterr(11, "FILE " + in_name + " RECORD " + std::to_string(record) + " NOT FINITE");
  };
  for (bool more = true; more;) {
    float coord = 0.0f;
    st = reader.pass_start(coord);
    ++record;
    if (st != support::OK) {
      damaged = st == support::ERR_READ;
      break;
    }
    check(coord);
    if (coord > PASS_MARK) continue;
    const std::int64_t first = k + 1;
    std::int64_t samples = 0;
    float px = 0.0f, pz = 0.0f;
    for (;;) {
      float x = 0.0f, z = 0.0f;
      st = reader.point(x, z);
      ++record;
      if (st != support::OK) {
        damaged = st == support::ERR_READ;
        more = false;
        break;
      }
      check(x);
      if (x > PASS_MARK) break;
      check(z);
      if (z > PASS_MARK) z = set.zlim + 1.0f;
      passes.put_point(++k, x, z);
      if (k == first) {
        samples = 1;
      } else if (samples <= MAX_SAMPLES) {
        const std::int64_t m = segment_samples(set, px, pz, x, z);
        samples = m == 0 ? MAX_SAMPLES + 1 : samples + m;
      }
      px = x;
      pz = z;
    }
    passes.put_pass(++p, coord, first, k);
    // A pass of two points is not resampled.
    if (too_long == 0 && p > 1 && k - first + 1 != 2 && samples > MAX_SAMPLES) too_long = p;
  }
  support::close_unit(kInputUnit);
  // The first and the last pass are only neighbours.
  if (too_long != 0 && too_long < p)
    support::runtime_error_stop(
        'F', support::RTE_BAD_VALUE, "read", std::to_string(kInputUnit) + ", " + in_name,
        "pass " + std::to_string(too_long) + " needs more than " + std::to_string(MAX_SAMPLES) + " samples");
  if (damaged)
    support::console_line(" unreadable record in " + in_name + ": reading stopped after pass " + std::to_string(p));

  support::openuf(kOutputUnit, out_name, 2, st);
  support::SegFile* out = support::seg_unit(kOutputUnit);
  check_write(write_header(*out, header), out_name);

  char text[partmodel::TB_WIDTH];
  int len = 0;
  partmodel::chtextg(42, text, sizeof text, len);
  support::console_line(std::string(text, sizeof text));
  support::console_line(blanks(1));
  const int total = p - 2;
  support::progress_bar(total, 0);

  // Each pass with its two neighbours; the window moves one pass at a time.
  Pass prev, cur, next;
  ScanWork work;
  std::vector<OutPoint> pts;
  if (p >= 3) {
    passes.get_pass(1, prev);
    passes.get_pass(2, cur);
  }
  for (int q = 2; q <= p - 1; ++q) {
    passes.get_pass(q + 1, next);
    support::progress_bar(total, q - 1);
    if (!steep_pass(set, prev, cur, next, work, pts))
      support::runtime_error_stop(
          'F', support::RTE_BAD_VALUE, "read", std::to_string(kInputUnit) + ", " + in_name,
          "pass " + std::to_string(q) + " needs more than " + std::to_string(MAX_SAMPLES) + " samples");
    check_write(write_pass_start(*out, cur.coord), out_name);
    for (const OutPoint& o : pts) check_write(write_point(*out, o.x, o.z), out_name);
    check_write(write_point(*out, PASS_END, PASS_END), out_name);
    std::swap(prev, cur);
    std::swap(cur, next);
  }
  passes.close();
  check_write(support::close_unit(kOutputUnit), out_name);
  support::console_line(blanks(56));
  support::console_line(blanks(56));
  return 0;
}

}  // namespace steepzone
