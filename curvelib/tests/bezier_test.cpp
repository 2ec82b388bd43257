// Bezier flattening, corner smoothing and the closest point of arcs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "curvelib/flatten.h"
#include "curvelib/points.h"
#include "curvelib/smoothing.h"
#include "support/ident.h"

using namespace curvelib;

namespace {

// Fill value for output buffers. It lies far outside the coordinates used here, so a changed guard
// slot means a write past the capacity.
constexpr float kGuard = -12345.0f;

struct P3 {
    float v[3];
};

// Cubic Bezier point at t.
P3 cubic_at(const float* p0, const float* p1, const float* p2, const float* p3, double t) {
    P3 r;
    // The Bernstein form in double gives a reference that does not depend on the flattening code
    // under test.
    const double u = 1 - t;
    for (int c = 0; c < 3; ++c)
        r.v[c] =
            static_cast<float>(u * u * u * p0[c] + 3 * u * u * t * p1[c] + 3 * u * t * t * p2[c] + t * t * t * p3[c]);
    return r;
}

TEST(Flatten, StraightArcs) {
    const float p0[3] = {0, 0, 0}, p1[3] = {1, 1, 1}, p2[3] = {2, 2, 2}, p3[3] = {3, 3, 3};
    std::vector<float> out(30, kGuard);
    int n = 0;
    // A straight cubic needs no cut, so only P0 and P3 come out, and out[3] is the x of the second
    // point.
    flatten_cubic(p0, p1, p2, p3, 0.0001f, out.data(), n, 10);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(out[3], 3);
    // Quadratic with P1 on the chord's midpoint: P2 alone is appended.
    n = 4;
    // The recursive form appends after the n points already counted and does not store P0. With n
    // = 4 the new point is the fifth, at floats 12 to 14.
    flatten_quad_rec(p0, p1, p2, 1e-8f, out.data(), n, 10);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(out[12], 2);
    EXPECT_EQ(out[14], 2);
}

TEST(Flatten, ShortChordMeasuresToP3) {
    // Chord shorter than 0.01: deviations are distances to P3.
    const float p0[3] = {0, 0, 0}, p1[3] = {0, 5, 0}, p2[3] = {0.005f, 5, 0}, p3[3] = {0.005f, 0, 0};
    std::vector<float> out(3 * 4096);
    int n = 0;
    flatten_cubic(p0, p1, p2, p3, 0.0001f, out.data(), n, 4096);
    EXPECT_GT(n, 2);
    EXPECT_LE(n, 4096);
    // Control points far out on the chord's own line: flat against the line,
    // not against P3. A long chord takes them as flat, a short one cuts.
    const float q1[3] = {5, 0, 0}, q2[3] = {4, 0, 0}, far_end[3] = {10, 0, 0};
    n = 0;
    flatten_cubic(p0, q1, q2, far_end, 0.0001f, out.data(), n, 4096);
    EXPECT_EQ(n, 2);
    n = 0;
    // The control points are those of the call before and only the end moves, from 10 to 0.005.
    // That makes the chord shorter than 0.01 and switches the flatness measure.
    flatten_cubic(p0, q1, q2, p3, 0.0001f, out.data(), n, 4096);
    EXPECT_GT(n, 2);
    EXPECT_LE(n, 4096);
}

// Random cubics: starts at P0, ends at P3, every point on the arc, and a
// small capacity is never written past while n still counts every point.
TEST(Flatten, CubicProperties) {
    // A fixed seed keeps the trials the same on each run with the same library.
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> c(-50.0f, 50.0f);
    for (int trial = 0; trial < 100; ++trial) {
        float p[4][3];
        for (auto& q : p)
            for (float& v : q) v = c(rng);
        const float tol = trial % 2 ? 0.0001f : 0.00001f;
        std::vector<float> out(3 * 20000, kGuard);
        int n = 0;
        flatten_cubic(p[0], p[1], p[2], p[3], tol, out.data(), n, 20000);
        ASSERT_GE(n, 2);
        ASSERT_LE(n, 20000);
        EXPECT_EQ(out[0], p[0][0]);
        EXPECT_EQ(out[2], p[0][2]);
        EXPECT_NEAR(out[3 * n - 3], p[3][0], 1e-4);
        EXPECT_NEAR(out[3 * n - 1], p[3][2], 1e-4);
        // Points are arc points at dyadic t: each close to the arc somewhere
        // between its neighbours' parameters; check against a dense sampling.
        for (int k = 1; k <= n; k += std::max(1, n / 16)) {
            // Brute-force squared distance to the arc. The control points lie in a cube of side
            // 100, so neighbouring samples are at most about 3 * 173 / 4096 = 0.127 apart.
            // Sampling therefore adds at most about 0.064 to the distance, or 0.004 squared, well
            // below the limit of 0.05.
            float best = 1e30f;
            for (int s = 0; s <= 4096; ++s) {
                const P3 a = cubic_at(p[0], p[1], p[2], p[3], s / 4096.0);
                float d = 0;
                for (int q = 0; q < 3; ++q) d += (a.v[q] - out[3 * k - 3 + q]) * (a.v[q] - out[3 * k - 3 + q]);
                best = std::min(best, d);
            }
            EXPECT_LT(best, 0.05f) << "trial " << trial << " point " << k;
        }
        // The same arc into a capacity of 3 points.
        std::vector<float> small(3 * 4, kGuard);
        int m = 0;
        // The buffer has room for four points but the capacity given is three, so floats 9 to 11
        // must keep the guard while m still reaches the full count.
        flatten_cubic(p[0], p[1], p[2], p[3], tol, small.data(), m, 3);
        EXPECT_EQ(m, n);
        EXPECT_EQ(small[9], kGuard);
        EXPECT_EQ(small[11], kGuard);
    }
}

TEST(Flatten, ZeroToleranceEnds) {
    const float p0[3] = {0, 0, 0}, p1[3] = {1, 2, 0}, p2[3] = {3, 2, 0}, p3[3] = {4, 0, 0};
    std::vector<float> out(3 * 8, kGuard);
    int n = 0;
    // A curved arc cannot meet a tolerance of zero by being flat enough, so this call returns only
    // if the subdivision has another stop. The count passes the capacity of 8 on the way.
    flatten_cubic(p0, p1, p2, p3, 0.0f, out.data(), n, 8);
    EXPECT_GT(n, 8);
    EXPECT_EQ(out[3 * 8 - 1], out[3 * 8 - 1]);  // stored, not NaN
    flatten_quad(p0, p1, p2, -1.0f, out.data(), n, 8);
    EXPECT_GT(n, 8);
}

std::vector<float> smooth2(const std::vector<float>& in, float tol, float leg2, int cap = 5000) {
    std::vector<float> out(3 * cap + 3, kGuard);
    // The start value of -1 would show up in the resize below if bezlis2 left nout unset.
    int nout = -1;
    bezlis2(in.data(), static_cast<int>(in.size() / 3), out.data(), nout, tol, leg2, cap);
    EXPECT_EQ(out[3 * cap], kGuard);
    // nout may exceed cap because it also counts points that were not stored, so the smaller of
    // the two is the number of valid points.
    out.resize(3 * std::min(nout, cap));
    return out;
}

// Exact comparison, for points that must be copied or computed without any rounding difference.
bool same(const float* a, const float* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

TEST(Bezlis2, ThreePointsWithShortLegs) {
    const std::vector<float> in = {0, 0, 0, 10, 0, 0, 10, 10, 0};
    // The half edges are 5 long and the legs are cut to 2, so the arc runs from A = (8, 0) to B =
    // (10, 2). The output is P1, the first midpoint, the arc's points after A, then B and P3,
    // which makes at least five with one inner arc point.
    const auto out = smooth2(in, 0.0001f, 4.0f);  // legs of 2
    const int n = static_cast<int>(out.size() / 3);
    ASSERT_GE(n, 5);
    const float p1[3] = {0, 0, 0}, m12[3] = {5, 0, 0}, b[3] = {10, 2, 0}, p3[3] = {10, 10, 0};
    EXPECT_TRUE(same(pt(out.data(), 1), p1));
    EXPECT_TRUE(same(pt(out.data(), 2), m12));
    EXPECT_FALSE(same(pt(out.data(), 3), m12));                                 // not written twice
    EXPECT_FALSE(same(pt(out.data(), 3), std::vector<float>{8, 0, 0}.data()));  // A is not written
    EXPECT_NEAR(pt(out.data(), n - 1)[0], b[0], 1e-5);
    EXPECT_NEAR(pt(out.data(), n - 1)[1], b[1], 1e-5);
    EXPECT_TRUE(same(pt(out.data(), n), p3));
}

TEST(Bezlis2, ClosedSquareStartsAndEndsOnFirstMidpoint) {
    const std::vector<float> in = {0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0, 0, 0, 0};
    // A leg limit of 10 exceeds the half edges of 5, so the arcs can reach the midpoints. In a
    // closed polyline the first vertex is rounded too, so the output begins and ends on the
    // midpoint of the first edge instead of on a vertex.
    const auto out = smooth2(in, 0.0001f, 100.0f);
    const int n = static_cast<int>(out.size() / 3);
    const float m12[3] = {5, 0, 0};
    EXPECT_TRUE(same(pt(out.data(), 1), m12));
    EXPECT_TRUE(same(pt(out.data(), n), m12));
}

TEST(Bezlis2, OneAndTwoPointsAreCopied) {
    const std::vector<float> one = {1, 2, 3};
    EXPECT_EQ(smooth2(one, 0.0001f, 1), one);
    const std::vector<float> two = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(smooth2(two, 0.0001f, 1), two);
}

TEST(Bezlis2, RepeatedPointsGiveNoNaN) {
    // The repeats give edges of length zero, where scaling a leg by the edge length would divide
    // zero by zero. A leg2 of 0 adds legs of no length.
    const std::vector<float> in = {0, 0, 0, 5, 5, 0, 5, 5, 0, 5, 5, 0, 9, 0, 0};
    for (float leg2 : {0.0f, 1.0f, 100.0f}) {
        const auto out = smooth2(in, 0.0001f, leg2);
        for (float v : out) EXPECT_FALSE(std::isnan(v)) << leg2;
    }
}

// 2-D convex hull (monotone chain), counter-clockwise.
std::vector<std::pair<float, float>> hull(std::vector<std::pair<float, float>> p) {
    std::sort(p.begin(), p.end());
    // unique drops only adjacent duplicates, so it relies on the sort above. The chain below needs
    // the same order.
    p.erase(std::unique(p.begin(), p.end()), p.end());
    if (p.size() < 3) return p;
    std::vector<std::pair<float, float>> h(2 * p.size());
    auto cross = [](auto o, auto a, auto b) {
        // Positive when o, a, b turn left. The chains drop a point on zero or less, so collinear
        // points do not stay on the hull.
        return double(a.first - o.first) * (b.second - o.second) - double(a.second - o.second) * (b.first - o.first);
    };
    std::size_t k = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        while (k >= 2 && cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
        h[k++] = p[i];
    }
    // t keeps the upper chain from popping the finished lower one: at least the k points present
    // here remain.
    for (std::size_t i = p.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && cross(h[k - 2], h[k - 1], p[i - 1]) <= 0) --k;
        h[k++] = p[i - 1];
    }
    // The upper chain ends on the starting point again, so the last entry is dropped.
    h.resize(k - 1);
    return h;
}

TEST(Bezlis2, OutputInConvexHullOfInput) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> c(-20.0f, 20.0f);
    for (int trial = 0; trial < 100; ++trial) {
        const int n = 3 + trial % 12;
        std::vector<float> in;
        std::vector<std::pair<float, float>> pts;
        for (int i = 0; i < n; ++i) {
            const float x = c(rng), y = c(rng);
            in.insert(in.end(), {x, y, 0.0f});
            pts.push_back({x, y});
        }
        const auto h = hull(pts);
        // The legs are at most 1 in every third trial. Otherwise the limit is 100, longer than the
        // 56.6 diagonal of the square the points come from, so it does not bind.
        const float leg2 = (trial % 3 == 0) ? 1.0f : 1e4f;
        const auto out = smooth2(in, 0.0001f, leg2);
        for (std::size_t k = 0; k + 2 < out.size(); k += 3) {
            const float x = out[k], y = out[k + 1];
            for (std::size_t e = 0; e < h.size(); ++e) {
                const auto a = h[e], b = h[(e + 1) % h.size()];
                const double cr =
                    double(b.first - a.first) * (y - a.second) - double(b.second - a.second) * (x - a.first);
                const double len = std::hypot(b.first - a.first, b.second - a.second);
                // The hull runs counter-clockwise, so cr / len is the signed distance from the
                // edge, positive inside. A quadratic arc stays in the triangle of its control
                // points, which lies in the hull, so only rounding can push a point outside.
                EXPECT_GE(cr / len, -1e-3) << "trial " << trial << " output " << k / 3;
            }
        }
    }
}

