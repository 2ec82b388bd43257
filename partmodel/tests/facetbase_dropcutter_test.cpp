// The facet-base heights against an exact drop cutter, and the indexed
// queries against the plain loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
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
using qrltesting::Surface;
using qrltesting::ZoneFixture;

namespace {

class DropCutterTest : public facettest::FacetBaseEnv {};

using qrltesting::Contact;
using qrltesting::Cutter;
using qrltesting::DropCutter;
using qrltesting::DropHeight;
using qrltesting::V3;
using Tool = Cutter;

// Height of the tool's reference point at (x, y) touching the point p, or
// -inf when p is out of reach.
double point_height(const Tool& t, double x, double y, const V3& p) {
    // The reference point is level with the corner centres, r above the tool's lowest point. For R
    // = 4 and r = 1, a point at distance 4.6 has e = 0.6 and gives p.z + 0.8; at distance 5 it is
    // out of reach.
    const double d = std::hypot(p.x - x, p.y - y);
    if (d <= t.R) return p.z + t.r;
    const double e = d - t.R;
    if (e >= t.r) return -INFINITY;
    return p.z + std::sqrt(t.r * t.r - e * e);
}

// What the edge sampling can lose at an edge contact: the samples of the
// edge lie 1 / ns apart (ns from the L1 length and the step h), so one lies
// within half of that of the exact contact; the loss is at most the drop of
// the contact height over that half spacing.
double edge_bound(const Tool& t, double x, double y, const DropHeight& ex) {
    const float du = float(ex.b.x) - float(ex.a.x), dv = float(ex.b.y) - float(ex.a.y),
                dz = float(ex.b.z) - float(ex.a.z);
    const float l1 = std::fabs(du) + std::fabs(dv) + std::fabs(dz);
    float tt = float(t.R + t.r);
    if (tt < 2.0f) tt = 2.0f;
    const float h = 0.5f * std::sqrt(tt * tt - (tt - 0.5f) * (tt - 0.5f));
    const int ns = int(l1 / h) + 1;
    const double half = 0.5 / ns;
    double low = ex.z;
    for (int i = -200; i <= 200; ++i) {
        const double s = std::clamp(ex.t + half * i / 200.0, 0.0, 1.0);
        const V3 p{ex.a.x + s * (ex.b.x - ex.a.x), ex.a.y + s * (ex.b.y - ex.a.y), ex.a.z + s * (ex.b.z - ex.a.z)};
        low = std::min(low, point_height(t, x, y, p));
    }
    return ex.z - low;
}

struct Model {
    const char* name;
    Surface surface;
    double lo, hi;  // query square, inside the model by the tool's reach
};

}  // namespace

