// Chordal point elimination.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "curvelib/elimpts.h"
#include "curvelib/points.h"
#include "support/ident.h"

using namespace curvelib;

namespace {

// x equals the index counted from 0, so the x values of a result tell directly which points were
// kept.
std::vector<float> line_points(int n) {
    std::vector<float> p;
    for (int i = 0; i < n; ++i) p.insert(p.end(), {float(i), 2.0f * i, 0.5f * i});
    return p;
}

// Reads the first n points only, because elimpts lowers n in place while the vector keeps its full
// size and old tail.
std::vector<float> xs(const std::vector<float>& p, int n) {
    std::vector<float> x;
    for (int i = 1; i <= n; ++i) x.push_back(pt(p.data(), i)[0]);
    return x;
}

TEST(Elimpts, Cases) {
    struct Case {
        const char* name;
        int n, kmax;
        std::vector<float> kept_x;
    };
    // On a straight line the tolerance never forces a point, so kmax alone sets the spans. With
    // kmax 4 the ten points give 0, 4, 8 and then a short last span to 9, since the end is kept.
    const Case cases[] = {
        {"collinear kmax 4", 10, 4, {0, 4, 8, 9}},
        {"collinear kmax 3", 10, 3, {0, 3, 6, 9}},
        {"collinear no limit", 10, 100, {0, 9}},
        {"kmax 0 keeps all", 5, 0, {0, 1, 2, 3, 4}},
        {"two points", 2, 40, {0, 1}},
        {"one point", 1, 40, {0}},
    };
    for (const auto& c : cases) {
        auto p = line_points(c.n);
        int n = c.n;
        elimpts(p.data(), n, 0.01f, c.kmax);
        EXPECT_EQ(xs(p, n), c.kept_x) << c.name;
    }
}

TEST(Elimpts, DeviatingPointBeyondToleranceIsKept) {
    // Middle point 1.5 off the chord.
    std::vector<float> p = {0, 0, 0, 1, 0, 0, 2, 1.5f, 0, 3, 0, 0, 4, 0, 0};
    int n = 5;
    elimpts(p.data(), n, 1.0f, 40);
    // The chord 0-4 misses point 2 by 1.5, more than 1.0, so it stays. Points 1 and 3 are then
    // measured against the new chords, 1.5 / 2.5 = 0.6 away, and go.
    EXPECT_EQ(xs(p, n), (std::vector<float>{0, 2, 4}));
    // Within tolerance (1.5 < 2.0 as a plain length): dropped.
    std::vector<float> q = {0, 0, 0, 1, 0, 0, 2, 1.5f, 0, 3, 0, 0, 4, 0, 0};
    // n has to be set again, as the call above reduced it to 3.
    n = 5;
    elimpts(q.data(), n, 2.0f, 40);
    EXPECT_EQ(xs(q, n), (std::vector<float>{0, 4}));
}

// Squared distance from Q to the line a-b (to b when degenerate).
float line_d2(const float* a, const float* b, const float* q) {
    float d[3], w[3];
    for (int c = 0; c < 3; ++c) {
        d[c] = b[c] - a[c];
        w[c] = q[c] - a[c];
    }
    const float l2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    // Below a length of 0.001 the division by l2 would be meaningless, so the distance to b is
    // used.
    if (l2 < 1e-6f)
        return (q[0] - b[0]) * (q[0] - b[0]) + (q[1] - b[1]) * (q[1] - b[1]) + (q[2] - b[2]) * (q[2] - b[2]);
    // t is not clamped: the foot may lie outside a-b. For a = (0, 0, 0), b = (4, 0, 0) and q = (2,
    // 1.5, 0), t is 8 / 16 = 0.5 and the result 2.25.
    const float t = (w[0] * d[0] + w[1] * d[1] + w[2] * d[2]) / l2;
    float s = 0;
    for (int c = 0; c < 3; ++c) s += (a[c] + t * d[c] - q[c]) * (a[c] + t * d[c] - q[c]);
    return s;
}

// Random polylines: ends kept, every dropped point within tol of the chord
// of its kept neighbours, no chord spanning more than kmax steps.
TEST(Elimpts, PropertiesOnRandomPolylines) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> jitter(-0.8f, 0.8f);
    for (int trial = 0; trial < 200; ++trial) {
        // The moduli mix lengths of 2 to 91 points with kmax 1 to 45 and tolerances 0.5 to 1.25,
        // so either limit can be the one that ends a span.
        const int n0 = 2 + trial % 90;
        const int kmax = 1 + trial % 45;
        const float tol = 0.5f + (trial % 4) * 0.25f;
        std::vector<float> orig;
        for (int i = 0; i < n0; ++i) orig.insert(orig.end(), {float(i), jitter(rng), jitter(rng) * 0.5f});
        auto p = orig;
        int n = n0;
        elimpts(p.data(), n, tol, kmax);
        ASSERT_GE(n, 2);
        std::vector<int> idx;
        // x was set to the index from 0, a whole number that float holds exactly, so x + 1
        // recovers the original position counted from 1.
        for (int k = 1; k <= n; ++k) idx.push_back(static_cast<int>(pt(p.data(), k)[0]) + 1);
        EXPECT_EQ(idx.front(), 1);
        EXPECT_EQ(idx.back(), n0);
        for (int k = 0; k + 1 < n; ++k) {
            const int a = idx[k], b = idx[k + 1];
            EXPECT_LE(b - a, kmax) << "trial " << trial;
            // Distances are taken on the untouched copy, because p was overwritten in place. The
            // factor 1.0001 leaves room for rounding at the limit.
            for (int j = a + 1; j < b; ++j)
                EXPECT_LE(std::sqrt(line_d2(pt(orig.data(), a), pt(orig.data(), b), pt(orig.data(), j))), tol * 1.0001f)
                    << "trial " << trial;
        }
    }
}