TEST(Bezlis2, SmallCapacityIsNeverOverrun) {
    const std::vector<float> in = {0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0};
    std::vector<float> full(3 * 5000);
    int total = 0;
    bezlis2(in.data(), 4, full.data(), total, 0.0001f, 25.0f, 5000);
    std::vector<float> out(3 * 4 + 3, kGuard);
    int nout = 0;
    bezlis2(in.data(), 4, out.data(), nout, 0.0001f, 25.0f, 4);
    EXPECT_EQ(nout, total);
    EXPECT_EQ(out[12], kGuard);
    // A small capacity must cut the output short without changing it: the four stored points equal
    // the first four of the full run.
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 12, full.begin()));
}

TEST(Bezlis1, ShortenedCornerPassesNearTheVertex) {
    const std::vector<float> in = {0, 0, 0, 10, 0, 0, 10, 10, 0};
    std::vector<float> out(3 * 5000);
    int nout = 0;
    // With full legs of 5 the middle of the arc would lie 5 * sqrt(2) / 4 = 1.77 from the corner.
    // A dev2 of 0.25 asks for 0.5, which needs legs of about 1.41.
    bezlis1(in.data(), 3, out.data(), nout, 0.0001f, 0.25f, 5000);
    // Closest output point to the corner (10, 0) lies about 0.5 from it.
    float best = 1e30f;
    for (int k = 1; k <= nout; ++k) {
        const float dx = pt(out.data(), k)[0] - 10, dy = pt(out.data(), k)[1];
        best = std::min(best, dx * dx + dy * dy);
    }
    EXPECT_NEAR(best, 0.25f, 0.01f);
}

