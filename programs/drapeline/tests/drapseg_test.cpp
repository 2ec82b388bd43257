// Segment draping helpers: intersection, interpolations, the column sort,
// the thinning of level crossings and the merge.
#include <gtest/gtest.h>

#include <vector>

#include "programs/drapeline/drapseg.h"

namespace {

using namespace drapeline;

TEST(Drapseg, SegmentIntersection) {
  const struct {
    float a[2], b[2], c[2], d[2];
    int found;
    float x, y;
  } cases[] = {
      {{0, 0}, {2, 0}, {1, -1}, {1, 1}, 1, 1, 0},
      {{0, 0}, {2, 2}, {0, 2}, {2, 0}, 1, 1, 1},
      {{0, 0}, {2, 0}, {0, 1}, {2, 1}, 0, 0, 0},     // parallel
      {{0, 0}, {2, 0}, {3, -1}, {3, 1}, 0, 0, 0},    // beyond an end
      {{0, 0}, {2, 0}, {2.004f, -1}, {2.004f, 1}, 1, 2.004f, 0},  // within 0.005
      {{5, 5}, {6, 7}, {5, 5}, {1, 1}, 1, 5, 5},     // a shared end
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
  EXPECT_FLOAT_EQ(intgrx(0, 4, 0, 2, 2), 1);
  EXPECT_FLOAT_EQ(intgry(0, 4, 0, 2, 1), 2);
  EXPECT_FLOAT_EQ(intzx(1, 3, 10, 20, 2), 15);
  // A stretch of no length divides by the floor: 0.0001 above 0, else -0.0001.
  EXPECT_NEAR(intzx(1, 1, 10, 20, 1.00001f), 9, 0.01);
  EXPECT_NEAR(intzx(1, 1.000001f, 10, 20, 1.00001f), 11, 0.01);
  EXPECT_FLOAT_EQ(dist3p(0, 0, 0, 1, 2, 2), 3);
}

TEST(Drapseg, ColumnSortTakesTheFirstExtreme) {
  std::vector<Row> t = {{1, 5, 0}, {2, 3, 0}, {3, 5, 0}, {4, 1, 0}};
  EXPECT_EQ(extcol(t.data(), 1, 4, 2, 1), 4);
  EXPECT_EQ(extcol(t.data(), 1, 4, 2, 2), 1);  // the first of the two largest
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
  fusion(merged, {{0, 0, 0}, {0, 5, 0}, {0, 10, 0}}, {{0, 1, 3}, {0, 2, 3}, {0, 3, 3}}, 1.0f);
  ASSERT_EQ(merged.size(), 3u);
  EXPECT_EQ(merged[0].b, 1);
  EXPECT_EQ(merged[2].b, 3);
}

}  // namespace
