/*
 * Checks the tool-shape arithmetic with tables of small cases whose results can be worked out by
 * hand, and the point contact also against an independent drop-cutter calculation. The tests
 * follow the order of a section query: parameters give a shape, the shape gives heights at points,
 * crossings are cut into chords, and a chord gives a height. The functions keep no state, so the
 * tests need no fixture, but the cutting functions reorder the array they are given.
 */
#include "partmodel/toolshape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "testing/dropcutter.h"

namespace {

using partmodel::Crossing;
using partmodel::ToolShape;
using qrltesting::Cutter;
using qrltesting::DropCutter;
using qrltesting::V3;

struct ParCase {
    const char* what;
    float p3, p4, p10;
    // Both shapes are written corner radius first, then centre distance. For the bull-nose 2, 5,
    // 0.5 the corner is 2 + 0.5 = 2.5; the centres lie at 5 - 2 = 3 for the offset and 5 - 2.5 =
    // 2.5 when widened.
    ToolShape offset, widened;
    float radius;
};

TEST(ToolShape, ParameterRules) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const ParCase cases[] = {
        {"bull-nose", 2, 5, 0.5f, {2.5f, 3}, {2.5f, 2.5f}, 5},
        {"ball given by its corner", 3, 0, 0, {3, 0}, {3, 0}, 3},
        {"radius below the widened corner", 2, 2.25f, 0.5f, {2.5f, 0.25f}, {2.5f, 0}, 2.25f},
        {"negative allowance", 2, 5, -0.5f, {1.5f, 3}, {1.5f, 3.5f}, 5},
        {"radius not a number", 2, nan, 0, {2, nan}, {2, 0}, nan},
    };
    for (const ParCase& c : cases) {
        SCOPED_TRACE(c.what);
        float par[20] = {};
        // Parameter numbers count from 1 and the array from 0, so PAR(3), PAR(4) and PAR(10) go to
        // 2, 3 and 9.
        par[2] = c.p3, par[3] = c.p4, par[9] = c.p10;
        const ToolShape o = partmodel::tool_offset(par), w = partmodel::tool_widened(par);
        EXPECT_EQ(o.r, c.offset.r);
        // NaN never equals itself, so it needs its own test. The widened shape needs none: a
        // centre distance that is not above zero, NaN included, becomes 0 there.
        if (std::isnan(c.offset.R))
            EXPECT_TRUE(std::isnan(o.R));
        else
            EXPECT_EQ(o.R, c.offset.R);
        EXPECT_EQ(w.r, c.widened.r);
        EXPECT_EQ(w.R, c.widened.R);
        if (std::isnan(c.radius))
            EXPECT_TRUE(std::isnan(partmodel::tool_radius(par)));
        else
            EXPECT_EQ(partmodel::tool_radius(par), c.radius);
    }
}

// The part a single point (1 up): a vertical needle whose top is the point.
// The tool's axis stands at the origin, the section line along y; the
// point lies d along it and w across.
struct ContactCase {
    const char* what;
    // The order is the reverse of ToolShape, which takes r first; the shape built below swaps
    // them.
    float R, r;  // the tool
    float d, w;
    bool rim;
    bool reached;
    double tol;  // from the exact drop
};

// For the torus 3, 1 the point at 2 along and 1 across is 2.236 from the axis, under the flat, so
// h is 1 + 1 = 2. At 3.9 it meets the corner: 1 + sqrt(1 - 0.81) = 1.436. Reach ends at 3 + 1 -
// 0.002 = 3.998, which shuts out 3.999. Ball tolerances grow towards the rim, where the root is
// steepest.
TEST(ToolShape, PointContactAgainstTheExactDrop) {
    const ContactCase cases[] = {
        {"torus on its flat", 3, 1, 2, 1, false, true, 1e-6},
        {"torus on its corner", 3, 1, 3, 0.5f, false, true, 1e-5},
        {"torus on its corner, along the line", 3, 1, 3.9f, 0, false, true, 1e-5},
        {"torus within 0.002 of its rim", 3, 1, 3.999f, 0, false, false, 0},
        {"torus beyond its rim", 3, 1, 3.5f, 2, false, false, 0},
        {"ball inside", 0, 2, 1.2f, 0.7f, false, true, 5e-6},
        {"ball at the axis", 0, 2, 0, 0, false, true, 1e-6},
        {"ball near its rim", 0, 2, 1.99f, 0, false, true, 2e-4},
        {"ball beyond", 0, 2, 1.5f, 1.5f, false, false, 0},
    };
    for (const ContactCase& c : cases) {
        SCOPED_TRACE(c.what);
        const double px = c.w, py = c.d, pz = 1;
        const DropCutter needle(std::vector<std::vector<V3>>{{{px, py, pz}, {px, py, pz - 10}, {px, py, pz - 20}}});
        const double exact = needle.height(Cutter{c.R, c.r}, 0, 0);
        // A ball meets the section plane in the circle of its radius there.
        const ToolShape t{c.R > 0 ? c.r : std::sqrt(std::fabs(c.r * c.r - c.w * c.w)), c.R};
        float h = -99999;
        const bool got = partmodel::point_contact(t, c.d, c.w * c.w, float(pz), c.rim, h);
        ASSERT_EQ(got, c.reached);
        if (got) {
            EXPECT_NEAR(h, exact, c.tol);
        } else if (c.R > 0 && std::hypot(c.d, c.w) < c.R + c.r) {
            // Only the case at 3.999 gets here: the exact tool still touches the point there, at
            // about 1.045.
            EXPECT_GT(exact, pz);  // what the 0.002 inside the rim leaves out
        }
    }
}

