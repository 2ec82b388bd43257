// Settings, curve table, passlink30's filter and the nearest-curve search.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "partmodel/resfile.h"
#include "programs/passlink/early/curvelist.h"
#include "programs/passlink/early/links.h"
#include "programs/passlink/early/pointfile.h"
#include "programs/passlink/early/program.h"
#include "support/revision.h"
#include "support/seqfile.h"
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

// Random curve sets searched as the main routine does, level group after
// level group, from the end of the curve last taken: the start index makes
// the same choices as the plain search, ties and passlink31's margin
// included. Coordinates on a coarse grid give exact ties, on a fine grid
// distances within the margin of each other, curves listed from far to near
// long runs of ever nearer starts.
TEST_F(EarlyTest, NearestSearchSameAsThePlainSearch) {
  enum Layout { kCoarse, kFine, kSpread, kFarToNear };
  std::mt19937 gen(7);
  int searches = 0;
  for (support::Revision rev : {support::Revision::passlink31, support::Revision::passlink30}) {
    use(rev);
    for (Layout layout : {kCoarse, kFine, kSpread, kFarToNear}) {
      for (int round = 0; round < 6; ++round) {
        auto coord = [&]() -> float {
          switch (layout) {
            case kCoarse: return static_cast<float>(std::uniform_int_distribution<int>(0, 6)(gen));
            case kFine: return 0.003f * static_cast<float>(std::uniform_int_distribution<int>(0, 40)(gen));
            default: return std::uniform_real_distribution<float>(-100, 100)(gen);
          }
        };
        const int ncurves = std::uniform_int_distribution<int>(1, 120)(gen);
        std::vector<qrltesting::Point> pts;
        std::vector<std::array<int, 3>> lines;
        int level = 1;
        for (int c = 0; c < ncurves; ++c) {
          if (std::uniform_int_distribution<int>(0, 30)(gen) == 0) level += 1;
          if (std::uniform_int_distribution<int>(0, 25)(gen) == 0) {
            lines.push_back({0, 0, level});
            continue;
          }
          const int first = static_cast<int>(pts.size()) + 2;
          const int n = std::uniform_int_distribution<int>(1, 6)(gen);
          for (int k = 0; k < n; ++k) pts.push_back({coord(), coord(), 0});
          // One curve in three closed.
          if (n > 2 && c % 3 == 0) pts.push_back(pts[static_cast<std::size_t>(first - 2)]);
          const int last = static_cast<int>(pts.size()) + 1;
          if (c % 4 == 1)
            lines.push_back({last, first, level});
          else
            lines.push_back({first, last, level});
        }
        if (layout == kFarToNear) {
          // Starts ever nearer to the origin, where the search begins.
          auto dist = [&](const std::array<int, 3>& l) {
            const auto& p = pts[static_cast<std::size_t>(l[0] == 0 ? 0 : l[0] - 2)];
            return std::fabs(p.x) + std::fabs(p.y);
          };
          std::stable_sort(lines.begin(), lines.end(), [&](const auto& u, const auto& v) { return dist(u) > dist(v); });
          for (auto& l : lines) l[2] = 1;
        }
        files(pts, lines);
        partmodel::crfres(RES_UNIT, zone.tmp_path("qrlcon.sup"), 0.0f, 0);
        // PAR(34) = 3: either end of an open curve (a = e) in one round of two.
        const float dir = round % 2 == 0 ? 3.0f : 2.0f;
        LinkSettings s = link_settings(par_with({{3, 1}, {34, dir}}).data(), false);
        CurveTable fast;
        lecture(s.a, fast, s.d, false);
        CurveTable plain = fast;
        float x = 0, y = 0;
        for (int g = 1; g <= fast.groups; ++g) {
          for (;;) {
            int start = 0, f = 0, l = 0, pstart = 0, pf = 0, pl = 0;
            courbe_proche(s, x, y, fast, g, start, f, l);
            courbe_proche_plain(s, x, y, plain, g, pstart, pf, pl);
            ASSERT_EQ(start, pstart) << static_cast<int>(layout) << " " << round << " group " << g;
            ASSERT_EQ(f, pf);
            ASSERT_EQ(l, pl);
            if (start == 0) break;
            ++searches;
            const P3 end = read_record(start == l ? f : start == f ? l : start);
            x = end.x;
            y = end.y;
          }
        }
        EXPECT_EQ(fast.first, plain.first);
        support::close_unit(RES_UNIT);
        close_point_file();
      }
    }
  }
  EXPECT_GT(searches, 1000);
}

}  // namespace
