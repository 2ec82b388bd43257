// Lead arcs, link decisions and the retract link on analytic parts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "programs/passlink/curves.h"
#include "programs/passlink/leadarcs.h"
#include "programs/passlink/links.h"
#include "programs/passlink/retract.h"
#include "programs/passlink/tests/analytic.h"
#include "support/revision.h"

namespace {

using namespace passlink;
using passlink_test::Bench;
using qrltesting::ResRecord;

// Runs the lead-arc, link and retract routines over height functions simple enough for the
// expected moves to be worked out by hand. A test that writes moves builds a Bench, changes param
// after it because the constructor resets that record, calls one routine and checks the positions
// and codes read back. The revision is global too, so the tests that select passlink32 put
// passlink33 back at their end. This flat part is at 3, the height of most link ends, so the tool
// starts and finishes just touching it.
float flat3(float, float) { return 3.0f; }

// Looks at the recorded points only, not at the moves between them; expect_moves_above samples
// those as well.
void expect_above(const std::vector<ResRecord>& recs, const passlink_test::Height& f) {
  for (std::size_t k = 0; k < recs.size(); ++k)
    EXPECT_GE(recs[k].z, f(recs[k].x, recs[k].y) - 0.001f) << "record " << k + 1;
}

TEST(LeadArcs, GeometryOnAFlatFloor) {
  Bench b([](float, float) { return 0.0f; });
  Arc arc;
  V3 C{};
  JTenga_rayon({0, 0, 0}, {10, 0, 0}, 0.0f, arc, 10.0f, C);
  // A lead radius of 0 means no arc, reported as an empty one rather than as a failure.
  EXPECT_EQ(arc.n, 0);
  JTenga_rayon({0, 0, 0}, {10, 0, 0}, 2.0f, arc, 10.0f, C);
  ASSERT_EQ(arc.n, 10);
  // Point 1 behind and above the start at 45 degrees, point 10 the start.
  EXPECT_NEAR(arc.p[0][0], -2 * std::sin(0.785398f), 1e-4);
  // With radius 2 at 45 degrees the far point is 1.414 behind the start and 0.586 above it.
  EXPECT_NEAR(arc.p[0][2], 2 * (1 - std::cos(0.785398f)), 1e-4);
  EXPECT_NEAR(arc.p[9][0], 0, 1e-6);
  EXPECT_NEAR(arc.p[9][2], 0, 1e-6);
  // Lead-out: point 1 the end, point 10 ahead and above.
  JTdega_rayon({-10, 0, 0}, {0, 0, 0}, 2.0f, arc, 10.0f, C);
  ASSERT_EQ(arc.n, 10);
  EXPECT_NEAR(arc.p[0][0], 0, 1e-5);
  EXPECT_NEAR(arc.p[9][0], 2 * std::sin(0.785398f), 1e-4);
  EXPECT_NEAR(arc.p[9][2], 2 * (1 - std::cos(0.785398f)), 1e-4);
}

TEST(LeadArcs, ShortenedOrRejectedByWhatBlocksThem) {
  // A wall behind the start: the lead-in's points from angle 35 (x about
  // -1.147) are blocked with wall1, from angle 30 (x = -1.0) with wall2.
  struct Case {
    float wall;
    int n;
  };
  // Ten points over 45 degrees lie 5 degrees apart. The wall at -1.07 blocks 45, 40 and 35 degrees
  // and leaves 7 points, which is still an arc. The wall at -0.9 also blocks 30 degrees; the 6
  // points left are too few and the arc is dropped whole. The wall at -3 is out of reach, since
  // the arc goes back only 1.414.
  for (const Case c : {Case{-1.07f, 7}, Case{-0.9f, 0}, Case{-3.0f, 10}}) {
    Bench b([c](float x, float) { return x < c.wall ? 10.0f : 0.0f; });
    Arc arc;
    V3 C{};
    JTenga_rayon({0, 0, 0}, {10, 0, 0}, 2.0f, arc, 10.0f, C);
    EXPECT_EQ(arc.n, c.n) << c.wall;
    if (arc.n > 0) {
      // Points are lost from the far end only, so the arc still joins the pass.
      EXPECT_NEAR(arc.p[arc.n - 1][0], 0, 1e-5);  // still ends at the start
    }
  }
}

// Every move from A through the records, sampled every 0.05, at or above
// the part.
void expect_moves_above(const V3& A, const std::vector<ResRecord>& recs, const passlink_test::Height& f) {
  // The first move leaves from A, which is not among the records, so it has to be passed in.
  V3 p = A;
  for (std::size_t k = 0; k < recs.size(); ++k) {
    const V3 q = {recs[k].x, recs[k].y, recs[k].z};
    // The added 1 keeps n above zero for a move of no length, where t would otherwise be 0/0, and
    // keeps the samples no more than 0.05 apart.
    const int n = static_cast<int>(dist3(p, q) / 0.05f) + 1;
    for (int j = 0; j <= n; ++j) {
      const float t = static_cast<float>(j) / static_cast<float>(n);
      const float x = p[0] + t * (q[0] - p[0]), y = p[1] + t * (q[1] - p[1]), z = p[2] + t * (q[2] - p[2]);
      EXPECT_GE(z, f(x, y) - 0.001f) << "move to record " << k + 1 << " at " << x << " " << y;
    }
    p = q;
  }
}

TEST(Links, ShortLinkIsDirectUnlessItWouldCut) {
  // A ridge 0.8 high and 0.4 wide halfway between the ends.
  auto ridge = [](float x, float) { return 3.0f + std::fmax(0.0f, 0.8f - 4.0f * std::fabs(x - 0.6f)); };
  struct Case {
    const char* what;
    passlink_test::Height f;
    bool direct;
  };
  const Case cases[] = {
      {"flat floor under both ends", flat3, true},
      {"both ends standing 0.002 below the tool", [](float, float) { return 3.002f; }, true},
      {"a ridge between the ends", ridge, false},
  };
  // The ends are 1.2 apart, below the short_link of 1.5 that Bench sets, so only the part's shape
  // can rule out the direct link.
  const V3 A = {0, 0, 3}, B = {1.2f, 0, 3};
  for (bool r32 : {false, true}) {
    support::select_revision(r32 ? support::Revision::passlink32 : support::Revision::passlink33);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(r32 ? "passlink32: " : "passlink33: ") + c.what);
      Bench b(c.f);
      if (r32)
        liaison32(A, B, 2.0f, 15.0f, 1.2f, 0.25f, 5.0f);
      else
        liaison(A, B, 2.0f, 15.0f, 1.2f, 0.25f, 5.0f, 3);
      const auto m = b.moves();
      V3 direct[3];
      const int n = direct_moves(A, B, r32, direct);
      // A wrong count makes same false at once, so the loop below never indexes past the end of m.
      bool same = static_cast<int>(m.size()) == n;
      for (int k = 0; same && k < n; ++k)
        same = m[k].x == direct[k][0] && m[k].y == direct[k][1] && m[k].z == direct[k][2] && m[k].code == -1002;
      EXPECT_EQ(same, c.direct);
      // Left out for direct links: the part at 3.002 stands 0.002 above the tool, more than the
      // 0.001 allowed here, yet the link must still accept it.
      if (!c.direct) expect_moves_above(A, m, c.f);
      ASSERT_FALSE(m.empty());
      EXPECT_FLOAT_EQ(m.back().x, B[0]);
      EXPECT_FLOAT_EQ(m.back().z, B[2]);
    }
  }
  support::select_revision(support::Revision::passlink33);
}

