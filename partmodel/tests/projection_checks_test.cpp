// Tool heights of the projection on a machined part (pocket, drafted walls,
// fillets, islands) against the exact height of the tool over the analytic
// part: away from the sharp rims, no profile point may lie lower than the
// exact height by more than what the grid model itself loses between its
// nodes. At a sharp rim inside one grid the offset grid cuts the corner
// whatever its spacing (the two sides' offset nodes stand apart along
// normals at about 80 degrees); those points are counted and printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "partmodel/projinit.h"
#include "projtest_env.h"
#include "testing/machined_part.h"
#include "testing/projection_fixture.h"
#include "testing/toolheight_fixture.h"

using namespace partmodel;
using qrltesting::machined_part_height;
using qrltesting::MachinedPart;

namespace {

constexpr double kStep = 0.5;  // the grid's node spacing
// Where the fillets at the walls' feet are tighter than the tool, its offset
// folds and the grid's cells follow the fold from 0.5 apart: measured 0.040
// low at most (0.23 at a spacing of 1, 0.29 at 2).
constexpr double kFold = 0.05;

using Tool = qrltesting::ToolShape;

// What the offset grid loses at a kink between two neighbouring nodes: their
// offset points stand (a + r) out along normals at angle theta, and the
// straight cell between them cuts the arc the tool's offset follows by at
// most (a + r)(1 - cos(theta / 2)).
double kink_loss(const Tool& t, double x, double y) {
    auto normal = [](int i, int j, double n[3]) {
        const double px = MachinedPart::xmin + i * kStep, py = MachinedPart::ymin + j * kStep, e = 0.01;
        const double fx = (machined_part_height(px + e, py) - machined_part_height(px - e, py)) / (2 * e);
        const double fy = (machined_part_height(px, py + e) - machined_part_height(px, py - e)) / (2 * e);
        const double l = std::sqrt(fx * fx + fy * fy + 1);
        n[0] = -fx / l, n[1] = -fy / l, n[2] = 1 / l;
    };
    const double reach = t.radius + 2 * kStep;
    const int i0 = static_cast<int>(std::floor((x - reach - MachinedPart::xmin) / kStep));
    const int i1 = static_cast<int>(std::ceil((x + reach - MachinedPart::xmin) / kStep));
    const int j0 = static_cast<int>(std::floor((y - reach - MachinedPart::ymin) / kStep));
    const int j1 = static_cast<int>(std::ceil((y + reach - MachinedPart::ymin) / kStep));
    double worst = 0;
    for (int i = i0; i < i1; ++i)
        for (int j = j0; j < j1; ++j) {
            double a[3], b[3], c[3], d[3];
            normal(i, j, a), normal(i + 1, j, b), normal(i, j + 1, c), normal(i + 1, j + 1, d);
            for (const double* q : {b, c, d}) {
                const double dot = std::clamp(a[0] * q[0] + a[1] * q[1] + a[2] * q[2], -1.0, 1.0);
                worst = std::max(worst, 1 - std::cos(std::acos(dot) / 2));
            }
            const double dot = std::clamp(b[0] * c[0] + b[1] * c[1] + b[2] * c[2], -1.0, 1.0);
            worst = std::max(worst, 1 - std::cos(std::acos(dot) / 2));
        }
    return t.radius * worst;
}

// Kinks of more than 45 degrees between neighbouring nodes (the sharp rims
// of the walls): the offset grid cuts them, whatever its spacing.
const double kKink = 1 - std::cos(45.0 * 3.14159265358979 / 180 / 2);

class ProjectionChecks : public projtest::ProjEnv {};

TEST_F(ProjectionChecks, MachinedPartNeverBelowTheExactHeightBeyondTheGridsLoss) {
    struct Case {
        float par3, par4;  // corner radius, tool radius
    } tools[] = {{5.0f, 5.0f}, {1.0f, 5.0f}, {0.5f, 0.5f}};
    // Sections across the pocket wall, the islands' rims and fillets, the
    // floor and the top outside the pocket.
    const float sections[][4] = {{-125, 0, 125, 0},   {-125, 33.5f, 125, 33.5f}, {63.5f, -95, 63.5f, 95},
                                 {-45, -95, -45, 95}, {-120, -90, 120, 90},      {30, -40, 80, 60}};
    for (const Case& c : tools) {
        reset();
        write_tool(c.par3, c.par4, 0.0f, -10000.0f, MachinedPart::xmin, MachinedPart::xmax, MachinedPart::ymin,
                   MachinedPart::ymax);
        qrltesting::ProjEntity e;
        e.grids.push_back(qrltesting::machined_part_grid(kStep));
        qrltesting::write_projection_part(zone, {e});
        projinit1();
        const Tool t{c.par4, c.par3};
        double worst = 1e30, worst_raw = 1e30;
        float wx = 0, wy = 0;
        int checked = 0, at_rims = 0;
        double rim_low = 0;
        for (const auto& s : sections) {
            std::vector<float> pts;
            int n = 0;
            projsec(s[0], s[1], s[2], s[3], 0.2f, pts, n);
            ASSERT_GE(n, 2);
            for (int i = 0; i < n; ++i) {
                const double x = pts[3 * i], y = pts[3 * i + 1], z = pts[3 * i + 2];
                ASSERT_LT(z, 99998.0) << x << " " << y;
                const double below = qrltesting::machined_part_tool_height(t, x, y) - z;
                worst_raw = std::min(worst_raw, -below);
                ++checked;
                if (below <= 0.002) continue;
                if (kink_loss(t, x, y) > kKink * t.radius) {
                    ++at_rims;
                    rim_low = std::max(rim_low, below);
                    continue;
                }
                const double net = qrltesting::machined_part_model_loss(t, x, y, kStep) + kFold + 0.002 - below;
                EXPECT_GE(net, 0.0) << "tool " << c.par3 << "/" << c.par4 << " at " << x << " " << y << " z " << z
                                    << " exact " << z + below;
                if (net < worst) worst = net, wx = float(x), wy = float(y);
            }
        }
        std::printf(
            "tool r %g R %g: %d points, lowest %.4f against the exact height; least margin beyond the "
            "grid's loss %.4f at %.2f %.2f; %d points near sharp rims, down to %.4f below\n",
            c.par3, c.par4, checked, worst_raw, worst > 1e29 ? 0.0 : worst, wx, wy, at_rims, rim_low);
    }
}

}  // namespace