TEST_F(DropCutterTest, HeightsAgreeWithAnExactDropCutter) {
    const Model models[] = {
        {"tilted plane", qrltesting::tilted_plane(0.3, 0.2, 5, 20, 16), -12, 12},
        {"pyramid", qrltesting::pyramid(0, 0, 15, 12), -9, 9},
        {"sphere", qrltesting::sphere_cap(0, 0, 0, 20, 12, 48), -12, 12},
    };
    const Tool tools[] = {{0, 3}, {4, 1}, {2, 2}, {0, 1}};
    std::mt19937 rng(1234);
    double worst_face = 0, worst_above = 0, worst_edge_short = 0, worst_edge_bound = 0;
    int counts[4] = {};
    for (const Model& m : models) {
        facetbase_reset_for_tests();
        zone.write_facet_model({m.surface});
        for (const Tool& t : tools) {
            facetbase_reset_for_tests();
            inibase(float(t.r), float(t.R), -1000, 1000, -1000, 1000);
            const DropCutter exact({m.surface});
            std::uniform_real_distribution<double> pos(m.lo, m.hi);
            for (int i = 0; i < 60; ++i) {
                const float x = float(pos(rng)), y = float(pos(rng));
                float z = 0;
                zoutpt(x, y, 0, z);
                // zoutpt stands the tool anywhere on the 0.02 section along +y.
                DropHeight ref;
                double yb = y;
                for (int k = 0; k <= 4; ++k) {
                    const float yk = y + 0.005f * k;
                    const DropHeight e = exact.drop(t, x, yk);
                    if (e.z > ref.z) ref = e, yb = yk;
                }
                ASSERT_NE(ref.kind, Contact::none) << m.name;
                ++counts[int(ref.kind)];
                const double diff = double(z) - ref.z;
                SCOPED_TRACE(std::string(m.name) + " R=" + std::to_string(t.R) + " r=" + std::to_string(t.r) + " at " +
                             std::to_string(x) + "," + std::to_string(y));
                EXPECT_LE(diff, 1e-3) << "above the exact height";
                worst_above = std::max(worst_above, diff);
                if (ref.kind == Contact::edge) {
                    const double bound = edge_bound(t, x, yb, ref);
                    EXPECT_GE(diff, -bound - 1e-3) << "edge shortfall beyond the sampling bound";
                    if (-diff > worst_edge_short) {
                        worst_edge_short = -diff;
                        worst_edge_bound = bound;
                    }
                } else {
                    EXPECT_GE(diff, -1e-3) << "below a face or vertex contact";
                    worst_face = std::max(worst_face, -diff);
                }
            }
        }
    }
    std::printf("contacts: %d face, %d vertex, %d edge\n", counts[int(Contact::face)], counts[int(Contact::vertex)],
                counts[int(Contact::edge)]);
    std::printf(
        "worst: %.6f below at a face or vertex, %.6f above; edge shortfall %.6f "
        "(its bound %.6f)\n",
        worst_face, worst_above, worst_edge_short, worst_edge_bound);
    EXPECT_GT(counts[int(Contact::edge)], 0);
    EXPECT_GT(counts[int(Contact::face)], 0);
}

TEST_F(DropCutterTest, SteepFacesAndThinToolsStayWithinTheSag) {
    // A block with sides of 60 to 89 degrees over a floor, a pyramid, and
    // random points (and profiles) around their top edges: every height within the
    // sampling's own sag of lateral cut (and the shrunk tool's 0.01), none
    // through a face; thin tools, whose edges are sampled with the unit
    // radius, included.
    const double slopes[4] = {82.5, 89.0, 70.0, 60.0};
    const Surface block = qrltesting::steep_block(-10, -8, 10, 8, 20.19, -5, slopes);
    const Surface floor = qrltesting::tilted_plane(0, 0, -5, 30, 6);
    const Surface spike = qrltesting::pyramid(0, 0, 3, 20);  // sides of 81.5 degrees on the top
    const std::vector<Surface> part = {block, floor, spike};
    const Tool tools[] = {{0, 1}, {0, 3}, {5, 1}, {0, 0.3}, {2, 0.5}, {0, 0.1}};
    std::mt19937 rng(77);
    for (const Tool& t : tools) {
        facetbase_reset_for_tests();
        zone.write_facet_model(part);
        inibase(float(t.r), float(t.R), -1000, 1000, -1000, 1000);
        const DropCutter exact(part);
        const double sag = qrltesting::edge_sag_bound(qrltesting::facet_edge_step(t), t.r);
        // Points within the tool's reach of the block's top edges.
        std::uniform_real_distribution<double> off(-(t.R + t.r), t.R + t.r), along(-10, 10), side(0, 4);
        double worst = 0;
        for (int i = 0; i < 1500; ++i) {
            const int k = int(side(rng));
            const double o = off(rng), a = along(rng);
            const double x = k == 0 ? -10 + o : k == 1 ? 10 + o : a * 0.8;
            const double y = k == 2 ? -8 + o : k == 3 ? 8 + o : a * 0.8;
            float z = 0;
            zoutpt(float(x), float(y), 0, z);
            const double cut = qrltesting::lateral_cut(exact, t, float(x), float(y), z);
            worst = std::max(worst, cut);
            ASSERT_LE(cut, sag + 0.01) << "R=" << t.R << " r=" << t.r << " at " << x << "," << y << ": " << z;
            // The shrunk tool, the sag granted at edges and vertices only.
            ASSERT_LE(exact.penetration(t, float(x), float(y), z, sag), 0)
                << "R=" << t.R << " r=" << t.r << " at " << x << "," << y << ": " << z;
            if (i % 10 == 0) {
                // A profile from there, each sample a tool position.
                const double a = 0.7 * i;
                float prof[3 * 60], zp = 0;
                int count = 0;
                zoutprof(float(x), float(y), float(x + 3 * std::cos(a)), float(y + 3 * std::sin(a)), zp, 1e5f, 0, 0.07f,
                         prof, count);
                ASSERT_LE(count, 60);
                for (int j = 0; j < count; ++j)
                    ASSERT_LE(exact.penetration(t, prof[3 * j], prof[3 * j + 1], prof[3 * j + 2], sag), 0)
                        << "profile sample " << j << " from " << x << "," << y;
            }
        }
        std::printf("R=%.1f r=%.1f: lateral cut %.4f at most, sag bound %.4f\n", t.R, t.r, worst, sag);
        // The samples' own margin stays where they reach the edge: a ball
        // of r >= 1 meets its sag bound (thin tools sample with the unit
        // radius and stand higher).
        if (t.R == 0 && t.r >= 1) {
            EXPECT_GT(worst, 0.6 * sag) << "r=" << t.r;
        }
    }
}