TEST(Links, NeighbouringPassesFollowTheCheckedSection) {
  Bench b(flat3);
  // A length of 1.8 is beyond short_link (1.5) but well within link_distance (25), so this is not
  // the short direct case.
  liaison({0, 0, 3}, {0, 1.8f, 3}, 2.0f, 15.0f, 1.8f, 0.25f, 5.0f, 3);
  const auto m = b.moves();
  ASSERT_GE(m.size(), 3u);
  for (const auto& r : m) EXPECT_EQ(r.code, -1002);
  // Ends lifted by 0.1, no lift of the middle of a two-point chain.
  EXPECT_NEAR(m.front().z, 3.1f, 1e-5);
  EXPECT_NEAR(m.back().y, 1.8f, 1e-5);
  EXPECT_NEAR(m.back().z, 3.0f, 1e-5);
  expect_above(m, flat3);
}

TEST(Links, SectionOverABumpFallsBackToTheRetract) {
  // The bump stays under the ceiling of 15, but at 14 it is 11 above the ends, over the limit of 5
  // that SectionValidity pins down.
  auto bump = [](float x, float) { return std::fabs(x - 5) < 3 ? 14.0f : 3.0f; };
  Bench b(bump);
  liaison({0, 0, 3}, {10, 0, 3}, 2.0f, 15.0f, 10.0f, 0.25f, 5.0f, 3);
  const auto m = b.moves();
  ASSERT_GE(m.size(), 3u);
  EXPECT_EQ(m.back().code, -1002);
  // Travel moves carry -1001; only the final descent to the pass carries -1002.
  for (std::size_t k = 0; k + 1 < m.size(); ++k) EXPECT_EQ(m[k].code, -1001);
  // The travel height: zr capped at the ceiling, plus |margin - offset|.
  EXPECT_FLOAT_EQ(m[0].z, 18.0f);
  expect_above(m, bump);
}

