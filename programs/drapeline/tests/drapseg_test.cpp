// Segment draping helpers: intersection, interpolations, the column sort,
// the thinning of level crossings and the merge.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "programs/drapeline/drapseg.h"

namespace {

using namespace drapeline;

// The coordinates are compared only when a crossing is expected. In the 0.005 case the crossing
// lies 0.004 past the end at x = 2, and it comes back as 2.004, not pulled back to the end.
TEST(Drapseg, SegmentIntersection) {
  const struct {
    float a[2], b[2], c[2], d[2];
    int found;
    float x, y;
  } cases[] = {
      {{0, 0}, {2, 0}, {1, -1}, {1, 1}, 1, 1, 0},
      {{0, 0}, {2, 2}, {0, 2}, {2, 0}, 1, 1, 1},
      {{0, 0}, {2, 0}, {0, 1}, {2, 1}, 0, 0, 0},                  // parallel
      {{0, 0}, {2, 0}, {3, -1}, {3, 1}, 0, 0, 0},                 // beyond an end
      {{0, 0}, {2, 0}, {2.004f, -1}, {2.004f, 1}, 1, 2.004f, 0},  // within 0.005
      {{5, 5}, {6, 7}, {5, 5}, {1, 1}, 1, 5, 5},                  // a shared end
  };
  for (const auto& c : cases) {
    int found = -1;
    float x = 0, y = 0;
    interseg(found, c.a, c.b, c.c, c.d, x, y);
    EXPECT_EQ(found, c.found);
    if (c.found) {
      EXPECT_NEAR(x, c.x, 1e-5);
      EXPECT_NEAR(y, c.y, 1e-5);
    }
  }
}

TEST(Drapseg, Interpolations) {
  // Both calls use the line from (0, 0) to (2, 4), with the y pair passed first: y = 2 gives x =
  // 1, and x = 1 gives y = 2.
  EXPECT_FLOAT_EQ(intgrx(0, 4, 0, 2, 2), 1);
  EXPECT_FLOAT_EQ(intgry(0, 4, 0, 2, 1), 2);
  EXPECT_FLOAT_EQ(intzx(1, 3, 10, 20, 2), 15);
  // A stretch of no length divides by the floor: 0.0001 above 0, else -0.0001.
  EXPECT_NEAR(intzx(1, 1, 10, 20, 1.00001f), 9, 0.01);
  // The length here is about 0.000001, positive but under the floor, so the divisor is 0.0001: 10
  // + 10 * 0.00001 / 0.0001 = 11. The zero length above divides by -0.0001 and gives 9.
  EXPECT_NEAR(intzx(1, 1.000001f, 10, 20, 1.00001f), 11, 0.01);
  EXPECT_FLOAT_EQ(dist3p(0, 0, 0, 1, 2, 2), 3);
}

TEST(Drapseg, ColumnSortTakesTheFirstExtreme) {
  std::vector<Row> t = {{1, 5, 0}, {2, 3, 0}, {3, 5, 0}, {4, 1, 0}};
  EXPECT_EQ(extcol(t.data(), 1, 4, 2, 1), 4);
  EXPECT_EQ(extcol(t.data(), 1, 4, 2, 2), 1);  // the first of the two largest
  // Whole rows move, ordered by rising second column: 5, 3, 5, 1 becomes 1, 3, 5, 5, so column a
  // starts with 4, 2.
  tri3col(t.data(), 1, 4, 1, 2);
  EXPECT_EQ(t[0].a, 4);
  EXPECT_EQ(t[1].a, 2);
  EXPECT_EQ(t[3].b, 5);
}

TEST(Drapseg, LevelRunsThinnedToTheirEnds) {
  std::vector<Row> out;
  // The first crossing alone, then a run of three within 0.01, then one.
  thin_levels({{0, 1, 7}, {0, 2, 3}, {0, 2.005f, 4}, {0, 2.01f, 2}, {0, 3, 8}}, out);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0].b, 1);
  EXPECT_EQ(out[0].c, 7);
  EXPECT_EQ(out[1].b, 2);
  EXPECT_EQ(out[1].c, 4);  // the run's highest height, its own rows only
  // The run's last position is kept exactly as given. The middle row at 2.005 is dropped, but its
  // height 4 passes to both ends.
  EXPECT_EQ(out[2].b, 2.01f);
  EXPECT_EQ(out[2].c, 4);
  EXPECT_EQ(out[3].b, 3);
  thin_levels({{0, 4, 6}}, out);
  ASSERT_EQ(out.size(), 1u);
}

TEST(Drapseg, MergeKeepsCloseRowsAndRowsWithoutHeight) {
  std::vector<Row> merged;
  fusion(merged, {{0, 1, 0}, {0, 2, 0}}, {}, 1.0f);
  EXPECT_TRUE(merged.empty());  // fewer than 3 rows
  fusion(merged, {{0, 0, 0}, {0, 1, 0}, {0, 10, 99999}, {0, 20, 0}, {0, 21, 0}}, {}, 1.0f);
  ASSERT_EQ(merged.size(), 5u);
  EXPECT_EQ(merged[2].c, 99999);
  // With rows in the second list the result runs from 1 to 3, that list's own ends, and the first
  // list's ends 0 and 10 are gone. The five rows of the call before are replaced.
  fusion(merged, {{0, 0, 0}, {0, 5, 0}, {0, 10, 0}}, {{0, 1, 3}, {0, 2, 3}, {0, 3, 3}}, 1.0f);
  ASSERT_EQ(merged.size(), 3u);
  EXPECT_EQ(merged[0].b, 1);
  EXPECT_EQ(merged[2].b, 3);
}

