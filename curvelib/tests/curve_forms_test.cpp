// Routines of the curve library the linking and draping programs call that
// no other test runs: the cross product and the small distances, the cubic
// value, the straight-corner test, the shortened corner arcs, the flattening
// that keeps position 1, and the point copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "curvelib/distance.h"
#include "curvelib/flatten.h"
#include "curvelib/points.h"
#include "curvelib/sections.h"
#include "curvelib/smoothing.h"

using namespace curvelib;

namespace {

TEST(CurveForms, CrossProductAndSquaredLengths) {
    struct Case {
        float u[3], v[3], w[3];
    };
    const Case cases[] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
        {{2, 4, 6}, {1, 2, 3}, {0, 0, 0}},  // parallel
        {{1, 2, 3}, {4, 5, 6}, {-3, 6, -3}},
    };
    for (const Case& c : cases) {
        float w[3];
        provec(c.u, c.v, w);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(w[i], c.w[i]) << i;
    }
    const float v[3] = {3, -4, 12};
    float q = 0;
    norm3c(v, q);
    EXPECT_EQ(q, 169.0f);
    float d2 = 0;
    dist2cx(v, 0, 0, 1000, d2);  // z plays no part
    EXPECT_EQ(d2, 25.0f);
    dist2cx(v, 3, -4, -5, d2);
    EXPECT_EQ(d2, 0.0f);
}

TEST(CurveForms, CubicValue) {
    struct Case {
        float a3, a2, a1, a0, t, v;
    };
    const Case cases[] = {
        {0, 0, 0, 7, 0.5f, 7}, {1, 0, 0, 0, 2, 8}, {1, -2, 3, -4, 0, -4}, {1, -2, 3, -4, 1, -2}, {2, 0, -1, 0, -1, -1},
    };
    for (const Case& c : cases) {
        float v = 0;
        cubval(c.a3, c.a2, c.a1, c.a0, c.t, v);
        EXPECT_FLOAT_EQ(v, c.v) << c.t;
    }
}

TEST(CurveForms, StraightCorners) {
    struct Case {
        float A[3], P[3], B[3];
        float v;
    };
    const Case cases[] = {
        {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, 0.01f},        // straight on
        {{0, 0, 0}, {1, 0, 0}, {2, 0.1f, 0}, 0.01f},     // a slight bend
        {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, 99999.0f},     // 45 degrees: cos^2 0.5
        {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, 99999.0f},     // a right angle
        {{0, 0, 0}, {1, 0, 0}, {0.5f, 0, 0}, 99999.0f},  // turning back
    };
    for (const Case& c : cases) {
        float v = 0;
        alignes(c.A, c.P, c.B, v);
        EXPECT_EQ(v, c.v) << c.B[0] << "," << c.B[1];
    }
}

// A right-angle corner whose full-leg arc passes sqrt(12.5) from P.
struct Corner {
    const float M1[3] = {-10, 0, 0};
    const float P[3] = {0, 0, 0};
    const float M2[3] = {0, 10, 0};
    std::vector<float> out = std::vector<float>(3 * 64, 0.0f);
    std::vector<float> table = std::vector<float>(kArcEntry * 8, 0.0f);
    int nout = 0, narcs = 0;
    float d2 = 0;
    float arc_distance(int k) const {
        float a[3], b[3], c[3], Q[3], d;
        getarc(table.data(), k, a, b, c);
        bezdist(a, b, c, P, Q, d);
        return d;
    }
};

TEST(CurveForms, HalvedCornerArcs) {
    // A tolerance the full legs meet: one arc and its nseg points.
    Corner wide;
    arccoinr(wide.M1, wide.P, wide.M2, wide.out.data(), wide.nout, 4, wide.table.data(), wide.narcs, 100.0f, wide.d2,
             64, 8);
    EXPECT_EQ(wide.narcs, 1);
    EXPECT_EQ(wide.nout, 4);
    EXPECT_NEAR(wide.d2, 12.5f, 0.5f);
    EXPECT_FLOAT_EQ(pt(wide.out.data(), 4)[1], 10.0f);  // ends at M2

    // A tight tolerance: the legs are halved until the arc is close enough
    // (four halvings take 12.5 to below 0.1), then leg, arc, leg.
    Corner tight;
    arccoinr(tight.M1, tight.P, tight.M2, tight.out.data(), tight.nout, 4, tight.table.data(), tight.narcs, 0.1f,
             tight.d2, 64, 8);
    EXPECT_EQ(tight.narcs, 3);
    EXPECT_LE(tight.d2, 0.1f);
    EXPECT_GT(tight.d2, 0.1f / 4);  // not one halving more than needed
    EXPECT_EQ(tight.nout, 1 + 4 + 1);
    EXPECT_FLOAT_EQ(pt(tight.out.data(), 1)[0], -10.0f);
    EXPECT_FLOAT_EQ(pt(tight.out.data(), 6)[1], 10.0f);
    float a[3], b[3], c[3];
    getarc(tight.table.data(), 2, a, b, c);
    EXPECT_FLOAT_EQ(c[0], -10.0f / 16);  // the arc starts at the halved leg
    EXPECT_NEAR(tight.arc_distance(2), tight.d2, 1e-5);
}

