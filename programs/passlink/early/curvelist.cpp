/*
 * Turns the curve list into a CurveTable and, for passlink30, leaves out short curves that are
 * nearly straight. lecture parses a line, checks its two end records and may hand the pair to
 * courbe_valide, which reads the points and decides from the two figures of ecart_courbe; dist_seg
 * and distpt supply the distances behind them. Records are checked and read through g_points, so
 * the point file has to be open before lecture meets a curve line. Lines that pass are stored with
 * their level groups, and the points between the ends are checked once the list is complete.
 */
#include "programs/passlink/early/curvelist.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "partmodel/resfile.h"
#include "support/fields.h"
#include "support/freeform.h"
#include "support/revision.h"
#include "support/runmarker.h"
#include "support/seqfile.h"
#include "support/status.h"

namespace earlylink {

namespace {

constexpr int kTabUnit = 10;
constexpr int kDropUnit = 3;
constexpr int kAsciiUnit = 12;
constexpr std::size_t kLineMax = 1u << 20;

bool early30() { return support::revision() == support::Revision::passlink30; }

bool blank(const std::string& line) {
  for (char ch : line)
    if (ch != ' ' && ch != '\t' && ch != '\r') return false;
  return true;
}

[[noreturn]] void bad_line(long long n, const char* what) {
  support::trterr(11, "FILE QRLCON.TAB LINE " + std::to_string(n) + " " + what);
}

// Every record a curve names holds a point the result file can write; the
// records of overlapping curves are read once.
void check_points(const CurveTable& t) {
  std::vector<std::pair<int, int>> spans;
  for (int c = 1; c <= t.count(); ++c) {
    if (t.separator(c)) continue;
    const int f = t.first[static_cast<std::size_t>(c)], l = t.last[static_cast<std::size_t>(c)];
    spans.emplace_back(std::min(f, l), std::max(f, l));
  }
  // Sorted by lower record, the spans can be checked in one sweep: 2-10 and 5-20 are checked as
  // 2-10 and then 11-20.
  std::sort(spans.begin(), spans.end());
  std::int64_t next = 0;  // first record not yet checked
  for (const auto& [lo, hi] : spans) {
    // A span lying wholly within those already checked gives a reversed range (after 2-10, the
    // span 4-6 asks for 11 to 6), which counts on the call treating it as empty.
    g_points.check_points(std::max<std::int64_t>(lo, next), hi);
    next = std::max<std::int64_t>(next, static_cast<std::int64_t>(hi) + 1);
  }
}

}  // namespace

int curve_capacity() { return early30() ? 50000 : 100000; }

void lecture(int a, CurveTable& table, int d, bool debug) {
  // The reset also discards the start index, which would otherwise still describe the curves of an
  // earlier reading.
  table = CurveTable{};
  // Group 1 exists before any line is read, so an empty list still leaves one group, running from
  // curve 1 to curve 0.
  table.levels.push_back(1);
  table.groups = 1;
  const bool v30 = early30();
  const int capacity = curve_capacity();
  int st = 0;
  if (v30 && debug) support::ouvseq(kDropUnit, "$TMP/qrlmin.dat", 2, st);
  support::ouvseq(kTabUnit, "$TMP/qrlcon.tab", 1, st);
  support::TextFile* f = support::text_unit(kTabUnit);
  if (st == 0 && f != nullptr) {
    bool have_level = false;
    int current = 0;
    std::string line;
    long long lineno = 0;
    for (;;) {
      const int r = f->next_line(line);
      if (r == support::ERR_EOF) break;
      ++lineno;
      if (r != 0 || line.size() > kLineMax) bad_line(lineno, "NOT READ");
      if (blank(line)) continue;
      std::int32_t i = 0, j = 0, k = 0;
      support::StringLines src(line);
      if (support::free_read(src, {support::item(i), support::item(j), support::item(k)}) != 0)
        bad_line(lineno, "NOT THREE INTEGERS");
      // A separator line still needs its three integers, and its level takes part in the grouping
      // below like that of a curve.
      const bool sep = i == 0;
      if (!sep) {
        // Record 1 is the header, so a point record starts at 2; negative numbers are stopped here
        // too.
        if (i < 2 || j < 2) support::trterr(11, "FILE QRLCON.RES TOO SHORT");
        check_record(i);
        check_record(j);
      }
      // Records 2 to 21 are measured, 2 to 22 are kept without a look. The difference is signed,
      // so a pair with j below i is measured whatever its length.
      if (v30 && !sep && j - i < 20) {
        int keep = 1;
        courbe_valide(i, j, 10.0f, keep, debug);
        if (keep == 0) {
          if (support::TextFile* drop = debug ? support::text_unit(kDropUnit) : nullptr)
            support::write_free(*drop, support::FreeLine().i(i).i(j).i(k));
          // Leaving here, ahead of the level handling, means that a dropped line neither opens a
          // group nor counts towards the capacity.
          continue;
        }
      }
      if (!have_level) {
        current = k;
        have_level = true;
      }
      if (table.count() + 1 > capacity) support::trterr(100, "procedure lecture variable tab");
      if (sep) {
        table.first.push_back(0);
        table.last.push_back(0);
      } else if (a == d) {
        table.first.push_back(j);
        table.last.push_back(i);
      } else {
        table.first.push_back(i);
        table.last.push_back(j);
      }
      table.level.push_back(k);
      // The curve is already stored, so count() is its own index and becomes the start of the new
      // group. Levels 1, 1, 2, 1 give starts 1, 3, 4 and the closing entry 5; a level that comes
      // back later opens a new group.
      if (k != current) {
        current = k;
        if (table.groups + 1 > capacity) support::trterr(100, "procedure lecture variable niveau");
        ++table.groups;
        table.levels.push_back(table.count());
      }
    }
  }
  table.levels.push_back(table.count() + 1);
  support::close_unit(kTabUnit);
  // The reading loop checked the two ends of each pair; this covers the records between them as
  // well, for the curves that were kept.
  check_points(table);
  if (v30 && debug) support::close_unit(kDropUnit);
}

void courbe_valide(int i, int j, float L, int& keep, bool debug) {
  std::vector<P3> pts;
  const int step = j >= i ? 1 : -1;
  // The end test comes before the step, so both ends are included and i equal to j gives one
  // point. Such a curve has deviation and extent 0 and is dropped.
  for (int r = i;; r += step) {
    pts.push_back(read_record(r));
    if (r == j) break;
  }
  float deviation = 0, extent = 0;
  ecart_courbe(pts, deviation, extent, debug);
  // A coordinate that is not finite makes the extent infinite or not a number, the comparison
  // fails and the curve is kept, so it still reaches check_points.
  keep = deviation < 0.3f && L >= extent ? 0 : 1;
}

void distpt(const P3& A, const P3& B, float& d) {
  const double dx = static_cast<double>(B.x) - A.x, dy = static_cast<double>(B.y) - A.y,
               dz = static_cast<double>(B.z) - A.z;
  d = static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
}

void dist_seg(const P3& A, const P3& B, const P3& P, float& d, P3& foot) {
  const P3 D{B.x - A.x, B.y - A.y, B.z - A.z};
  const double dd = static_cast<double>(D.x) * D.x + static_cast<double>(D.y) * D.y + static_cast<double>(D.z) * D.z;
  // dd is a squared length: a segment shorter than 0.1 is taken as the point B, which avoids
  // dividing by almost zero.
  if (dd < 0.01) {
    distpt(P, B, d);
    foot = B;
    return;
  }
  // t is the position of the foot along A-B, 0 at A and 1 at B. With A (0,0,0), B (10,0,0) and P
  // (4,3,0), t is 0.4, the foot (4,0,0) and d 3; with P (12,0,0), t is 1.2 and d is the distance 2
  // to B.
  const double t = (static_cast<double>(D.x) * (P.x - A.x) + static_cast<double>(D.y) * (P.y - A.y) +
                    static_cast<double>(D.z) * (P.z - A.z)) /
                   dd;
  if (t < 0) {
    distpt(A, P, d);
    foot = A;
  } else if (t > 1) {
    distpt(B, P, d);
    foot = B;
  } else {
    const float tf = static_cast<float>(t);
    foot = {A.x + tf * D.x, A.y + tf * D.y, A.z + tf * D.z};
    distpt(foot, P, d);
  }
}

void ecart_courbe(const std::vector<P3>& pts, float& deviation, float& extent, bool debug) {
  deviation = 0;
  extent = 0;
  if (pts.empty()) return;
  std::size_t ixmin = 0, ixmax = 0, iymin = 0, iymax = 0;
  for (std::size_t k = 1; k < pts.size(); ++k) {
    if (pts[k].x < pts[ixmin].x) ixmin = k;
    if (pts[k].x > pts[ixmax].x) ixmax = k;
    if (pts[k].y < pts[iymin].y) iymin = k;
    if (pts[k].y > pts[iymax].y) iymax = k;
  }
  // The chord joins the extreme points along the wider of X and Y, X on a tie, and not the curve's
  // ends, which coincide on a closed curve. Z plays no part in the choice but counts in the
  // distances.
  P3 A = pts[ixmin], B = pts[ixmax];
  if (pts[iymax].y - pts[iymin].y > pts[ixmax].x - pts[ixmin].x) {
    A = pts[iymin];
    B = pts[iymax];
  }
  P3 worst = pts[0], worst_foot = pts[0];
  double sum = 0;
  for (const P3& p : pts) {
    float d = 0;
    P3 foot;
    dist_seg(A, B, p, d, foot);
    if (d > deviation) {
      deviation = d;
      worst = p;
      worst_foot = foot;
    }
    sum += d;
  }
  for (std::size_t k = 1; k < pts.size(); ++k) {
    float d = 0;
    distpt(pts[k - 1], pts[k], d);
    sum += d;
  }
  // Points (0,0,0), (5,0.2,0), (10,0,0) deviate by 0.2 and add up to about 10.21, so with L = 10
  // the curve is kept although it is nearly straight.
  extent = static_cast<float>(sum);
  if (!debug) return;
  int st = 0;
  support::ouvseq(kAsciiUnit, "$TMP/ascii.res", 2, st);
  support::TextFile* f = support::text_unit(kAsciiUnit);
  // Both results are already set, so a picture file that cannot be opened costs nothing but the
  // picture.
  if (st != 0 || f == nullptr) return;
  f->write_line(support::field_real(2.0f, 10, 2) + support::field_int(0, 10) + support::field_int(0, 10) +
                support::field_int(0, 6));
  auto point = [f](const P3& p, int code) { f->write_line(partmodel::res_point_line(p.x, p.y, p.z, code)); };
  const P3 sep{99999.0f, 99999.0f, 99999.0f};
  // Three strokes follow, each closed by a separator: the curve, its chord, and the line from the
  // foot to the farthest point.
  for (const P3& p : pts) point(p, 0);
  point(sep, 9999);
  point(A, 0);
  point(B, 0);
  point(sep, 9999);
  point(worst_foot, 1);
  point(worst, 1);
  point(sep, 9999);
  support::close_unit(kAsciiUnit);
}

}  // namespace earlylink
