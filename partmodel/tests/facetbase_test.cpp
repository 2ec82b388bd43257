#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "partmodel/facetbase.h"
#include "partmodel/facetfile.h"
#include "partmodel/partbase.h"
#include "partmodel/projcontext.h"
#include "partmodel/tests/facetbase_env.h"
#include "partmodel/units.h"
#include "support/diag.h"
#include "support/files.h"
#include "support/frames.h"
#include "support/recunits.h"
#include "support/runmarker.h"
#include "testing/facet_fixture.h"
#include "testing/zone_fixture.h"

using namespace partmodel;
using qrltesting::Facet;
using qrltesting::Point;
using qrltesting::Surface;
using qrltesting::ZoneFixture;

namespace {

void set_calcul_frame(const float* matrix = nullptr) {
    float mi[32];
    support::matrix_identity(mi);
    support::matrix_identity(mi + 16);
    if (matrix) {
        support::matrix_copy(mi, matrix);
        support::matrix_inverse(matrix, mi + 16);
    }
    support::frame_define_matrix(3, mi);
}

class FacetBaseTest : public facettest::FacetBaseEnv {
protected:
    static Surface square(float x0, float y0, float x1, float y1, float z) {
        Surface s;
        s.facets.push_back(Facet::polygon({{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}}));
        return s;
    }
    void build(float r, float R, float w = 1000.0f) { inibase(r, R, -w, w, -w, w); }
};

// A surface record with the given fields 1, 2, 12, 13.
std::vector<float> record(float f1, float f2, float f12 = 0, float f13 = 0) {
    std::vector<float> r(15, 0.0f);
    r[0] = f1;
    r[1] = f2;
    r[11] = f12;
    r[12] = f13;
    return r;
}

}  // namespace

// ---- file layout ----------------------------------------------------------------

TEST(FacetFileTest, TwoPartIndices) {
    struct Case {
        float f1, f2, f12, f13;
        std::int64_t start, end;
    };
    const Case cases[] = {
        {-5000, -5001, 123, 7, 5000123, 5001007}, {1, 57, 999, 999, 1, 57},  // neither negative: the low parts unused
        {100, -5001, 999, 7, 100, 5001007},                                  // one negative: a value >= 0 stays whole
        {-5000, 4000000, 1, 5, 5000001, 4000000}, {12.9f, 40.7f, 0, 0, 12, 40},  // truncated
    };
    for (const Case& c : cases) {
        std::int64_t s = 0, e = 0;
        facetfile::surface_indices(record(c.f1, c.f2, c.f12, c.f13).data(), s, e);
        EXPECT_EQ(s, c.start) << c.f1;
        EXPECT_EQ(e, c.end) << c.f2;
    }
}

TEST(FacetFileTest, BlockChecks) {
    struct Case {
        std::vector<float> words;
        std::int64_t limit;
        std::int64_t end;  // 0: bad
        int k;
    };
    const float nan = std::nanf("");
    const Case cases[] = {
        {{1, 0, 0, 1, 5, 6, 7}, 7, 7, 1},
        {{2, 0, 0, 1, 5, 6, 7, 8, 9, 10}, 10, 10, 2},
        {{2, 0, 0, 1, 5, 6, 7, 8, 9, 10}, 9, 0, 0},  // runs past the surface's end
        {{0, 0, 0, 1}, 4, 0, 0},                     // no point
        {{-3, 0, 0, 1}, 4, 0, 0},
        {{0.5f, 0, 0, 1, 1, 1, 1}, 7, 0, 0},
        {{nan, 0, 0, 1, 1, 1, 1}, 7, 0, 0},
        {{1e30f, 0, 0, 1, 1, 1, 1}, 7, 0, 0},
        {{1.9f, 0, 0, 1, 5, 6, 7}, 7, 7, 1},
    };
    for (const Case& c : cases) {
        int k = -1;
        EXPECT_EQ(facetfile::block_end(c.words.data(), 0, 0, c.limit, k), c.end) << c.words[0];
        EXPECT_EQ(k, c.k);
    }
}