TEST(Bezdist, StraightPieceAndPoint) {
    const float A[3] = {0, 0, 0}, B[3] = {10, 0, 0};
    float a[3], b[3], c[3], Q[3], d2;
    segcoef(A, B, a, b, c);
    const float on[3] = {4, 3, 0};
    bezdist(a, b, c, on, Q, d2);
    EXPECT_NEAR(Q[0], 4, 1e-5);
    EXPECT_NEAR(d2, 9, 1e-4);
    const float beyond[3] = {15, 1, 0};
    bezdist(a, b, c, beyond, Q, d2);
    // The foot at x = 15 lies past the end, so t is held at 1 and Q is the end point itself. The
    // squared distance is 5 * 5 + 1 = 26.
    EXPECT_EQ(Q[0], 10);
    EXPECT_NEAR(d2, 26, 1e-4);
    // A nearly straight arc (a tiny bend): the foot, not an end point.
    const float bent_a[3] = {0, 1e-5f, 0}, bent_b[3] = {100, 0, 0}, origin[3] = {0, 0, 0};
    const float mid[3] = {50, 1, 0};
    // Setting the derivative of the distance to zero gives a cubic in t with leading coefficient
    // 2e-10 and linear coefficient 1e4. Dividing by the first, as cubique does, gives 5e13, whose
    // cube over 27 exceeds the range of a float. The closest point is still at t = 0.5.
    bezdist(bent_a, bent_b, origin, mid, Q, d2);
    EXPECT_NEAR(Q[0], 50, 1e-3);
    EXPECT_NEAR(d2, 1, 1e-3);
    const float P[3] = {2, 2, 2};
    ptcoef(P, a, b, c);
    bezdist(a, b, c, on, Q, d2);
    // With a and b zero every t gives P, so there is no equation to solve and Q must equal P
    // exactly.
    EXPECT_TRUE(same(Q, P));
}

