// Routines of the projection engine one by one: tool values and tables,
// section frame, stores and their spill files, crossings, grid cut and
// tube, windows and heights, the stepping and the thinning.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "partmodel/intseg.h"
#include "partmodel/palpsec.h"
#include "partmodel/palpwin.h"
#include "partmodel/profilesegs.h"
#include "partmodel/projcontext.h"
#include "partmodel/projsort.h"
#include "partmodel/projstores.h"
#include "partmodel/projtables.h"
#include "partmodel/secframe.h"
#include "projtest_env.h"
#include "support/pointpool.h"

using namespace partmodel;

namespace {

class ProjUnits : public projtest::ProjEnv {};

bool exists(const std::string& path) { return std::ifstream(path).good(); }

}  // namespace

TEST_F(ProjUnits, ToolValuesFromTheParameters) {
    struct Case {
        float p3, p4, p10, p17;
        float r, a, R, a12, H;
        int floor;
        float e;
    } cases[] = {
        // ball: a = 0 whatever PAR(3)
        {5.0f, 0.0f, 0.0f, -10000.0f, 5.0f, 0.0f, 5.0f, 0.0f, -9995.0f, 0, 0.005f},
        {1.0f, 0.0f, 0.2f, 0.0f, 1.2f, 0.0f, 1.2f, 0.0f, 1.0f, 1, 0.002f},
        // torus: PAR(4) = 5, PAR(3) = 1 gives a = 4
        {1.0f, 5.0f, 0.0f, -9000.0f, 1.0f, 4.0f, 5.0f, 4.012f, -8999.0f, 1, 0.005f},
        // flat-bottomed: r is the allowance
        {0.0f, 3.0f, 0.1f, 2.0f, 0.1f, 3.0f, 3.1f, 3.012f, 2.0f, 1, 0.005f},
        // a negative corner radius becomes 0, R keeps its value
        {1.0f, 4.0f, -1.5f, 0.0f, 0.0f, 3.0f, 2.5f, 3.012f, 1.0f, 1, 0.002f},
        {2.0f, 0.0f, 0.0f, -9000.5f, 2.0f, 0.0f, 2.0f, 0.0f, -8998.5f, 0, 0.002f},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(projctx_set_tool(c.p3, c.p4, c.p10, c.p17), 0) << c.p3 << " " << c.p4;
        const ProjContext& x = projctx();
        EXPECT_FLOAT_EQ(x.r, c.r);
        EXPECT_FLOAT_EQ(x.a, c.a);
        EXPECT_FLOAT_EQ(x.R, c.R);
        EXPECT_FLOAT_EQ(x.a12, c.a12);
        EXPECT_FLOAT_EQ(x.H, c.H);
        EXPECT_EQ(x.floor, c.floor);
        EXPECT_FLOAT_EQ(x.e, c.e);
    }
}

TEST_F(ProjUnits, ToolsWithUndefinedSamplingAreRefused) {
    ASSERT_EQ(projctx_set_tool(5.0f, 0.0f, 0.0f, 0.0f), 0);
    const ProjContext before = projctx();
    // a + r + offmax = 0: no angle step; below e: the arccosine leaves its range.
    EXPECT_EQ(projctx_set_tool(0.0f, 0.0f, 0.0f, 0.0f), -1);
    EXPECT_EQ(projctx_set_tool(0.0005f, 0.0f, 0.0f, 0.0f), -1);
    EXPECT_FLOAT_EQ(projctx().r, before.r);
    // The chord of a negative contact radius is undefined.
    Sampling s;
    EXPECT_FALSE(parout(-0.02f, 0.0f, 0.0f, s));
    EXPECT_TRUE(parout(5.0f, 0.0f, 0.0f, s));
    EXPECT_NEAR(s.step, 2.0 * std::sqrt(5.015 * 5.015 - 5.01 * 5.01), 1e-4);
    EXPECT_FLOAT_EQ(s.step10, 10.0f * s.step);
    EXPECT_FLOAT_EQ(s.rad0, 5.012f);
    // Angle steps that are not positive, or too fine for the tables.
    AngleTables t;
    EXPECT_FALSE(tabsincos(0.0f, 0.0f, t));
    EXPECT_FALSE(tabsincos(NAN, 0.0f, t));
    EXPECT_FALSE(tabsincos(0.01f, 0.0f, t));
    EXPECT_EQ(t.n(), 0);
}