TEST_F(FacetBaseTest, ReaderChecksRecordsAndWords) {
    Surface s = square(0, 0, 10, 10, 5);
    zone.write_facet_model({s, s});
    facetfile::FacetFiles f;
    ASSERT_EQ(f.open(), facetfile::FF_OK);
    int n = 0;
    EXPECT_EQ(f.read_count(n), facetfile::FF_OK);
    EXPECT_EQ(n, 3);
    facetfile::SurfaceRecord rec;
    ASSERT_EQ(f.read_surface(3, rec), facetfile::FF_OK);
    EXPECT_EQ(rec.start, 20);  // 4 + 3 x 5 words per block
    EXPECT_EQ(rec.end, 39);
    EXPECT_EQ(rec.entity, 11);
    EXPECT_EQ(f.word_count(), 38);
    EXPECT_EQ(f.check_indices(rec), facetfile::FF_OK);
    std::vector<float> w(19);
    ASSERT_EQ(f.read_words(20, 19, w.data()), facetfile::FF_OK);
    EXPECT_EQ(w[0], 5.0f);
    EXPECT_EQ(w[3], 1.0f);  // normal z
    EXPECT_EQ(f.read_words(20, 20, w.data()), facetfile::FF_BAD_INDEX);
    EXPECT_EQ(f.read_surface(4, rec), facetfile::FF_READ);
    rec.end = 40;
    EXPECT_EQ(f.check_indices(rec), facetfile::FF_BAD_INDEX);
    f.close();
    EXPECT_EQ(f.open(zone.zone_path("nothing.dim"), zone.zone_path("base.res")), facetfile::FF_MISSING);
    EXPECT_EQ(f.failed_file(), zone.zone_path("nothing.dim"));
}

// ---- building the base ------------------------------------------------------------

TEST_F(FacetBaseTest, KeepsActiveSurfacesMeetingTheWindow) {
    Surface a = square(0, 0, 10, 10, 1);
    Surface inactive = square(0, 0, 10, 10, 2);
    inactive.active = false;
    Surface outside = square(200, 0, 210, 10, 3);
    Surface touching = square(-20, 0, -10, 10, 4);  // x max on the window's x min
    zone.write_facet_model({a, inactive, outside, touching});
    inibase(1.0f, 0.0f, -10.0f, 100.0f, -50.0f, 50.0f);
    const FacetBaseState& st = facetbase_state();
    ASSERT_EQ(st.surfaces.size(), 2u);
    EXPECT_EQ(st.surfaces[0].box[4], 1.0f);
    EXPECT_EQ(st.surfaces[1].box[4], 4.0f);
    EXPECT_EQ(st.surfaces[0].start, 0);
    EXPECT_EQ(st.surfaces[0].end, 19);
    EXPECT_EQ(st.surfaces[1].start, 19);
    EXPECT_EQ(st.words.size(), 38u);
    EXPECT_EQ(st.max_points, 5);
    // The temporary copies are empty record files.
    EXPECT_TRUE(support::file_exists(zone.tmp_path("base.dim")));
    EXPECT_TRUE(support::file_exists(zone.tmp_path("base.res")));
}

TEST_F(FacetBaseTest, FirstSurfaceWithNoEntityIsInactive) {
    // Field 11 = 0 on the first record: no lookup, the zero record held.
    Facet f = Facet::polygon({{0, 0, 1}, {10, 0, 1}, {10, 10, 1}});
    std::vector<float> words = {4, 0, 0, 1};
    for (const Point& p : f.points) words.insert(words.end(), {p.x, p.y, p.z});
    std::vector<float> dim(15, 0.0f);
    dim[0] = 3;
    for (int e : {0, 10}) {
        std::vector<float> r = record(1, 17);
        r[2] = 0, r[3] = 10, r[4] = 0, r[5] = 10, r[6] = 1, r[7] = 1;
        r[10] = static_cast<float>(e);
        dim.insert(dim.end(), r.begin(), r.end());
    }
    qrltesting::write_raw_facet_files(zone, dim, words);
    qrltesting::Entity en;
    zone.write_part({en});
    build(1, 0);
    EXPECT_EQ(facetbase_state().surfaces.size(), 1u);  // the second, entity 10
}

TEST_F(FacetBaseTest, TwoPartIndicesReachTheirWords) {
    // A surface from word 5000123 to 5001007 (two blocks of 146 points on
    // the line y = 0, z = 3), addressed by the two-part fields.
    std::vector<float> words(5001006, 0.0f);
    std::size_t q = 5000122;
    for (int b = 0; b < 2; ++b) {
        words[q++] = 146;
        words[q++] = 0, words[q++] = 0, words[q++] = 1;
        for (int i = 0; i < 146; ++i) {
            words[q++] = 0.1f * i + 20 * b;
            words[q++] = 0;
            words[q++] = 3;
        }
    }
    ASSERT_EQ(q, 5001006u);
    std::vector<float> dim(15, 0.0f);
    dim[0] = 2;
    std::vector<float> r = record(-5000, -5001, 123, 7);
    r[2] = 0, r[3] = 40, r[4] = 0, r[5] = 0, r[6] = 3, r[7] = 3;
    r[10] = 10;
    dim.insert(dim.end(), r.begin(), r.end());
    qrltesting::write_raw_facet_files(zone, dim, words);
    qrltesting::Entity en;
    zone.write_part({en});
    build(1, 0);
    const FacetBaseState& st = facetbase_state();
    ASSERT_EQ(st.surfaces.size(), 1u);
    EXPECT_EQ(st.words.size(), 884u);
    float z = 0;
    zoutpt(5, 0.5f, 0, z);
    EXPECT_NEAR(z, 3 + std::sqrt(0.75f), 1e-3);
}

