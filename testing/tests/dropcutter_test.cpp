// The exact drop cutter on shapes whose tool heights are known in closed
// form, and the shrunk-tool rule.
#include "testing/dropcutter.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qrltesting;

namespace {

// The square [-10, 10]^2 at z = 0, and a plane z = x over it.
const std::vector<V3> flat = {{-10, -10, 0}, {10, -10, 0}, {10, 10, 0}, {-10, 10, 0}};
const std::vector<V3> slope = {{-10, -10, -10}, {10, -10, 10}, {10, 10, 10}, {-10, 10, -10}};

}  // namespace

TEST(DropCutter, HeightsOfKnownShapes) {
    const DropCutter square({flat}), ramp({slope});
    struct Case {
        const char* what;
        const DropCutter& part;
        Cutter tool;
        double x, y, z;
        Contact kind;
    } cases[] = {
        {"ball on the face", square, {0, 3}, 1, 2, 3, Contact::face},
        {"bull-nose on the face", square, {2, 1}, 0, 0, 1, Contact::face},
        {"ball 1.5 past an edge", square, {0, 3}, 11.5, 0, std::sqrt(9 - 2.25), Contact::edge},
        {"bull-nose 2.5 past an edge", square, {2, 1}, 12.5, 0, std::sqrt(1 - 0.25), Contact::edge},
        {"bull-nose whose flat covers a corner", square, {2, 1}, 11, 11, 1, Contact::vertex},
        {"ball past a corner", square, {0, 3}, 12, 12, std::sqrt(9 - 8), Contact::vertex},
        {"beyond reach", square, {0, 3}, 13.5, 0, -INFINITY, Contact::none},
        {"ball on a 45-degree plane", ramp, {0, 2}, 1, 0, 1 + 2 * std::sqrt(2.0), Contact::face},
        // The torus touches the plane r along -n from the centre R uphill.
        {"bull-nose on a 45-degree plane", ramp, {2, 1}, 1, 0, 1 + 2 + std::sqrt(2.0), Contact::face},
    };
    for (const Case& c : cases) {
        const DropHeight d = c.part.drop(c.tool, c.x, c.y);
        EXPECT_EQ(d.kind, c.kind) << c.what;
        if (std::isinf(c.z))
            EXPECT_TRUE(std::isinf(d.z)) << c.what;
        else
            EXPECT_NEAR(d.z, c.z, 1e-9) << c.what;
    }
}

TEST(DropCutter, ShrunkToolRule) {
    const DropCutter square({flat});
    const Cutter ball{0, 3};
    EXPECT_LE(square.penetration(ball, 0, 0, 3 - 0.009), 0);  // within the 0.01
    EXPECT_GT(square.penetration(ball, 0, 0, 3 - 0.011), 0);
    EXPECT_NEAR(square.penetration(ball, 0, 0, 2.5), 0.49, 1e-12);
    // Past an edge the sampling margin applies, on the face it does not.
    const double z = square.height({0, 2.99}, 11.5, 0) - 0.05;
    EXPECT_GT(square.penetration(ball, 11.5, 0, z), 0.04);
    EXPECT_LE(square.penetration(ball, 11.5, 0, z, 0.1), 0);
    EXPECT_GT(square.penetration(ball, 0, 0, 2.9, 0.1), 0);
}

TEST(DropCutter, PathSampledAlongItsLength) {
    const DropCutter square({flat});
    const Cutter ball{0, 1};
    // A move that dips through the face between two points above it.
    const std::vector<V3> path = {{-5, 0, 2}, {0, 0, 0.5}, {5, 0, 2}};
    const PathGouge g = deepest_gouge(square, ball, path);
    EXPECT_NEAR(g.depth, 0.49, 1e-9);
    EXPECT_NEAR(g.x, 0, 1e-9);
    const PathGouge clear = deepest_gouge(square, ball, {{-5, 0, 1}, {5, 0, 1}});
    EXPECT_LE(clear.depth, 0);
}