TEST(Drapseg, LevelCrossingsThroughTheIndexAreThoseOfTheFullScan) {
  // Contours of random polylines at a few levels, in two files, with
  // separators; segments anywhere over them.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-50, 50);
  Levels lv;
  for (int c = 0; c < 300; ++c) {
    // File starts are point numbers counted from 1. Each contour takes 21 rows, 20 points and a
    // separator, so the second file starts at 150 * 21 + 1 = 3151.
    if (c == 150) lv.file_starts.push_back(static_cast<std::int64_t>(lv.points.size()) + 1);
    const float level = static_cast<float>(c % 7);
    float x = u(rng), y = u(rng);
    for (int k = 0; k < 20; ++k) {
      lv.points.push_back({x, y, level});
      x += u(rng) * 0.1f;
      y += u(rng) * 0.1f;
    }
    lv.points.push_back({99999, 99999, 0});
  }
  lv.total = static_cast<std::int64_t>(lv.points.size());
  std::vector<Row> got;
  std::size_t crossings = 0;
  for (int s = 0; s < 300; ++s) {
    const float e1[2] = {u(rng), u(rng)}, e2[2] = {e1[0] + u(rng) * 0.3f, e1[1] + u(rng) * 0.3f};
    intniv(lv, e1, e2, got);
    std::vector<Row> want;
    // Here i is the number, counted from 1, of the point p, which is what file_edge takes. A pair
    // with a separator, of two levels or across two files is no contour segment.
    for (std::size_t i = 1; i < lv.points.size(); ++i) {
      const Row& p = lv.points[i - 1];
      const Row& q = lv.points[i];
      if (p.a > 90000 || p.b > 90000 || q.a > 90000 || q.b > 90000 || p.c != q.c) continue;
      if (lv.file_edge(static_cast<std::int64_t>(i))) continue;
      const float c[2] = {p.a, p.b}, d[2] = {q.a, q.b};
      int found = 0;
      float x = 0, y = 0;
      interseg(found, e1, e2, c, d, x, y);
      if (found) want.push_back({x, y, p.c});
    }
    ASSERT_EQ(got.size(), want.size()) << s;
    crossings += want.size();
    for (std::size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(got[i].a, want[i].a);
      EXPECT_EQ(got[i].b, want[i].b);
      EXPECT_EQ(got[i].c, want[i].c);
    }
  }
  // Without enough crossings the comparisons above would pass on empty lists and prove nothing.
  EXPECT_GT(crossings, 50u);
}

// A check is due where the slope falls by more than a tolerance at a or at b. Climbing onto the
// edge, the slopes are -0.2, 1.5 and 0.5: the rise at a is harmless, the fall at b counts. In the
// valley they only rise.
TEST(Drapseg, ChordCheckedWhereTheCurveBendsDown) {
  // Points along x (across 0): the chord a-b, with p before a and n after b.
  const struct {
    const char* what;
    // A false flag passes null for that neighbour, as at the end of a curve, and its empty row
    // goes unused.
    bool has_p, has_n;
    Row p, a, b, n;
    bool check;
  } cases[] = {
      {"flat", true, true, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, false},
      {"one slope", true, true, {0, 0, 0}, {1, 0, 0.5f}, {2, 0, 1}, {3, 0, 1.5f}, false},
      {"valley", true, true, {0, 0, 1}, {1, 0, 0}, {2, 0, 0}, {3, 0, 1}, false},
      {"bend below the tolerance", true, true, {0, 0, 0}, {1, 0, 0}, {2, 0, -0.005f}, {3, 0, -0.01f}, false},
      {"over an edge at a", true, true, {0, 0, 0}, {1, 0, 0}, {2, 0, -0.5f}, {3, 0, -1}, true},
      {"climbing onto an edge at b", true, true, {0, 0, 0.2f}, {1, 0, 0}, {2, 0, 1.5f}, {3, 0, 2}, true},
      {"top of a vertical step at b", true, true, {0, 0, 0}, {1, 0, 0}, {1.0005f, 0, 7}, {2, 0, 7}, true},
      {"first chord, bend at b", false, true, {}, {1, 0, 0}, {2, 0, 1}, {3, 0, 1}, true},
      {"last chord, straight", true, false, {0, 0, 0}, {1, 0, 1}, {2, 0, 2}, {}, false},
      {"a curve of two points", false, false, {}, {1, 0, 0}, {2, 0, 0}, {}, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(chord_may_cut(c.has_p ? &c.p : nullptr, c.a, c.b, c.has_n ? &c.n : nullptr), c.check) << c.what;
}

}  // namespace