TEST_F(FacetBaseTest, UndefinedPointsStayAndAreNotSampled) {
    // The calculation frame is the part frame moved by (100, 0, 0): points
    // of frame 1 come into it at x - 100.
    float m[16];
    support::matrix_identity(m);
    m[12] = 100.0f;
    set_calcul_frame(m);
    Facet f;
    f.normal = {0, 0, 1};
    f.points = {{100, 0, 5}, {110, 0, 5}, {95000, 0, 50}, {110, 10, 5}};
    Surface s;
    s.facets = {f};
    s.box = std::vector<float>{100, 110, 0, 10, 5, 5};
    zone.write_facet_model({s});
    build(1, 0);
    const FacetBaseState& st = facetbase_state();
    ASSERT_EQ(st.words.size(), 16u);
    EXPECT_EQ(st.words[4], 0.0f);
    EXPECT_EQ(st.words[7], 10.0f);
    EXPECT_EQ(st.words[10], 95000.0f);  // copied untransformed
    EXPECT_EQ(st.words[11], 0.0f);
    EXPECT_EQ(st.words[12], 50.0f);
    EXPECT_EQ(st.surfaces[0].box[0], 0.0f);
    // Only the edge (0,0)-(10,0) is sampled; the two edges that end at the
    // undefined point give nothing, however high it is.
    float z = 0;
    zoutpt(5, 1.5f, 0, z);  // ball radius 1 (at least 1): reaches y = 0 only within 1
    EXPECT_EQ(z, -99999.0f);
    zoutpt(5, 0.5f, 0, z);
    EXPECT_NEAR(z, 5 + std::sqrt(1 - 0.25), 1e-3);
    zoutpt(10, 5, 0, z);  // near the edges (10,0)-(95000,..) and (95000,..)-(10,10)
    EXPECT_EQ(z, -99999.0f);
}

// ---- heights -----------------------------------------------------------------------

TEST_F(FacetBaseTest, HorizontalFacetGivesItsHeightPlusR) {
    zone.write_facet_model({square(-50, -50, 50, 50, 10)});
    build(2.5f, 0);
    float z = 0;
    zoutpt(3, 4, 0, z);
    EXPECT_FLOAT_EQ(z, 12.5f);
    zoutpt(3, 4, 0.5f, z);  // z0 adds to r
    EXPECT_FLOAT_EQ(z, 13.0f);
    projctx().H = 20.0f;
    zoutpt(3, 4, 0.5f, z);
    EXPECT_FLOAT_EQ(z, 20.5f);  // z0 + H when higher
    zoutpt(500, 500, 0.0f, z);  // no facet: z0 + H
    EXPECT_FLOAT_EQ(z, 20.0f);
    // The bull-nose: the same height plus r whatever R.
    facetbase_reset_for_tests();
    projctx().H = -100000.0f;
    build(1, 4);
    zoutpt(3, 4, 0, z);
    EXPECT_FLOAT_EQ(z, 11.0f);
    zoutsec(0, 0, 30, 20, z, 100000.0f, 0);
    EXPECT_FLOAT_EQ(z, 11.0f);
    zoutsec(0, 0, 30, 20, z, 10.5f, 0);  // capped
    EXPECT_FLOAT_EQ(z, 10.5f);
    zoutsec(200, 200, 230, 220, z, 1000.0f, 0);
    EXPECT_EQ(z, -99999.0f);
}

TEST_F(FacetBaseTest, AllowanceThickensTheSurface) {
    Surface s = square(-50, -50, 50, 50, 10);
    s.allowance = 0.5f;
    zone.put_ec(2.0f);  // zone scale factor: the allowance doubles
    zone.write_facet_model({s});
    float f = 0;
    facunit(f);
    ASSERT_EQ(f, 2.0f);
    build(2, 0);
    EXPECT_EQ(facetbase_state().surfaces[0].allowance, 1.0f);
    float z = 0;
    zoutpt(0, 0, 0, z);
    // The normal comes in divided by the zone factor: o = (2 + 1) x 0.5.
    EXPECT_NEAR(z, 10.0f + 3.0f * facetbase_state().words[3], 1e-5);
}