TEST(Bezdist, ArcTableNearest) {
    const float p0[3] = {0, 0, 0}, p1[3] = {10, 0, 0}, p2[3] = {10, 10, 0};
    std::vector<float> table(kArcEntry * 4);
    int narcs = 0;
    float a[3], b[3], c[3];
    segcoef(p0, p1, a, b, c);
    stoarc(table.data(), narcs, 4, a, b, c);
    bezcoef(p0, p1, p2, a, b, c);
    stoarc(table.data(), narcs, 4, a, b, c);
    EXPECT_EQ(narcs, 2);
    const float P[3] = {10, 10, 1};
    float Q[3], dmin;
    // The nearest point is the end of the second entry, (10, 10, 0), at squared distance 1. The
    // straight piece comes no nearer than 101, so the search must go past the first entry.
    bezproche(table.data(), narcs, P, Q, dmin);
    EXPECT_NEAR(dmin, 1, 1e-4);
    EXPECT_NEAR(Q[1], 10, 1e-4);
}

TEST(Bezlis, TableAndSamples) {
    const std::vector<float> in = {0, 0, 0, 10, 0, 0, 10, 10, 0};
    std::vector<float> out(3 * 100), table(kArcEntry * 10);
    int nout = 0, narcs = 0;
    // A different name is set first, so the check below shows that bezlis itself replaced it.
    support::ident_set("main");
    bezlis(in.data(), 3, out.data(), nout, 4, table.data(), narcs, 100, 10);
    EXPECT_NE(support::ident_trimmed().find("smoothing"), std::string::npos);
    // P1, mid, 4 samples of the corner arc ending at mid(P2, P3), P3.
    EXPECT_EQ(nout, 7);
    // The entries are the piece from P1 to the first midpoint, the corner arc, and the piece from
    // the last midpoint to P3.
    EXPECT_EQ(narcs, 3);
    EXPECT_NEAR(pt(out.data(), 6)[0], 10, 1e-6);
    EXPECT_NEAR(pt(out.data(), 6)[1], 5, 1e-6);
}

}  // namespace