TEST(Links, LinkDistanceZeroAlwaysRetracts) {
  Bench b(flat3);
  // The value sens_operation sets for type 308 when PAR(32) is 3. The ends are only 1 apart, so
  // without it the link would count as short.
  param.link_distance = 0.0f;
  liaison({0, 0, 3}, {0, 1, 3}, 2.0f, 15.0f, 1.0f, 0.25f, 5.0f, 3);
  const auto m = b.moves();
  ASSERT_GE(m.size(), 2u);
  EXPECT_EQ(m[0].code, -1001);
}

TEST(Retract, FlagSetAndNoSmoothing) {
  Bench b(flat3);
  JTzd_max_bezier({0, 0, 3}, {10, 0, 3}, 15.0f, 2.0f, 5.0f);
  const auto m = b.moves();
  // Up from the start, across at 10, down to 2 above the end, then the last 2 with code -1002.
  // flag106 is 1 and par105 is 0, as Bench leaves them.
  const std::vector<ResRecord> want = {{0, 0, 10, -1001}, {10, 0, 10, -1001}, {10, 0, 5, -1001}, {10, 0, 3, -1002}};
  ASSERT_EQ(m.size(), want.size());
  for (std::size_t k = 0; k < want.size(); ++k) {
    EXPECT_NEAR(m[k].x, want[k].x, 1e-4) << k;
    EXPECT_NEAR(m[k].z, want[k].z, 1e-4) << k;
    EXPECT_EQ(m[k].code, want[k].code) << k;
  }
}

TEST(Retract, FollowsTheProfileAndSmoothsIt) {
  auto hill = [](float x, float) { return 3.0f + 6.0f * std::exp(-(x - 5) * (x - 5) / 4); };
  for (float p105 : {0.0f, 1.5f}) {
    Bench b(hill);
    param.flag106 = 0;
    param.par105 = p105;
    // The hill still adds 0.012 at x = 0 and x = 10 (6 * exp(-6.25)), so ends at 3.0 would be
    // below the part; 3.02 clears it.
    JTzd_max_bezier({0, 0, 3.02f}, {10, 0, 3.02f}, 30.0f, 2.0f, 5.0f);
    const auto m = b.moves();
    ASSERT_GE(m.size(), 3u);
    expect_above(m, hill);
    EXPECT_EQ(m.back().code, -1002);
  }
}

TEST(Retract, SameXYIsVertical) {
  Bench b(flat3);
  param.flag106 = 0;
  param.par105 = 1.0f;
  // The profile has no length in XY here, so no step may divide by that length or move the tool
  // sideways.
  JTzd_max_bezier({5, 5, 8}, {5, 5, 3}, 15.0f, 2.0f, 5.0f);
  const auto m = b.moves();
  ASSERT_GE(m.size(), 2u);
  for (const auto& r : m) {
    EXPECT_FLOAT_EQ(r.x, 5.0f);
    EXPECT_FLOAT_EQ(r.y, 5.0f);
  }
  EXPECT_FLOAT_EQ(m.back().z, 3.0f);
}

