// Fitting, Bezier conversion, drawing and segmentation of a batch.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "programs/splinecnc/bezier.h"
#include "programs/splinecnc/fitting.h"
#include "programs/splinecnc/translator.h"

using namespace splinecnc;

namespace {

// Chord length from the first point up to each point, starting at 0, the same sum that splitRun
// builds for the fitter.
std::vector<double> lengths(const std::vector<Point3D>& p) {
  std::vector<double> l(p.size());
  for (size_t i = 1; i < p.size(); ++i) l[i] = l[i - 1] + pointDistance(p[i], p[i - 1]);
  return l;
}

// Fits the whole list as one stretch; the last index passed is inclusive, hence size - 1.
int fit(CurveFitter& f, const std::vector<Point3D>& p, ArcCoefficients& c, int& degree) {
  std::vector<double> l = lengths(p);
  return f.fitCurve(p.data(), l.data(), 0, static_cast<int>(p.size()) - 1, c, degree);
}

void expectNear(const Point3D& a, const Point3D& b, double eps = 1e-9) {
  EXPECT_NEAR(a.x(), b.x(), eps);
  EXPECT_NEAR(a.y(), b.y(), eps);
  EXPECT_NEAR(a.z(), b.z(), eps);
}

// A straight arc is start plus t times direction: a[0] is the first point and a[1] the difference
// (3, 4, 0), whose length is 5.
TEST(SplinecncFitCurve, TwoPointsAreAStraightArc) {
  CurveFitter f;
  ArcCoefficients c;
  int degree = 0;
  ASSERT_EQ(fit(f, {Point3D(1, 2, 3), Point3D(4, 6, 3)}, c, degree), 1);
  EXPECT_EQ(degree, 1);
  expectNear(c.a[0], Point3D(1, 2, 3));
  expectNear(c.a[1], Point3D(3, 4, 0));
  EXPECT_DOUBLE_EQ(curveLength(1, c), 5.0);
}

// Three points are accepted as one straight arc when the middle one lies within 0.02 of the
// segment between the ends. The distance is to the segment and not to its infinite line, so a
// middle point at Z 0 is 5 away from the end at Z 5 and is refused, although it lies on the line.
TEST(SplinecncFitCurve, ThreePointsAreMeasuredAgainstTheSegment) {
  struct Case {
    const char* name;
    Point3D middle;
    int fits;
  };
  // Ends (0, 0, 10) and (0, 0, 5) unless the case says otherwise.
  const Case cases[] = {
      {"on the chord", Point3D(0, 0, 7), 1},
      {"0.015 off the chord", Point3D(0.015, 0, 7), 1},
      {"0.025 off the chord", Point3D(0.025, 0, 7), 0},
      {"reversal beyond the end (Z 10, 0, 5)", Point3D(0, 0, 0), 0},
      {"reversal beyond the start", Point3D(0, 0, 12), 0},
      {"just past the end, within tolerance", Point3D(0, 0, 4.99), 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    CurveFitter f;
    ArcCoefficients c;
    int degree = 0;
    EXPECT_EQ(fit(f, {Point3D(0, 0, 10), k.middle, Point3D(0, 0, 5)}, c, degree), k.fits);
    // The degree is checked only after a success, since a refused fit promises nothing about it.
    if (k.fits) {
      EXPECT_EQ(degree, 1);
    }
  }
  // A chord of length 0: the middle point's distance to the end point.
  CurveFitter f;
  ArcCoefficients c;
  int degree;
  // The ends coincide, so the middle point is measured against that one point: 1 away is refused,
  // 0.01 away is within 0.02.
  EXPECT_EQ(fit(f, {Point3D(1, 1, 1), Point3D(1, 1, 2), Point3D(1, 1, 1)}, c, degree), 0);
  EXPECT_EQ(fit(f, {Point3D(1, 1, 1), Point3D(1, 1, 1.01), Point3D(1, 1, 1)}, c, degree), 1);
}

// Ten points get a cubic even when they lie on a line. Even spacing makes the parameter of point i
// equal to i / 9, so the inner control points fall on points 3 and 6.
TEST(SplinecncFitCurve, EvenPointsOnALineGiveACubicWithControlPointsAtTheThirds) {
  std::vector<Point3D> p;
  for (int i = 0; i <= 9; ++i) p.push_back(Point3D(i, 2.0 * i, 1));
  CurveFitter f;
  ArcCoefficients c;
  int degree = 0;
  ASSERT_EQ(fit(f, p, c, degree), 1);
  EXPECT_EQ(degree, 3);
  Point3D q[4];
  toBezier(3, c, q);
  expectNear(q[0], Point3D(0, 0, 1));
  expectNear(q[1], Point3D(3, 6, 1));
  expectNear(q[2], Point3D(6, 12, 1));
  expectNear(q[3], Point3D(9, 18, 1));
  EXPECT_NEAR(curveLength(3, c), 9 * std::sqrt(5.0), 1e-9);
}

// A cubic has four coefficients per coordinate, so four points with distinct parameters determine
// it and the curve must go through them.
TEST(SplinecncFitCurve, FourPointsOfACubicArePassedThrough) {
  std::vector<Point3D> p = {Point3D(0, 0, 0), Point3D(1, 0.8, 0.1), Point3D(2, 1.1, 0.3), Point3D(3, 0.9, 0.2)};
  CurveFitter f;
  f.setTolerance(0.5);  // the interpolating cubic leaves the polyline between the points
  ArcCoefficients c;
  int degree = 0;
  ASSERT_EQ(fit(f, p, c, degree), 1);
  ASSERT_EQ(degree, 3);
  std::vector<double> l = lengths(p);
  // The parameter of a point is its share of the total chord length, 0 at the first point and 1 at
  // the last.
  for (int i = 0; i < 4; ++i) expectNear(evaluateArc(c, l[i] / l[3]), p[i], 1e-9);
}

TEST(SplinecncFitCurve, CurveFarFromThePolylineFailsAndTheToleranceIsSquared) {
  // A quarter circle of radius 10 with 5 points: the cubic bulges off the
  // coarse polyline by more than 0.01, not by more than 1.
  std::vector<Point3D> p;
  // The steps are 22.5 degrees, so the circle rises 10 * (1 - cos 11.25°), about 0.19, above the
  // middle of a chord: more than 0.01 and less than 1.
  for (int i = 0; i <= 4; ++i) p.push_back(Point3D(10 * std::cos(i * M_PI / 8), 10 * std::sin(i * M_PI / 8), 0));
  CurveFitter f;
  ArcCoefficients c;
  int degree;
  // A new fitter allows 0.01 for a curve and 0.02 for three points; both are kept as squares.
  EXPECT_DOUBLE_EQ(f.fitTolerance2(), 0.0001);
  EXPECT_DOUBLE_EQ(f.threePointTolerance2(), 0.0004);
  EXPECT_EQ(fit(f, p, c, degree), 0);
  f.setTolerance(1.0);
  EXPECT_DOUBLE_EQ(f.fitTolerance2(), 1.0);
  EXPECT_EQ(fit(f, p, c, degree), 1);
}

// The curve is compared with the polyline at t = 0, 0.01, 0.02, ... only:
// a narrow spike between two samples is not seen, one on a sample is.
TEST(SplinecncFitCurve, PolylineIsComparedAtHundredthsOfTheParameter) {
  struct Case {
    const char* name;
    int spike;  // index of the point lifted by 0.05
    int fits;
  };
  const Case cases[] = {
      {"spike between the samples 0.50 and 0.51", 202, 1},
      {"spike on the sample 0.50", 200, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<Point3D> p;
    // The points are 0.25 apart over a length of 100, so the sample 0.50 falls on point 200 at X
    // 50. A spike at point 202 rises and falls between X 50.25 and 50.75, which lies between the
    // samples near X 50 and X 51.
    for (int i = 0; i <= 400; ++i) p.push_back(Point3D(0.25 * i, i == k.spike ? 0.05 : 0.0, 0));
    CurveFitter f;
    ArcCoefficients c;
    int degree = 0;
    EXPECT_EQ(fit(f, p, c, degree), k.fits);
    if (k.fits) {
      EXPECT_EQ(degree, 3);
    }
  }
}

// Repeated points have equal parameters, and fewer than four distinct ones cannot determine a
// cubic. The fitter may refuse such a stretch or accept it, but what it accepts must have finite
// coefficients.
TEST(SplinecncFitCurve, ZeroLengthAndRepeatedPointsNeverGiveNaN) {
  struct Case {
    const char* name;
    std::vector<Point3D> p;
  };
  const Point3D a(1, 2, 3), b(2, 2, 3), m(1.5, 2.5, 3);
  const Case cases[] = {
      {"all the same", {a, a, a, a, a}},
      {"two pairs", {a, a, b, b}},
      {"two distinct parameters among six", {a, a, a, b, b, b}},
      {"three distinct parameters", {a, m, m, b}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    CurveFitter f;
    ArcCoefficients c;
    int degree = 0;
    if (fit(f, k.p, c, degree)) {
      for (int i = 0; i <= degree; ++i) EXPECT_TRUE(pointFinite(c.a[i]));
    }
  }
  CurveFitter f;
  ArcCoefficients c;
  int degree = 0;
  // Five equal points have a total length of 0 and must still be accepted, as a straight arc with
  // a zero direction; otherwise a stretch of equal points could not be passed as one arc.
  ASSERT_EQ(fit(f, cases[0].p, c, degree), 1);
  EXPECT_EQ(degree, 1);
  expectNear(c.a[0], a);
  expectNear(c.a[1], Point3D());
}

// Checks the change from power basis to control points, the split at the middle, and the flatness
// test. For these coefficients the control points are (1, 0, 0), (2, 1, 0), (3, 1, 1) and (5, 1,
// 4).
TEST(SplinecncBezier, ConversionSplitAndFlatness) {
  ArcCoefficients c;
  c.a[0] = Point3D(1, 0, 0);
  c.a[1] = Point3D(3, 3, 0);
  c.a[2] = Point3D(0, -3, 3);
  c.a[3] = Point3D(1, 1, 1);
  Point3D q[4];
  toBezier(3, c, q);
  expectNear(q[1], c.a[0] + c.a[1] / 3);
  expectNear(q[2], c.a[0] + 2.0 / 3 * c.a[1] + c.a[2] / 3);
  expectNear(q[3], c.a[0] + c.a[1] + c.a[2] + c.a[3]);

  // The split gets a copy, so q stays available as the reference for the checks below.
  Point3D work[4] = {q[0], q[1], q[2], q[3]}, left[4], right[4];
  splitBezier(3, work, left, right);
  expectNear(left[0], q[0]);
  expectNear(right[3], q[3]);
  // The left half ends and the right half starts at the curve's own point for t = 0.5, so the
  // halves join without a gap.
  expectNear(left[3], evaluateArc(c, 0.5));
  expectNear(right[0], evaluateArc(c, 0.5));
  expectNear(left[1], 0.5 * (q[0] + q[1]));

  Point3D line[4] = {Point3D(0, 0, 0), Point3D(1, 0.004, 0), Point3D(2, -0.004, 0), Point3D(3, 0, 0)};
  // 0.000025 is 0.005 squared: control points 0.004 off the chord count as flat, one at 0.006 does
  // not.
  EXPECT_EQ(isFlat(3, line, 0.000025), 1);
  line[1] = Point3D(1, 0.006, 0);
  EXPECT_EQ(isFlat(3, line, 0.000025), 0);
  Point3D loop[4] = {Point3D(0, 0, 0), Point3D(1, 1, 0), Point3D(2, 1, 0), Point3D(0, 0, 0)};
  EXPECT_EQ(isFlat(3, loop, 0.000025), 1);

  ArcCoefficients straight;
  straight.a[0] = Point3D(1, 1, 1);
  straight.a[1] = Point3D(2, 0, 0);
  Point3D s[2];
  toBezier(1, straight, s);
  // With degree 1 only two control points are written, and the second is a[0] + a[1].
  expectNear(s[1], Point3D(3, 1, 1));
}

// Returns what the tracer writes for one arc. The stream must be closed before data and size are
// read, because only a flush or close brings them up to date, and the buffer then belongs to the
// caller, who frees it.
std::string traced(ArcTracer& tracer, int degree, const Point3D* q) {
  char* data = nullptr;
  size_t size = 0;
  std::FILE* f = open_memstream(&data, &size);
  tracer.traceArc(degree, q, f);
  std::fclose(f);
  std::string s(data, size);
  std::free(data);
  return s;
}

// One tracer draws four arcs in turn and its colour moves on with each arc, not with each line:
// -1011, -1012, -1010, then -1011 again. The order of the calls therefore matters here.
TEST(SplinecncBezier, TraceCyclesColoursAndDrawsFlatArcsByTheirEnds) {
  ArcTracer tracer;
  Point3D flat[4] = {Point3D(0, 0, 0), Point3D(1, 0.001, 0), Point3D(2, 0, 0), Point3D(3, 0, 0)};
  const std::string end = " 99999.000 99999.000 99999.000  9999\n";
  // The inner control points are at most 0.001 off the chord, so only the two ends are drawn.
  EXPECT_EQ(traced(tracer, 3, flat),
            "    0.0000    0.0000    0.0000 -1011\n    3.0000    0.0000    0.0000 -1011\n" + end);
  Point3D straight[2] = {Point3D(1, 2, 3), Point3D(-1, -2, -3.5)};
  EXPECT_EQ(traced(tracer, 1, straight),
            "    1.0000    2.0000    3.0000 -1012\n   -1.0000   -2.0000   -3.5000 -1012\n" + end);
  Point3D bent[4] = {Point3D(0, 0, 0), Point3D(0, 10, 0), Point3D(10, 10, 0), Point3D(10, 0, 0)};
  std::string s = traced(tracer, 3, bent);
  EXPECT_GT(std::count(s.begin(), s.end(), '\n'), 10);
  // Steps back over the end line to read the colour of the last drawn point.
  EXPECT_EQ(s.substr(s.size() - end.size() - 6, 6), "-1010\n");
  // Three columns of ten characters come before the colour, hence the offset 30.
  EXPECT_EQ(traced(tracer, 1, straight).substr(30, 6), " -1011");
}

// Records what the arc writer is given.
struct Recorded {
  int degree;
  Point3D p[4];
};
// Filled by recordArc and emptied by split before a run, so it holds the arcs of the latest run
// only.
std::vector<Recorded> recorded;
// An arc of degree d comes with d + 1 points, and no more may be read; the rest of r.p stays zero.
void recordArc(OutputProgram&, int degree, const Point3D* p) {
  Recorded r{degree, {}};
  for (int i = 0; i <= degree; ++i) r.p[i] = p[i];
  recorded.push_back(r);
}
void noMove(OutputProgram&, double, double, double) {}
// The two formats share the recording writer and differ in the last flag, which makes splitRun
// pass either control points or the coefficients of the fit.
const NurbsFormat kRecordControl{1, "control", "c", recordArc, noMove, false};
const NurbsFormat kRecordCoefficients{4, "coefficients", "c", recordArc, noMove, true};

// Runs splitRun with a fresh Translator, so neither counts nor buffers carry over from one call to
// the next.
std::vector<Recorded> split(const std::vector<Point3D>& p, const NurbsFormat& format = kRecordControl,
                            ArcStatistics* stats = nullptr) {
  recorded.clear();
  Translator tr;
  tr.format = &format;
  splitRun(tr, static_cast<int>(p.size()), p.data());
  if (stats) *stats = tr.stats;
  return recorded;
}

TEST(SplinecncSplitRun, ShortBatches) {
  std::vector<Recorded> arcs = split({Point3D(0, 0, 0), Point3D(1, 1, 1)});
  ASSERT_EQ(arcs.size(), 1u);
  EXPECT_EQ(arcs[0].degree, 1);
  expectNear(arcs[0].p[1], Point3D(1, 1, 1));

  // The middle point is 0.03 off the chord, too far for one straight arc, so the batch is cut
  // there.
  arcs = split({Point3D(0, 0, 0), Point3D(5, 0.03, 0), Point3D(10, 0, 0)});
  ASSERT_EQ(arcs.size(), 2u);
  EXPECT_EQ(arcs[0].degree, 1);
  EXPECT_EQ(arcs[1].degree, 1);
  expectNear(arcs[0].p[1], Point3D(5, 0.03, 0));

  // The reversal keeps its turning point.
  arcs = split({Point3D(0, 0, 10), Point3D(0, 0, 0), Point3D(0, 0, 5)});
  ASSERT_EQ(arcs.size(), 2u);
  expectNear(arcs[0].p[1], Point3D(0, 0, 0));

  // A single point has nowhere to go: splitRun returns before it writes anything.
  EXPECT_TRUE(split({Point3D(1, 1, 1)}).empty());
}

TEST(SplinecncSplitRun, ArcsJoinAtDataPointsAndEndAtTheLastPoint) {
  std::vector<Point3D> p;
  for (int i = 0; i < 500; ++i) {
    double a = i * 0.05;
    // Nearly four turns of a circle of radius 10, with one point in a hundred lifted by 0.5
    // (indices 50, 150 and so on), which forces cuts at places a smooth curve would pass over.
    p.push_back(Point3D(10 * std::cos(a), 10 * std::sin(a), (i % 100 == 50) ? 0.5 : 0.0));
  }
  ArcStatistics stats;
  std::vector<Recorded> arcs = split(p, kRecordControl, &stats);
  ASSERT_GT(arcs.size(), 3u);
  EXPECT_EQ(stats.arcs, static_cast<long>(arcs.size()));
  EXPECT_EQ(stats.linear + stats.cubic, stats.arcs);
  size_t at = 0;
  for (const Recorded& arc : arcs) {
    // Both ends lie exactly on data points, in increasing order.
    ASSERT_EQ(arc.p[0].x(), p[at].x());
    ASSERT_EQ(arc.p[0].z(), p[at].z());
    // The search starts after the arc's first point, so an arc that ended where it began, or went
    // back, would not find its end and would fail the check.
    size_t k = at + 1;
    while (k < p.size() && !(arc.p[arc.degree].x() == p[k].x() && arc.p[arc.degree].y() == p[k].y())) ++k;
    ASSERT_LT(k, p.size());
    at = k;
  }
  EXPECT_EQ(at, p.size() - 1);

  // Coefficient writers get the power basis of the same arcs.
  std::vector<Recorded> coefficients = split(p, kRecordCoefficients);
  ASSERT_EQ(coefficients.size(), arcs.size());
  for (size_t i = 0; i < arcs.size(); ++i) {
    const Recorded& r = coefficients[i];
    // At t = 1 the powers are all 1, so the coefficients add up to the arc's end point; a cubic
    // adds two more terms.
    Point3D e = r.p[0] + r.p[1];
    if (r.degree == 3) e += r.p[2] + r.p[3];
    expectNear(e, arcs[i].p[arcs[i].degree], 1e-6);
  }
}

// A point so far away that the chord lengths overflow: every stretch
// around it is cut down to straight moves between neighbours, none is
// taken as a straight move over the whole batch.
TEST(SplinecncSplitRun, LengthsBeyondTheRangeOfDoublesKeepEveryPoint) {
  std::vector<Point3D> p;
  for (int i = 0; i < 40; ++i) p.push_back(Point3D(i, 0.01 * i * i, 0));
  // The square of 1e200 is beyond a double, so the distance to this point is infinite and so are
  // the summed lengths from index 20 on.
  p[20] = Point3D(1e200, 0, 0);
  std::vector<Recorded> arcs = split(p);
  ASSERT_FALSE(arcs.empty());
  for (const Recorded& arc : arcs)
    for (int i = 0; i <= arc.degree; ++i) EXPECT_TRUE(pointFinite(arc.p[i]));
  // The far point and its neighbours end arcs; beyond it no arc is longer
  // than a three-point stretch.
  size_t at = 0;
  std::vector<size_t> ends;
  for (const Recorded& arc : arcs) {
    while (at < p.size() && !(arc.p[arc.degree].x() == p[at].x() && arc.p[arc.degree].y() == p[at].y())) ++at;
    ASSERT_LT(at, p.size());
    ends.push_back(at);
  }
  EXPECT_EQ(ends.back(), p.size() - 1);
  // With ends at 19, 20 and 21 the path goes out to the far point and back in moves of its own, so
  // the point is not smoothed away.
  for (size_t k : {19u, 20u, 21u}) EXPECT_NE(std::find(ends.begin(), ends.end(), k), ends.end()) << k;
  for (size_t i = 1; i < ends.size(); ++i) {
    // From index 20 on the lengths are infinite and of no use for a cubic, so an arc spans at most
    // two steps.
    if (ends[i - 1] >= 20) {
      EXPECT_LE(ends[i] - ends[i - 1], 2u) << ends[i];
    }
  }
}

TEST(SplinecncSplitRun, RepeatedPointsGiveFiniteArcs) {
  std::vector<Point3D> p;
  for (int i = 0; i < 60; ++i) {
    // The integer division makes the repeats: i = 0, 1, 2 give the same point, 3, 4, 5 the next.
    Point3D q(i / 3, 0.01 * (i / 3) * (i / 3), 0);  // every point three times
    p.push_back(q);
  }
  // The last point now occurs 13 times in a row, so the run also ends in a stretch of length 0.
  for (int i = 0; i < 10; ++i) p.push_back(p.back());
  for (const Recorded& arc : split(p))
    for (int i = 0; i <= arc.degree; ++i) EXPECT_TRUE(pointFinite(arc.p[i]));
  EXPECT_FALSE(recorded.empty());
}

}  // namespace
