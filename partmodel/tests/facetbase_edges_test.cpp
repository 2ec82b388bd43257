// Edge contacts of the facet base: a tool beside an edge that none of the
// edge samples reaches (the top edge of a steep face, thin tools), and the
// index's reach when the edges are taken with a radius above the tool's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "partmodel/facetbase.h"
#include "partmodel/partbase.h"
#include "partmodel/projcontext.h"
#include "partmodel/tests/facetbase_env.h"
#include "partmodel/units.h"
#include "support/diag.h"
#include "support/frames.h"
#include "support/runmarker.h"
#include "testing/dropcutter.h"
#include "testing/facet_fixture.h"
#include "testing/facetbase_parts.h"
#include "testing/zone_fixture.h"

using namespace partmodel;
using qrltesting::Cutter;
using qrltesting::DropCutter;
using qrltesting::Facet;
using qrltesting::Surface;
using qrltesting::ZoneFixture;

namespace {

class FacetEdgeTest : public facettest::FacetBaseEnv {
protected:
    void build(const std::vector<Surface>& part, const Cutter& t) {
        facetbase_reset_for_tests();
        zone.write_facet_model(part);
        inibase(float(t.r), float(t.R), -1000, 1000, -1000, 1000);
    }
};

Surface polygon(const std::vector<qrltesting::Point>& corners) {
    Surface s;
    s.facets.push_back(Facet::polygon(corners));
    return s;
}

// The exact height under zoutpt's section: the tool stands anywhere on the
// 0.02 from (x, y) along +y.
double exact_zoutpt(const DropCutter& ex, const Cutter& t, double x, double y) {
    double z = -INFINITY;
    for (int k = 0; k <= 4; ++k) z = std::max(z, ex.height(t, x, y + 0.005 * k));
    return z;
}

}  // namespace

TEST_F(FacetEdgeTest, SteepFaceTopEdgeHoldsTheTool) {
    // A face sloped 82.5 degrees, its top edge along y at x = 0, z = 20.19,
    // over a floor at -5. Beside the top edge, out to the tool's radius, the
    // offset face is not under the tool and the edge samples (0.66 apart)
    // may all be out of its reach.
    const double slope = 82.5 * M_PI / 180, top = 20.19, foot = -5;
    const float xb = float(-(top - foot) / std::tan(slope));
    const Surface face =
        polygon({{0, 0, float(top)}, {0, 50, float(top)}, {xb, 50, float(foot)}, {xb, 0, float(foot)}});
    const Surface floor =
        polygon({{-20, -10, float(foot)}, {20, -10, float(foot)}, {20, 60, float(foot)}, {-20, 60, float(foot)}});
    const Cutter tools[] = {{0, 1}, {0, 3}, {5, 1}, {0, 0.3}, {2, 0.5}};
    for (const Cutter& t : tools) {
        SCOPED_TRACE("R=" + std::to_string(t.R) + " r=" + std::to_string(t.r));
        build({face, floor}, t);
        const DropCutter ex({face, floor});
        const double sag = qrltesting::edge_sag_bound(qrltesting::facet_edge_step(t), t.r);
        double worst_cut = 0, worst_pen = -INFINITY;
        for (double y = 23.0; y < 24.0; y += 0.0217) {
            for (double e = 0.80; e < 1.0; e += 0.0071) {
                const float x = float(-e * (t.R + t.r));
                float z = 0;
                zoutpt(x, float(y), 0, z);
                const double exact = exact_zoutpt(ex, t, x, y);
                ASSERT_GT(exact, 0) << "the query square lies beside the top edge";
                const double cut = qrltesting::lateral_cut(ex, t, x, y, z);
                worst_cut = std::max(worst_cut, cut);
                const double pen = ex.penetration(t, x, y, z, sag);
                worst_pen = std::max(worst_pen, pen);
                ASSERT_LE(cut, sag + 0.01) << "at " << x << "," << y << ": " << z << " against " << exact;
                ASSERT_LE(pen, 0) << "at " << x << "," << y << ": " << z << " against " << exact;
            }
        }
        std::printf("R=%.1f r=%.1f: cuts in %.4f sideways at most (sag bound %.4f), %.4f by the shrunk tool\n", t.R,
                    t.r, worst_cut, sag, worst_pen);
    }
}

TEST_F(FacetEdgeTest, ThinToolBesideAnEdgeFindsIt) {
    // r = 0.3: the window reaches 0.3 along the section, the samples of a
    // 50 long edge lie 0.66 apart, so an edge beside the point may have
    // none in the window.
    const Surface top = polygon({{0, 0, 10}, {50, 0, 10}, {50, 50, 10}, {0, 50, 10}});
    const Cutter t{0, 0.3};
    build({top}, t);
    const DropCutter ex({top});
    int missed = 0;
    for (double y = 20; y < 22; y += 0.0073) {
        const float x = 50.2f;
        float z = 0;
        zoutpt(x, float(y), 0, z);
        const double exact = exact_zoutpt(ex, t, x, y);
        ASSERT_NEAR(exact, 10.2236, 1e-3);
        missed += z < exact - 0.01;
    }
    EXPECT_EQ(missed, 0);
}

TEST_F(FacetEdgeTest, IndexReachesEdgesTakenWithTheUnitRadius) {
    // zr + a below 1: the edges are taken with a radius of 1, so a contact
    // reaches R + 1. A small square top at z = 10 beside the end of a
    // 45-degree section, (2, 2) beyond it in section coordinates, over a
    // floor of small facets at 0; the end is placed so that a cell of the
    // index (1.75 wide from x = -20) ends just beyond R + zr from it.
    const Surface floor = qrltesting::heightfield_surface(-20, -20, 40, 40, 60, 60, [](double, double) { return 0.0; });
    const float ex = 10.74f, ey = 10, cx = ex + 2 * float(M_SQRT2), h = 0.025f;
    const Surface square =
        polygon({{cx - h, ey - h, 10}, {cx + h, ey - h, 10}, {cx + h, ey + h, 10}, {cx - h, ey + h, 10}});
    build({floor, square}, {2, 0.5});
    float a = 0, b = 0;
    facetbase_use_index(true);
    zoutsec(ex - 10, ey - 10, ex, ey, a, 1e5f, 0);
    facetbase_use_index(false);
    zoutsec(ex - 10, ey - 10, ex, ey, b, 1e5f, 0);
    // The corner nearest the section's end, 2.80 beyond it, with the unit
    // radius: 10 + sqrt(1 - 2.80^2 + 2^2 ...) as the plain loop gives it.
    EXPECT_NEAR(b, 10.595f, 2e-3);
    EXPECT_EQ(a, b);
}