TEST(CurveForms, ShortenedCornerArcs) {
    // Far from P: the legs are shortened in one step so that the arc
    // passes at sqrt(tol) from P.
    Corner c;
    arccoinl(c.M1, c.P, c.M2, c.out.data(), c.nout, 4, c.table.data(), c.narcs, 1.0f, c.d2, 64, 8);
    EXPECT_EQ(c.narcs, 3);
    EXPECT_EQ(c.d2, 1.0f);
    EXPECT_NEAR(c.arc_distance(2), 1.0f, 0.05f);
    EXPECT_EQ(c.nout, 6);

    // Already close enough, or nearly straight: the corner's own arc.
    Corner close;
    arccoinl(close.M1, close.P, close.M2, close.out.data(), close.nout, 4, close.table.data(), close.narcs, 20.0f,
             close.d2, 64, 8);
    EXPECT_EQ(close.narcs, 1);
    EXPECT_NEAR(close.d2, 12.5f, 0.5f);
    const float A[3] = {-10, 0, 0}, P[3] = {0, 0, 0}, B[3] = {10, 0.5f, 0};
    std::vector<float> out(3 * 16), table(kArcEntry * 4);
    int nout = 0, narcs = 0;
    float d2 = 0;
    arccoinl(A, P, B, out.data(), nout, 4, table.data(), narcs, 1e-6f, d2, 16, 4);
    EXPECT_EQ(narcs, 1);
    EXPECT_EQ(nout, 4);
}

TEST(CurveForms, FlatteningKeepsPositionOne) {
    const float P0[3] = {0, 0, 0}, P1[3] = {5, 10, 0}, P2[3] = {10, 0, 2};
    std::vector<float> pts(3 * 200, -7.0f);
    int n = 99;
    flatten_quad1(P0, P1, P2, pts.data(), n, 0.01f, 200);
    ASSERT_GT(n, 2);
    EXPECT_EQ(pts[0], -7.0f);  // position 1 left as it is
    EXPECT_EQ(pt(pts.data(), n)[0], 10.0f);
    EXPECT_EQ(pt(pts.data(), n)[2], 2.0f);
    // Every point written lies on the arc (within the flatness).
    for (int k = 2; k <= n; ++k) {
        const float* q = pt(pts.data(), k);
        double best = 1e9;
        for (int s = 0; s <= 2000; ++s) {
            const double t = s / 2000.0, u = 1 - t;
            double d = 0;
            for (int i = 0; i < 3; ++i) {
                const double x = u * u * P0[i] + 2 * u * t * P1[i] + t * t * P2[i] - q[i];
                d += x * x;
            }
            best = std::min(best, d);
        }
        EXPECT_LT(best, 1e-4) << k;
    }
    // A straight arc is one piece: its end alone.
    const float Q1[3] = {5, 0, 1};
    flatten_quad1(P0, Q1, P2, pts.data(), n, 0.01f, 200);
    EXPECT_EQ(n, 2);
    // Past the capacity nothing is written, but the count goes on.
    std::vector<float> small(3 * 2, -7.0f);
    flatten_quad1(P0, P1, P2, small.data(), n, 0.0001f, 2);
    EXPECT_GT(n, 2);
    EXPECT_EQ(small[0], -7.0f);
}

TEST(CurveForms, PointCopiesAndFixedZ) {
    std::vector<float> pts = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    float P[3];
    lipti(P, pts.data(), 2);
    EXPECT_EQ(P[0], 4.0f);
    EXPECT_EQ(P[2], 6.0f);
    const float Q[3] = {-1, -2, -3};
    ecpti(pts.data(), 3, Q);
    EXPECT_EQ(pts[6], -1.0f);
    EXPECT_EQ(pts[8], -3.0f);
    EXPECT_EQ(pts[5], 6.0f);
    zfixe(pts.data(), 2, 0.5f);
    EXPECT_EQ(pts[2], 0.5f);
    EXPECT_EQ(pts[5], 0.5f);
    EXPECT_EQ(pts[8], -3.0f);  // beyond n: kept
}

}  // namespace
