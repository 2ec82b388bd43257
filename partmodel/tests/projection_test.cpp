// Projection of the tool onto analytic parts: projsec end to end through
// projinit on part databases written by the fixture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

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
    const float sections[][4] = {{-10, -10, 10, 10}, {0, -12, 0, 12}, {-15, 2.5f, 15, 2.5f},
                                 {7.3f, 1.1f, -8.2f, -3.4f}, {0.4f, 0.4f, 0.9f, 0.45f}};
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
    } tools[] = {{5.0f, 0.0f}, {1.0f, 5.0f}};
    for (const Tool& t : tools) {
        reset();
        write_tool(t.par3, t.par4, 0.0f, -10000.0f);
        ProjEntity e;
        e.grids.push_back(qrltesting::sphere_cap_grid(c, rs, 20.0f, 161, 161));
        qrltesting::write_projection_part(zone, {e});
        projinit1();
        const float a = t.par4 != 0.0f ? t.par4 - t.par3 : 0.0f;
        const float sections[][4] = {{-8, -8, 8, 8}, {-10, 3, 10, 3}, {2, -9, 2.5f, 9}};
        for (const auto& s : sections) {
            std::vector<float> pts;
            int n = 0;
            projsec(s[0], s[1], s[2], s[3], 0.2f, pts, n);
            ASSERT_GE(n, 2);
            for (int i = 0; i < n; ++i) {
                double x = pts[3 * i], y = pts[3 * i + 1], z = pts[3 * i + 2];
                double ref = a == 0.0f ? ball_on_sphere(x, y, c, rs, t.par3)
                                       : torus_on_sphere(x, y, c, rs, t.par3, a);
                EXPECT_NEAR(z, ref, 0.01) << "tool " << t.par4 << " at " << x << "," << y;
                EXPECT_GT(z, ref - 0.002) << "tool " << t.par4 << " at " << x << "," << y;
            }
        }
    }
}