TEST(Elimpts2, LengthLimitForcesKeptPoints) {
    auto p = line_points(10);  // segment length sqrt(1 + 4 + 0.25) = 2.29
    int n = 10;
    support::ident_set("main");
    // With kmax 100 for nine segments and points on one line, the length limit of 5 is the only
    // one that acts.
    elimpts2(p.data(), n, 0.01f, 100, 5.0f);
    EXPECT_NE(support::ident_trimmed().find("elimpts"), std::string::npos);
    // Spans of two segments (4.58) fit, three (6.87) do not.
    EXPECT_EQ(xs(p, n), (std::vector<float>{0, 2, 4, 6, 8, 9}));
}

TEST(Elimpas, ForwardBackwardAndCopy) {
    const auto p = line_points(9);
    std::vector<float> out(3 * 20, -1.0f);
    int nout = 0;
    elimpas(p.data(), 1, 9, 1, 0.01f, 4, out.data(), nout, 20);
    EXPECT_EQ(xs(out, nout), (std::vector<float>{0, 4, 8}));
    // Walking from 9 down to 1 needs the step -1, and the kept points are written in walking
    // order, hence 8, 4, 0.
    nout = 0;
    elimpas(p.data(), 9, 1, -1, 0.01f, 4, out.data(), nout, 20);
    EXPECT_EQ(xs(out, nout), (std::vector<float>{8, 4, 0}));
    // kmax = 0 copies through copsec: written from position nout, ends one past.
    nout = 1;
    elimpas(p.data(), 3, 1, 1, 0.01f, 0, out.data(), nout, 20);
    EXPECT_EQ(nout, 4);
    // Three is given here instead of nout, which already stands at the next free position.
    EXPECT_EQ(xs(out, 3), (std::vector<float>{2, 1, 0}));
    // A zero step does not loop.
    nout = 0;
    elimpas(p.data(), 1, 9, 0, 0.01f, 4, out.data(), nout, 20);
    EXPECT_EQ(nout, 2);
}

}  // namespace
