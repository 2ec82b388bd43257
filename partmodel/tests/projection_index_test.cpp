// The spatial index of the block boxes and curve groups gives the same
// sections as the plain loop over the stores, bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "partmodel/projcontext.h"
#include "partmodel/projindex.h"
#include "partmodel/projinit.h"
#include "partmodel/projstores.h"
#include "partmodel/secframe.h"
#include "projtest_env.h"
#include "testing/projection_fixture.h"

using namespace partmodel;
using qrltesting::Point;
using qrltesting::ProjEntity;

namespace {

// Checks the spatial index against two references: whole section profiles computed with the index
// on and off, and the plain box test run over each stored block and group. Both tests load the
// same generated part through projinit1 and draw their sections from seeded generators. The index
// switch outlives a test, so the fixture turns it back on at the end.
class ProjIndex : public projtest::ProjEnv {
protected:
    void TearDown() override {
        // The profile comparison leaves the switch off, after a failed assertion as well as after
        // a normal end, so it is restored here and not in the test body.
        projindex_use(true);
        ProjEnv::TearDown();
    }
};

// A generated part: wavy grids, polylines short and long, offset rings.
std::vector<ProjEntity> generated_part() {
    std::vector<ProjEntity> part;
    auto f = [](double x, double y) { return 2 * std::sin(0.2 * x) * std::cos(0.15 * y); };
    for (int t = 0; t < 4; ++t) {
        ProjEntity e;
        qrltesting::GridItem g;
        g.np = 37;
        g.nq = 23;
        for (int p = 0; p < g.np; ++p)
            for (int q = 0; q < g.nq; ++q) {
                // Grid t covers x from 40t to 40t + 40, so the last column of one grid lies on the
                // first column of the next: both give x = 40 for t = 0 and t = 1.
                float x = 40.0f * t + 40.0f * p / (g.np - 1), y = 30.0f * q / (g.nq - 1);
                g.points.push_back({x, y, static_cast<float>(f(x, y))});
                g.normals.push_back({0, 0, 1});
            }
        e.grids.push_back(g);
        part.push_back(e);
    }
    ProjEntity poly;
    for (int i = 0; i < 500; ++i)
        poly.polyline.push_back({0.3f * i, 40.0f + 3 * static_cast<float>(std::sin(0.1 * i)), 1.0f});
    // The separator ends the run of 500 points; without it the last of them would be joined to (0,
    // 60, 0) by another long segment.
    poly.polyline.push_back({99999, 99999, 99999});
    poly.polyline.push_back({0, 60, 0});
    poly.polyline.push_back({150, 45, 2});  // one long segment: a tube
    part.push_back(poly);
    ProjEntity ring;
    qrltesting::CurveItem item;
    for (int k = 0; k < 6; ++k) {
        item.curves.emplace_back();
        // The index runs to 120 inclusive so that the last point comes back to the first and the
        // ring is closed.
        for (int i = 0; i <= 120; ++i) {
            double t = 6.283185307 * i / 120;
            item.curves.back().push_back(
                {{static_cast<float>(20 + 25 * k + 6 * std::cos(t)), static_cast<float>(15 + 6 * std::sin(t)), 4.0f},
                 {0, 0, 1}});
        }
    }
    ring.curves.push_back(item);
    ring.offset = 0.5f;
    part.push_back(ring);
    return part;
}

}  // namespace