TEST_F(FacetBaseTest, ShortSectionTurnsTowardsX) {
    // A ramp rising along x: the 0.005 section is read towards (x1 + 1, y2).
    zone.write_facet_model({qrltesting::tilted_plane(0.5, 0, 0, 40, 8)});
    build(3, 0);
    float a = 0, b = 0;
    zoutsec(1, 2, 1.003f, 2.004f, a, 1000, 0);
    zoutsec(1, 2, 2, 2.004f, b, 1000, 0);
    EXPECT_EQ(a, b);
    float c = 0;
    zoutsec(1, 2, 1, 2.02f, c, 1000, 0);
    EXPECT_GT(a, c + 0.4f);  // one unit further up the ramp
}

TEST_F(FacetBaseTest, NormalPointingDownIsTurnedUp) {
    float block[6] = {0, 0, 1, 5, 5, 1};
    float n[3] = {0.6f, 0, -0.8f};
    decalfac2(block, 2, 1.0f, 0.0f, 1.0f, n);
    EXPECT_FLOAT_EQ(n[0], -0.6f);
    EXPECT_FLOAT_EQ(n[2], 0.8f);
    EXPECT_FLOAT_EQ(block[0], -1.2f);
    EXPECT_FLOAT_EQ(block[2], 2.6f);
    // With R: the horizontal unit moves the points by R more.
    float b2[3] = {0, 0, 0};
    float n2[3] = {0.6f, 0, 0.8f};
    decalfac2(b2, 1, 1.0f, 4.0f, 0.0f, n2);
    EXPECT_FLOAT_EQ(b2[0], 0.6f + 4.0f);
    EXPECT_FLOAT_EQ(b2[2], 0.8f);
    // A marker point stays.
    float b3[3] = {95000, 1, 1};
    decalfac2(b3, 1, 1.0f, 4.0f, 0.0f, n2);
    EXPECT_EQ(b3[0], 95000.0f);
    // A facet stored upside down gives the same heights.
    Surface s = square(-50, -50, 50, 50, 10);
    s.facets[0].normal = {0, 0, -1};
    zone.write_facet_model({s});
    build(2, 0);
    float z = 0;
    zoutpt(1, 1, 0, z);
    EXPECT_FLOAT_EQ(z, 12.0f);
}

TEST_F(FacetBaseTest, HugeEdgeIsSampledInBoundedTime) {
    // A vertical edge 990 m high, as high as a sound model goes: sampled at
    // a bounded number of points (its top end among them), not millions.
    Facet f;
    f.normal = {1, 0, 0};
    f.points = {{0, 0, 0}, {0, 0, 9.9e5f}};
    Surface s;
    s.facets = {f};
    zone.write_facet_model({s});
    build(1, 0);
    float z = 0;
    zoutsec(0.5f, 0, 0.5f, 0.02f, z, 1e12f, 0);
    EXPECT_GT(z, 9.89e5f);
    zoutpt(0.5f, 0, 0, z);  // capped at 100000
    EXPECT_EQ(z, 100000.0f);
}

TEST(FacetContactTest, Zcontact) {
    struct Case {
        float R, y, z, a, b, v, zin, zout;
    };
    const Case cases[] = {
        {0, 0, 1, 2, 0, 0, -99999, 1 + std::sqrt(4.000004f)},  // sphere over the point
        {0, 0, 1, 2, 0, 2, -99999, -99999},                    // a <= d
        {0, 0, 1, 2, 0, 0, 5, 5},                              // lower than held
        {4, 0, 1, 1, 9, 0, -99999, 2},                         // p = 3 <= R: z + a
        {4, 0, 1, 1, 16, 0.5f, -99999, 1 + std::sqrt(1 - (std::sqrt(16.25f) - 4) * (std::sqrt(16.25f) - 4))},
        {4, 0, 1, 1, 0, 4.999f, -99999, -99999},  // beyond the reach (R + a - 0.002)
        {4, 0, 1, 1, 24.99f, 0, -99999, -99999},  // p >= reach
    };
    for (const Case& c : cases) {
        float z = c.zin;
        zcontact(c.R, c.y, c.z, c.a, c.b, c.v, z);
        EXPECT_FLOAT_EQ(z, c.zout) << c.R << " " << c.b << " " << c.v;
    }
}

