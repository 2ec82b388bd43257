// Section files in their three layouts, polyline utilities, the point
// output and the opening of the point file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "curvelib/pointout.h"
#include "curvelib/points.h"
#include "curvelib/sections.h"
#include "partmodel/resfile.h"
#include "support/ident.h"
#include "support/segfile.h"
#include "support/seqfile.h"
#include "testing/tempdir.h"

using namespace curvelib;

namespace {

// Checks the section readers and writers, the point file opener, the file mover and the polyline
// helpers against small files built in a temporary directory. A typical test writes points through
// a unit or as raw records, closes it, then reopens the file under the same unit number or
// compares its bytes. Points are flat x, y, z triples, and point ranges passed to the library
// count from 1, so point k starts at index 3 * (k - 1). The unit number is shared state: a written
// file has to be closed before its bytes are inspected.
constexpr int U = 21;

class SectionFiles : public testing::Test {
protected:
    // Units are global to the process, so an open one would leak into the next test. Tests such as
    // Movfic never open U, so closing must tolerate a closed unit.
    void TearDown() override { support::close_unit(U); }
    std::string path(const char* name) const { return dir_ + "/" + name; }
    // A file that cannot be opened yields an empty string, so callers compare the size or contents
    // rather than expect an error.
    static std::string bytes(const std::string& p) {
        std::ifstream f(p, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    // A segmented file of the given point records.
    void write_records(const std::string& p, const std::vector<std::vector<float>>& recs) {
        // Goes through its own SegFile instead of unit U, which lets tests build layouts the
        // section writers would not produce. A failed ASSERT here returns from this helper only;
        // the calling test carries on.
        support::SegFile f;
        ASSERT_EQ(f.open_write(p), 0);
        for (const auto& r : recs) {
            for (float v : r) f.put_real(v);
            ASSERT_EQ(f.end_record(), 0);
        }
        ASSERT_EQ(f.close(), 0);
    }
    void open_read(const std::string& p) { ASSERT_EQ(support::open_seg_unit(U, p, false), 0); }
    // Must stay declared before dir_, whose initialiser reads it; members are initialised in
    // declaration order.
    qrltesting::TempDir tmp_{"sections"};
    std::string dir_ = tmp_.path();
};

// 99999 in x and y ends a section. The z value may differ, and lisecz returns it as a code.
const std::vector<float> kEnd = {99999, 99999, 99999};

// Three points and the end record make 4 records of 12 bytes, each with a length byte before and
// after: 4 * 14 = 56, plus one leading and one trailing byte gives 58.
TEST_F(SectionFiles, EcsecfOfThreePointsIsFiftyEightBytes) {
    const std::vector<float> pts = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const std::string p = path("sec.bin");
    ASSERT_EQ(support::open_seg_unit(U, p, true), 0);
    ecsecf(U, pts.data(), 1, 3);
    support::close_unit(U);
    const std::string b = bytes(p);
    ASSERT_EQ(b.size(), 58u);
    EXPECT_EQ(static_cast<unsigned char>(b[0]), 75);
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(static_cast<unsigned char>(b[1 + 14 * r]), 12);
        EXPECT_EQ(static_cast<unsigned char>(b[14 + 14 * r]), 12);
    }
    EXPECT_EQ(static_cast<unsigned char>(b[57]), 130);
    float x;
    std::memcpy(&x, b.data() + 2, 4);
    EXPECT_EQ(x, 1.0f);
    // Record r has its data at 2 + 14 * r, so this is byte 52, the z of the end record.
    std::memcpy(&x, b.data() + 2 + 14 * 3 + 8, 4);
    EXPECT_EQ(x, 99999.0f);
}

// A first index above the last makes ecsecf write in descending order: points 3, 2, 1. The end
// record still follows, so the reader stops there with eof 0.
TEST_F(SectionFiles, BackwardsWriteAndReadBack) {
    const std::vector<float> pts = {1, 1, 1, 2, 2, 2, 3, 3, 3};
    const std::string p = path("back.bin");
    ASSERT_EQ(support::open_seg_unit(U, p, true), 0);
    ecsecf(U, pts.data(), 3, 1);
    support::close_unit(U);
    open_read(p);
    std::vector<float> got(30, 0);
    int n = 0, eof = 0;
    lisec(U, got.data(), n, eof, 10);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(eof, 0);
    EXPECT_EQ(got[0], 3);
    EXPECT_EQ(got[6], 1);
}

TEST_F(SectionFiles, LeadingEndRecordIsSkipped) {
    const std::string p = path("a.bin");
    write_records(p, {kEnd, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, kEnd});
    open_read(p);
    std::vector<float> got(30, 0);
    int n = 0, eof = 0;
    // The name is set to a known value first, so finding "sections" afterwards proves that lisec
    // set it.
    support::ident_set("main");
    lisec(U, got.data(), n, eof, 10);
    EXPECT_NE(support::ident_trimmed().find("sections"), std::string::npos);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(eof, 0);
    EXPECT_EQ(got[6], 3);
    lisec(U, got.data(), n, eof, 10);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(eof, 1);
}

// The file may end in place of an end record. The reader then returns the points and eof 1 in the
// same call, so a caller must use the n points before acting on eof.
TEST_F(SectionFiles, LastSectionWithoutEndRecord) {
    const std::string p = path("b.bin");
    write_records(p, {{1, 0, 0}, kEnd, {5, 0, 0}, {6, 0, 0}});
    open_read(p);
    std::vector<float> got(30, 0);
    int n = 0, eof = 0;
    lisec(U, got.data(), n, eof, 10);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(eof, 0);
    lisec(U, got.data(), n, eof, 10);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(eof, 1);
    EXPECT_EQ(got[3], 6);
}

TEST_F(SectionFiles, DuplicatesAndCodes) {
    const std::string p = path("c.bin");
    // Second point 0.005 from the first (squared 0.000025): a duplicate.
    write_records(p, {{1, 1, 1}, {1.005f, 1, 1}, {1, 1, 1}, {2, 1, 1}, {99999, 99999, 7.9f}});
    {
        // Each block opens the file again so that its reader starts from the first record.
        open_read(p);
        std::vector<float> got(30);
        int n = 0, eof = 0;
        lisec(U, got.data(), n, eof, 10);
        EXPECT_EQ(n, 4);
    }
    {
        open_read(p);
        std::vector<float> got(30);
        int n = 0, eof = 0;
        // The second and third points lie within the tolerance of the first and are dropped,
        // leaving x = 1 and x = 2.
        lisecd(U, got.data(), n, eof, 10);
        EXPECT_EQ(n, 2);
        EXPECT_EQ(got[3], 2);
    }
    {
        open_read(p);
        std::vector<float> got(30);
        int n = 0, eof = 0, code = 0;
        lisecz(U, got.data(), n, eof, code, 10);
        EXPECT_EQ(n, 2);
        EXPECT_EQ(code, 7);
    }
    {
        open_read(p);
        std::vector<float> got(30, -1);
        // k is the 1-based position for the next point: two points stored from 3 leave k at 5, and
        // positions 1 and 2 stay untouched.
        int n = 0, eof = 0, k = 3;
        lisecp(U, got.data(), n, k, eof, 10);
        EXPECT_EQ(n, 2);
        EXPECT_EQ(k, 5);
        EXPECT_EQ(got[6], 1);  // stored from point 3
        EXPECT_EQ(got[0], -1);
    }
}

// The code is z truncated towards zero, so -7.9 gives -7, and clamped to the int limits. A bare
// cast of 1e20f to int would be undefined behaviour.
TEST_F(SectionFiles, EndRecordCodeOutsideTheIntegerRange) {
    struct Case {
        float z;
        int code;
    };
    const Case cases[] = {{-7.9f, -7}, {1e20f, 2147483647}, {-1e20f, -2147483647 - 1}};
    for (const auto& c : cases) {
        const std::string p = path("code.bin");
        write_records(p, {{1, 1, 1}, {99999, 99999, c.z}});
        open_read(p);
        std::vector<float> got(6);
        int n = 0, eof = 0, code = 0;
        lisecz(U, got.data(), n, eof, code, 2);
        EXPECT_EQ(n, 1);
        EXPECT_EQ(code, c.code) << c.z;
        // The next case rewrites the same path, so the unit is released first.
        support::close_unit(U);
    }
}

TEST_F(SectionFiles, ReaderCountsPastItsCapacity) {
    const std::string p = path("d.bin");
    write_records(p, {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, kEnd});
    open_read(p);
    // Room for the two points allowed plus one guard point, which shows that nothing is stored
    // past the limit.
    std::vector<float> got(3 * 2 + 3, -1);
    int n = 0, eof = 0;
    lisec(U, got.data(), n, eof, 2);
    // n counts the points read, not those stored, so a caller detects overflow by comparing n with
    // its capacity.
    EXPECT_EQ(n, 4);
    EXPECT_EQ(got[6], -1);
}

// Blanks and commas both separate values, and CRLF line ends are accepted. The repeated first
// point is dropped, which is why four lines before the end record's successor give sections of 2
// and 1 points.
TEST_F(SectionFiles, TextSections) {
    const std::string p = path("t.txt");
    std::ofstream(p) << "1 2 3\r\n1 2 3\r\n4,5,6\n99999 99999 99999\n7 8 9\n";
    ASSERT_EQ(support::open_text_unit(U, p, support::TextOpen::read_old), 0);
    std::vector<float> got(30);
    int n = 0, eof = 0;
    lisecl(U, got.data(), n, eof, 10);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(eof, 0);
    EXPECT_EQ(got[5], 6);
    lisecl(U, got.data(), n, eof, 10);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(eof, 1);
}

TEST_F(SectionFiles, DirectRecords) {
    const std::vector<float> pts = {1, 2, 3, 4, 5, 6};
    const std::string p = path("d.dat");
    ASSERT_EQ(support::open_direct_unit(U, p, 16, support::DirectOpen::new_file), 0);
    // rec is the 1-based record to write next. Two points go to records 2 and 3 and rec becomes 4;
    // the file is 3 * 16 = 48 bytes, with record 1 skipped.
    int rec = 2;
    ecsecd(U, pts.data(), 1, 2, rec);
    EXPECT_EQ(rec, 4);
    support::close_unit(U);
    const std::string b = bytes(p);
    ASSERT_EQ(b.size(), 48u);
    float v;
    std::memcpy(&v, b.data() + 16, 4);
    EXPECT_EQ(v, 1);
    std::memcpy(&v, b.data() + 32 + 8, 4);
    EXPECT_EQ(v, 6);
    // A point fills 12 of the 16 bytes; the rest of the record is zero.
    EXPECT_EQ(b[16 + 12], 0);
}

// A point needs 12 bytes and the record has 8, so ecsecd ends the process with status 1. The
// statement runs in a child process, and its exit(0) makes the test fail if ecsecd returns.
TEST_F(SectionFiles, DirectRecordTooShortForAPointStops) {
    const std::vector<float> pts = {1, 2, 3};
    const std::string p = path("short.dat");
    EXPECT_EXIT(
        {
            support::open_direct_unit(U, p, 8, support::DirectOpen::new_file);
            int rec = 1;
            ecsecd(U, pts.data(), 1, 1, rec);
            std::exit(0);
        },
        testing::ExitedWithCode(1), "");
}

TEST_F(SectionFiles, IndexOfSections) {
    const std::string p = path("idx.bin");
    // The leading two-value record is not counted as a point, and the last section ends with the
    // file.
    write_records(p, {{0, 0}, {1, 0, 0}, {2, 0, 0}, kEnd, {3, 0, 0}, kEnd, {4, 0, 0}, {5, 0, 0}});
    std::vector<float> pts(30);
    int first[5] = {0, 0, 0, 0, 0}, count = -1;
    indsec(p, pts.data(), first, count, 10, 5);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(first[0], 1);
    // Section i runs from first[i] to first[i + 1] - 1, so the array needs count + 1 entries.
    // Sections of 2, 1 and 2 points give 1, 3, 4, 6.
    EXPECT_EQ(first[1], 3);
    EXPECT_EQ(first[2], 4);
    EXPECT_EQ(first[3], 6);
    indsec0(path("missing.bin"), pts.data(), first, count, 10, 5);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(first[0], 1);
}

// Mode 1 opens an existing file and mode 2 creates one. A missing file in mode 1 gives -21 and
// leaves the unit closed.
TEST_F(SectionFiles, OuvsecModes) {
    int st = 5;
    ouvsec(U, path("none.bin"), 1, st);
    EXPECT_EQ(st, -21);
    EXPECT_FALSE(support::unit_is_open(U));
    ouvsec(U, path("new.bin"), 2, st);
    EXPECT_EQ(st, 0);
    const std::vector<float> pts = {1, 2, 3};
    ecsecf(U, pts.data(), 1, 1);
    support::close_unit(U);
    ouvsec(U, path("new.bin"), 1, st);
    EXPECT_EQ(st, 0);
    std::vector<float> got(3);
    int n = 0, eof = 0;
    lisec(U, got.data(), n, eof, 1);
    EXPECT_EQ(n, 1);
}

TEST_F(SectionFiles, OuvrecCreatesThePointFile) {
    const std::string p = path("qrlcon.res");
    int st = 9;
    support::ident_set("main");
    ouvrec(U, p, 1, 16, st);
    EXPECT_EQ(st, -21);
    EXPECT_FALSE(support::unit_is_open(U));
    EXPECT_NE(support::ident_trimmed().find("recopen"), std::string::npos);
    ouvrec(U, p, 2, 16, st);
    EXPECT_EQ(st, 0);
    support::close_unit(U);
    const std::string b = bytes(p);
    // A new point file holds one record already: the float 2 followed by zero bytes up to the
    // record length.
    ASSERT_EQ(b.size(), 16u);
    float v;
    std::memcpy(&v, b.data(), 4);
    EXPECT_EQ(v, 2.0f);
    EXPECT_EQ(b.substr(4), std::string(12, '\0'));
    // Mode 2 again replaces the old file; mode 1 opens it.
    ouvrec(U, p, 2, 16, st);
    EXPECT_EQ(st, 0);
    // The unit is still open from the call above, so ouvrec has to cope with reopening it.
    ouvrec(U, p, 1, 16, st);
    EXPECT_EQ(st, 0);
    EXPECT_NE(support::direct_unit(U), nullptr);
}

TEST_F(SectionFiles, OuvrecReplacesAnOldFileOfOtherCaseButNeverADirectory) {
    const std::string upper = path("QRLCON.RES");
    std::ofstream(upper) << std::string(100, 'x');
    int st = 9;
    ouvrec(U, path("qrlcon.res"), 2, 16, st);
    EXPECT_EQ(st, 0);
    support::close_unit(U);
    // Relies on a case-sensitive file system; elsewhere the upper-case name would find the new
    // file.
    EXPECT_NE(access(upper.c_str(), F_OK), 0);
    EXPECT_EQ(bytes(path("qrlcon.res")).size(), 16u);

    const std::string d = path("sub");
    ASSERT_EQ(mkdir(d.c_str(), 0755), 0);
    ouvrec(U, d, 2, 16, st);
    EXPECT_NE(st, 0);
    struct stat sb;
    ASSERT_EQ(stat(d.c_str(), &sb), 0);
    EXPECT_TRUE(S_ISDIR(sb.st_mode));
}

// An existing destination is replaced. On either failure the file that was there keeps its
// contents.
TEST_F(SectionFiles, Movfic) {
    const std::string src = path("a.sec"), dst = path("b.sec");
    std::ofstream(src) << "abc";
    std::ofstream(dst) << "old";
    int st = 9;
    movfic(src, dst, st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(bytes(dst), "abc");
    EXPECT_NE(access(src.c_str(), F_OK), 0);
    // Missing source: its status, nothing moved.
    movfic(src, dst, st);
    EXPECT_EQ(st, -21);
    EXPECT_EQ(bytes(dst), "abc");
    // A move that cannot be made is reported.
    movfic(dst, path("nodir/c.sec"), st);
    EXPECT_EQ(st, -1);
    EXPECT_EQ(bytes(dst), "abc");
}

TEST_F(SectionFiles, EcrptsWritesMoves) {
    const std::string p = path("out.res");
    // Creates the file on U with its header line, which ecrpts then appends to.
    partmodel::crfres(U, p, 5.0f, 0);
    const std::vector<float> pts = {1, 2, 3, 4, 5, 6, 7, 8, 99999};
    support::ident_set("main");
    ecrpts(U, pts.data(), 2, 3, -1002);
    EXPECT_NE(support::ident_trimmed().find("pointout"), std::string::npos);
    ecrpts(U, pts.data(), 3, 2, -1003);  // nothing: increasing order only
    support::close_unit(U);
    const std::string text = bytes(p);
    const std::string expect = partmodel::res_header_line(5.0f, 0) + "\r\n" +
                               partmodel::res_point_line(4, 5, 6, -1002) + "\r\n" +
                               partmodel::res_point_line(7, 8, 99999, -1002) + "\r\n";
    EXPECT_EQ(text, expect);
}

TEST(PolylineUtilities, Copsec) {
    std::vector<float> pts;
    for (int i = 1; i <= 6; ++i) pts.insert(pts.end(), {float(i), 0, 0});
    std::vector<float> out(3 * 8, -1);
    // m is the next free 1-based position: points 5, 4, 3, 2 go to positions 2 to 5 and m ends at
    // 6.
    int m = 2;
    copsec(pts.data(), 5, 2, out.data(), m, 8);
    EXPECT_EQ(m, 6);
    EXPECT_EQ(out[3], 5);
    EXPECT_EQ(out[6], 4);
    EXPECT_EQ(out[12], 2);
    // Positions 7 and 8 take points 1 and 2. Position 9 exceeds the capacity of 8 and is not
    // stored, yet m still advances to 10.
    m = 7;
    copsec(pts.data(), 1, 3, out.data(), m, 8);  // only point 1 fits
    EXPECT_EQ(m, 10);
    EXPECT_EQ(out[21], 2);
}

// long3 measures in space: sqrt(9 + 16 + 16) plus 7. longcum and distpts ignore z, so the vertical
// second segment adds nothing and the height 100 of P has no effect.
TEST(PolylineUtilities, LengthsDistancesHeights) {
    const std::vector<float> pts = {0, 0, 1, 3, 4, 5, 3, 4, -2};
    float len;
    long3(pts.data(), 3, len);
    EXPECT_FLOAT_EQ(len, std::sqrt(41.0f) + 7);
    float cum[3];
    longcum(pts.data(), 1, 2, cum);
    EXPECT_EQ(cum[0], 0);
    EXPECT_FLOAT_EQ(cum[1], 5);
    EXPECT_FLOAT_EQ(cum[2], 5);
    float d[2];
    const float P[3] = {0, 0, 100};
    distpts(P, pts.data(), 2, 3, d);
    EXPECT_FLOAT_EQ(d[0], 5);
    EXPECT_FLOAT_EQ(d[1], 5);
    float zmin, zmax;
    // The range is given backwards, and the extremes are still found.
    zminmax(pts.data(), 3, 1, zmin, zmax);
    EXPECT_EQ(zmin, -2);
    EXPECT_EQ(zmax, 5);
    int s;
    pasind(4, 2, s);
    EXPECT_EQ(s, -1);
    pasind(2, 2, s);
    EXPECT_EQ(s, 1);
    EXPECT_EQ(typsec(2), 1);
    EXPECT_EQ(typsec(3), 2);
}

TEST(PolylineUtilities, Dedup) {
    // The tolerance applies to the sum of the coordinate differences, measured from the last point
    // kept. The third point is 0.002 from the dropped second one but 0.012 from the first, so it
    // stays.
    std::vector<float> pts = {0, 0, 0, 0.004f, 0.003f, 0.003f, 0.004f, 0.004f, 0.004f, 1, 1, 1, 1, 1, 1.005f};
    int n = 5;
    dedup(pts.data(), n);
    EXPECT_EQ(n, 3);  // 0.010 is within, 0.012 is not
    EXPECT_FLOAT_EQ(pts[3], 0.004f);
    EXPECT_EQ(pts[6], 1);
}

// Trailing blanks of the three texts are trimmed before joining. The result is padded with blanks
// to the full size without a terminating zero, hence the explicit lengths: 18 characters plus 22
// blanks make 40.
TEST(PolylineUtilities, Nomsec) {
    char out[40];
    nomsec("/tmp/dir   ", "sec  ", 12, ".bin ", out, sizeof out);
    EXPECT_EQ(std::string(out, 40), "/tmp/dir/sec12.bin" + std::string(22, ' '));
    nomsec("d", "s", 3, "   ", out, sizeof out);
    EXPECT_EQ(std::string(out, 6), "d/s3  ");
}

}  // namespace
