#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "partmodel/partbase.h"
#include "support/console.h"
#include "support/diag.h"
#include "support/fdirect.h"
#include "support/files.h"
#include "support/frames.h"
#include "support/recaccess.h"
#include "support/recdirect.h"
#include "support/recunits.h"
#include "support/zonestore.h"
#include "testing/zone_fixture.h"

using namespace partmodel;
using qrltesting::Entity;
using qrltesting::Facet;
using qrltesting::Point;
using qrltesting::Surface;
using qrltesting::ZoneFixture;

namespace {

class PartBaseTest : public ::testing::Test {
protected:
    ZoneFixture zone;
    int old_quiet = 0;
    void SetUp() override {
        old_quiet = support::set_quiet(1);
        partbase_reset_for_tests();
        // The calculation frame is the part frame.
        float id[32];
        support::matrix_identity(id);
        support::matrix_identity(id + 16);
        support::frame_define_matrix(3, id);
    }
    void TearDown() override {
        partbase_reset_for_tests();
        support::set_quiet(old_quiet);
    }
};

float get_le_float(const std::vector<unsigned char>& b, std::size_t at) {
    float f;
    std::memcpy(&f, b.data() + at, 4);
    return f;
}

}  // namespace

TEST_F(PartBaseTest, SplitIntegerRoundTrips) {
    struct Case {
        int v;
        float first, second;
    };
    const Case cases[] = {
        {0, 0, 0}, {4999999, 4999999, 0}, {5000000, -5000, 0}, {6000123, -6000, 123}, {123456789, -123456, 789}};
    for (const auto& c : cases) {
        float a, b;
        ent2rel(c.v, a, b);
        EXPECT_EQ(a, c.first) << c.v;
        EXPECT_EQ(b, c.second) << c.v;
        EXPECT_EQ(rel2ent(a, b), c.v);
    }
    // Blank or damaged fields are held at the ends of the int range.
    EXPECT_EQ(rel2ent(3.4028235e38f, 0), INT_MAX);
    EXPECT_EQ(rel2ent(-3.4028235e38f, 3.4028235e38f), INT_MAX);
    EXPECT_EQ(rel2ent(-3000000.0f, 0), INT_MAX);
}