TEST_F(FacetBaseTest, CloseCrossingsAndOddCountsGiveNoFace) {
    // Open chains (no closing edge) across the section x = 0, flat at z = 0;
    // a ball of radius 2 on the face stands at 2. The edges give less: those
    // along y lie 2 away in v or across the section, and those along x are
    // sampled at x = -1, -0.4, 0.2, ... (3 long), at best 0.2 off the
    // section (2 - 0.01).
    struct Case {
        std::vector<Point> chain;
        float expect_face;  // 1: the chord counts
    };
    const Case cases[] = {
        {{{-1, -5, 0}, {2, -5, 0}, {2, 5, 0}, {-1, 5, 0}}, 1},          // two crossings
        {{{-1, 0, 0}, {2, 0, 0}, {2, 0.001f, 0}, {-1, 0.001f, 0}}, 0},  // within 0.002: both dropped
        {{{-1, -5, 0}, {2, -5, 0}, {2, 5, 0}}, 0},                      // one crossing: odd
    };
    for (const Case& c : cases) {
        facetbase_reset_for_tests();
        Facet f;
        f.normal = {0, 0, 1};
        f.points = c.chain;
        Surface s;
        s.facets = {f};
        zone.write_facet_model({s});
        build(2, 0);
        float z = 0;
        zoutsec(0, -3, 0, 3, z, 1000, 0);
        if (c.expect_face)
            EXPECT_FLOAT_EQ(z, 2.0f);
        else
            EXPECT_LE(z, 2.0f - 0.005f);
    }
}

TEST_F(FacetBaseTest, ChordCases) {
    // An open chain crossing the section x = 0 at v = 0 (z 0) and v = 10
    // (z 5); its normal (0, 0, 1) lifts the face by r = 1 straight up, so the
    // chord runs from (0, 1) to (10, 6); the edges beside the section
    // (x = +-1, at the ball's reach) give no more than their own height.
    Facet f;
    f.normal = {0, 0, 1};
    f.points = {{-1, 0, 0}, {1, 0, 0}, {1, 10, 5}, {-1, 10, 5}};
    Surface s;
    s.facets = {f};
    zone.write_facet_model({s});
    build(1, 0);
    struct Case {
        float vstart, vend, z;
    };
    const Case cases[] = {
        {-5, -3, -99999},  // the chord passed over
        {-1, 11, 6},       // the whole chord in the section: its ends
        {2, 4, 3},         // the section inside the chord: its height at the ends
        {-2, 3, 2.5f},     // over the chord's start: za, and the height at vend
        {8, 12, 6},        // over its end: zb, and the height at vstart
    };
    for (const Case& c : cases) {
        float z = 0;
        zoutsec(0, c.vstart, 0, c.vend, z, 1000, 0);
        EXPECT_FLOAT_EQ(z, c.z) << c.vstart << " " << c.vend;
    }
}

TEST_F(FacetBaseTest, ProfileSamples) {
    zone.write_facet_model({square(-50, -50, 50, 50, 10)});
    build(2, 0);
    std::vector<float> prof(3 * 16, 0.0f);
    int n = 0;
    float z = 0;
    EXPECT_EQ(zoutprof_samples(0, 0, 6, 8, 3), 5);
    zoutprof(0, 0, 6, 8, z, 1000, 0, 3, prof.data(), n);  // length 10, step 3
    ASSERT_EQ(n, 5);
    for (int j = 0; j < n; ++j) {
        EXPECT_NEAR(prof[3 * j], 0.6f * 2.5f * j, 1e-5) << j;
        EXPECT_NEAR(prof[3 * j + 1], 0.8f * 2.5f * j, 1e-5) << j;
        EXPECT_FLOAT_EQ(prof[3 * j + 2], 12.0f) << j;
    }
    EXPECT_FLOAT_EQ(z, 12.0f);
    zoutprof(0, 0, 6, 8, z, 11, 0, 3, prof.data(), n);
    EXPECT_FLOAT_EQ(z, 11.0f);  // capped
    EXPECT_FLOAT_EQ(prof[2], 12.0f);
    // Off the part: every sample -99999, the maximum too.
    zoutprof(200, 200, 206, 208, z, 1000, 0, 3, prof.data(), n);
    EXPECT_EQ(z, -99999.0f);
    EXPECT_EQ(prof[5], -99999.0f);
    // A step that is not above 0: the two ends.
    zoutprof(0, 0, 6, 8, z, 1000, 0, 0, prof.data(), n);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(zoutprof_samples(0, 0, 6, 8, -1), 2);
}