TEST_F(DropCutterTest, IndexGivesTheHeightsOfThePlainLoop) {
    // Several surfaces (one thickened, one small with big facets) over a
    // part of a few thousand facets; random points, sections and profiles.
    Surface part = qrltesting::machined_part(6000);
    Surface ramp = qrltesting::tilted_plane(0.2, -0.1, 18, 30, 3);
    ramp.allowance = 0.4f;
    Surface cap = qrltesting::sphere_cap(50, 40, 5, 12, 6, 24);
    const double slopes[4] = {82.5, 89.0, 70.0, 60.0};
    const Surface block = qrltesting::steep_block(60, 10, 64, 12, 30, 20, slopes);
    zone.write_facet_model({part, ramp, cap, block});
    const Tool tools[] = {{0, 3}, {4, 1}, {0, 0.5}, {2, 0.5}, {0, 0.2}};
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> px(-10, 115), py(-10, 95), dl(-20, 20);
    std::uniform_real_distribution<float> z0s(-0.3f, 0.6f);
    long compared = 0, touched = 0;
    for (const Tool& t : tools) {
        facetbase_reset_for_tests();
        inibase(float(t.r), float(t.R), -1000, 1000, -1000, 1000);
        std::vector<float> pa(3 * 200), pb(3 * 200);
        for (int i = 0; i < 400; ++i) {
            const float x = px(rng), y = py(rng), z0 = z0s(rng);
            const float x2 = x + dl(rng), y2 = y + dl(rng);
            float a = 0, b = 0;
            facetbase_use_index(true);
            zoutpt(x, y, z0, a);
            facetbase_use_index(false);
            zoutpt(x, y, z0, b);
            ASSERT_EQ(a, b) << x << "," << y;
            touched += a > -99999.0f;
            facetbase_use_index(true);
            zoutsec(x, y, x2, y2, a, 1e5f, z0);
            facetbase_use_index(false);
            zoutsec(x, y, x2, y2, b, 1e5f, z0);
            ASSERT_EQ(a, b) << x << "," << y << " to " << x2 << "," << y2;
            if (i % 8 == 0) {
                int na = 0, nb = 0;
                float za = 0, zb = 0;
                facetbase_use_index(true);
                zoutprof(x, y, x2, y2, za, 1e5f, z0, 0.5f, pa.data(), na);
                facetbase_use_index(false);
                zoutprof(x, y, x2, y2, zb, 1e5f, z0, 0.5f, pb.data(), nb);
                ASSERT_EQ(na, nb);
                ASSERT_EQ(za, zb);
                for (int j = 0; j < 3 * na; ++j) ASSERT_EQ(pa[j], pb[j]) << j;
            }
            compared += 2;
        }
    }
    std::printf("%ld queries compared, %ld points on the part\n", compared, touched);
    EXPECT_GT(touched, 300);
}
