#include "programs/meshthin/qrl_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace meshthin {
namespace {

class WriterTest : public ::testing::Test {
 protected:
  void SetUp() override { resetSettings(); }
  void TearDown() override { resetSettings(); }
};

TEST_F(WriterTest, RealsAreWrittenAsPrintfWrites) {
  const double values[] = {0.0,      -0.0,   1.0,        -1.0,    0.00005, 0.00015, -0.00004, 12.34565,    9999.99,
                           -9999.99, 2.5e-9, 3.14159265, 0.12345, 25.4,    76.2,    50.8,     -1234.56789, 9999.99994};
  for (const double v : values) {
    QrlWriter out;
    out.pointLine(v, -v, v / 3.0);
    char expected[2048];
    std::snprintf(expected, sizeof expected, "%10.4lf%10.4lf%10.4lf\n", v, -v, v / 3.0);
    EXPECT_EQ(out.text(), expected) << v;
  }
  // Coordinates are floats: their exact halves of the last decimal go to the even
  // digit, values that round to zero keep their sign, and values beyond the fast
  // range (1e9 and more, not floats) are still written as printf writes them.
  const float floats[] = {0.03125f,     0.15625f, -0.03125f,    2.00005f, -0.00001f, 0.00005f,        123456.789f,
                          -98765.4321f, 5e8f,     999999936.0f, 1e9f,     3e12f,     1.17549435e-38f, 16777216.0f};
  for (const float f : floats) {
    for (const double v : {static_cast<double>(f), static_cast<double>(f) + 1e-12}) {
      QrlWriter out;
      out.pointLine(v, 0.0, -v);
      char expected[2048];
      std::snprintf(expected, sizeof expected, "%10.4lf%10.4lf%10.4lf\n", v, 0.0, -v);
      EXPECT_EQ(out.text(), expected) << v;
    }
  }
}

// Fields that fill their width are kept apart, so the line reads back as written.
TEST_F(WriterTest, OverflowingFieldsStayApart) {
  // Fields that fit keep printf's columns; next to an overflowing field a
  // number starting with a digit is set apart so that it reads back.
  const struct {
    double x, y, z;
    const char* line;
    bool columnsLost;
  } cases[] = {
      {12345.6789, 23456.7891, 30000.0, "12345.678923456.789130000.0000\n", false},
      {-1234.5678, -2345.6789, 9999.99996, "-1234.5678-2345.678910000.0000\n", false},
      {100250.0, -199750.0, 30000.0, "100250.0000-199750.0000 30000.0000\n", true},
      {1.0e12, 1.0, -1.0e12, "1000000000000.0000    1.0000-1000000000000.0000\n", true},
      {1.0, 123456.5, 2.0, "    1.0000 123456.5000    2.0000\n", true},
  };
  for (const auto& c : cases) {
    QrlWriter out;
    out.pointLine(c.x, c.y, c.z);
    EXPECT_EQ(out.text(), c.line);
    if (!c.columnsLost) continue;
    double r[3];
    ASSERT_EQ(std::sscanf(out.text().c_str(), "%lf%lf%lf", &r[0], &r[1], &r[2]), 3);
    EXPECT_NEAR(r[0], c.x, 1e-4);
    EXPECT_NEAR(r[1], c.y, 1e-4);
    EXPECT_NEAR(r[2], c.z, 1e-4);
  }
}

TEST_F(WriterTest, ElementLines) {
  QrlWriter out;
  out.groupLine();
  const float n[3] = {0.0f, -0.7071068f, 0.7071068f};
  out.faceLine(n);
  writeTriangleFace(out, Point{1, 2, 3}, Point{4, 5, 6}, Point{7, 8, 9.5f});
  EXPECT_EQ(out.text(),
            "2 2 40 0.0\n"
            "2 2 10 0.0\n"
            "    0.0000   -0.7071    0.7071\n"
            "4 1 22 0.0\n"
            "    1.0000    2.0000    3.0000\n"
            "    4.0000    5.0000    6.0000\n"
            "    7.0000    8.0000    9.5000\n"
            "    1.0000    2.0000    3.0000\n");
}

TEST_F(WriterTest, WithinChordMeasuresToTheSegment) {
  setTolerance(0.02);  // boundary tolerance 0.01
  const Point a{0, 0, 0}, b{10, 0, 0};
  const struct {
    Point p;
    bool within;
  } cases[] = {
      {{5, 0.009f, 0}, true},  {{5, 0.011f, 0}, false}, {{5, 0, -0.0099f}, true},
      {{-0.005f, 0, 0}, true}, {{-5, 0, 0}, false},  // beyond a: on the line but off the segment
      {{15, 0, 0}, false},     {{10.008f, 0, 0}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(withinChord(a, b, c.p), c.within) << c.p.x << " " << c.p.y;
  // A chord of (almost) no length: only points near its ends are within.
  EXPECT_TRUE(withinChord(a, Point{0.001f, 0, 0}, Point{0, 0.005f, 0}));
  EXPECT_FALSE(withinChord(a, Point{0.001f, 0, 0}, Point{0, 5, 0}));
}

TEST_F(WriterTest, ThinLoopDropsPointsOnTheChordOnly) {
  setTolerance(0.02);
  // A square's side with points on it, then a spike out and back whose ends are close.
  std::vector<Point> pts = {{0, 0, 0},   {2, 0, 0},   {4, 0.005f, 0},   {6, 0, 0},  {10, 0, 0},
                            {10, 10, 0}, {15, 30, 0}, {10.008f, 10, 0}, {0, 10, 0}, {0, 5, 0}};
  int n = static_cast<int>(pts.size());
  thinLoop(n, pts);
  ASSERT_EQ(n, 7);
  const float xs[] = {0, 10, 10, 15, 10.008f, 0, 0};
  const float ys[] = {0, 0, 10, 30, 10, 10, 5};
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(pts[i].x, xs[i]) << i;
    EXPECT_EQ(pts[i].y, ys[i]) << i;
  }
}

TEST_F(WriterTest, ThinLoopKeepsAPointEvery50) {
  setTolerance(0.02);
  std::vector<Point> pts;
  for (int i = 0; i <= 120; ++i) pts.push_back(Point{static_cast<float>(i), 0, 0});
  int n = static_cast<int>(pts.size());
  thinLoop(n, pts);
  // Points 0, 50, 100 and 120: a chord spans at most 50 steps.
  ASSERT_EQ(n, 4);
  EXPECT_EQ(pts[1].x, 50.0f);
  EXPECT_EQ(pts[2].x, 100.0f);
  EXPECT_EQ(pts[3].x, 120.0f);

  std::vector<Point> two = {{0, 0, 0}, {1, 0, 0}};
  int m = 2;
  thinLoop(m, two);
  EXPECT_EQ(m, 2);
}

TEST_F(WriterTest, PolygonIsClosedByItsFirstPoint) {
  setTolerance(0.02);
  std::vector<Point> pts = {{0, 0, 0}, {5, 0, 0}, {10, 0, 0}, {10, 10, 0}};
  QrlWriter out;
  writePolygon(out, pts, 4);
  EXPECT_EQ(out.text(),
            "4 1 22 0.0\n"
            "    0.0000    0.0000    0.0000\n"
            "   10.0000    0.0000    0.0000\n"
            "   10.0000   10.0000    0.0000\n"
            "    0.0000    0.0000    0.0000\n");
}

}  // namespace
}  // namespace meshthin