TEST(FacetCorprofTest, Cases) {
    struct Case {
        float zdef;
        std::vector<float> z;
        int swap;
        int status;
        std::vector<float> out;
    };
    const Case cases[] = {
        // z default not above every height: only the -99999 replaced.
        {3, {5, -99999, 2}, 0, 0, {5, 3, 2}},
        {5, {5, 1, 2}, 0, 0, {5, 1, 2}},
        // Raised to the last point's height, then lifted.
        {10, {1, 4, 3, 2}, 0, 1, {2.1f, 4.2f, 3.2f, 2.1f}},
        // A point more than 5 above both ends: stop after the raise.
        {20, {1, 9, 2}, 0, 0, {2, 9, 2}},
    };
    for (const Case& c : cases) {
        const int n = static_cast<int>(c.z.size());
        std::vector<float> p;
        for (int i = 0; i < n; ++i) p.insert(p.end(), {float(i), float(10 + i), c.z[i]});
        int status = -1;
        corprof(c.zdef, p.data(), n, status, c.swap);
        EXPECT_EQ(status, c.status) << c.zdef;
        for (int i = 0; i < n; ++i) EXPECT_FLOAT_EQ(p[3 * i + 2], c.out[i]) << c.zdef << " " << i;
    }
    std::vector<float> p = {1, 2, 0, 3, 4, 0};
    int status = 0;
    corprof(10, p.data(), 2, status, 1);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(p[0], 2.0f);
    EXPECT_EQ(p[1], 1.0f);
    EXPECT_EQ(p[3], 4.0f);
}

TEST_F(FacetBaseTest, DebugDump) {
    // The reals in the exchange files' field: no zero before the point, and
    // 12345.679 (held as 12345.6787...) shown with the 7 digits of a single.
    zone.write_facet_model({square(0, 0, 12345.679f, 10, 1)});
    build(1, 0);
    const std::string cwd = std::filesystem::current_path();
    std::filesystem::current_path(zone.tmp());
    int unit = 0;
    ecrbase2(unit, 1.0f, 0.0f);
    std::filesystem::current_path(cwd);
    const std::string text = zone.read_file(zone.tmp_path("outil900.res"));
    EXPECT_EQ(text.substr(0, 38), "     2.000         0         0     0\r\n");
    EXPECT_NE(text.find("      .000      .000     2.000 -1003\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" 12345.680      .000     2.000 -1003\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" 99999.000 99999.000 99999.000  9999\r\n"), std::string::npos);
}

TEST_F(FacetBaseTest, CalculationFrameFromTheToolPath) {
    float m[16], inv[16];
    support::matrix_identity(m);
    m[12] = 5.0f;  // a move of 5 along x
    support::matrix_inverse(m, inv);
    zone.write_mul(7, 0, 10, 0, 10, m, inv);
    zone.put_ec(2.0f);
    basemulrep(7);
    // The frame read from the .mul file, scaled by the zone factor: a point
    // of the part frame comes in scaled by 2 and moved by -2 x 5.
    float p[3] = {1, 1, 1}, q[3];
    int st = 0;
    support::repp2c(1, p, q, st);
    EXPECT_FLOAT_EQ(q[0], -8.0f);
    EXPECT_FLOAT_EQ(q[1], 2.0f);
    EXPECT_FLOAT_EQ(q[2], 2.0f);
}

// ---- damaged and missing models ------------------------------------------------------

class FacetBaseErrorTest : public FacetBaseTest {
protected:
    // inibase in a child that must stop with error 11 naming the file; the
    // run marker stays and the zone's files are unchanged.
    void expect_error(const std::string& file) {
        const auto dim = qrltesting::read_bytes(zone.zone_path("base.dim"));
        const auto res = qrltesting::read_bytes(zone.zone_path("base.res"));
        EXPECT_EXIT(
            {
                build(1, 0);
                std::exit(3);
            },
            ::testing::ExitedWithCode(0), "");
        const std::string log = zone.read_file(zone.tmp_path("qrlerror.prg"));
        EXPECT_NE(log.find("Error number   11"), std::string::npos) << log;
        EXPECT_NE(log.find(file), std::string::npos) << log;
        EXPECT_TRUE(support::file_exists(zone.tmp_path("erreur.tmp")));
        EXPECT_EQ(qrltesting::read_bytes(zone.zone_path("base.dim")), dim);
        EXPECT_EQ(qrltesting::read_bytes(zone.zone_path("base.res")), res);
        std::remove(zone.tmp_path("qrlerror.prg").c_str());
        std::remove(zone.tmp_path("erreur.tmp").c_str());
    }
};

TEST_F(FacetBaseErrorTest, MissingFiles) {
    expect_error(zone.zone_path("base.dim"));
    zone.write_facet_model({square(0, 0, 10, 10, 1)});
    std::remove(zone.zone_path("base.res").c_str());
    expect_error(zone.zone_path("base.res"));
    // Not a record file.
    zone.write_file(zone.zone_path("base.res"), "not a record file");
    expect_error(zone.zone_path("base.res"));
}