namespace {

TEST_F(ProjectionChecks, CornerRadiusBeyondTheToolRadiusIsRefused) {
    struct Case {
        float par3, par4;
        int status;
    } cases[] = {
        {5.0f, 3.0f, -1},                     // corner 5 on a tool of radius 3
        {1.0f, 0.9f, -1}, {1.0f, -5.0f, -1},  // a negative radius
        {5.0f, 5.0f, 0},                      // a ball given by both
        {1.0f, 5.0f, 0},  {0.0f, 3.0f, 0},    // flat-bottomed
        {5.0f, 0.0f, 0},                      // ball
    };
    for (const Case& c : cases) {
        EXPECT_EQ(projctx_set_tool(c.par3, c.par4, 0.0f, 0.0f), c.status) << c.par3 << " " << c.par4;
    }
    // The run stops on it with the tool message.
    reset();
    write_tool(5.0f, 3.0f, 0.0f, 0.0f);
    qrltesting::ProjEntity e;
    e.grids.push_back(qrltesting::plane_grid(0, 0, 10, 10, 11, 11, 0.0f));
    qrltesting::write_projection_part(zone, {e});
    EXPECT_EXIT(projinit1(), ::testing::ExitedWithCode(0), "");
    EXPECT_NE(zone.read_file(zone.tmp_path("qrlerror.prg")).find("sub projinit outil.par tool"), std::string::npos);
}

}  // namespace
