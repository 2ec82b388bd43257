// Upper convex chain of a height profile.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "curvelib/convexe.h"
#include "curvelib/points.h"
#include "support/config.h"
#include "support/ident.h"
#include "support/runmarker.h"
#include "testing/tempdir.h"

using namespace curvelib;

namespace {

// Profile along x with the given heights (y = 0).
std::vector<float> profile(const std::vector<float>& x, const std::vector<float>& z) {
    std::vector<float> p;
    // The loop is bounded by x alone, so z must hold at least as many values as x.
    for (std::size_t i = 0; i < x.size(); ++i) {
        p.push_back(x[i]);
        p.push_back(0.0f);
        p.push_back(z[i]);
    }
    return p;
}

// Gives convexe an output buffer one point longer than the input, then cuts it to the m points
// reported. Should m stay at -1, the resize to -3 converts to a huge unsigned size and throws, so
// a count that was not set cannot pass unnoticed.
std::vector<float> run(const std::vector<float>& p) {
    const int n = static_cast<int>(p.size() / 3);
    std::vector<float> out(p.size() + 3, -7.0f);
    int m = -1;
    convexe(p.data(), n, out.data(), m);
    out.resize(3 * m);
    return out;
}

// Heights sit at offsets 2, 5, 8 and so on of the packed x, y, z triples: {0, 0, 5, 1, 0, 1} gives
// {5, 1}.
std::vector<float> zs(const std::vector<float>& p) {
    std::vector<float> z;
    for (std::size_t i = 2; i < p.size(); i += 3) z.push_back(p[i]);
    return z;
}

TEST(Convexe, Cases) {
    struct Case {
        const char* name;
        std::vector<float> x, z, kept_z;
    };
    // A middle point goes only when it is strictly under the chord, hence the collinear row keeps
    // its 1. In the last row 1 is dropped first; the chord from 3 to 5 then passes 3.67 above the
    // point at 3.5, which was fine against its old neighbour and must now go too.
    const Case cases[] = {
        {"one point", {0}, {5}, {5}},
        {"two points", {0, 1}, {5, 1}, {5, 1}},
        {"collinear", {0, 1, 2}, {0, 1, 2}, {0, 1, 2}},
        {"middle below", {0, 1, 2}, {0, -1, 0}, {0, 0}},
        {"middle above", {0, 1, 2}, {0, 1, 0}, {0, 1, 0}},
        {"valley between hills", {0, 1, 2, 3, 4, 5, 6}, {0, 4, 1, 0, 1, 4, 0}, {0, 4, 4, 0}},
        {"concave rise", {0, 1, 2, 3, 4}, {0, 0.1f, 0.4f, 0.9f, 1.6f}, {0, 1.6f}},
        {"convex rise", {0, 1, 2, 3}, {0, 1.5f, 2.5f, 3}, {0, 1.5f, 2.5f, 3}},
        {"dip needs recheck", {0, 1, 2, 3, 4}, {0, 3, 3.5f, 1, 5}, {0, 3, 5}},
    };
    for (const auto& c : cases) {
        const auto out = run(profile(c.x, c.z));
        // Exact equality works because kept points are expected back unchanged, not recomputed.
        EXPECT_EQ(zs(out), c.kept_z) << c.name;
    }
}

// Cumulative XY length of every input point, to place kept points.
std::vector<float> cumlen(const std::vector<float>& p) {
    std::vector<float> s(p.size() / 3, 0.0f);
    // The height difference is left out on purpose: the chain is judged in the plane of plan
    // length against z.
    for (std::size_t i = 1; i < s.size(); ++i) {
        const float dx = p[3 * i] - p[3 * i - 3], dy = p[3 * i + 1] - p[3 * i - 2];
        s[i] = s[i - 1] + std::sqrt(dx * dx + dy * dy);
    }
    return s;
}

// Random profiles: both ends kept, kept points a subsequence of the input,
// the kept chain turns only downwards, and every dropped point lies on or
// under the chord of its kept neighbours.
TEST(Convexe, PropertiesOnRandomProfiles) {
    std::mt19937 rng(7);
    // Steps of at least 0.1 make x strictly increasing. Each kept point therefore matches one
    // input point only, and no two points share a cumulative length, which the division for the
    // chord relies on.
    std::uniform_real_distribution<float> step(0.1f, 2.0f), height(-5.0f, 5.0f), dir(-1.0f, 1.0f);
    for (int trial = 0; trial < 200; ++trial) {
        const int n = 3 + trial % 60;
        std::vector<float> p;
        float x = 0, y = 0;
        for (int i = 0; i < n; ++i) {
            p.insert(p.end(), {x, y, height(rng)});
            x += step(rng);
            y += dir(rng);
        }
        const auto out = run(p);
        const int m = static_cast<int>(out.size() / 3);
        ASSERT_GE(m, 2);
        const auto s = cumlen(p);
        // Map kept points to input indices.
        std::vector<int> idx;
        int j = 0;
        // The search for each kept point resumes after the previous match, so a point returned out
        // of order or twice runs j up to n.
        for (int k = 0; k < m; ++k) {
            while (j < n &&
                   !(p[3 * j] == out[3 * k] && p[3 * j + 1] == out[3 * k + 1] && p[3 * j + 2] == out[3 * k + 2]))
                ++j;
            // This must stop the test at once: an index of n would make the checks below read past
            // the profile.
            ASSERT_LT(j, n) << "kept point not in input order";
            idx.push_back(j++);
        }
        EXPECT_EQ(idx.front(), 0);
        EXPECT_EQ(idx.back(), n - 1);
        // The sign of the cross product compares the slopes before and after the middle point.
        // With as = 1, az = 2, bs = 1, bz = 1 it is 1 - 2 = -1, a downward turn. The allowance of
        // 1e-3 absorbs rounding in the summed lengths.
        for (int k = 0; k + 2 < m; ++k) {
            const float as = s[idx[k + 1]] - s[idx[k]], az = p[3 * idx[k + 1] + 2] - p[3 * idx[k] + 2];
            const float bs = s[idx[k + 2]] - s[idx[k + 1]], bz = p[3 * idx[k + 2] + 2] - p[3 * idx[k + 1] + 2];
            EXPECT_LE(bz * as - bs * az, 1e-3f) << "trial " << trial;
        }
        for (int k = 0; k + 1 < m; ++k) {
            const int a = idx[k], b = idx[k + 1];
            for (int d = a + 1; d < b; ++d) {
                // Share of the chord's plan length reached at the dropped point. For lengths 0, 1
                // and 4 and end heights 2 and 6, f is 0.25 and the chord height 3.
                const float f = (s[d] - s[a]) / (s[b] - s[a]);
                const float chord = p[3 * a + 2] + f * (p[3 * b + 2] - p[3 * a + 2]);
                EXPECT_LE(p[3 * d + 2], chord + 1e-3f) << "trial " << trial << " point " << d;
            }
        }
    }
}

// The filter loop as described, step by step (quadratic), to hold the fast
// form to the same result.
std::vector<float> reference(const std::vector<float>& p) {
    const int n = static_cast<int>(p.size() / 3);
    // Indices run from 1 here, so point i occupies p[3i - 3] to p[3i - 1] and s[1] stays 0.
    std::vector<float> s(n + 1, 0.0f);
    for (int i = 2; i <= n; ++i) {
        const float dx = p[3 * i - 3] - p[3 * i - 6], dy = p[3 * i - 2] - p[3 * i - 5];
        s[i] = s[i - 1] + std::sqrt(dx * dx + dy * dy);
    }
    auto z = [&](int i) { return p[3 * i - 1]; };
    std::vector<bool> kept(n + 1, true);
    int k = 1;
    for (;;) {
        int idx[3], found = 0;
        // k may stand on a point already dropped; the scan skips such points and takes the next
        // three kept ones.
        for (int i = k; i <= n && found < 3; ++i)
            if (kept[i]) idx[found++] = i;
        if (found < 3) break;
        const float as = s[idx[1]] - s[idx[0]], az = z(idx[1]) - z(idx[0]);
        const float bs = s[idx[2]] - s[idx[1]], bz = z(idx[2]) - z(idx[1]);
        // Strictly greater: a collinear middle point gives 0 and is kept. Changing this to >=
        // would alter the result on the coarse grid trials.
        if (bz * as - bs * az > 0.0f) {
            kept[idx[1]] = false;
            // A drop changes the chord its left neighbours were judged by, so the scan restarts
            // further back. For heights 0, 3, 3.5, 1, 5, dropping point 4 at k = 3 sends k to 1,
            // and point 3 falls on the second pass.
            k = std::max(k - 1, 1);
            int below = 0;
            for (int i = k - 1; i >= 1 && !below; --i)
                if (kept[i]) below = i;
            k = below ? below : 1;
        } else {
            ++k;
        }
    }
    std::vector<float> out;
    for (int i = 1; i <= n; ++i)
        if (kept[i]) out.insert(out.end(), {p[3 * i - 3], p[3 * i - 2], p[3 * i - 1]});
    return out;
}

TEST(Convexe, SameResultAsTheStepByStepLoop) {
    std::mt19937 rng(11);
    // A step of 0 is allowed here, unlike in the property test, so neighbouring points may share
    // an x.
    std::uniform_real_distribution<float> step(0.0f, 2.0f), height(-5.0f, 5.0f);
    std::uniform_int_distribution<int> level(-2, 2);
    for (int trial = 0; trial < 300; ++trial) {
        const int n = 1 + trial % 80;
        std::vector<float> p;
        float x = 0;
        for (int i = 0; i < n; ++i) {
            // Every third trial on a coarse grid, so that collinear triples
            // and repeated points occur.
            const float zi = trial % 3 ? height(rng) : float(level(rng));
            p.insert(p.end(), {x, 0.0f, zi});
            x += trial % 3 ? step(rng) : float(level(rng) + 2) * 0.5f;
        }
        // The comparison is exact over the whole output, so both loops must decide each
        // near-collinear triple alike. Lengths run from 1 to 80, which includes one and two
        // points, where nothing can be dropped.
        EXPECT_EQ(run(p), reference(p)) << "trial " << trial;
    }
}

TEST(Convexe, LongProfileIsFast) {
    // A sawtooth of 10000 points: every tooth bottom is dropped.
    std::vector<float> p;
    for (int i = 0; i < kConvexeMax; ++i) p.insert(p.end(), {float(i), 0.0f, (i % 2) ? -1.0f : 0.0f});
    const auto out = run(p);
    // The 5000 tops at even indices are collinear and stay. The last index, 9999, is odd and thus
    // a bottom, but as an end point it is kept too: 5000 + 1.
    EXPECT_EQ(out.size() / 3, std::size_t(kConvexeMax / 2 + 1));
}

// More than 10000 points: error 100 reported in the name of the filter, and
// the orderly stop (status 0).
TEST(Convexe, TooManyPointsIsError100) {
    qrltesting::TempDir tmp("convexe");
    const std::string dir = tmp.path(), out = dir + "/stdout.txt";
    std::vector<float> p(3 * (kConvexeMax + 1), 0.0f);
    // The statement runs in a child process, so the changed environment, the reset state and the
    // redirected stdout do not reach the other tests. Status 99 means the redirection failed and 3
    // that convexe returned, which keeps both apart from the expected 0.
    EXPECT_EXIT(
        {
            ::setenv("QRLTMPDIR", dir.c_str(), 1);
            support::config_reset_for_tests();
            support::runmarker_reset_for_tests();
            support::ident_set("main");
            if (!std::freopen(out.c_str(), "w", stdout)) std::_Exit(99);
            std::vector<float> o(p.size());
            int m = 0;
            convexe(p.data(), kConvexeMax + 1, o.data(), m);
            std::_Exit(3);
        },
        testing::ExitedWithCode(0), "");
    // The child's stdout comes back through the file, which is read only once the child has ended.
    std::ifstream f(out);
    std::stringstream text;
    text << f.rdbuf();
    EXPECT_NE(text.str().find("Error number  100 : sub convexe var par"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("in program : @(#)convexe\t"), std::string::npos) << text.str();
}

TEST(Convexe, NamesItself) {
    // Setting another name first ensures that the one found below was put there by this call and
    // is not left from an earlier test.
    support::ident_set("main");
    const std::vector<float> p = {0, 0, 0, 1, 0, 0};
    run(p);
    EXPECT_NE(support::ident_trimmed().find("convexe\t"), std::string::npos);
}

}  // namespace