TEST_F(FacetBaseErrorTest, DamagedRecords) {
    qrltesting::Entity en;
    zone.write_part({en});
    const std::vector<float> good_words = {4, 0, 0, 1, 0, 0, 1, 10, 0, 1, 10, 10, 1, 0, 0, 1};
    auto dim_with = [](float n, std::vector<float> rec) {
        std::vector<float> d(15, 0.0f);
        d[0] = n;
        rec.resize(15, 0.0f);
        rec[2] = 0, rec[3] = 10, rec[4] = 0, rec[5] = 10;
        rec[10] = 10;
        d.insert(d.end(), rec.begin(), rec.end());
        return d;
    };
    struct Case {
        const char* what;
        std::vector<float> dim;
        std::vector<float> words;
        const char* file;
    };
    std::vector<float> zero_count = good_words;
    zero_count[0] = 0;
    std::vector<float> long_count = good_words;
    long_count[0] = 5;
    const Case cases[] = {
        {"one record", dim_with(1, record(1, 17)), good_words, "base.dim"},
        {"more records named than held", dim_with(3, record(1, 17)), good_words, "base.dim"},
        {"point count 0", dim_with(2, record(1, 17)), zero_count, "base.res"},
        {"block past the surface's end", dim_with(2, record(1, 17)), long_count, "base.res"},
        {"end beyond the file", dim_with(2, record(1, 30)), good_words, "base.res"},
        {"start beyond the file", dim_with(2, record(40, 50)), good_words, "base.res"},
        {"two-part index beyond the file", dim_with(2, record(-5000, -5001, 123, 7)), good_words, "base.res"},
        {"start after end", dim_with(2, record(9, 5)), good_words, "base.res"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qrltesting::write_raw_facet_files(zone, c.dim, c.words);
        expect_error(zone.zone_path(c.file));
    }
    // The same files with good records build.
    qrltesting::write_raw_facet_files(zone, dim_with(2, record(1, 17)), good_words);
    build(1, 0);
    EXPECT_EQ(facetbase_state().surfaces.size(), 1u);
}

TEST_F(FacetBaseErrorTest, DamagedValues) {
    // One value of a sound model made no number or absurd: error 11 naming
    // the file that holds it (the surface used to load and give no height).
    qrltesting::Entity en;
    zone.write_part({en});
    const std::vector<float> words = {4, 0, 0, 1, 0, 0, 1, 10, 0, 1, 10, 10, 1, 0, 0, 1};
    std::vector<float> rec = record(1, 17);
    rec[2] = 0, rec[3] = 10, rec[4] = 0, rec[5] = 10, rec[6] = 1, rec[7] = 1;
    rec[10] = 10;
    auto dim_of = [](const std::vector<float>& r) {
        std::vector<float> d(15, 0.0f);
        d[0] = 2;
        d.insert(d.end(), r.begin(), r.end());
        return d;
    };
    const float nan = std::nanf(""), inf = INFINITY;
    struct Case {
        int field;  // of the surface record (1-based), or -word of base.res
        float value;
    };
    const Case cases[] = {
        {1, nan},  {1, inf},  {1, 1.5f},   {2, nan},    {2, 17.25f},               // indices
        {3, nan},  {4, inf},  {5, 1e30f},  {6, -3e38f}, {7, nan},     {8, 1e6f},   // box
        {9, nan},  {9, inf},  {9, 1e30f},                                          // allowance
        {11, nan},                                                                 // entity
        {-2, nan}, {-3, inf}, {-4, 1e30f}, {-4, 0.5f},  {-4, 0.0f},                // normal
        {-5, nan}, {-6, inf}, {-7, 1e30f}, {-8, 3e38f}, {-12, -1e6f}, {-16, nan},  // points
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.field) + " = " + std::to_string(c.value));
        std::vector<float> r = rec, w = words;
        if (c.field > 0)
            r[c.field - 1] = c.value;
        else
            w[-c.field - 1] = c.value;
        qrltesting::write_raw_facet_files(zone, dim_of(r), w);
        expect_error(zone.zone_path(c.field > 0 ? "base.dim" : "base.res"));
    }
    // Two-part indices whose low parts are no remainder of 1000.
    for (float low : {nan, 1000.0f, -1.0f, 12.5f}) {
        std::vector<float> r = rec;
        r[0] = -1, r[1] = -1, r[11] = low, r[12] = 17;
        qrltesting::write_raw_facet_files(zone, dim_of(r), words);
        expect_error(zone.zone_path("base.dim"));
    }
    // Sound values at their bounds load as before: an undefined point, a
    // normal a little off unit length, coordinates just below 1e6.
    std::vector<float> w = words;
    w[12] = 99999, w[13] = 99999, w[14] = 99999;
    w[1] = 0.005f, w[3] = 0.995f;
    w[4] = 999999.9f;
    std::vector<float> r = rec;
    r[3] = 999999.9f;
    qrltesting::write_raw_facet_files(zone, dim_of(r), w);
    build(1, 0);
    ASSERT_EQ(facetbase_state().surfaces.size(), 1u);
    EXPECT_EQ(facetbase_state().words[12], 99999.0f);
    // A sliver of no area may carry a zero normal, as tessellations leave
    // them; on a facet of area that normal stays damage (the case above).
    const std::vector<float> sliver = {4, 0, 0, 0, 0, 0, 1, 5, 5, 1, 10, 10, 1, 0, 0, 1};
    qrltesting::write_raw_facet_files(zone, dim_of(rec), sliver);
    facetbase_reset_for_tests();
    build(1, 0);
    EXPECT_EQ(facetbase_state().surfaces.size(), 1u);
}