TEST_F(ProjIndex, SameSectionsAsThePlainLoop) {
    struct Tool {
        float p3, p4;
    } tools[] = {{3.0f, 0.0f}, {1.0f, 5.0f}};
    for (const Tool& t : tools) {
        reset();
        // With -10000 as the last value there is no floor, so ground without material gives 99999
        // and the count of non-empty sections below can tell the two apart.
        write_tool(t.p3, t.p4, 0.0f, -10000.0f);
        qrltesting::write_projection_part(zone, generated_part());
        projinit1();
        ASSERT_GT(projctx().nblk, 30);
        ASSERT_GT(projctx().ngroups, 0);
        std::mt19937 rng(3);
        // The ranges reach 20 beyond the part, so sections also start outside it or miss it.
        std::uniform_real_distribution<float> px(-20.0f, 180.0f), py(-20.0f, 80.0f), len(0.001f, 120.0f),
            ang(0.0f, 6.2831853f);
        int nonempty = 0;
        for (int s = 0; s < 150; ++s) {
            float x1 = px(rng), y1 = py(rng), l = len(rng), a = ang(rng);
            // The angle is replaced only after it is drawn, which keeps the random sequence the
            // same for the later sections.
            if (s % 10 == 0) a = 0.0f;        // along x
            if (s % 10 == 1) a = 1.5707963f;  // along y
            float x2 = x1 + l * std::cos(a), y2 = y1 + l * std::sin(a);
            std::vector<float> p1, p2;
            int n1 = 0, n2 = 0;
            projindex_use(true);
            projsec(x1, y1, x2, y2, 0.2f, p1, n1);
            projindex_use(false);
            projsec(x1, y1, x2, y2, 0.2f, p2, n2);
            ASSERT_EQ(n1, n2) << s;
            // The floats are compared without tolerance: a block visited in another order or left
            // out may change the last bits.
            ASSERT_EQ(p1, p2) << s;
            for (int i = 0; i < n1; ++i)
                if (p1[3 * i + 2] < 99998.0f) {
                    ++nonempty;
                    break;
                }
        }
        // Guards against a pass where nearly all the compared profiles are empty.
        EXPECT_GT(nonempty, 50);
    }
}

TEST_F(ProjIndex, CandidatesHoldEveryBoxThatPassesTheTest) {
    write_tool(2.0f, 0.0f, 0.0f, -10000.0f);
    qrltesting::write_projection_part(zone, generated_part());
    projinit1();
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> px(-30.0f, 190.0f), py(-30.0f, 90.0f), d(-60.0f, 60.0f);
    std::vector<std::int32_t> cand;
    int passed = 0;
    for (int s = 0; s < 300; ++s) {
        float x1 = px(rng), y1 = py(rng), x2 = x1 + d(rng), y2 = y1 + d(rng);
        float M[9];
        matsec(x1, y1, x2, y2, M);
        float u0, va, u2, vb;
        ptvsec(x1, y1, u0, va, M);
        ptvsec(x2, y2, u2, vb, M);
        // The query may return too many boxes but must not miss one, so only the boxes that pass
        // the exact test are looked up in its answer.
        block_index().query(x1, y1, x2, y2, cand);
        // Strictly rising numbers mean no duplicates, and they are what the binary search below
        // relies on.
        for (std::size_t i = 1; i < cand.size(); ++i) ASSERT_LT(cand[i - 1], cand[i]);
        for (int k = 1; k <= projctx().nblk; ++k) {
            BlockBox b;
            libloc(k, b);
            float umin, umax, vmin, vmax;
            boitsec(b.xmin, b.xmax, b.ymin, b.ymax, umin, umax, vmin, vmax, M);
            // u runs across the section and v along it. For a section along x from 2 to 3 at y =
            // 0.5, u0 is -0.5; the unit box has u from -1 to 0 and v from 0 to 1, so it passes in
            // u but fails because va = 2 exceeds vmax = 1.
            if (umin <= u0 && u0 <= umax && vmin <= vb && va <= vmax) {
                ++passed;
                ASSERT_TRUE(std::binary_search(cand.begin(), cand.end(), k)) << s << " block " << k;
            }
        }
        group_index().query(x1, y1, x2, y2, cand);
        for (int k = 1; k <= projctx().ngroups; ++k) {
            CurveGroup g;
            ligroup(k, g);
            float umin, umax, vmin, vmax;
            boitsec(g.xmin, g.xmax, g.ymin, g.ymax, umin, umax, vmin, vmax, M);
            if (umin <= u0 && u0 <= umax && vmin <= vb && va <= vmax) {
                ASSERT_TRUE(std::binary_search(cand.begin(), cand.end(), k)) << s << " group " << k;
            }
        }
    }
    EXPECT_GT(passed, 300);
}