TEST_F(ProjUnits, RefusedToolStopsTheRun) {
    EXPECT_EXIT(projctx_refuse_tool(), ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(exists(zone.tmp_path("erreur.tmp")));
}

TEST_F(ProjUnits, AngleTables) {
    AngleTables t;
    ASSERT_TRUE(tabsincos(30.0f, 0.0f, t));
    // 0, 30, ..., 180: the last reaches 180, no extra entry.
    ASSERT_EQ(t.n(), 7);
    EXPECT_NEAR(t.cos[6], -1.0f, 1e-6);
    ASSERT_TRUE(tabsincos(50.0f, 0.0f, t));
    // 0, 50, 100, 150, then (0, -1).
    ASSERT_EQ(t.n(), 5);
    EXPECT_EQ(t.sin[4], 0.0f);
    EXPECT_EQ(t.cos[4], -1.0f);
    ASSERT_TRUE(tabsincos(10.0f, 1.0f, t));
    // Torus: 9 from 0, 2 from 87 by 1, 4 from 89 by 0.5, 2 from 91 by 1,
    // 9 from 93 by 10 (last 173), then (0, -1).
    EXPECT_EQ(t.n(), 9 + 2 + 4 + 2 + 9 + 1);
    EXPECT_NEAR(std::asin(t.sin[9]) * 57.29578, 87.0, 1e-3);
}

TEST_F(ProjUnits, HeightTable) {
    HeightTable h;
    tabhout(5.015f, 0.0f, 0.0f, h);
    ASSERT_EQ(h.t.size(), 250001u);
    EXPECT_FLOAT_EQ(h.t[0], std::sqrt(5.015f * 5.015f - 0.002f * 0.002f) - 0.014f);
    EXPECT_FLOAT_EQ(h.scale, 250000.0f / (2.0f * 8.015f * 8.015f));
    EXPECT_EQ(h.t[static_cast<int>(5.015f * 5.015f * h.scale)], 0.0f);
    EXPECT_EQ(h.t[250000], -99999.0f);
    // Torus a = 4, r = 1: the flat zone d < 4 is r.
    tabhout(1.015f, 4.0f, 0.0f, h);
    const int flat = static_cast<int>(16.0f * h.scale);
    for (int i = 0; i < flat; i += 97) ASSERT_FLOAT_EQ(h.t[i], 1.0f) << i;
    EXPECT_LT(h.t[flat + 10], 1.0f);
}

TEST_F(ProjUnits, SectionFrame) {
    float M[9];
    matsec(1.0f, 2.0f, 4.0f, 6.0f, M);  // direction (0.6, 0.8)
    float u, v;
    ptvsec(1.0f, 2.0f, u, v, M);
    EXPECT_FLOAT_EQ(u, 0.8f * 1.0f - 0.6f * 2.0f);
    EXPECT_FLOAT_EQ(v, 0.6f * 1.0f + 0.8f * 2.0f);
    float u2, v2;
    ptvsec(4.0f, 6.0f, u2, v2, M);
    EXPECT_NEAR(u2, u, 1e-5);
    EXPECT_NEAR(v2 - v, 5.0f, 1e-5);
    float x, y;
    ptdsec(u, v + 2.5f, x, y, M);
    EXPECT_NEAR(x, 2.5f, 1e-5);
    EXPECT_NEAR(y, 4.0f, 1e-5);
    float umin, umax, vmin, vmax;
    boitsec(0, 1, 0, 1, umin, umax, vmin, vmax, M);
    EXPECT_FLOAT_EQ(umin, -0.6f);
    EXPECT_FLOAT_EQ(umax, 0.8f);
    EXPECT_FLOAT_EQ(vmin, 0.0f);
    EXPECT_FLOAT_EQ(vmax, 1.4f);
    // Equal points give a defined frame.
    matsec(3, 3, 3, 3, M);
    for (int i = 0; i < 9; ++i) EXPECT_TRUE(std::isfinite(M[i]));

    struct Seg {
        float x1, y1, x2, y2;
        int hit;
    } segs[] = {{-2, 0.5f, -1, 0.5f, 0}, {2, 0.5f, 3, 0.7f, 0},  {0.5f, -3, 0.6f, -1, 0}, {0.5f, 2, 0.5f, 3, 0},
                {-1, -1, 2, 2, 1},       {-1, 0.5f, 2, 0.5f, 1}, {-1, 2, 2, -1, 1}};
    for (const Seg& s : segs) {
        int hit = -1;
        segboit(s.x1, s.y1, s.x2, s.y2, 0, 1, 0, 1, hit);
        EXPECT_EQ(hit, s.hit) << s.x1 << "," << s.y1;
    }
}

TEST_F(ProjUnits, BlockBoxesSpillFromRecord80000) {
    int count = 0;
    for (int k = 1; k <= 80005; ++k) {
        BlockBox b;
        b.xmin = static_cast<float>(k);
        b.xmax = k + 2.0f;
        b.ymin = -static_cast<float>(k);
        b.ymax = 0.5f;
        b.rad = 0.25f * k;
        b.n1 = k;
        b.n2 = -k;
        b.cell = 7 * k;
        b.kind = k % 11;
        stobloc(count, b);
    }
    EXPECT_EQ(count, 80005);
    EXPECT_TRUE(exists(zone.tmp_path("tec.tmp")));
    for (int k : {1, 79999, 80000, 80003, 80005}) {
        BlockBox b;
        libloc(k, b);
        EXPECT_FLOAT_EQ(b.xmin, k - 1.0f) << k;  // widened by 1
        EXPECT_FLOAT_EQ(b.xmax, k + 3.0f) << k;
        EXPECT_FLOAT_EQ(b.ymin, -k - 1.0f) << k;
        EXPECT_FLOAT_EQ(b.ymax, 1.5f) << k;
        EXPECT_FLOAT_EQ(b.rad, 0.25f * k) << k;
        EXPECT_EQ(b.n1, k);
        EXPECT_EQ(b.n2, -k);
        EXPECT_EQ(b.cell, 7 * k);
        EXPECT_EQ(b.kind, k % 11);
    }
    // Record 80000 sits at byte 79999 x 48 of the spill file.
    std::ifstream f(zone.tmp_path("tec.tmp"), std::ios::binary | std::ios::ate);
    EXPECT_EQ(static_cast<long>(f.tellg()), 80005L * 48);
}

TEST_F(ProjUnits, CurveGroupsAndSectionPointsSpill) {
    for (int k : {1, 100000, 100001, 100002}) stoseg(k, {1.0f * k, 2.0f, 3.0f, 4.0f, k});
    for (int k : {1, 100000, 100001, 100002}) {
        CurveGroup g;
        ligroup(k, g);
        EXPECT_FLOAT_EQ(g.xmin, 1.0f * k);
        EXPECT_EQ(g.cell, k);
    }
    // stopsec keeps the points inside the band only.
    bandsec(0.0f, 1.0f, 2.0f);
    SecPointStore& s = secpoints();
    stopsec(0.0f, 1.0f, 2.0f, -0.996f, 5.0f, 1.0f, 0, 0.0f, 10.0f);  // u below ulo = -0.995
    stopsec(0.0f, 1.0f, 2.0f, 1.5f, 11.0f, 1.0f, 0, 0.0f, 10.0f);    // v beyond the band
    EXPECT_EQ(s.count, 0);
    stopsec(0.0f, 1.0f, 2.0f, 1.5f, 5.0f, 1.0f, 10, 0.0f, 10.0f);
    ASSERT_EQ(s.count, 1);
    SecPoint p;
    lipsec(1, p);
    EXPECT_FLOAT_EQ(p.d, 0.25f);
    EXPECT_FLOAT_EQ(p.h, std::sqrt(4.0f - 0.25f));  // ball: the reach
    EXPECT_EQ(p.tag, 10);
    // A torus keeps the radius.
    bandsec(3.0f, 1.0f, 2.0f);
    stopsec(3.0f, 1.0f, 2.0f, 1.5f, 5.0f, 1.0f, 0, 0.0f, 10.0f);
    lipsec(2, p);
    EXPECT_FLOAT_EQ(p.h, 2.0f);
    // Records from 300000 go to cer.tmp and read back alike.
    s.count = 299998;
    for (int i = 0; i < 4; ++i) stopsec(3.0f, 1.0f, 2.0f, 1.5f, 1.0f * i, 2.0f, -7, 0.0f, 10.0f);
    EXPECT_EQ(s.count, 300002);
    EXPECT_TRUE(exists(zone.tmp_path("cer.tmp")));
    for (int k = 299999; k <= 300002; ++k) {
        lipsec(k, p);
        EXPECT_FLOAT_EQ(p.v, static_cast<float>(k - 299999));
        EXPECT_EQ(p.tag, -7);
    }
}

TEST_F(ProjUnits, TooManyProfileSegmentsStopTheRun) {
    ProfSegStore& s = profsegs();
    for (int i = 1; i < PROFSEG_LIMIT - 1; ++i) add_profseg(0, 0, 1, 1, 0);
    EXPECT_EQ(s.segs.size(), static_cast<std::size_t>(PROFSEG_LIMIT - 2));
    add_profseg(0, 0, 1, 1, 0);  // the 299999th is kept
    EXPECT_EXIT(add_profseg(0, 0, 1, 1, 0), ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(exists(zone.tmp_path("erreur.tmp")));
    std::ifstream log(zone.tmp_path("qrlerror.prg"));
    std::string text((std::istreambuf_iterator<char>(log)), {});
    EXPECT_NE(text.find("lrdim to many points call your support"), std::string::npos);
    EXPECT_NE(text.find("try to limit the window"), std::string::npos);
    EXPECT_NE(text.find(" 100 : lr"), std::string::npos);
}

TEST_F(ProjUnits, SegmentCrossesThePlane) {
    struct Case {
        float P[3], Q[3];
        int found;
        float v, z;
    } cases[] = {
        {{-1, 0, 0}, {1, 2, 4}, 1, 1.0f, 2.0f},
        {{1, 0, 0}, {-3, 4, 8}, 1, 1.0f, 2.0f},
        {{1, 0, 0}, {2, 4, 8}, 0, 0, 0},               // one side
        {{0.0005f, 0, 0}, {-1, 1, 1}, 1, 0.0f, 0.0f},  // P moved to 0.001
    };
    for (Case& c : cases) {
        float v = -1, z = -1;
        int found = -1;
        intseg(c.P, c.Q, 0.0f, v, z, found);
        EXPECT_EQ(found, c.found);
        if (found) {
            EXPECT_NEAR(v, c.v, 0.002f);
            EXPECT_NEAR(z, c.z, 0.002f);
        }
    }
    float P[3] = {0.0002f, 0, 0}, Q[3] = {5, 1, 1};
    float v, z;
    int found;
    intseg(P, Q, 0.0f, v, z, found);
    EXPECT_FLOAT_EQ(P[0], 0.001f);  // the caller's point moved
    EXPECT_EQ(found, 0);
}

namespace {

// One curve group of the given curves (x, y, z points) in the pool.
void store_curves(const std::vector<std::vector<std::array<float, 3>>>& curves) {
    support::CPoint* first = nullptr;
    support::CPoint* cell = nullptr;
    float box[4] = {1e9f, -1e9f, 1e9f, -1e9f};
    for (const auto& c : curves) {
        support::cpoint_add1(static_cast<std::int32_t>(c.size()), cell);
        if (!first) first = cell;
        for (const auto& p : c) {
            support::cpoint_add3(p[0], p[1], p[2], cell);
            if (p[2] > 90000.0f) continue;
            box[0] = std::min(box[0], p[0]);
            box[1] = std::max(box[1], p[0]);
            box[2] = std::min(box[2], p[1]);
            box[3] = std::max(box[3], p[1]);
        }
    }
    support::cpoint_add1(std::int32_t{0}, cell);
    ProjContext& c = projctx();
    ++c.ngroups;
    stoseg(c.ngroups, {box[0] - 0.2f, box[1] + 0.2f, box[2] - 0.2f, box[3] + 0.2f, cellref(first)});
}

}  // namespace

TEST_F(ProjUnits, CurveCrossingsBecomeSegments) {
    // Section along x at y = 0: u = -y, so the plane is y = 0.
    float M[9];
    matsec(0, 0, 10, 0, M);
    struct Case {
        std::vector<std::vector<std::array<float, 3>>> curves;
        std::size_t segments;
        float va = 0, vb = 0;  // of the one segment
    } cases[] = {
        // A loop crossing twice: one segment.
        {{{{{1, -1, 2}, {1, 1, 2}, {3, 1, 2}, {3, -1, 2}, {1, -1, 2}}}}, 1, 1.0f, 3.0f},
        // Three crossings: none.
        {{{{{1, -1, 2}, {1, 1, 2}, {2, -1, 2}, {3, 1, 2}}}}, 0},
        // Four crossings (1, 1.99999, 2.00001, 2.5005), the middle two where
        // the curve dips 0.01 across the plane: both dropped, the other two
        // make one segment.
        {{{{{1, -1, 2}, {1, 1, 2}, {1.999f, 1, 2}, {2, -0.01f, 2}, {2.001f, 1, 2}, {3, -1, 2}}}}, 1, 1.0f, 2.5005f},
        // An undefined point breaks the curve.
        {{{{{1, -1, 2}, {1, 99999, 99999}, {1, 1, 2}, {3, 1, 2}, {3, -1, 2}}}}, 0},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        projstores_reset();
        projctx().ngroups = 0;
        store_curves(cases[i].curves);
        intcourb(0.0f, 0.0f, 10.0f, M, 0.0f, 0.0f, 10.0f, 0.0f);
        ASSERT_EQ(profsegs().segs.size(), cases[i].segments) << i;
        if (cases[i].segments != 1) continue;
        const ProfSeg& s = profsegs().segs[0];
        EXPECT_NEAR(s.va, cases[i].va, 1e-4) << i;
        EXPECT_NEAR(s.vb, cases[i].vb, 1e-4) << i;
        EXPECT_FLOAT_EQ(s.za, 2.0f);
        EXPECT_EQ(s.tag, 4);
    }
}

TEST_F(ProjUnits, CurvesCrossingManyTimes) {
    // A zigzag across the plane y = 0: one crossing per leg, beyond the
    // 500 of the crossing list; and the same with a last leg touching the
    // plane (two crossings nearly at one spot, both dropped: the same
    // segments as without it).
    float M[9];
    matsec(0, 0, 1000, 0, M);
    for (int legs : {400, 1200}) {
        for (bool touch : {false, true}) {
            projstores_reset();
            projctx().ngroups = 0;
            std::vector<std::array<float, 3>> zig;
            for (int i = 0; i <= legs; ++i) zig.push_back({0.5f * i, i % 2 ? 1.0f : -1.0f, 2.0f});
            if (touch) {
                zig.push_back({0.5f * legs + 0.0005f, zig.back()[1] > 0 ? -0.0001f : 0.0001f, 2.0f});
                zig.push_back({0.5f * legs + 0.001f, zig.back()[1] > 0 ? -1.0f : 1.0f, 2.0f});
            }
            store_curves({zig});
            intcourb(0.0f, 0.0f, 1000.0f, M, 0.0f, 0.0f, 1000.0f, 0.0f);
            const std::size_t expect = static_cast<std::size_t>(legs / 2);
            EXPECT_EQ(profsegs().segs.size(), expect) << legs << " " << touch;
        }
    }
}

TEST_F(ProjUnits, GridCut) {
    // 2 x 2 cell grid in section coordinates, plane u0 = 0.5.
    NodeArrays nodes;
    nodes.u = {0, 1, 2, 0, 1, 2, 0, 1, 2};
    nodes.v = {0, 0, 0, 1, 1, 1, 2, 2, 2};
    nodes.z = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    secgri(3, 3, 10, 0.5f, nodes);
    ASSERT_EQ(profsegs().segs.size(), 2u);  // one per crossed cell
    EXPECT_EQ(profsegs().segs[0].tag, 10);
    EXPECT_FLOAT_EQ(profsegs().segs[0].va, 0.0f);
    EXPECT_FLOAT_EQ(profsegs().segs[0].vb, 1.0f);
    // A plane through a corner (within 0.001): one segment from that cell.
    projstores_reset();
    secgri(3, 3, 0, 1.0005f, nodes);
    EXPECT_EQ(profsegs().segs.size(), 2u);
    // An undefined node: its cells give nothing.
    projstores_reset();
    nodes.z[4] = 99999.0f;
    secgri(3, 3, 0, 0.5f, nodes);
    EXPECT_EQ(profsegs().segs.size(), 0u);
    projstores_reset();
    nodes.z[4] = 1.0f;
    nodes.z[0] = 99999.0f;
    secgri(3, 3, 0, 0.5f, nodes);
    EXPECT_EQ(profsegs().segs.size(), 1u);
}

TEST_F(ProjUnits, TubeAroundASegment) {
    AngleTables t;
    ASSERT_TRUE(tabsincos(30.0f, 0.0f, t));
    NodeArrays nodes;
    const float P[3] = {0, 0, 0}, Q[3] = {0, 10, 0};  // along v
    int ok = 0, ring = 0;
    float umin, umax, vmin, vmax;
    tubeseg(t, 0.0f, nodes, P, Q, 2.0f, ok, ring, umin, umax, vmin, vmax);
    ASSERT_EQ(ok, 1);
    // The upper arc: the tables' angles 0 to 90 mirrored past -N, then
    // again past N.
    ASSERT_EQ(ring, 7);
    ASSERT_EQ(nodes.u.size(), 14u);
    // 0 degrees: straight up, less 0.01, in the middle of the chain; 90:
    // across, on both sides at its ends.
    EXPECT_NEAR(nodes.z[3], 1.99f, 1e-5);
    EXPECT_NEAR(nodes.u[3], 0.0f, 1e-5);
    EXPECT_NEAR(std::fabs(nodes.u[6]), 2.0f, 1e-5);
    EXPECT_NEAR(nodes.u[0], -nodes.u[6], 1e-5);
    EXPECT_NEAR(nodes.z[0], -0.01f, 1e-5);
    EXPECT_NEAR(nodes.z[6], -0.01f, 1e-5);
    EXPECT_NEAR(nodes.v[7], 10.0f, 1e-5);
    // The arc goes over the segment: its box spans both sides.
    EXPECT_NEAR(umin, -2.1f, 1e-4);
    EXPECT_NEAR(umax, 2.1f, 1e-4);
    EXPECT_NEAR(vmin, -0.1f, 1e-5);
    EXPECT_NEAR(vmax, 10.1f, 1e-5);
    // Cuts along the tube at u = 0 and 1.2 on either side: the top of the
    // arc, the same on both sides.
    float top[3];
    const float cuts[3] = {0.0f, 1.2f, -1.2f};
    for (int i = 0; i < 3; ++i) {
        projstores_reset();
        secgri(ring, 2, 0, cuts[i], nodes);
        top[i] = -1e9f;
        for (const ProfSeg& s : profsegs().segs) top[i] = std::max({top[i], s.za, s.zb});
    }
    EXPECT_NEAR(top[0], 1.99f, 1e-4);
    EXPECT_GT(top[1], 1.4f);
    EXPECT_NEAR(top[1], top[2], 1e-4);
    // Too steep: horizontal length below 0.01.
    const float S[3] = {0.005f, 0.005f, 10.0f};
    tubeseg(t, 0.0f, nodes, P, S, 2.0f, ok, ring, umin, umax, vmin, vmax);
    EXPECT_EQ(ok, 0);
}

TEST_F(ProjUnits, TorusTubeAlongASlope) {
    // A torus's axis offset follows the horizontal direction of the arc:
    // along a sloping segment that direction swings next to 0 degrees, and
    // the arc gets nodes there until it turns by at most the tables' step.
    AngleTables t;
    const float step = 6.0f;
    ASSERT_TRUE(tabsincos(step, 4.0f, t));
    int quarter = 0;  // the tables' angles up to the first past 90
    while (quarter < t.n() && t.cos[quarter] > 0.0f) ++quarter;
    ++quarter;
    NodeArrays nodes;
    struct Case {
        float Q[3];
        bool more;  // nodes beyond the tables' 2 quarter - 1
    } cases[] = {{{0, 10, 0}, false}, {{0, 10, 2}, true}, {{3, 4, -5}, true}, {{0, 10, 40}, true}};
    const float P[3] = {0, 0, 0};
    for (const Case& c : cases) {
        int ok = 0, ring = 0;
        float umin, umax, vmin, vmax;
        tubeseg(t, 4.012f, nodes, P, c.Q, 0.1f, ok, ring, umin, umax, vmin, vmax);
        ASSERT_EQ(ok, 1);
        EXPECT_EQ(ring > 2 * quarter - 1, c.more) << c.Q[2];
        ASSERT_EQ(nodes.u.size(), 2u * static_cast<std::size_t>(ring));
        // The horizontal direction from the ring's centre to its nodes.
        double worst = 0;
        for (int j = 1; j < ring; ++j) {
            const double x0 = nodes.u[j - 1] - P[0], y0 = nodes.v[j - 1] - P[1];
            const double x1 = nodes.u[j] - P[0], y1 = nodes.v[j] - P[1];
            const double g0 = std::hypot(x0, y0), g1 = std::hypot(x1, y1);
            if (g0 < 1.0 || g1 < 1.0) continue;  // the top node of a level segment
            worst = std::max(worst, std::acos(std::clamp((x0 * x1 + y0 * y1) / (g0 * g1), -1.0, 1.0)));
        }
        EXPECT_LE(worst * 180.0 / 3.14159265358979, step + 0.01) << c.Q[2];
    }
}

TEST_F(ProjUnits, HeightOverSegments) {
    ASSERT_EQ(projctx_set_tool(1.0f, 0.0f, 0.0f, -10000.0f), 0);
    // A rising segment given backwards is used after orientation.
    add_profseg(2.0f, 3.0f, 1.0f, 1.0f, 4);
    PalpWindows w;
    inipalp(w);
    palp_refresh(w, 0.0f, 1.5f);
    float z;
    std::int16_t tag;
    hautlr(w, 1.5f, z, tag);
    EXPECT_FLOAT_EQ(z, 2.0f);
    EXPECT_EQ(tag, 4);
    hautlr(w, 2.0005f, z, tag);  // just after vb of a rising segment
    EXPECT_FLOAT_EQ(z, 3.0f);
    hautlr(w, 0.9995f, z, tag);  // just before va: za < zb, none
    EXPECT_FLOAT_EQ(z, -99999.0f);
    hautlr(w, 2.002f, z, tag);
    EXPECT_FLOAT_EQ(z, -99999.0f);
}

TEST_F(ProjUnits, HeightOverPoints) {
    struct Case {
        float p3, p4;
        std::int16_t tag;
        float dv, u;
        float expect;
    } cases[] = {
        // Ball radius 1 over a point: the table (the sphere of 1.015 shrunk by
        // 0.002 across and 0.014 down), to its quantisation.
        {1.0f, 0.0f, 0, 0.0f, 0.0f, 1.0f},
        {1.0f, 0.0f, 0, 0.6f, 0.0f, std::sqrt(1.015f * 1.015f - 0.598f * 0.598f) - 0.014f},
        {1.0f, 0.0f, 10, 0.6f, 0.0f, std::sqrt(1.015f * 1.015f - 0.36f)},
        // Torus a = 4, r = 1: flat within 4.
        {1.0f, 5.0f, 0, 3.0f, 1.0f, 1.0f},
        {1.0f, 5.0f, 10, 3.0f, 1.0f, 1.0f},
        {1.0f, 5.0f, 10, 4.6f, 0.0f, std::sqrt(1.015f * 1.015f - 0.36f) - 0.015f},
    };
    for (const Case& c : cases) {
        reset();
        ASSERT_EQ(projctx_set_tool(c.p3, c.p4, 0.0f, -10000.0f), 0);
        const float a = projctx().a;
        Sampling s;
        parout(projctx().r, a, 0.0f, s);
        bandsec(a, 0.0f, s.rad15);
        stopsec(a, 0.0f, s.rad15, c.u, 10.0f + c.dv, 0.0f, c.tag, -100.0f, 100.0f);
        ASSERT_EQ(secpoints().count, 1);
        PalpWindows w;
        inipalp(w);
        palp_refresh(w, a, 10.0f);
        float z = -99999.0f;
        std::int16_t tag = 0;
        hautpts(w, 10.0f, a, z, tag);
        EXPECT_NEAR(z, c.expect, 0.003f) << c.p4 << " " << c.tag << " " << c.dv;
        EXPECT_EQ(tag, c.tag);
    }
}

TEST_F(ProjUnits, SortMovesTheCompanions) {
    std::mt19937 rng(5);
    for (int n : {1, 2, 11, 12, 100, 5000}) {
        std::vector<float> k(static_cast<std::size_t>(n) + 2);
        std::vector<std::int32_t> c(k.size());
        for (std::size_t i = 0; i < k.size(); ++i) {
            k[i] = static_cast<float>(rng() % 50);
            c[i] = static_cast<std::int32_t>(i);
        }
        const std::vector<float> orig = k;
        triri(k.data(), c.data(), 1, n);
        EXPECT_EQ(k[0], orig[0]);  // outside the range: untouched
        EXPECT_EQ(k[static_cast<std::size_t>(n) + 1], orig[static_cast<std::size_t>(n) + 1]);
        for (int i = 1; i <= n; ++i) {
            EXPECT_EQ(k[i], orig[static_cast<std::size_t>(c[i])]);
            if (i > 1) {
                ASSERT_LE(k[i - 1], k[i]);
            }
        }
    }
}

namespace {

// The walk over one section of profile segments (v, z pairs joined).
SecProfile walk(const std::vector<std::array<float, 4>>& segs, float va, float vb) {
    for (const auto& s : segs) add_profseg(s[0], s[1], s[2], s[3], 0);
    SecProfile out;
    palp_walk(0.0f, va, vb, vb, -99999.0f, 0.0f, out);
    return out;
}

}  // namespace

TEST_F(ProjUnits, SteppingExamples) {
    ASSERT_EQ(projctx_set_tool(1.0f, 0.0f, 0.0f, -10000.0f), 0);
    {
        // Flat, length 10: intervals grow to 0.5, the thinning keeps the ends.
        SecProfile p = walk({{-1, 1, 11, 1}}, 0.0f, 10.0f);
        ASSERT_GT(p.n, 3);
        float maxgap = 0;
        for (int i = 1; i < p.n; ++i) maxgap = std::max(maxgap, p.v[i] - p.v[i - 1]);
        EXPECT_NEAR(maxgap, 0.25f, 1e-4);  // halves of 0.5 intervals
        elimprof(p, 0.001f, 2.0f);
        elimprof(p, 0.007f, 100.0f);
        ASSERT_EQ(p.n, 2);
        EXPECT_FLOAT_EQ(p.v[0], 0.0f);
        EXPECT_FLOAT_EQ(p.v[1], 10.0f);
    }
    {
        projstores_reset();
        SecProfile p = walk({{-1, 1, 11, 1}}, 0.0f, 0.3f);
        ASSERT_EQ(p.n, 3);
        EXPECT_FLOAT_EQ(p.v[1], 0.15f);
        EXPECT_FLOAT_EQ(p.v[2], 0.3f);
    }
    {
        // The last accepted point 0.005 before vb: no point at vb.
        projstores_reset();
        SecProfile p = walk({{-1, 1, 11, 1}}, 0.0f, 0.505f);
        ASSERT_EQ(p.n, 3);
        EXPECT_FLOAT_EQ(p.v[2], 0.5f);
    }
    {
        // A wall at 5.003: the interval around it shrinks to 0.01 or less.
        projstores_reset();
        SecProfile p = walk({{-1, 0, 5.003f, 0}, {5.003f, 5, 11, 5}}, 0.0f, 10.0f);
        bool found = false;
        for (int i = 1; i < p.n; ++i) {
            if (p.z[i] - p.z[i - 1] > 4.0f) {
                EXPECT_LE(p.v[i] - p.v[i - 1], 0.01f);
                EXPECT_LE(p.v[i - 1], 5.003f);
                EXPECT_GE(p.v[i], 5.003f);
                found = true;
            }
        }
        EXPECT_TRUE(found);
    }
}

TEST_F(ProjUnits, ThinningRunLength) {
    // A gentle arc: deviations below the tolerance everywhere.
    SecProfile base;
    for (int i = 0; i <= 400; ++i) {
        float v = 0.01f * i;
        base.v.push_back(v);
        base.z.push_back(0.0005f * std::sin(v));
        base.tag.push_back(0);
    }
    base.n = 401;
    SecProfile shortrun = base, longrun = base;
    elimprof(shortrun, 0.007f, 0.2f);
    elimprof(longrun, 0.007f, 100.0f);
    EXPECT_LT(longrun.n, shortrun.n);
    EXPECT_EQ(longrun.v.front(), 0.0f);
    EXPECT_EQ(longrun.v.back(), 4.0f);
    for (int i = 1; i < shortrun.n; ++i) EXPECT_LE(shortrun.v[i] - shortrun.v[i - 1], 0.2f + 0.011f) << i;
    // Helpers: the cosine and the chord deviation.
    EXPECT_FLOAT_EQ(cosang(0, 0, 1, 0, 2, 0), 1.0f);
    EXPECT_NEAR(cosang(0, 0, 1, 0, 1, 1), 0.0f, 1e-6);
    EXPECT_FLOAT_EQ(cosang(0, 0, 0.00005f, 0, 1, 1), 1.0f);  // a leg too short
    EXPECT_FLOAT_EQ(devcorde(0, 0, 2, 0.0005f, 1, 1), 1.0f);
    EXPECT_NEAR(devcorde(0, 0, 2, 2, 0, 2), 2.0f, 1e-5);
}

TEST_F(ProjUnits, FullWindowsStopTheRun) {
    ASSERT_EQ(projctx_set_tool(1.0f, 0.0f, 0.0f, -10000.0f), 0);
    struct Case {
        bool points;
        int count;
        const char* line;
        const char* stop;
    } cases[] = {
        {false, ACT_SEG_MAX + 1, "nu      60001to many points call your support", " 100 : lpoint"},
        {true, WIN_PTS_MAX + 1, "ncerm     300001to many points call your support", " 100 : ncerm"},
    };
    for (const Case& c : cases) {
        reset();
        std::remove(zone.tmp_path("qrlerror.prg").c_str());
        ASSERT_EQ(projctx_set_tool(1.0f, 0.0f, 0.0f, -10000.0f), 0);
        if (c.points) {
            bandsec(0.0f, 0.0f, 1.015f);
            for (int i = 0; i < c.count; ++i)
                stopsec(0.0f, 0.0f, 1.015f, 0.1f, 0.001f * (i % 1000), 0.0f, 0, -10.0f, 10.0f);
        } else {
            for (int i = 0; i < c.count; ++i) add_profseg(0.0f, 0.0f, 1.0f, 0.0f, 0);
        }
        SecProfile out;
        EXPECT_EXIT(palp_walk(0.0f, 0.0f, 1.0f, 1.0f, -99999.0f, 0.0f, out), ::testing::ExitedWithCode(0), "");
        std::ifstream log(zone.tmp_path("qrlerror.prg"));
        std::string text((std::istreambuf_iterator<char>(log)), {});
        EXPECT_NE(text.find(c.line), std::string::npos) << text;
        EXPECT_NE(text.find("try to reduce the radius"), std::string::npos);
        EXPECT_NE(text.find(c.stop), std::string::npos) << text;
    }
}

TEST_F(ProjUnits, TooManyProfilePointsStopTheRun) {
    // A sawtooth of period 0.02: no interval can be thinned away, so the
    // walk passes 20000 points before the end of a section of length 400.
    ASSERT_EQ(projctx_set_tool(1.0f, 0.0f, 0.0f, -10000.0f), 0);
    for (int i = 0; i < 20000; ++i) {
        const float v = 0.02f * i;
        add_profseg(v, 0.0f, v + 0.01f, 1.0f, 0);
        add_profseg(v + 0.01f, 1.0f, v + 0.02f, 0.0f, 0);
    }
    SecProfile out;
    EXPECT_EXIT(palp_walk(0.0f, 0.0f, 400.0f, 400.0f, -99999.0f, 0.0f, out), ::testing::ExitedWithCode(0), "");
    std::ifstream log(zone.tmp_path("qrlerror.prg"));
    std::string text((std::istreambuf_iterator<char>(log)), {});
    EXPECT_NE(text.find("ngt to many points call your support"), std::string::npos) << text;
    EXPECT_NE(text.find("try to reduce the window"), std::string::npos);
    EXPECT_NE(text.find(" 100 : sortie"), std::string::npos);
}

TEST_F(ProjUnits, LongWalksAreCompacted) {
    // A flat section of length 6000 gives about 24000 points before
    // thinning: the compaction above 19900 keeps the walk going.
    ASSERT_EQ(projctx_set_tool(1.0f, 0.0f, 0.0f, -10000.0f), 0);
    add_profseg(-1.0f, 2.0f, 6001.0f, 2.0f, 0);
    SecProfile out;
    palp_walk(0.0f, 0.0f, 6000.0f, 6000.0f, -99999.0f, 0.0f, out);
    EXPECT_LT(out.n, PROFILE_COMPACT);
    EXPECT_FLOAT_EQ(out.v.front(), 0.0f);
    EXPECT_NEAR(out.v.back(), 6000.0f, 0.011f);
    for (int i = 0; i < out.n; ++i) EXPECT_EQ(out.z[i], 2.0f);
}