TEST_F(FacetBaseErrorTest, EntitiesThePartDatabaseDoesNotHold) {
    // Surfaces naming entities 10 and 11: a part database of one entity (of
    // either state), or none, is another part's; the base must not come out
    // empty (every link would pass) nor take entity 10's state for 11.
    const std::vector<Surface> two = {square(0, 0, 10, 10, 1), square(20, 0, 30, 10, 2)};
    for (int state : {0, 1}) {
        SCOPED_TRACE(state);
        zone.write_facet_model(two, false);
        qrltesting::Entity en;
        en.state = state;
        zone.write_part({en});
        expect_error(zone.zone_path("basepart.bas"));
        facetbase_reset_for_tests();
        partbase_reset_for_tests();
    }
    std::remove(zone.zone_path("basepart.bas").c_str());
    expect_error(zone.zone_path("basepart.bas"));
    // Both entities held: the inactive one is skipped, no error.
    facetbase_reset_for_tests();
    partbase_reset_for_tests();
    Surface off = two[1];
    off.active = false;
    zone.write_facet_model({two[0], off});
    build(1, 0);
    ASSERT_EQ(facetbase_state().surfaces.size(), 1u);
    float z = 0;
    zoutpt(5, 5, 0, z);
    EXPECT_FLOAT_EQ(z, 2.0f);
}

TEST_F(FacetBaseErrorTest, ModelMissingTheWindowIsAnotherPart) {
    // No active surface meets the window (+-1000 here): error 11 naming
    // base.dim, not an empty base under every link.
    Surface off = square(0, 0, 10, 10, 1);
    off.active = false;
    const std::vector<std::vector<Surface>> foreign = {
        {square(1500, 0, 1510, 10, 1)},  // 500 beyond the window
        {square(1500, 0, 1510, 10, 1), square(0, 1500, 10, 1510, 2)},
        {off},  // in the window, inactive
        {off, square(-1200, -1200, -1100, -1100, 3)},
    };
    for (const auto& model : foreign) {
        zone.write_facet_model(model);
        expect_error(zone.zone_path("base.dim"));
    }
    // A first surface of no entity, alone: inactive with no lookup.
    Facet f = Facet::polygon({{0, 0, 1}, {10, 0, 1}, {10, 10, 1}});
    std::vector<float> words = {4, 0, 0, 1};
    for (const Point& p : f.points) words.insert(words.end(), {p.x, p.y, p.z});
    std::vector<float> dim(15, 0.0f);
    dim[0] = 2;
    std::vector<float> r = record(1, 17);
    r[2] = 0, r[3] = 10, r[4] = 0, r[5] = 10, r[6] = 1, r[7] = 1;
    dim.insert(dim.end(), r.begin(), r.end());
    qrltesting::write_raw_facet_files(zone, dim, words);
    expect_error(zone.zone_path("base.dim"));
    // One surface meeting the window is enough, whatever lies under a point.
    zone.write_facet_model({off, square(990, 990, 1010, 1010, 5)});
    build(1, 0);
    ASSERT_EQ(facetbase_state().surfaces.size(), 1u);
    float z = 0;
    zoutpt(0, 0, 0, z);
    EXPECT_EQ(z, -99999.0f);  // nothing under it
}

TEST_F(FacetBaseTest, TemporaryCopiesNeverReplaceTheZoneFiles) {
    zone.write_facet_model({square(0, 0, 10, 10, 1)});
    zone.set_env("QRLTMPDIR", zone.zone());
    const auto dim = qrltesting::read_bytes(zone.zone_path("base.dim"));
    const auto res = qrltesting::read_bytes(zone.zone_path("base.res"));
    build(1, 0);
    EXPECT_EQ(qrltesting::read_bytes(zone.zone_path("base.dim")), dim);
    EXPECT_EQ(qrltesting::read_bytes(zone.zone_path("base.res")), res);
    float z = 0;
    zoutpt(5, 5, 0, z);
    EXPECT_FLOAT_EQ(z, 2.0f);
}
