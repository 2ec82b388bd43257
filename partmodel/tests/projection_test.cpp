// Projection of the tool onto analytic parts: projsec end to end through
// projinit on part databases written by the fixture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "partmodel/facetbase.h"
#include "partmodel/heightquery.h"
#include "partmodel/partbase.h"
#include "partmodel/projcontext.h"
#include "partmodel/projinit.h"
#include "partmodel/projstores.h"
#include "partmodel/units.h"
#include "projtest_env.h"
#include "testing/projection_fixture.h"

using namespace partmodel;
using qrltesting::GridItem;
using qrltesting::Point;
using qrltesting::ProjEntity;

namespace {

class ProjectionTest : public projtest::ProjEnv {};

// Analytic centre height of a ball (radius rb) or bull-nose tool (corner
// radius rc, corner-centre distance a) over a sphere of centre c, radius
// rs, at (x, y): the reference point lies on the offset surface.
double ball_on_sphere(double x, double y, Point c, double rs, double rt) {
    double d2 = (x - c.x) * (x - c.x) + (y - c.y) * (y - c.y);
    double R = rs + rt;
    return c.z + std::sqrt(R * R - d2);
}
double torus_on_sphere(double x, double y, Point c, double rs, double rc, double a) {
    // The corner circle of radius a at height z touches the sphere offset
    // by rc: its nearest point to the centre lies at horizontal distance
    // |d - a| (d the axis distance).
    double d = std::sqrt((x - c.x) * (x - c.x) + (y - c.y) * (y - c.y));
    double R = rs + rc;
    double h = std::fabs(d - a);
    double corner = c.z + std::sqrt(R * R - h * h);
    // The flat bottom (radius a, rc below the reference) rests on the apex
    // when the apex lies under it.
    return d <= a ? std::max(corner, c.z + rs + rc) : corner;
}

}  // namespace

TEST_F(ProjectionTest, EmptyGroundGivesTheFloorOrTheMarker) {
    struct Case {
        float par17;
        float expect;
    } cases[] = {{-10000.0f, 99999.0f}, {0.0f, 2.0f}, {5.0f, 7.0f}};
    for (const Case& c : cases) {
        reset();
        write_tool(2.0f, 0.0f, 0.0f, c.par17);
        qrltesting::write_projection_part(zone, {});
        projinit1();
        std::vector<float> pts;
        int n = 0;
        projsec(0.0f, 0.0f, 10.0f, 3.0f, 100.0f, pts, n);
        ASSERT_GE(n, 2) << c.par17;
        EXPECT_NEAR(pts[0], 0.0f, 1e-4);
        EXPECT_NEAR(pts[1], 0.0f, 1e-4);
        for (int i = 0; i < n; ++i) EXPECT_EQ(pts[3 * i + 2], c.expect) << c.par17;
        EXPECT_NEAR(pts[3 * (n - 1)], 10.0f, 0.011f);
        EXPECT_NEAR(pts[3 * (n - 1) + 1], 3.0f, 0.011f);
    }
}

TEST_F(ProjectionTest, PointsCloserThanAHundredthGiveOnePoint) {
    write_tool(5.0f, 0.0f, 0.0f, -10000.0f);
    ProjEntity e;
    e.grids.push_back(qrltesting::plane_grid(-20, -20, 20, 20, 41, 41, 1.0f));
    qrltesting::write_projection_part(zone, {e});
    projinit1();
    std::vector<float> pts;
    int n = 0;
    projsec(3.0f, 4.0f, 3.005f, 4.0f, 100.0f, pts, n);
    ASSERT_EQ(n, 1);
    ASSERT_EQ(pts.size(), 3u);
    EXPECT_FLOAT_EQ(pts[0], 3.0f);
    EXPECT_FLOAT_EQ(pts[1], 4.0f);
    EXPECT_NEAR(pts[2], 6.0f, 0.002f);
}

TEST_F(ProjectionTest, PlaneGridUnderABallGivesItsRadius) {
    write_tool(5.0f, 0.0f, 0.0f, -10000.0f);
    ProjEntity e;
    e.grids.push_back(qrltesting::plane_grid(-30, -30, 30, 30, 61, 61, 0.0f));
    qrltesting::write_projection_part(zone, {e});
    projinit1();
    const float sections[][4] = {{-10, -10, 10, 10},
                                 {0, -12, 0, 12},
                                 {-15, 2.5f, 15, 2.5f},
                                 {7.3f, 1.1f, -8.2f, -3.4f},
                                 {0.4f, 0.4f, 0.9f, 0.45f}};
    for (const auto& s : sections) {
        std::vector<float> pts;
        int n = 0;
        projsec(s[0], s[1], s[2], s[3], 0.2f, pts, n);
        ASSERT_GE(n, 2);
        for (int i = 0; i < n; ++i) EXPECT_NEAR(pts[3 * i + 2], 5.0f, 0.002f) << i;
    }
}

