// Entry searches, the ramp entry, point reading and the level climb.
#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "programs/passlink/curves.h"
#include "programs/passlink/pointfile.h"
#include "programs/passlink/tests/analytic.h"
#include "testing/machined_part.h"

namespace {

using namespace passlink;
using passlink_test::Bench;

// Checks how a closed curve's entry is chosen, how the tool ramps down to it, how points are read
// back from the point file and how a climb goes over by a higher curve. The entry, reading and
// climb functions hand their results back through reference arguments, which each test declares
// first and compares after the call. Points, segments and curves count from 1, while the points of
// the file start at record 2. Tests that read the file must write it before opening it, and the
// ramp and climb tests also fill the shared param before the call.
TEST(EntrySegment, FirstQualifyingRowAsTheFullSelectionSort) {
  std::mt19937 rng(12345);
  for (int trial = 0; trial < 3000; ++trial) {
    const int m = 1 + static_cast<int>(rng() % 300);
    const int keys = 1 + static_cast<int>(rng() % 40);  // few keys: many ties
    std::vector<SegRow> rows;
    // The first field is the sort key, the second is held against the threshold, and the third,
    // the row's number from 1, is what the search returns.
    for (int k = 1; k <= m; ++k) rows.push_back({static_cast<int>(rng() % keys), static_cast<int>(rng() % 60), k});
    // Second fields run from 0 to 59, so at threshold 100 no row qualifies and both searches must
    // still give the same answer.
    for (int threshold : {0, 20, 55, 100}) {
      ASSERT_EQ(first_selected(rows, threshold), first_selected_full(rows, threshold))
          << "trial " << trial << " threshold " << threshold;
    }
  }
}

TEST(EntrySegment, LongClosedCurveStaysFast) {
  // 100,000 segments, only the farthest one long enough: the sort is carried
  // all the way, without the quadratic cost.
  std::vector<SegRow> rows;
  // Keys repeat every 977 rows, so each value occurs 102 or 103 times. Row 54321 has key 586 and
  // alone carries 30, above the threshold of 20.
  for (int k = 1; k < 100000; ++k) rows.push_back({k % 977, k == 54321 ? 30 : 5, k});
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(first_selected(rows, 20), 54321);
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_LT(s, 1.0);
}

// Closed square from the origin with its first point repeated at the end, so it holds 4 * per_side
// + 1 points: square(10, 0, 5) gives 21 points, 2 apart.
PointBuf square(float side, float z, int per_side) {
  PointBuf b;
  const float c[5][2] = {{0, 0}, {side, 0}, {side, side}, {0, side}, {0, 0}};
  for (int s = 0; s < 4; ++s)
    for (int k = 0; k < per_side; ++k) {
      // t stays below 1, so a corner is written once, by the side that starts there; the push
      // after the loops closes the curve.
      const float t = static_cast<float>(k) / per_side;
      b.push(c[s][0] + t * (c[s + 1][0] - c[s][0]), c[s][1] + t * (c[s + 1][1] - c[s][1]), z);
    }
  b.push(0, 0, z);
  return b;
}

TEST(ClosedEntry, PerpendicularFootOrFallback) {
  Bench bench([](float, float) { return 0.0f; });
  PointBuf b = square(10, 0, 5);
  V3 E{};
  int i = 0;
  float d = 0;
  // A reference just outside the first side: its foot there.
  entree_ferme({3.1f, -0.5f, 0}, b, b.n, i, 2.0f, E, d);
  // Segment i runs from point i to point i + 1. Segment 2 spans x 2 to 4, and the foot at 3.1 is
  // 0.5 away, within the acceptance of 2.
  EXPECT_EQ(i, 2);
  EXPECT_NEAR(E[0], 3.1f, 1e-5);
  EXPECT_NEAR(E[1], 0.0f, 1e-5);
  // Too far for the acceptance: the midpoint of the segment nearest by L1.
  entree_ferme({3.1f, -5.0f, 0}, b, b.n, i, 2.0f, E, d);
  // The foot is now 5 away, beyond 2, so E moves from the foot at 3.1 to the segment's midpoint at
  // 3.
  EXPECT_EQ(i, 2);
  EXPECT_NEAR(E[0], 3.0f, 1e-5);
  // No foot at all (beyond a corner): the fallback too.
  entree_ferme({-3, -3, 0}, b, b.n, i, 100.0f, E, d);
  // The segments meeting at this corner have midpoints (1, 0) and (0, 1), both 7 away by L1; the
  // first one is expected.
  EXPECT_EQ(i, 1);
  EXPECT_NEAR(E[0], 1.0f, 1e-5);
}

TEST(ClosedEntry, MidpointOfTheLongestSegment) {
  PointBuf b;
  for (auto p : std::vector<V3>{{0, 0, 0}, {1, 0, 0}, {5, 0, 0}, {5, 5, 0}, {0, 0, 0}}) b.push(p);
  V3 E{};
  int i = 0;
  milieu_long(b, b.n, E, i);
  EXPECT_EQ(i, 4);  // XY L1 lengths 1, 4, 5, 10
  // With a count of 4 the closing segment drops out, leaving lengths 1, 4 and 5; the midpoint of
  // (5, 0) to (5, 5) has y 2.5.
  milieu_long(b, 4, E, i);
  EXPECT_EQ(i, 3);
  EXPECT_NEAR(E[1], 2.5f, 1e-6);
  PointBuf sq = square(2, 0, 1);
  milieu_long(sq, sq.n, E, i);
  EXPECT_EQ(i, 1);  // the first of equal lengths
  EXPECT_NEAR(E[0], 1.0f, 1e-6);
}

// Point 5 repeats point 1, so the neighbours step over the duplicate: after 5 comes 2, and before
// 1 comes 4.
TEST(ClosedEntry, IndicesWrapPastTheClosingPoint) {
  int i = 5;
  indice_suivant(5, i);
  EXPECT_EQ(i, 2);
  int p = 0;
  indice_precedent(5, 1, p);
  EXPECT_EQ(p, 4);
  indice_precedent(5, 3, p);
  EXPECT_EQ(p, 2);
}

TEST(Ramp, DescendsToTheCurveLevel) {
  struct Case {
    float slope;
    bool reaches;
  };
  // The start is 5 above the curve, whose perimeter is 40. Slope 0.01 loses only 0.4 in a full
  // turn, yet the last move must still end at the curve's level.
  for (const Case c : {Case{1.0f, true}, Case{0.01f, false}}) {
    Bench bench([](float, float) { return -10.0f; });
    param.level_height = 0.0f;
    PointBuf b = square(10, 0, 5);
    CurveArgs g;
    g.safety = 30;
    g.approach = 2;
    g.clearance = 5;
    g.margin = 5;
    V3 X = {0, 0, 5};
    V3 E = {0, 0, 0};
    int i = 1;
    entree_rampe(X, E, c.slope, b, b.n, i, g);
    const auto m = bench.moves();
    ASSERT_FALSE(m.empty());
    EXPECT_NEAR(E[2], 0.0f, 1e-5);
    EXPECT_NEAR(m.back().z, 0.0f, 1e-5);
    EXPECT_LE(m.size(), static_cast<std::size_t>(b.n + 1));  // at most one turn
    if (c.reaches) {
      EXPECT_NEAR(E[0], 5.0f, 1e-4);  // 5 down at slope 1 along the first side
      EXPECT_NEAR(E[1], 0.0f, 1e-4);
      // The ramp ends at x 5, between point 3 at x 4 and point 4 at x 6.
      EXPECT_EQ(i, 3);
    }
    for (std::size_t k = 1; k < m.size(); ++k) EXPECT_LE(m[k].z, m[k - 1].z + 1e-6);
  }
}

TEST(PointFile, ComparesWithTheLastPointKept) {
  qrltesting::ZoneFixture zone;
  std::vector<qrltesting::Point> pts = {{0, 0, 0}, {0.0006f, 0, 0}, {0.0012f, 0, 0}, {0.0018f, 0, 0}};
  ASSERT_TRUE(qrltesting::write_point_file(zone.tmp_path("qrlcon.res"), pts));
  open_point_file();
  ASSERT_TRUE(point_file_ok());
  // Four points give 5 because the count includes the record ahead of the first point.
  EXPECT_EQ(point_records(), 5);
  PointBuf b;
  int n = 0;
  // Neighbours are 0.0006 apart, too close to keep, but 0.0012 is far enough from the kept 0.
  // Comparing with the last point read instead would leave just one point.
  lecture_rec(2, 5, 1, b, n, 10);
  ASSERT_EQ(n, 2);
  EXPECT_FLOAT_EQ(b.at(2)[0], 0.0012f);
  // Read backwards, 0.0018 is kept first, then 0.0006, so the result depends on the direction.
  lecture_rec(5, 2, -1, b, n, 10);
  ASSERT_EQ(n, 2);
  EXPECT_FLOAT_EQ(b.at(1)[0], 0.0018f);
  EXPECT_FLOAT_EQ(b.at(2)[0], 0.0006f);
  close_point_file();
}

TEST(PointFile, NearestEndWithHysteresis) {
  qrltesting::ZoneFixture zone;
  std::vector<qrltesting::Point> pts = {{0, 0, 0}, {10, 0, 0}};
  ASSERT_TRUE(qrltesting::write_point_file(zone.tmp_path("qrlcon.res"), pts));
  open_point_file();
  float best = 99999.0f;
  int rec = 2;
  point_proche({5.002f, 0, 0}, 2, best, rec);
  point_proche({5.002f, 0, 0}, 3, best, rec);
  EXPECT_EQ(rec, 2);  // 0.004 nearer is not enough
  // best and rec carry over from call to call, so a new search has to start them afresh.
  best = 99999.0f;
  rec = 2;
  // Record 3 is now 4.9 away against 5.1, and a gain of 0.2 is enough to switch.
  point_proche({5.1f, 0, 0}, 2, best, rec);
  point_proche({5.1f, 0, 0}, 3, best, rec);
  EXPECT_EQ(rec, 3);
  close_point_file();
}

TEST(LevelClimb, CurveTooLongForItsBufferIsNoCandidate) {
  qrltesting::ZoneFixture zone;
  std::vector<qrltesting::Point> pts;
  // The 0.01 spacing is well above the 0.0012 that reading keeps, so thinning does not bring the
  // curve back within the buffer.
  for (int k = 0; k < CLIMB_BUFFER + 5; ++k) pts.push_back({static_cast<float>(k) * 0.01f, 0, 5});
  pts.push_back({0, 1, 3});
  pts.push_back({10, 1, 3});
  ASSERT_TRUE(qrltesting::write_point_file(zone.tmp_path("qrlcon.res"), pts));
  open_point_file();
  Bench bench([](float, float) { return 0.0f; });
  param.level_height = 5.0f;
  param.curves = {{2, CLIMB_BUFFER + 6}, {CLIMB_BUFFER + 7, CLIMB_BUFFER + 8}};
  param.current = 2;
  curves_reset();
  CurveArgs g;
  V3 W{};
  float h = 0;
  // Starting at -1 shows that the call itself writes the 0.
  int done = -1;
  remontee_niveau({50, 50, 3}, {0, 0.5f, 3}, W, g, h, done);
  EXPECT_EQ(done, 0);
  curves_reset();
  close_point_file();
}

TEST(LevelClimb, OverToAnEarlierHigherCurveThenAcross) {
  qrltesting::ZoneFixture zone;
  std::vector<qrltesting::Point> pts;
  for (int k = 0; k <= 10; ++k) pts.push_back({static_cast<float>(k), 2, 8});  // records 2-12
  for (int k = 0; k <= 10; ++k) pts.push_back({static_cast<float>(k), 0, 3});  // records 13-23
  ASSERT_TRUE(qrltesting::write_point_file(zone.tmp_path("qrlcon.res"), pts));
  open_point_file();
  Bench bench([](float, float) { return 0.0f; });
  param.level_height = 10.0f;
  param.curves = {{2, 12}, {13, 23}};
  // The entry lies on the second curve, at z 3; the first, at z 8 and 2 away in y, is the earlier
  // one to climb to.
  param.current = 2;
  curves_reset();
  CurveArgs g;
  g.safety = 30;
  g.approach = 2;
  g.margin = 5;
  V3 W{};
  float h = 0;
  int done = 0;
  remontee_niveau({50, 50, 20}, {4, 0, 3}, W, g, h, done);
  EXPECT_EQ(done, 1);
  // The travel height is 0.5 above the upper curve's 8 and stays below the level height of 10.
  EXPECT_FLOAT_EQ(h, 8.5f);
  EXPECT_NEAR(W[0], 4.0f, 1e-5);
  EXPECT_NEAR(W[1], 2.0f, 1e-5);
  const auto m = bench.moves();
  ASSERT_GE(m.size(), 4u);
  // Over the part to above W, down to W, then across to above the entry.
  EXPECT_EQ(m[0].code, -1001);
  EXPECT_FLOAT_EQ(m[m.size() - 2].y, 2.0f);
  EXPECT_FLOAT_EQ(m[m.size() - 2].z, 8.5f);
  EXPECT_FLOAT_EQ(m.back().x, 4.0f);
  EXPECT_FLOAT_EQ(m.back().y, 0.0f);
  // The moves stop above the entry at 8.5, not at its own z of 3.
  EXPECT_FLOAT_EQ(m.back().z, 8.5f);
  EXPECT_EQ(m.back().code, -1002);
  curves_reset();
  close_point_file();
}

}  // namespace