TEST(Links, HighLinkNeverAboveTheSafetyHeight) {
  // The part is far above the safety height of 15, so the heights found must be capped for the
  // records to stay at or below it.
  Bench b([](float, float) { return 40.0f; });
  float h = 0;
  liaison_haute({0, 0, 3}, {10, 0, 3}, 15.0f, 2.0f, 5.0f, h, 0);
  for (const auto& r : b.moves()) EXPECT_LE(r.z, 15.0f);
}

TEST(Links, BezierBetweenBothArcs) {
  Bench b(flat3);
  // The value derive_settings gives in mode 99; Bench leaves it at 0.
  param.bezier_limit = 40.0f;
  JTzd_min_rayon({-10, 0, 3}, {0, 0, 3}, {6, 0, 3}, {16, 0, 3}, 2.0f, 15.0f, 2.0f, 0.0f, 0.25f, 5.0f);
  const auto m = b.moves();
  // Nine points from each arc make 18, because the point shared with the pass is not written
  // again; anything more comes from the curve between them.
  ASSERT_GT(m.size(), 18u);
  // Lead-out points 2 to 10, the flattened Bezier, lead-in points 2 to 10.
  for (int k = 0; k < 9; ++k) EXPECT_EQ(m[k].code, -1003);
  for (std::size_t k = 9; k < m.size(); ++k) EXPECT_EQ(m[k].code, -1002);
  EXPECT_NEAR(m.back().x, 6.0f, 1e-4);
  EXPECT_NEAR(m.back().z, 3.0f, 1e-4);
  expect_above(m, flat3);
}

TEST(Links, ExitAtTheStartWritesNothing) {
  Bench b(flat3);
  // Floats near 3 are about 2.4e-7 apart, so 3.0000001f is stored as 3 and the two ends coincide
  // exactly.
  JTzd_min_rayon({-10, 0, 3}, {0, 0, 3}, {0, 0, 3.0000001f}, {10, 0, 3}, 2.0f, 15.0f, 2.0f, 0.0f, 0.25f, 5.0f);
  EXPECT_TRUE(b.moves().empty());
}

TEST(Links, SectionValidity) {
  struct Case {
    std::vector<float> z;
    int ok;
  };
  // The limit is measured from the higher end: 8.5 is over 3 + 5 = 8 and fails, but with an end at
  // 4 the limit is 9 and it passes.
  const Case cases[] = {
      {{3, 4, 3}, 1},      {{3, 15, 3}, 0},  // reaches the ceiling
      {{3, -99999, 3}, 0},                   // no height: the ceiling
      {{3, 8.5f, 3}, 0},                     // more than 5 above the higher end
      {{3, 8.5f, 4}, 1},
  };
  for (const Case& c : cases) {
    PointBuf p;
    for (std::size_t k = 0; k < c.z.size(); ++k) p.push(static_cast<float>(k), 0, c.z[k]);
    // Neither 0 nor 1, so a result left unset fails the comparison.
    int ok = -1;
    section_valide(15.0f, p, ok);
    EXPECT_EQ(ok, c.ok) << c.z[1];
  }
}

TEST(Links32, RevisionLinksStayClear) {
  support::select_revision(support::Revision::passlink32);
  auto bump = [](float x, float) { return std::fabs(x - 5) < 3 ? 9.0f : 3.0f; };
  // Length 1 ends before the bump, which begins past x = 2; length 10 crosses it, 6 above both
  // ends.
  for (float len : {1.0f, 10.0f}) {
    Bench b(bump);
    param.link_distance = 25.0f;
    liaison32({0, 0, 3}, {len, 0, 3}, 2.0f, 15.0f, len, 0.25f, 5.0f);
    const auto m = b.moves();
    ASSERT_GE(m.size(), 2u);
    expect_above(m, bump);
    EXPECT_NEAR(m.back().x, len, 1e-5);
    EXPECT_EQ(m.back().code, -1002);
  }
  support::select_revision(support::Revision::passlink33);
}

}  // namespace