TEST_F(PartBaseTest, CreatingTheBaseAndEntities) {
    int st = 0;
    // Read-only on a missing base: status 1, nothing created.
    ouvbase(st);
    EXPECT_EQ(st, 1);
    EXPECT_FALSE(support::file_exists(zone.zone_path("basepart.bas")));

    int number = 0;
    crentite(1, number, st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(number, 10);
    crentite(2, number, st);
    EXPECT_EQ(number, 11);
    testing::internal::CaptureStdout();
    crentite(5, number, st);
    EXPECT_EQ((support::console_flush(), testing::internal::GetCapturedStdout()), "Unknown entity type\n");
    EXPECT_EQ(st, 1);
    EXPECT_EQ(number, 11);

    ecch7(10, 12.5f, st);
    ecch5(10, 3002, st);
    float a, b;
    ent2rel(6000123, a, b);
    ecch1012(10, a, b, st);
    int v = 0;
    lich10(10, v, st);
    EXPECT_EQ(v, 6000123);
    float h = 0;
    lich7(10, h, st);
    EXPECT_FLOAT_EQ(h, 12.5f);
    float rec[12];
    lirecb(12, rec, st);
    EXPECT_EQ(st, 1);  // beyond the count
    ecrecb(12, rec, st);
    EXPECT_EQ(st, 1);
    fermbase();

    // On disk: record 1 counts 11 records, one entity of each type; record 10
    // at byte 294 + 9 x 48.
    auto bytes = qrltesting::read_bytes(zone.zone_path("basepart.bas"));
    ASSERT_GE(bytes.size(), 294u + 11 * 48);
    EXPECT_EQ(std::string(bytes.begin() + 160, bytes.begin() + 165), "012R ");
    EXPECT_EQ(get_le_float(bytes, 294), 11.0f);
    EXPECT_EQ(get_le_float(bytes, 294 + 4), 1.0f);
    EXPECT_EQ(get_le_float(bytes, 294 + 8), 1.0f);
    const std::size_t r10 = 294 + 9 * 48;
    EXPECT_EQ(get_le_float(bytes, r10), 1.0f);
    EXPECT_EQ(get_le_float(bytes, r10 + 6 * 4), 12.5f);
    EXPECT_EQ(get_le_float(bytes, r10 + 9 * 4), -6000.0f);
    EXPECT_EQ(get_le_float(bytes, r10 + 11 * 4), 123.0f);
    EXPECT_EQ(get_le_float(bytes, r10 + 48), 2.0f);

    // Reopened read-only, the entities are counted.
    modbase(1);
    ouvbase(st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(gbpiece.count, 11);
    EXPECT_EQ(gbpiece.ntype1, 1);
    EXPECT_EQ(gbpiece.ntype2, 1);
}

TEST_F(PartBaseTest, ListsAndBoxesOfAFixturePart) {
    Entity e1;
    e1.visible = {{0, 0, 1}, {99999, 0, 99999}, {10, 5, 2}};
    e1.height = 4;
    Entity e2;  // undefined box, no points
    e2.box = std::vector<float>{99999, 99999, 99999, 99999, 99999, 99999};
    e2.height = 40;
    Entity e3;
    e3.kind = 3;  // left out of mode-1 boxes
    e3.visible = {{-50, -50, -50}};
    e3.height = -7;
    zone.write_part({e1, e2, e3});

    int st = 0, first = 0;
    lich8(10, first, st);
    EXPECT_EQ(first, 2);
    std::vector<float> xs;
    for (int r = first;; ++r) {
        float x, y, z;
        libsec3(8, r, x, y, z, st);
        ASSERT_EQ(st, 0);
        if (x == PB_MARKER) {
            EXPECT_EQ(r, first + 3);  // three points, then the marker
            break;
        }
        xs.push_back(x);
    }
    EXPECT_EQ(xs.size(), 3u);

    float box[6];
    boitpiece(1, box);
    EXPECT_FLOAT_EQ(box[0], 0);
    EXPECT_FLOAT_EQ(box[1], 10);
    EXPECT_FLOAT_EQ(box[5], 2);
    boitpiece(0, box);
    EXPECT_FLOAT_EQ(box[0], -50);
    boitvue(1, box);
    EXPECT_FLOAT_EQ(box[0], 0);  // the placeholder is skipped
    EXPECT_FLOAT_EQ(box[3], 5);
    boitvue1(12, box);
    EXPECT_FLOAT_EQ(box[4], -50);

    float zmin, zmax;
    zpiece(zmin, zmax);
    EXPECT_FLOAT_EQ(zmin, 4);
    EXPECT_FLOAT_EQ(zmax, 4);  // entity 11 has no list, entity 12 kind 3
}

// Record 1 naming more records than the file holds: the open fails every
// time, and is never taken for an open base afterwards.
TEST_F(PartBaseTest, CountBeyondTheRecordsFailsTheOpen) {
    for (float count : {2e9f, 12.0f}) {
        partbase_reset_for_tests();
        std::vector<float> recs(12 * 10, 0.0f);
        recs[0] = count;
        ASSERT_TRUE(qrltesting::write_bytes(zone.zone_path("basepart.bas"), qrltesting::direct_reals_file(12, recs)));
        int st = 0;
        ouvbase(st);
        EXPECT_NE(st, 0) << count;
        EXPECT_FALSE(gbpiece.open) << count;
        ouvbase(st);
        EXPECT_NE(st, 0) << count;
        float rec[PB_FIELDS];
        lirecb(2, rec, st);
        EXPECT_NE(st, 0) << count;
    }
}

TEST_F(PartBaseTest, UndefinedBoxesGiveTheStartValues) {
    Entity e;
    e.visible = {{1, 1, 1}};
    e.box = std::vector<float>{99999, 99999, 99999, 99999, 99999, 99999};
    zone.write_part({e, e});
    float box[6];
    boitpiece(1, box);
    EXPECT_EQ(box[0], 999999.0f);
    EXPECT_EQ(box[1], -999999.0f);
}

TEST_F(PartBaseTest, SecondaryBasesWrittenAndGridBlocks) {
    int st = 0, number = 0;
    crentite(1, number, st);
    ASSERT_EQ(number, 10);
    // Base 11: a grid of 3 points per row and 2 rows.
    debbsec(10, 11, st);
    ASSERT_EQ(st, 0);
    ajbsec(11, 1, 0, 0);  // block type 1
    ajbsec(11, 3, 2, 0);
    for (int i = 0; i < 6; ++i) ajbsec(11, static_cast<float>(i), static_cast<float>(i), 1);
    ajbsec(11, PB_MARKER, 0, 0);
    majbsec(11);
    int last = 0;
    nbbsec(11, last);
    EXPECT_EQ(last, 11);  // marker, start marker, header, counts, 6 points, end
    int first = 0;
    lich11(10, first, st);
    EXPECT_EQ(first, 3);
    ecch3(10, 1, st);
    fermbase();
    modbase(1);
    float box[6];
    boitvue1(10, box);
    EXPECT_FLOAT_EQ(box[0], 0);
    EXPECT_FLOAT_EQ(box[1], 5);
    EXPECT_FLOAT_EQ(box[5], 1);
}

// A block index (field 11) of 2^31 or more cannot be counted on from: the
// record is damaged and its blocks are not read, in the box of the part and
// of the entity alike; the visible list still counts.
TEST_F(PartBaseTest, BlockIndexBeyondTheIntegerRangeIsADamagedRecord) {
    int st = 0, number = 0;
    crentite(1, number, st);
    ASSERT_EQ(number, 10);
    debbsec(10, 11, st);
    ASSERT_EQ(st, 0);
    ajbsec(11, 1, 0, 0);  // block type 1, one row of one point
    ajbsec(11, 1, 1, 0);
    ajbsec(11, 7, 8, 9);
    ajbsec(11, PB_MARKER, 0, 0);
    majbsec(11);
    debbsec(10, 8, st);
    ASSERT_EQ(st, 0);
    ajbsec(8, -1, -2, -3);
    ajbsec(8, PB_MARKER, PB_MARKER, PB_MARKER);
    majbsec(8);
    ecch3(10, 1, st);
    fermbase();
    struct Case {
        float index;
        float xmax;  // of the box
    };
    const Case cases[] = {{3, 7}, {2147483648.0f, -1}, {3e9f, -1}, {1e30f, -1}, {2147483520.0f, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        modbase(3);
        float rec[PB_FIELDS];
        lirecb(10, rec, st);
        ASSERT_EQ(st, 0);
        rec[10] = c.index;
        ecrecb(10, rec, st);
        ASSERT_EQ(st, 0);
        fermbase();
        modbase(1);
        float box[6];
        boitvue1(10, box);
        EXPECT_FLOAT_EQ(box[0], -1);
        EXPECT_FLOAT_EQ(box[1], c.xmax);
        boitvue(0, box);
        EXPECT_FLOAT_EQ(box[0], -1);
        EXPECT_FLOAT_EQ(box[1], c.xmax);
    }
}

// The last record of a list base, as record 1 gives it, is held to the
// records the base has: a damaged count neither overflows nor appends far
// beyond the base's end.
TEST_F(PartBaseTest, ListCountBeyondTheBaseIsHeldToItsRecords) {
    Entity e;
    e.visible = {{1, 1, 1}, {2, 2, 2}};
    zone.write_part({e});
    int held = 0, st0 = 0;
    ouvbsec(8, st0);
    nbbsec(8, held);
    ASSERT_EQ(held, 4);  // start marker, two points, end marker
    fermbase();
    for (float count : {2147483520.0f, 3e9f, 1e30f, -5.0f}) {
        SCOPED_TRACE(count);
        modbase(3);
        float rec[PB_FIELDS];
        int st = 0;
        lirecb(1, rec, st);
        ASSERT_EQ(st, 0);
        rec[7] = count;
        ecrecb(1, rec, st);
        ASSERT_EQ(st, 0);
        int last = 0;
        ouvbsec(8, st);
        ASSERT_EQ(st, 0);
        nbbsec(8, last);
        EXPECT_GE(last, 0);
        EXPECT_LE(last, 5);  // at most the records held and one new end marker
        fermbase();
    }
    // The base's own header claiming a million records: its file's size
    // holds the count, and an update does not fill the claim with records.
    const std::string visu = zone.zone_path("basevisu.bas");
    std::vector<unsigned char> bytes = qrltesting::read_bytes(visu);
    ASSERT_GE(bytes.size(), 20u);
    const std::int32_t million = 1000000;
    std::memcpy(bytes.data() + 16, &million, 4);
    ASSERT_TRUE(qrltesting::write_bytes(visu, bytes));
    modbase(3);
    float rec[PB_FIELDS];
    int st = 0;
    lirecb(1, rec, st);
    rec[7] = 1e6f;
    ecrecb(1, rec, st);
    ouvbsec(8, st);
    ASSERT_EQ(st, 0);
    int last = 0;
    nbbsec(8, last);
    EXPECT_LE(last, 8);
    fermbase();
    EXPECT_LT(qrltesting::read_bytes(visu).size(), 1000u);
}

TEST_F(PartBaseTest, ZoneEntry32) {
    int a = 1, b = 2, c = 3, d = 4;
    lizone32(a, b, c, d);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(c, 200);
    EXPECT_EQ(d, 3000);
    eczone32(5, 6, 7, 8);
    fermbase();
    a = b = c = d = 0;
    modbase(1);
    lizone32(a, b, c, d);
    EXPECT_EQ(a, 5);
    EXPECT_EQ(b, 6);
    EXPECT_EQ(c, 7);
    EXPECT_EQ(d, 8);
    // A second write replaces the entry rather than adding one after it.
    fermbase();
    eczone32(9, 10, 11, 12);
    fermbase();
    modbase(1);
    lizone32(a, b, c, d);
    EXPECT_EQ(a, 9);
    EXPECT_EQ(d, 12);
    // The entry is the 50-character text of the five I10 values.
    char text[200] = {};
    int n = 0;
    int got = support::zone_get_id(n, 32, text, sizeof text);
    EXPECT_GT(n, 0);
    EXPECT_EQ(std::string(text, static_cast<std::size_t>(got > 0 ? got : 0)),
              "         9        10        11        12       100");
}

TEST_F(PartBaseTest, GroupUpdatesTouchOnlyTheGroupsEntities) {
    Entity in1, in2, out;
    in1.group = 2001;
    in2.group = 2002;
    out.group = 3001;
    zone.write_part({in1, out, in2});
    grpch3_off(2);
    grpch7(2, 6.5f);
    partbase_reset_for_tests();
    struct Case {
        int n, state;
        float height;
    };
    const Case cases[] = {{10, 3, 6.5f}, {11, 1, 0.0f}, {12, 3, 6.5f}};
    for (const auto& c : cases) {
        int st = 0, state = 0;
        float height = -1;
        lich3(c.n, state, st);
        EXPECT_EQ(st, 0);
        EXPECT_EQ(state, c.state) << c.n;
        lich7(c.n, height, st);
        EXPECT_EQ(height, c.height) << c.n;
    }
}

TEST(FacetModelFixture, ReadBackThroughTheRecordLayer) {
    ZoneFixture zone;
    Surface s1;
    s1.facets.push_back(Facet::polygon({{0, 0, 0}, {10, 0, 0}, {10, 10, 1}}));
    s1.facets.push_back(Facet::polygon({{0, 0, 0}, {10, 10, 1}, {0, 10, 1}}));
    s1.allowance = 0.5f;
    Surface s2;
    s2.facets.push_back(Facet::polygon({{20, 0, 5}, {30, 0, 5}, {30, 10, 5}, {20, 10, 5}}));
    s2.active = false;
    zone.write_facet_model({s1, s2});

    int unit = 0, st = 0;
    support::wfbopend(unit, "$QRLZONE/base.dim", 1, "15R", st);
    ASSERT_EQ(st, 0);
    float rec[15];
    support::fbread_direct(unit, 1, st);
    support::fbgetnr(15, rec);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(rec[0], 3.0f);
    support::fbread_direct(unit, 2, st);
    support::fbgetnr(15, rec);
    EXPECT_EQ(rec[0], 1.0f);   // start word
    EXPECT_EQ(rec[1], 33.0f);  // two blocks of 4 + 3 x 4 words
    EXPECT_EQ(rec[2], 0.0f);
    EXPECT_EQ(rec[3], 10.0f);
    EXPECT_EQ(rec[7], 1.0f);
    EXPECT_EQ(rec[8], 0.5f);
    EXPECT_EQ(rec[10], 10.0f);
    support::fbread_direct(unit, 2 + 1, st);
    support::fbgetnr(15, rec);
    EXPECT_EQ(rec[0], 33.0f);
    EXPECT_EQ(rec[1], 33.0f + 4 + 15);
    EXPECT_EQ(rec[10], 11.0f);
    support::fbread_direct(unit, 4, st);
    EXPECT_EQ(st, support::ERR_EOF);
    support::fbclose(unit, st);

    int wu = 0;
    support::fdop1r(wu, "$QRLZONE/base.res", 1, st);
    ASSERT_EQ(st, 0);
    float w = 0;
    support::fdrd1r(wu, 1, w, st);
    EXPECT_EQ(w, 4.0f);  // three corners, the first repeated
    support::fdrd1r(wu, 4, w, st);
    EXPECT_FLOAT_EQ(w, s1.facets[0].normal.z);
    support::fdrd1r(wu, 5 + 3, w, st);
    EXPECT_EQ(w, 10.0f);  // x of the second point
    support::fdrd1r(wu, 33, w, st);
    EXPECT_EQ(w, 5.0f);
    support::fdclose(wu, st);

    // The surfaces' entities: the second one is not active.
    partbase_reset_for_tests();
    int state = 0;
    lich3(11, state, st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(state, 0);
    lich3(10, state, st);
    EXPECT_EQ(state, 1);
    partbase_reset_for_tests();
}

TEST(FacetModelFixture, GoldenTwoRecordFile) {
    // Header, "015R " and its NUL, record 0, then two records of 15 reals.
    std::vector<unsigned char> golden(166 + 128 + 2 * 60, 0);
    const unsigned char head[] = {'Z',  'Q',  'T',  'M',  0xFF, 0xFF,
                                  0xFF, 0xFF, 0x9E, 0x01, 0x00, 0x00,  // end of data 414
                                  0xA6, 0x00, 0x00, 0x00,              // records start 166
                                  0x02, 0x00, 0x00, 0x00};             // two records
    std::memcpy(golden.data(), head, sizeof head);
    golden[152] = 1;
    golden[153] = 1;
    golden[154] = 0;
    golden[155] = 1;
    std::memcpy(golden.data() + 160, "015R ", 5);
    // Record 1: 2.0 in field 1 (0x40000000); record 2: -1.5 in field 15
    // (0xBFC00000) and 1.0 in field 2 (0x3F800000).
    const std::size_t r1 = 294, r2 = 294 + 60;
    golden[r1 + 3] = 0x40;
    golden[r2 + 4 + 2] = 0x80;
    golden[r2 + 4 + 3] = 0x3F;
    golden[r2 + 56 + 2] = 0xC0;
    golden[r2 + 56 + 3] = 0xBF;

    std::vector<float> records(30, 0.0f);
    records[0] = 2.0f;
    records[16] = 1.0f;
    records[29] = -1.5f;
    EXPECT_EQ(qrltesting::direct_reals_file(15, records), golden);

    // The record-file layer writes the same bytes: a direct write names the
    // record, the puts fill it, and the next write or the close stores it.
    ZoneFixture zone;
    const std::string path = zone.tmp_path("golden.dim");
    int unit = 0, st = 0;
    support::fbopen_direct(unit, path, 2, "15R", st);
    ASSERT_EQ(st, 0);
    for (int r = 1; r <= 2; ++r) {
        support::fbwrite_direct(unit, r, st);
        ASSERT_EQ(st, 0) << r;
        support::fbputnr(15, records.data() + (r - 1) * 15);
    }
    support::fbclose(unit, st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(qrltesting::read_bytes(path), golden);
}