TEST(ToolShape, BallRimCountsInOnlyWhenAsked) {
    float h = 0;
    EXPECT_FALSE(partmodel::point_contact({2, 0}, 2, 0, 1, false, h));
    ASSERT_TRUE(partmodel::point_contact({2, 0}, 2, 0, 1, true, h));
    // At d = r only the added term is left under the root: sqrt(0.000004) = 0.002 above z = 1.
    EXPECT_FLOAT_EQ(h, 1.002f);  // the root's 0.000004 at the rim
    EXPECT_FALSE(partmodel::point_contact({2, 0}, 2.0001f, 0, 1, true, h));
}

struct CutCase {
    const char* what;
    std::vector<Crossing> in;
    std::vector<Crossing> chords;  // the first `count` crossings after the cut
};

// In the touching pair, 3 and 3.0015 lie within 0.002 and both go, leaving 0, 1, 2, 5. With 1,
// 1.001, 1.002 and 4, the first takes the second and stops, so 1.002 survives to pair with 4. The
// z values show that whole crossings move in the sort.
TEST(ToolShape, ChordCut) {
    const CutCase cases[] = {
        {"sorted on v, z kept", {{3, 30}, {1, 10}, {4, 40}, {2, 20}}, {{1, 10}, {2, 20}, {3, 30}, {4, 40}}},
        {"a touching pair drops",
         {{5, 0}, {1, 1}, {3, 2}, {3.0015f, 3}, {0, 4}, {2, 5}},
         {{0, 4}, {1, 1}, {2, 5}, {5, 0}}},
        {"each pairs with the first later one only", {{1, 0}, {1.001f, 0}, {1.002f, 0}, {4, 0}}, {{1.002f, 0}, {4, 0}}},
        {"an odd count gives nothing", {{1, 0}, {2, 0}, {3, 0}}, {}},
        {"an odd count after the drop gives nothing", {{1, 0}, {1.001f, 0}, {2, 0}, {3, 0}, {4, 0}}, {}},
        {"undefined ones last and not counted", {{99999, 0}, {2, 0}, {1, 0}}, {{1, 0}, {2, 0}}},
        {"none", {}, {}},
    };
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy, because cut_chords marks and sorts in place and the case is constant.
        std::vector<Crossing> x = c.in;
        const int n = partmodel::cut_chords(x.data(), int(x.size()));
        // Stops the test on a wrong count, since the loop below indexes the expected chords up to
        // n.
        ASSERT_EQ(n, int(c.chords.size()));
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(x[i].v, c.chords[i].v) << i;
            EXPECT_EQ(x[i].z, c.chords[i].z) << i;
        }
    }
}

TEST(ToolShape, DropPairsTakesItsRule) {
    // 0.001 apart in v but 5 in z: a pair in v alone, two crossings in
    // |dz| + |dv|.
    std::vector<Crossing> x = {{2, 0}, {1.001f, 5}, {1, 0}, {3, 1}};
    // The sum for 1.001 and 1 is 5.001, far over 0.002, so nothing drops, but the array is still
    // sorted.
    partmodel::drop_pairs(x.data(), 4, [](const Crossing& a, const Crossing& b) {
        return std::fabs(a.z - b.z) + std::fabs(a.v - b.v) <= 0.002f;
    });
    const float v[] = {1, 1.001f, 2, 3};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(x[i].v, v[i]) << i;
    // Works on the array just sorted: in v alone 1 and 1.001 are a pair, so 2 and 3 move to the
    // front and the dropped ones go behind them.
    partmodel::drop_pairs(x.data(), 4, partmodel::near_in_v);
    EXPECT_EQ(x[0].v, 2);
    EXPECT_EQ(x[1].v, 3);
    EXPECT_GT(x[2].v, partmodel::CROSSING_UNDEFINED);
}

struct HeightCase {
    const char* what;
    Crossing a, b;
    float v;
    bool inside;
    float h;
};

// Both ends belong to the chord. At 2.5 the height is 2 + 1.5 / 2 * 4 = 5. A chord shorter than
// 0.001 takes the higher end, which also avoids dividing by zero when both ends share one v. In
// each case a.v is at most b.v, as chord_height requires.
TEST(ToolShape, ChordHeight) {
    const HeightCase cases[] = {
        {"between its ends", {1, 2}, {3, 6}, 2.5f, true, 5},
        {"at its start", {1, 2}, {3, 6}, 1, true, 2},
        {"at its end", {1, 2}, {3, 6}, 3, true, 6},
        {"before it", {1, 2}, {3, 6}, 0.999f, false, 0},
        {"after it", {1, 2}, {3, 6}, 3.001f, false, 0},
        {"shorter than 0.001: its higher end", {1, 7}, {1.0005f, 2}, 1, true, 7},
        {"of no length", {1, 2}, {1, 4}, 1, true, 4},
    };
    for (const HeightCase& c : cases) {
        SCOPED_TRACE(c.what);
        float h = 0;
        ASSERT_EQ(partmodel::chord_height(c.a, c.b, c.v, h), c.inside);
        // Outside the chord h is not set, so it is compared only for hits.
        if (c.inside) {
            EXPECT_FLOAT_EQ(h, c.h);
        }
    }
}

}  // namespace
