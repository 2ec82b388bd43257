// Settings, curve table, passlink30's filter and the nearest-curve search.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "programs/passlink/early/curvelist.h"
#include "programs/passlink/early/links.h"
#include "programs/passlink/early/pointfile.h"
#include "programs/passlink/early/program.h"
#include "support/revision.h"
#include "testing/machined_part.h"
#include "testing/zone_fixture.h"

namespace {

using namespace earlylink;

// PAR numbers count from 1, so {3, 4} lands in par[2]; entries that are not listed stay 0.
std::vector<float> par_with(std::initializer_list<std::pair<int, float>> values) {
  std::vector<float> par(140, 0.0f);
  for (auto [i, v] : values) par[static_cast<std::size_t>(i - 1)] = v;
  return par;
}

class EarlyTest : public ::testing::Test {
 protected:
  // The revision chosen with use() outlives the test object, so it goes back to passlink33 here,
  // and the point file is closed however the test ended.
  void TearDown() override {
    close_point_file();
    support::select_revision(support::Revision::passlink33);
  }
  void use(support::Revision r) { support::select_revision(r); }
  // Both files are on disk before the point file is opened. A curve line gives the first record,
  // the last record and the level.
  void files(const std::vector<qrltesting::Point>& pts, const std::vector<std::array<int, 3>>& lines) {
    qrltesting::write_point_file(zone.tmp_path("qrlcon.res"), pts);
    qrltesting::write_curve_list(zone.tmp_path("qrlcon.tab"), lines);
    ASSERT_TRUE(open_point_file());
  }
  qrltesting::ZoneFixture zone;
};

// With PAR(34) = 1 the undefined codes give a = 4 - 1 = 3 and the defined ones a = 1. The
// clearance rows reach both limits: PAR(3) = 1 gives 2, raised to 5, and the row with PAR(4) = 40
// stops at 50.
TEST_F(EarlyTest, DirectionCodesAndClearance) {
  const struct {
    support::Revision rev;
    std::vector<float> par;
    bool defined;
    int a;
    float clearance;
  } cases[] = {
      // Undefined: c 2, d 3, e 1, a = 4 - PAR(34); clearance 2r within 5..50.
      {support::Revision::passlink31, par_with({{3, 1}, {34, 1}}), false, 3, 5},
      {support::Revision::passlink31, par_with({{3, 4}, {34, 2}}), false, 2, 8},
      {support::Revision::passlink31, par_with({{3, 1}, {4, 40}, {34, 2}}), false, 2, 50},
      // Defined: c 1, d 2, e 3, a = PAR(34).
      {support::Revision::passlink31, par_with({{3, 4}, {34, 1}}), true, 1, 8},
      // 306 turns reverse into forward.
      {support::Revision::passlink31, par_with({{3, 4}, {28, 306}, {34, 1}}), false, 2, 8},
      // 307/308 with PAR(27) = 2: forward, no clearance; 1: either end.
      {support::Revision::passlink31, par_with({{3, 4}, {27, 2}, {28, 307}, {34, 1}}), false, 2, 0},
      {support::Revision::passlink31, par_with({{3, 4}, {27, 1}, {28, 307}, {34, 1}}), false, 1, 8},
      // 308 with PAR(32) = 3: every link a retract link, either end.
      {support::Revision::passlink31, par_with({{3, 4}, {28, 308}, {32, 3}, {34, 2}}), false, 1, 0},
      // passlink30: always the undefined codes, 3r, no adjustment.
      {support::Revision::passlink30, par_with({{3, 4}, {28, 308}, {32, 3}, {34, 1}}), true, 3, 12},
  };
  for (const auto& c : cases) {
    use(c.rev);
    LinkSettings s = link_settings(c.par.data(), c.defined);
    EXPECT_EQ(s.a, c.a);
    EXPECT_FLOAT_EQ(s.clearance, c.clearance);
    // c tells the two code sets apart: 1 needs a defined direction and passlink31 together, so the
    // last row expects 2 although its direction is defined.
    EXPECT_EQ(s.c, c.defined && c.rev == support::Revision::passlink31 ? 1 : 2);
  }
  // PAR(18) = 7 becomes the margin under passlink31, while passlink30 leaves the margin at 0.
  use(support::Revision::passlink30);
  EXPECT_FLOAT_EQ(link_settings(par_with({{3, 1}, {18, 7}}).data(), false).margin, 0);
  use(support::Revision::passlink31);
  EXPECT_FLOAT_EQ(link_settings(par_with({{3, 1}, {18, 7}}).data(), false).margin, 7);
}

TEST_F(EarlyTest, LectureGroupsLevelsAndKeepsSeparators) {
  use(support::Revision::passlink31);
  std::vector<qrltesting::Point> pts(12, {0, 0, 0});
  // Element i is record i + 2 of the point file, so the twelve points fill records 2 to 13.
  for (std::size_t i = 0; i < pts.size(); ++i) pts[i].x = static_cast<float>(i) * 30;
  // The line starting with record 0 is a separator: it takes a place in the table as curve 3 and
  // belongs to the group of level 2.
  files(pts, {{2, 3, 1}, {4, 5, 1}, {0, 7, 2}, {8, 9, 2}, {10, 11, 1}});
  CurveTable t;
  lecture(2, t, 3, false);  // a 2: stored as read
  ASSERT_EQ(t.count(), 5);
  EXPECT_EQ(t.groups, 3);  // level 1 reappearing starts a group of its own
  // Group g runs from levels[g] up to but not including levels[g + 1], with index 0 unused: curves
  // 1-2, 3-4 and 5.
  EXPECT_EQ(t.levels, (std::vector<int>{0, 1, 3, 5, 6}));
  EXPECT_TRUE(t.separator(3));
  EXPECT_EQ(t.last[3], 0);
  EXPECT_EQ(t.first[5], 10);
  // Reversed (a = d): the separator is one before the reversal.
  lecture(3, t, 3, false);
  EXPECT_EQ(t.first[1], 3);
  EXPECT_EQ(t.last[1], 2);
  EXPECT_TRUE(t.separator(3));
  // A missing file reads as empty: one empty group.
  std::remove(zone.tmp_path("qrlcon.tab").c_str());
  lecture(2, t, 3, false);
  EXPECT_EQ(t.count(), 0);
  // Equal bounds make a loop over group 1 run zero times.
  EXPECT_EQ(t.levels, (std::vector<int>{0, 1, 1}));
}

// A curve is dropped only when it is both straight and small. Records 2-4 and 5-7 span the same 4
// in x, and the bend of 1 saves the second. The line {13, 11} walks its records downward, so its
// points also come as x = 0, 2, 4.
TEST_F(EarlyTest, Passlink30KeepsOnlyCurvesWorthMachining) {
  use(support::Revision::passlink30);
  std::vector<qrltesting::Point> pts = {
      {0, 0, 0}, {2, 0, 0},  {4, 0, 0},   // 2-4: straight, extent 8: dropped
      {0, 0, 0}, {2, 1, 0},  {4, 0, 0},   // 5-7: deviation 1: kept
      {0, 0, 0}, {10, 0, 0}, {20, 0, 0},  // 8-10: extent 40: kept
      {4, 0, 0}, {2, 0, 0},  {0, 0, 0},   // 11-13 reversed below: dropped
  };
  files(pts, {{2, 4, 1}, {5, 7, 1}, {8, 10, 1}, {13, 11, 1}});
  CurveTable t;
  lecture(2, t, 3, false);
  ASSERT_EQ(t.count(), 2);
  // The kept curves close up: numbers 1 and 2 now hold the second and third lines of the list.
  EXPECT_EQ(t.first[1], 5);
  EXPECT_EQ(t.first[2], 8);
}

// The expected extent is the deviation plus the length of the polyline: in the second case two
// legs of sqrt(2² + 1²) and a deviation of 1. A single point gives 0 for both.
TEST(EcartCourbe, DeviationAndExtent) {
  const struct {
    std::vector<P3> pts;
    float deviation, extent;
  } cases[] = {
      {{{0, 0, 0}, {2, 0, 0}, {4, 0, 0}}, 0, 4},
      {{{0, 0, 0}, {2, 1, 0}, {4, 0, 0}}, 1, 1 + 2 * std::sqrt(5.0f)},
      // The chord runs along y when y spreads more.
      {{{0, 0, 0}, {1, 5, 0}, {0, 10, 0}}, 1, 1 + 2 * std::sqrt(26.0f)},
      {{{3, 3, 3}}, 0, 0},
  };
  for (const auto& c : cases) {
    float d = 0, e = 0;
    ecart_courbe(c.pts, d, e, false);
    EXPECT_NEAR(d, c.deviation, 1e-5);
    EXPECT_NEAR(e, c.extent, 1e-4);
  }
}

// Offsets of 3 and 4 make each distance 5. The second and third points project outside the
// segment, so the foot is held at the nearer end.
TEST(DistSeg, FootAndEnds) {
  const struct {
    P3 a, b, p;
    float d;
    P3 foot;
  } cases[] = {
      {{0, 0, 0}, {10, 0, 0}, {5, 3, 4}, 5, {5, 0, 0}},
      {{0, 0, 0}, {10, 0, 0}, {-3, 4, 0}, 5, {0, 0, 0}},
      {{0, 0, 0}, {10, 0, 0}, {13, 4, 0}, 5, {10, 0, 0}},
      {{1, 1, 1}, {1.05f, 1, 1}, {1.05f, 4, 5}, 5, {1.05f, 1, 1}},  // short: to B
  };
  for (const auto& c : cases) {
    float d = 0;
    P3 foot;
    dist_seg(c.a, c.b, c.p, d, foot);
    EXPECT_NEAR(d, c.d, 1e-5);
    EXPECT_NEAR(foot.x, c.foot.x, 1e-5);
    EXPECT_NEAR(foot.y, c.foot.y, 1e-5);
  }
}

// The search without the boxes: every record of every closed curve; the
// start passlink30 gives for a far best start included.
int plain_search(const LinkSettings& s, float x, float y, const CurveTable& t, int level) {
  // A start of 0 means no curve was found; the records of points begin at 2.
  float best = 9999999.0f;
  int start = 0, bestc = 0;
  for (int c = t.levels[level]; c < t.levels[level + 1]; ++c) {
    // A separator has no records to read, and a processed curve has already been taken.
    if (t.separator(c) || t.processed(c)) continue;
    const int f = t.first[c], l = t.last[c];
    const P3 F = read_record(f), L = read_record(l);
    // Ends more than 0.01 apart in plan make the curve open: it can be entered at its first
    // record, or at its last too when a equals e.
    if (std::fabs(L.x - F.x) + std::fabs(L.y - F.y) > 0.01f) {
      point_xy(s, x, y, f, best, start, c, bestc);
      if (s.a == s.e) point_xy(s, x, y, l, best, start, c, bestc);
    } else {
      // A reversed curve has l below f, so the step follows the sign. The exit test comes after
      // the point is tried, which includes both ends.
      for (int r = f;; r += l >= f ? 1 : -1) {
        point_xy(s, x, y, r, best, start, c, bestc);
        if (r == l) break;
      }
    }
  }
  if (start != 0 && s.v30 && best > s.clearance) start = t.first[bestc];
  return start;
}

TEST_F(EarlyTest, NearestSearchSameWithBoxes) {
  // The fixed seed repeats the same layout from run to run, so a failing round can be reproduced.
  std::mt19937 gen(11);
  std::uniform_real_distribution<float> pos(-100, 100);
  for (support::Revision rev : {support::Revision::passlink31, support::Revision::passlink30}) {
    use(rev);
    // Thirty closed squares and ten open strokes, one level.
    std::vector<qrltesting::Point> pts;
    std::vector<std::array<int, 3>> lines;
    for (int c = 0; c < 40; ++c) {
      const float cx = pos(gen), cy = pos(gen), h = 1 + static_cast<float>(c % 5);
      // The first square takes records 2 to 6: the buffer is empty before it, giving 0 + 2, and
      // holds five points after it, giving 5 + 1.
      const int first = static_cast<int>(pts.size()) + 2;
      if (c < 30) {
        for (auto [dx, dy] : {std::pair{-h, -h}, {h, -h}, {h, h}, {-h, h}, {-h, -h}})
          pts.push_back({cx + dx, cy + dy, 0});
      } else {
        pts.push_back({cx, cy, 0});
        pts.push_back({cx + h, cy, 0});
      }
      lines.push_back({first, static_cast<int>(pts.size()) + 1, 1});
    }
    qrltesting::write_point_file(zone.tmp_path("qrlcon.res"), pts);
    qrltesting::write_curve_list(zone.tmp_path("qrlcon.tab"), lines);
    ASSERT_TRUE(open_point_file());
    // PAR(34) = 3 gives a = 4 - 3 = 1, which equals e, so open strokes may be entered at either
    // end and both branches of the plain search are used.
    LinkSettings s = link_settings(par_with({{3, 1}, {34, 3}}).data(), false);
    CurveTable t;
    lecture(s.a, t, s.d, false);
    float x = 0, y = 0;
    // The number of rounds comes from the table because the filter of passlink30 may keep fewer
    // than the forty curves written.
    for (int taken = 0; taken < t.count(); ++taken) {
      // The plain search has to run first: courbe_proche takes the curve it finds out of the later
      // searches.
      const int expect = plain_search(s, x, y, t, 1);
      int start = 0, f = 0, l = 0;
      courbe_proche(s, x, y, t, 1, start, f, l);
      ASSERT_EQ(start, expect) << taken;
      ASSERT_NE(start, 0);
      // The next search starts from the end of the curve just taken, as the tool would.
      const P3 p = read_record(l);
      x = p.x;
      y = p.y;
    }
    // Once each curve has been taken, the search reports 0.
    int start = 0, f = 0, l = 0;
    courbe_proche(s, x, y, t, 1, start, f, l);
    EXPECT_EQ(start, 0);
    close_point_file();
  }
}

}  // namespace