TEST_F(ProjectionTest, SphericalCapMatchesTheAnalyticBallAndBullNose) {
    const Point c{0.0f, 0.0f, -20.0f};
    const float rs = 30.0f;
    struct Tool {
        float par3, par4;
    } tools[] = {{5.0f, 0.0f}, {1.0f, 5.0f}, {1.0f, 0.0f}, {0.5f, 2.5f}};
    for (const Tool& t : tools) {
        reset();
        write_tool(t.par3, t.par4, 0.0f, -10000.0f);
        ProjEntity e;
        e.grids.push_back(qrltesting::sphere_cap_grid(c, rs, 20.0f, 241, 241));
        qrltesting::write_projection_part(zone, {e});
        projinit1();
        const float a = t.par4 != 0.0f ? t.par4 - t.par3 : 0.0f;
        const float sections[][4] = {
            {-8, -8, 8, 8}, {-10, 3, 10, 3}, {2, -9, 2.5f, 9}, {11, -4, -12, 6}, {-3, 12, -2.9f, -12}};
        for (const auto& s : sections) {
            std::vector<float> pts;
            int n = 0;
            projsec(s[0], s[1], s[2], s[3], 0.2f, pts, n);
            ASSERT_GE(n, 2);
            for (int i = 0; i < n; ++i) {
                double x = pts[3 * i], y = pts[3 * i + 1], z = pts[3 * i + 2];
                double ref = a == 0.0f ? ball_on_sphere(x, y, c, rs, t.par3) : torus_on_sphere(x, y, c, rs, t.par3, a);
                EXPECT_NEAR(z, ref, 0.01) << "tool " << t.par4 << " at " << x << "," << y;
                EXPECT_GT(z, ref - 0.002) << "tool " << t.par4 << " at " << x << "," << y;
            }
        }
    }
}

TEST_F(ProjectionTest, LongProfilesAreReturnedWhole) {
    // A wavy grid under a long section: more points than the callers'
    // arrays of 300 or 1000 hold; the profile grows to hold them all.
    write_tool(1.0f, 0.0f, 0.0f, -10000.0f);
    ProjEntity e;
    GridItem g = qrltesting::plane_grid(0, -5, 400, 5, 2001, 11, 0.0f);
    for (std::size_t i = 0; i < g.points.size(); ++i) g.points[i].z = 0.5f * std::sin(g.points[i].x * 2.0f);
    e.grids.push_back(g);
    qrltesting::write_projection_part(zone, {e});
    projinit1();
    std::vector<float> pts(30, -1.0f);  // smaller than what comes
    int n = 0;
    projsec(1.0f, 0.0f, 399.0f, 0.0f, 0.2f, pts, n);
    EXPECT_GT(n, 1000);
    ASSERT_EQ(pts.size(), static_cast<std::size_t>(3 * n));
    for (int i = 1; i < n; ++i) ASSERT_GT(pts[3 * i], pts[3 * i - 3]);
    EXPECT_NEAR(pts[3 * (n - 1)], 399.0f, 0.011f);
}

TEST_F(ProjectionTest, HeightQueries) {
    write_tool(5.0f, 0.0f, 0.0f, -10000.0f);
    ProjEntity e;
    e.grids.push_back(qrltesting::plane_grid(-30, -30, 30, 30, 61, 61, 2.0f));
    qrltesting::write_projection_part(zone, {e});
    projinit1();
    ProjsecQuery real;
    std::vector<float> q, p;
    int n = real.section(-5, 1, 6, 2, 100.0f, q);
    int m = 0;
    projsec(-5, 1, 6, 2, 100.0f, p, m);
    EXPECT_EQ(n, m);
    EXPECT_EQ(q, p);
    EXPECT_EQ(real.section(1, 1, 1.004f, 1, 100.0f, q), 1);

    FunctionQuery f([](float x, float y) { return x > 0 ? 99999.0f : x + y; }, 0.5f);
    n = f.section(-2, 1, 2, 1, 0.2f, q);
    ASSERT_EQ(n, 9);
    ASSERT_EQ(q.size(), 27u);
    EXPECT_FLOAT_EQ(q[0], -2.0f);
    EXPECT_FLOAT_EQ(q[2], -1.0f);
    EXPECT_FLOAT_EQ(q[3 * 8], 2.0f);
    EXPECT_EQ(q[3 * 8 + 2], 99999.0f);
    EXPECT_EQ(f.section(3, 3, 3, 3.001f, 0.2f, q), 1);
}

TEST_F(ProjectionTest, ModeTwoLoadsTheFacetBase) {
    write_tool(1.0f, 5.0f, 0.0f, 0.0f);
    ProjEntity e;
    e.grids.push_back(qrltesting::plane_grid(0, 0, 10, 10, 11, 11, 0.0f));
    qrltesting::write_projection_part(zone, {e});
    qrltesting::Surface s;
    s.facets.push_back(qrltesting::Facet::polygon({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}));
    zone.write_facet_model({s}, false);
    projinit(2);
    const FacetBaseState& fb = facetbase_state();
    EXPECT_TRUE(fb.built);
    EXPECT_EQ(fb.surfaces.size(), 1u);
    EXPECT_FLOAT_EQ(fb.r, 1.0f);  // the corner radius
    EXPECT_FLOAT_EQ(fb.R, 4.0f);  // the facet base's R is the axis offset a
    EXPECT_EQ(projctx().nblk, 1);
    // Mode 3: the facet base alone, no block for the section driver.
    reset();
    write_tool(1.0f, 5.0f, 0.0f, 0.0f);
    qrltesting::write_projection_part(zone, {e});
    projinit(3);
    EXPECT_TRUE(facetbase_state().built);
    EXPECT_EQ(projctx().nblk, 0);
    std::vector<float> pts;
    int n = 0;
    projsec(1, 1, 5, 5, 100.0f, pts, n);
    ASSERT_GE(n, 2);
    EXPECT_EQ(pts[2], 1.0f);  // the floor H
}

TEST_F(ProjectionTest, NonFiniteEndsGiveNoPoint) {
    write_tool(2.0f, 0.0f, 0.0f, 0.0f);
    qrltesting::write_projection_part(zone, {});
    projinit1();
    std::vector<float> pts(9, 1.0f);
    int n = -1;
    projsec(NAN, 0.0f, 1.0f, 1.0f, 100.0f, pts, n);
    EXPECT_EQ(n, 0);
    EXPECT_TRUE(pts.empty());
    projsec(0.0f, 0.0f, INFINITY, 1.0f, 100.0f, pts, n);
    EXPECT_EQ(n, 0);
}
