// Distances, searches, segment crossing and the equation solvers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "curvelib/distance.h"
#include "curvelib/lines.h"
#include "curvelib/points.h"
#include "curvelib/solvers.h"
#include "support/ident.h"

using namespace curvelib;

namespace {

// One segment and point with the results of both variants. They share the same squared distance
// and differ only in whether t is cut to the range 0 to 1.
struct SegCase {
    const char* name;
    float A[3], B[3], P[3];
    float d2, t;    // dpseg2 (t unclamped)
    float d2c, tc;  // dpseg2c (t clamped)
};

TEST(SegmentDistance, ClampedAndUnclamped) {
    // Distances are in plan, so the z of 5 or 9 plays no part. Before A the result is 2 * 2 + 1 *
    // 1 = 5, measured to the end A and not to the prolonged line, which would give 1; t still
    // reports the raw -0.2. Beyond B it is 3 * 3 + 4 * 4 = 25 with t = 1.3.
    const SegCase cases[] = {
        {"before A", {0, 0, 0}, {10, 0, 0}, {-2, 1, 5}, 5, -0.2f, 5, 0},
        {"beyond B", {0, 0, 0}, {10, 0, 0}, {13, 4, 0}, 25, 1.3f, 25, 1},
        {"inside", {0, 0, 0}, {10, 0, 0}, {4, 3, 9}, 9, 0.4f, 9, 0.4f},
        {"degenerate", {1, 1, 0}, {1, 1, 0}, {4, 5, 0}, 25, 0, 25, 0},
    };
    for (const auto& c : cases) {
        // A squared distance cannot be -1, so an output left unset shows up.
        float d2 = -1, t = -1;
        dpseg2(c.A, c.B, c.P, d2, t);
        EXPECT_FLOAT_EQ(d2, c.d2) << c.name;
        EXPECT_FLOAT_EQ(t, c.t) << c.name;
        dpseg2c(c.A, c.B, c.P, d2, t);
        EXPECT_FLOAT_EQ(d2, c.d2c) << c.name;
        EXPECT_FLOAT_EQ(t, c.tc) << c.name;
    }
}

TEST(SegmentDistance, DegenerateSegmentGivesDistanceToB) {
    // A and B coincide in plan and are 0.0005 apart in z, so the same segment is degenerate for
    // the plan routines and nearly so for those in space. From B to P the plan offset is (3, 4),
    // giving 25.
    const float A[3] = {1, 2, 3}, B[3] = {1, 2, 3.0005f}, P[3] = {4, 6, 3};
    float d2 = -1, t = -1;
    dpdrt2(A, B, P, d2, t);
    EXPECT_FLOAT_EQ(d2, 25);
    EXPECT_EQ(t, 0);
    // Reset so that the 0 expected next must come from dpdrt3 and not from the call before.
    t = -1;
    dpdrt3(A, B, P, d2, t);
    EXPECT_NEAR(d2, 25, 1e-3);
    EXPECT_EQ(t, 0);
    dpseg3(A, B, P, d2);
    EXPECT_NEAR(d2, 25, 1e-3);
    // dpperp2: 99999 and t untouched.
    t = 7;
    dpperp2(A, B, P, d2, t);
    EXPECT_EQ(d2, kNotFound);
    EXPECT_EQ(t, 7);
}

TEST(SegmentDistance, PerpendicularFootOnlyOnTheSegment) {
    const float A[3] = {0, 0, 0}, B[3] = {10, 0, 0};
    const float in[3] = {5, 2, 0}, out[3] = {12, 2, 0};
    float d2, t;
    dpperp2(A, B, in, d2, t);
    EXPECT_FLOAT_EQ(d2, 4);
    EXPECT_FLOAT_EQ(t, 0.5f);
    dpperp2(A, B, out, d2, t);
    EXPECT_EQ(d2, kNotFound);
    // Unlike the degenerate case, t is written here even though no distance is found, so a caller
    // must test d2 and not t.
    EXPECT_FLOAT_EQ(t, 1.2f);
}

TEST(SegmentDistance, LineAndSpaceDistances) {
    const float A[3] = {0, 0, 0}, B[3] = {0, 0, 10}, P[3] = {3, 4, 20};
    float d2, t;
    dpdrt3(A, B, P, d2, t);
    // The line through A and B reaches the height of P at t = 2, leaving 9 + 16 = 25. The segment
    // stops at z = 10, which adds 10 * 10 and gives 125.
    EXPECT_FLOAT_EQ(d2, 25);
    EXPECT_FLOAT_EQ(t, 2);
    dpseg3(A, B, P, d2);
    EXPECT_FLOAT_EQ(d2, 125);
}

// Polyline (0,0) (10,0) (10,10) (0,10).
const std::vector<float> kPoly = {0, 0, 0, 10, 0, 1, 10, 10, 2, 0, 10, 3};

TEST(PolylineSearch, NothingFound) {
    // (-5, -5) has its foot outside each of the three segments, at t = -0.5, -0.5 and 1.5.
    const float far[3] = {-5, -5, 0};
    float dmin = 0, F[3] = {7, 7, 7};
    int k = 9;
    segperp(kPoly.data(), 1, 4, far, dmin, k, F);
    EXPECT_EQ(dmin, kNotFound);
    EXPECT_EQ(k, 0);
    EXPECT_EQ(F[0], 7);
    // The range 3 to 3 holds one point and so no segment. This search then reports 1e37 where
    // segperp reports kNotFound; k = 0 is the sign of failure they share.
    segpro2c(kPoly.data(), 3, 3, far, dmin, k, F);
    EXPECT_EQ(dmin, 1e37f);
    EXPECT_EQ(k, 0);
    EXPECT_EQ(F[0], 7);
}

TEST(PolylineSearch, BestSegmentAndFoot) {
    const float P[3] = {4, -1, 0};
    float dmin, F[3];
    int k;
    segperp(kPoly.data(), 1, 4, P, dmin, k, F);
    EXPECT_FLOAT_EQ(dmin, 1);
    EXPECT_EQ(k, 1);
    EXPECT_FLOAT_EQ(F[0], 4);
    EXPECT_FLOAT_EQ(F[2], 0.4f);  // foot is a 3-D point of the segment
    segpro2(kPoly.data(), 1, 4, P, dmin, k);
    EXPECT_EQ(k, 1);
    segpro3(kPoly.data(), 1, 4, P, dmin, k);
    EXPECT_EQ(k, 1);
    // Among vertices the nearest is (0, 0) with 16 + 1 = 17, against 36 + 1 = 37 for (10, 0).
    ptpro2(kPoly.data(), 1, 4, P, dmin, k);
    EXPECT_EQ(k, 1);
    EXPECT_FLOAT_EQ(dmin, 17);
}

TEST(PolylineSearch, ClampedFootAtSegmentEndGivesNextPoint) {
    // Only segment 1 searched; P beyond its end B.
    const float P[3] = {14, -3, 0};
    float dmin, F[3];
    int k;
    segpro2c(kPoly.data(), 1, 2, P, dmin, k, F);
    // k is 2 although only segment 1 was searched: with the foot cut back to B, the index names
    // that point, and F takes its z of 1.
    EXPECT_EQ(k, 2);
    EXPECT_FLOAT_EQ(dmin, 25);
    EXPECT_FLOAT_EQ(F[0], 10);
    EXPECT_FLOAT_EQ(F[1], 0);
    EXPECT_FLOAT_EQ(F[2], 1);
}

TEST(PolylineSearch, FirstMinimumWins) {
    // P equidistant from vertices 1 and 2: the first one is kept.
    const float P[3] = {5, 0, 0};
    float dmin;
    int k;
    // Both vertices are at a squared distance of 25, so a later equal value must not replace the
    // earlier one.
    ptpro2(kPoly.data(), 1, 4, P, dmin, k);
    EXPECT_EQ(k, 1);
}

TEST(PolylineSearch, PairSearchKeepsEntryValuesWhenNothingIsNear) {
    const std::vector<float> far = {1e6f, 1e6f, 0};
    // Negative entry values cannot be positions, which makes an unchanged pair recognisable. A
    // caller has to preset k1 and k2 to notice that nothing was found.
    int k1 = -3, k2 = -4;
    paipro(kPoly.data(), 1, 4, far.data(), 1, 1, k1, k2);
    EXPECT_EQ(k1, -3);
    EXPECT_EQ(k2, -4);
    // (20, 20) is at a squared distance of 200 from the corner (10, 10) and loses to the second
    // point.
    const std::vector<float> near = {20, 20, 0, 9, 11, 0};
    paipro(kPoly.data(), 1, 4, near.data(), 1, 2, k1, k2);
    EXPECT_EQ(k1, 3);  // (9, 11) is 1 from the top edge
    EXPECT_EQ(k2, 2);
}

TEST(TurningAngle, SquareAndEveryFourthPoint) {
    // Closed square, counter-clockwise: four left turns of 90 degrees.
    const std::vector<float> sq = {0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0, 0, 0, 0};
    float angle = 0;
    // angtot prints its result, so the output is captured, both to check the text and to keep it
    // out of the test log.
    testing::internal::CaptureStdout();
    angtot(sq.data(), 1, 5, angle);
    const std::string out = testing::internal::GetCapturedStdout();
    // The factor reflects a conversion to degrees with 3.1416 in place of pi, about 359.9992 for a
    // full turn. Reaching it takes four turns, so the one at the closing point, where the path
    // meets its start, is counted as well.
    EXPECT_NEAR(angle, 360.0f * 3.14159265f / 3.1416f, 1e-3);
    EXPECT_NE(out.find("angle: "), std::string::npos);
    // 13 points: only points 1, 5, 9, 13 count; the others are noise.
    std::vector<float> p(13 * 3, 0.0f);
    const float corners[4][2] = {{0, 0}, {10, 0}, {10, 10}, {0, 0}};
    for (int i = 1; i <= 13; ++i) {
        const int c = (i - 1) / 4;
        // Where i - 1 is a multiple of 4 the point is an exact corner; the others are pushed
        // aside. For i = 7 the corner (10, 0) becomes (13, -5), which would spoil the sum if it
        // were used.
        setpti(p.data(), i, corners[c][0] + ((i - 1) % 4 ? 3.0f * (i % 3) : 0.0f),
               corners[c][1] - ((i - 1) % 4 ? 5.0f : 0.0f), 0);
    }
    testing::internal::CaptureStdout();
    angtot(p.data(), 1, 13, angle);
    testing::internal::GetCapturedStdout();
    // Triangle (0,0) (10,0) (10,10): exterior turns 90 + 135 + 135 = 360.
    EXPECT_NEAR(angle, 360.0f * 3.14159265f / 3.1416f, 1e-3);
    // A single point: no turn, and nothing read outside the range.
    const std::vector<float> one = {1, 2, 3};
    testing::internal::CaptureStdout();
    angtot(one.data(), 1, 1, angle);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(angle, 0.0f);
}

TEST(SegmentCrossing, ParallelLeavesT) {
    // Neither 5 nor 42 is a result expected here, so the test can tell that ok is written and t is
    // left alone.
    int ok = 5;
    float t = 42;
    interseg2(0, 0, 10, 0, 0, 1, 10, 1, ok, t);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(t, 42);
}

TEST(SegmentCrossing, InteriorCrossing) {
    int ok;
    float t;
    // t runs along the first segment: the crossing at x = 4 of 10 gives 0.4. At x = 14 the lines
    // still meet, but beyond the end of that segment, so ok is 0.
    interseg2(0, 0, 10, 0, 4, -1, 4, 1, ok, t);
    EXPECT_EQ(ok, 1);
    EXPECT_FLOAT_EQ(t, 0.4f);
    interseg2(0, 0, 10, 0, 14, -1, 14, 1, ok, t);
    EXPECT_EQ(ok, 0);
}

// A chain of two segments through a vertex V lying on P1P2 (0,0)-(10,0):
// passing through counts once; touching counts twice or never.
TEST(SegmentCrossing, ChainThroughAVertexOnTheSegment) {
    struct Chain {
        const char* name;
        float a[2], v[2], b[2];
        // Read only where either is false.
        int expected;  // crossings counted over the two segments
        bool either;   // touching: 0 or 2
    };
    const Chain chains[] = {
        {"pass upwards", {4, -2}, {5, 0}, {6, 2}, 1, false},
        {"pass downwards", {4, 2}, {5, 0}, {6, -2}, 1, false},
        {"touch from above", {4, 2}, {5, 0}, {6, 2}, 0, true},
        {"touch from below", {4, -2}, {5, 0}, {6, -2}, 0, true},
    };
    for (const auto& c : chains) {
        int ok1, ok2;
        float t;
        interseg2(0, 0, 10, 0, c.a[0], c.a[1], c.v[0], c.v[1], ok1, t);
        interseg2(0, 0, 10, 0, c.v[0], c.v[1], c.b[0], c.b[1], ok2, t);
        const int n = ok1 + ok2;
        // The routine may count a touching vertex on both segments or on neither, as both leave
        // the total even. A count of 1 would turn a touch into a crossing.
        if (c.either)
            EXPECT_TRUE(n == 0 || n == 2) << c.name << " " << n;
        else
            EXPECT_EQ(n, c.expected) << c.name;
    }
}

TEST(Lines, NormalOfZeroVectorIsZero) {
    // Starting from 1 shows that the zero vector really writes zeros and does not divide by its
    // length.
    float nx = 1, ny = 1;
    normal2(0, 0, nx, ny);
    EXPECT_EQ(nx, 0);
    EXPECT_EQ(ny, 0);
    // The normal is (y, -x) over the length: (4 / 5, -3 / 5), pointing to the right of the
    // direction.
    normal2(3, 4, nx, ny);
    EXPECT_FLOAT_EQ(nx, 0.8f);
    EXPECT_FLOAT_EQ(ny, -0.6f);
}

TEST(Solvers, CubicThreeRootsInCosineOrder) {
    // NaN fails the comparisons below, so a root that was not written is detected.
    float r[3] = {NAN, NAN, NAN};
    int n = 0;
    // For x^3 - x the cosine form is 1.1547 times the cosines of 30, 150 and 270 degrees, giving
    // 1, -1, 0. Callers get the roots in this order, not sorted.
    cubique(1, 0, -1, 0, r, n);
    ASSERT_EQ(n, 3);
    EXPECT_NEAR(r[0], 1, 1e-5);
    EXPECT_NEAR(r[1], -1, 1e-2);  // off by the factors 0.666 and 1.333
    EXPECT_NEAR(r[2], 0, 1e-2);
    // Pins the inexact result: a more precise factor would change the values and fail here.
    EXPECT_NE(r[1], -1.0f);
}

TEST(Solvers, CubicNeverGivesNaN) {
    struct C {
        float a, b, c, d;
        float root;  // a real root it must contain
    };
    const C cases[] = {
        {1, -3, 3, -1, 1},   // triple root at 1
        {1, 0, 0, 0, 0},     // triple root at 0
        {1, -6, 12, -8, 2},  // triple root at 2, rounding near acos(+-1)
        {2, -12, 24, -16, 2},
        {1, -4, 5, -2, 2},  // double root 1 (rounding may hide it), simple root 2
        {1, 0, 0, -8, 2},   // one real root
        {1, -3.0000002f, 3.0000002f, -1.0000001f, 1},
    };
    for (const auto& c : cases) {
        float r[3] = {NAN, NAN, NAN};
        int n = -5;
        cubique(c.a, c.b, c.c, c.d, r, n);
        // Also guards the loop below, which reads r[k] for k below n.
        ASSERT_TRUE(n == 1 || n == 3) << c.a << " " << c.b;
        bool hit = false;
        for (int k = 0; k < n; ++k) {
            EXPECT_FALSE(std::isnan(r[k])) << c.b << " root " << k;
            // The tolerance is wide because multiple roots react strongly to rounding: a change of
            // 1e-6 in the constant term moves a triple root by its cube root, 0.01.
            if (std::fabs(r[k] - c.root) < 2e-2f) hit = true;
        }
        EXPECT_TRUE(hit) << c.a << " " << c.b << " " << c.c << " " << c.d;
    }
}

// A leading coefficient tiny against the others overflows the single
// precision closed forms; the roots of moderate size still come back.
TEST(Solvers, CubicWithTinyLeadingCoefficient) {
    struct C {
        float a, b, c, d;
        // The list may be incomplete. In the last row the third root is near -1e70, which float
        // cannot hold, so its absence is no error.
        std::vector<float> roots;  // roots that must be among the results
    };
    const C cases[] = {
        {2e-10f, 0, 1e4f, -5000, {0.5f}},
        {1e-20f, 1, -1, 0.2f, {0.7236068f, 0.2763932f}},
        {-1e-20f, 1, -1, 0.2f, {0.7236068f, 0.2763932f}},
        {1e-30f, 1, 1, -1, {0.618034f, -1.618034f, -1e30f}},
        {1e-40f, 1e30f, 1, 0, {0.0f, -1e-30f}},
    };
    for (const auto& c : cases) {
        float r[3] = {NAN, NAN, NAN};
        int n = -5;
        cubique(c.a, c.b, c.c, c.d, r, n);
        ASSERT_GE(n, 1) << c.a;
        for (int k = 0; k < n; ++k) EXPECT_TRUE(std::isfinite(r[k])) << c.a << " root " << k;
        for (float want : c.roots) {
            bool hit = false;
            // The tolerance is 1e-5 up to size 1 and relative above it: a root of -1e30 may be off
            // by 1e25.
            for (int k = 0; k < n; ++k)
                if (std::fabs(r[k] - want) <= 1e-5f * std::max(1.0f, std::fabs(want))) hit = true;
            EXPECT_TRUE(hit) << c.a << " " << c.b << " " << c.c << " " << c.d << " root " << want;
        }
    }
}

TEST(Solvers, CubicFallsBackToQuadratic) {
    float r[3] = {NAN, NAN, NAN};
    int n = 0;
    cubique(0, 0, 2, -3, r, n);  // 2x - 3 = 0
    EXPECT_EQ(n, 1);
    EXPECT_FLOAT_EQ(r[0], 1.5f);
    EXPECT_FALSE(std::isnan(r[1]));  // copied from a zeroed work array
    // -1 marks an equation without an unknown, while 0 below marks one without real roots. Callers
    // therefore have to test for n < 1 and not just for 0.
    cubique(0, 0, 0, 5, r, n);
    EXPECT_EQ(n, -1);
    cubique(0, 1, 0, 1, r, n);  // x^2 + 1: no real root
    EXPECT_EQ(n, 0);
}

TEST(Solvers, Quadratic) {
    struct Q {
        float a, b, c;
        int n;
        float r1, r2;
    };
    // Unused root columns hold 0 and are not compared. A double root is returned once, with n = 1,
    // and two roots come larger first when a is positive.
    const Q cases[] = {
        {1, -3, 2, 2, 2, 1}, {1, 2, 1, 1, -1, 0}, {1, 0, 1, 0, 0, 0},
        {0, 2, -4, 1, 2, 0}, {0, 0, 3, -1, 0, 0}, {0, 0, 0, -1, 0, 0},
    };
    for (const auto& q : cases) {
        float r[2] = {0, 0};
        int n = 99;
        quadra(q.a, q.b, q.c, r, n);
        EXPECT_EQ(n, q.n) << q.a << " " << q.b << " " << q.c;
        if (n >= 1) {
            EXPECT_FLOAT_EQ(r[0], q.r1);
        }
        if (n == 2) {
            EXPECT_FLOAT_EQ(r[1], q.r2);
        }
    }
}

// Coefficients whose single precision discriminant terms overflow or
// underflow are solved in double precision; ordinary ones are not touched.
TEST(Solvers, QuadraticBeyondTheRangeOfFloatTerms) {
    struct Q {
        const char* name;
        float a, b, c;
        int n;
        float r1, r2;
    };
    // In the first row b^2 is 9e38, above the float limit of about 3.4e38. In the second the
    // products are near 1e-50, which float rounds to 0, and the discriminant would vanish although
    // there are two roots.
    const Q cases[] = {
        {"b^2 and 4ac overflow", 1e19f, -3e19f, 2e19f, 2, 2, 1},
        {"b^2 and 4ac underflow", 1e-25f, 1e-25f, -1e-25f, 2, 0.618034f, -1.618034f},
        {"no real root, terms overflow", 1e20f, 1e19f, 1e20f, 0, 0, 0},
        {"double root, terms overflow", 1e19f, 2e19f, 1e19f, 1, -1, 0},
    };
    for (const auto& q : cases) {
        float r[2] = {NAN, NAN};
        int n = 99;
        quadra(q.a, q.b, q.c, r, n);
        ASSERT_EQ(n, q.n) << q.name;
        if (n >= 1) {
            EXPECT_NEAR(r[0], q.r1, 1e-5f) << q.name;
        }
        if (n == 2) {
            EXPECT_NEAR(r[1], q.r2, 1e-5f) << q.name;
        }
    }
    // The cubic with no cubic term hands over to the same quadratic.
    float r[3] = {NAN, NAN, NAN};
    int n = 0;
    cubique(0, 1e19f, -3e19f, 2e19f, r, n);
    ASSERT_EQ(n, 2);
    EXPECT_NEAR(r[0], 2, 1e-5f);
    EXPECT_NEAR(r[1], 1, 1e-5f);
    // Ordinary coefficients keep the single precision result bit for bit.
    const float a = 0.3f, b = -1.7f, c = 0.9f;
    // The expected values repeat the formula in float with the same order of operations, since a
    // rearranged form could differ in the last bit. The discriminant is 2.89 - 1.08 = 1.81, and
    // the roots are about 5.08 and 0.59.
    const float disc = b * b - 4.0f * a * c, s = std::sqrt(disc);
    quadra(a, b, c, r, n);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(r[0], (s - b) / (2.0f * a));
    EXPECT_EQ(r[1], (-b - s) / (2.0f * a));
}

TEST(Solvers, CubeRoot) {
    float r;
    racub(8, r);
    EXPECT_NEAR(r, 2, 1e-5);
    // A negative base with a fractional exponent makes pow return NaN, so the sign has to be
    // handled apart from the power.
    racub(-27, r);
    EXPECT_NEAR(r, -3, 1e-5);
    racub(0, r);
    EXPECT_EQ(r, 0);
    racub(8, r);
    // Fixes the exponent itself: the check is exact, where the one above allows 1e-5.
    EXPECT_EQ(r, std::pow(8.0f, 0.33333331f));
}

TEST(Identification, FirstRoutineOfEachModuleNamesIt) {
    const float u[3] = {1, 2, 3};
    float s;
    // The name is shared state that successive calls overwrite, so the order of the calls below
    // matters. dist3 must leave it alone, while prosca, normal2, cop3v and cubique each replace
    // it.
    support::ident_set("main program");
    float d;
    dist3(u, u, d);
    EXPECT_EQ(support::ident_trimmed(), "main program");
    prosca(u, u, s);
    EXPECT_NE(support::ident_trimmed().find("distance"), std::string::npos);
    float nx, ny;
    normal2(1, 0, nx, ny);
    EXPECT_NE(support::ident_trimmed().find("lines"), std::string::npos);
    float a, b, c;
    cop3v(a, b, c, 1, 2, 3);
    EXPECT_NE(support::ident_trimmed().find("points"), std::string::npos);
    float r[3];
    int n;
    cubique(1, 0, -1, 0, r, n);
    EXPECT_NE(support::ident_trimmed().find("QUARLO"), std::string::npos);
    EXPECT_NE(support::ident_trimmed().find("solvers"), std::string::npos);
}

TEST(Points, Accessors) {
    std::vector<float> p(9, 0.0f);
    // Positions count from 1, so position 2 fills p[3] to p[5].
    setpti(p.data(), 2, 1, 2, 3);
    EXPECT_EQ(p[3], 1);
    EXPECT_EQ(p[5], 3);
    float x, y, z;
    getpti(x, y, z, p.data(), 2);
    EXPECT_EQ(y, 2);
    // The target comes first, and source and target may be positions of the same array: position 2
    // is copied to p[6] to p[8].
    coppti(p.data(), 3, p.data(), 2);
    EXPECT_EQ(p[8], 3);
    float M[3];
    const float A[3] = {0, 0, 0}, B[3] = {2, 4, 6};
    milieu(M, A, B);
    EXPECT_EQ(M[2], 3);
}

}  // namespace
