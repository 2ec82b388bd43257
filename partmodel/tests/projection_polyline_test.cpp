// Polyline entities under the tool: the tool dropped on the polyline's
// segments, long ones through the tube around them, short ones through
// their sampled points. Every profile point is checked against the exact
// height of the tool over the segments (and the floor): never lower than
// the shrunk tool's, and close above it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "partmodel/projcontext.h"
#include "partmodel/projinit.h"
#include "projtest_env.h"
#include "testing/projection_fixture.h"
#include "testing/projection_parts.h"

using namespace partmodel;
using qrltesting::Cutter;
using qrltesting::Point;
using qrltesting::PolylinePart;
using qrltesting::ProjEntity;
using qrltesting::V3;

namespace {

class ProjPolyline : public projtest::ProjEnv {};

struct Tool {
    const char* name;
    float par3, par4;  // corner radius, tool radius (0: ball)
    Cutter cutter() const { return {par4 != 0.0f ? par4 - par3 : 0.0, par3}; }
};

const Tool kTools[] = {{"ball r3", 3.0f, 0.0f}, {"bull-nose R2 r1", 1.0f, 3.0f}, {"flat-ish R4 r0.1", 0.1f, 4.1f}};

// The polyline's points from a to b, n segments.
std::vector<Point> polyline(Point a, Point b, int n) {
    std::vector<Point> p;
    for (int i = 0; i <= n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(n);
        p.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)});
    }
    return p;
}

struct Worst {
    double low = -1e9, high = -1e9;  // deepest cut (shrunk rule), highest lift
    double x = 0, y = 0;
};

}  // namespace

TEST_F(ProjPolyline, ToolOnBothSidesOfLongAndShortSegments) {
    // The top edge of a step 5 high, along y at x = 0, over the floor z = 0
    // (PAR(17) = 0): one long segment, the same in 100 segments of 1.0 and
    // a rising edge; each given in both directions. Sections across the
    // edge both ways, and along it on either side both ways.
    struct Part {
        const char* name;
        Point a, b;
        int n;
    } parts[] = {
        {"one segment", {0, -50, 5}, {0, 50, 5}, 1},
        {"segments of 1.0", {0, -50, 5}, {0, 50, 5}, 100},
        {"rising segment", {0, -20, 0}, {0, 20, 8}, 1},
        {"steep segment", {0, -10, 0}, {0, 10, 20}, 1},
    };
    const float sections[][4] = {
        {-10, 0.3f, 10, 0.3f}, {10, 0.3f, -10, 0.3f}, {-10, -7.1f, 10, -7.1f}, {10, 12.6f, -10, 12.6f},
        {-1.5f, -8, -1.5f, 8}, {-1.5f, 8, -1.5f, -8}, {1.5f, -8, 1.5f, 8},     {1.5f, 8, 1.5f, -8},
        {-3.3f, -8, -3.3f, 8}, {3.3f, 8, 3.3f, -8},   {-6, -9, 6, 9},          {6, 9, -6, -9},
    };
    for (const Tool& tool : kTools) {
        const Cutter t = tool.cutter();
        // The tube's rings are chords of a circle a little wider than the
        // tool, points are met with the corner radius + 0.015.
        const Cutter wide{t.R, t.r + 0.02};
        for (const Part& part : parts) {
            for (bool reversed : {false, true}) {
                reset();
                write_tool(tool.par3, tool.par4, 0.0f, 0.0f);
                ProjEntity e;
                e.polyline = reversed ? polyline(part.b, part.a, part.n) : polyline(part.a, part.b, part.n);
                qrltesting::write_projection_part(zone, {e});
                projinit1();
                const double H = projctx().H;
                const PolylinePart exact({{{part.a.x, part.a.y, part.a.z}, {part.b.x, part.b.y, part.b.z}}});
                const std::string what = std::string(tool.name) + ", " + part.name + (reversed ? " reversed" : "");
                Worst w;
                for (const auto& s : sections) {
                    std::vector<float> pts;
                    int n = 0;
                    projsec(s[0], s[1], s[2], s[3], 0.2f, pts, n);
                    ASSERT_GE(n, 2) << what;
                    for (int i = 0; i < n; ++i) {
                        const double x = pts[3 * i], y = pts[3 * i + 1], z = pts[3 * i + 2];
                        const double low = std::max(H - z, exact.penetration(t, x, y, z));
                        const double high = z - std::max(H, exact.height(wide, x, y));
                        if (low > w.low) w.low = low, w.x = x, w.y = y;
                        w.high = std::max(w.high, high);
                    }
                }
                EXPECT_LE(w.low, 0.0) << what << ": cuts in at " << w.x << " " << w.y;
                EXPECT_LE(w.high, 0.005) << what;
            }
        }
    }
}

TEST_F(ProjPolyline, BallBesideAStepEdge) {
    // Ball r3 beside the step's edge at (-1.5, 0.3): the exact height is
    // 5 + sqrt(9 - 1.5^2) = 7.598, whichever way the section and the edge
    // run.
    const Cutter t{0, 3};
    for (bool reversed : {false, true}) {
        reset();
        write_tool(3.0f, 0.0f, 0.0f, 0.0f);
        ProjEntity e;
        e.polyline = reversed ? polyline({0, 50, 5}, {0, -50, 5}, 1) : polyline({0, -50, 5}, {0, 50, 5}, 1);
        qrltesting::write_projection_part(zone, {e});
        projinit1();
        const PolylinePart exact({{{0, -50, 5}, {0, 50, 5}}});
        ASSERT_NEAR(exact.height(t, -1.5, 0.3), 7.598, 0.001);
        for (float dir : {1.0f, -1.0f}) {
            std::vector<float> pts;
            int n = 0;
            projsec(-1.5f, 0.3f, -1.5f, 0.3f + 4.0f * dir, 0.2f, pts, n);
            ASSERT_GE(n, 2);
            EXPECT_NEAR(pts[2], 7.598, 0.01) << reversed << " " << dir;
        }
    }
}
