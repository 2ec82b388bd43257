/*
 * Runs the result-file, safety-value, window, frame and transformation routines on files in a work
 * zone, and compares both the returned values and the text left on disk. The fixture resets the
 * units around each test and turns the global transformation off afterwards, because that state
 * belongs to the process and outlasts a test. File routines work through a unit number taken from
 * unilib, and a written file is closed before its text is compared. Several outputs are preset to
 * odd values, so that an untouched output can be told from a written one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "partmodel/resfile.h"
#include "partmodel/safety.h"
#include "partmodel/transfo.h"
#include "partmodel/units.h"
#include "support/console.h"
#include "support/diag.h"
#include "support/frames.h"
#include "support/journal.h"
#include "support/seqfile.h"
#include "testing/zone_fixture.h"

using namespace partmodel;
using qrltesting::ZoneFixture;

namespace {

class ResTest : public ::testing::Test {
protected:
    // Built before SetUp and destroyed after TearDown, so the work zone exists during both.
    ZoneFixture zone;
    int old_quiet = 0;
    void SetUp() override {
        old_quiet = support::set_quiet(1);
        units_reset_for_tests();
    }
    void TearDown() override {
        support::set_quiet(old_quiet);
        units_reset_for_tests();
        // A test that loads transfrm.dat and ends early would otherwise leave its rotation active
        // for the next one.
        trfoff();
    }
};

}  // namespace

// One coordinate decides the decimals of all three: 99999 in z alone turns 1.0 into 1.00. The
// cases put the upper switch from three decimals to two between 89999 and 99999, and the lower one
// between -9999.999 and -10000. The columns stay 10, 10, 10 and 6 wide, and a value below one has
// no zero before its point.
TEST_F(ResTest, PointLineDecimals) {
    struct Case {
        float x, y, z;
        int code;
        const char* line;
    };
    const Case cases[] = {
        {12.3456f, -5.5f, 20.0f, -1003, "    12.346    -5.500    20.000 -1003"},
        {1.0f, 2.0f, 99999.0f, -1001, "      1.00      2.00  99999.00 -1001"},
        {-12000.0f, 0.5f, 1.0f, -1002, " -12000.00       .50      1.00 -1002"},
        {0.0f, -10000.0f, 3.0f, -1003, "       .00 -10000.00      3.00 -1003"},
        {-9999.999f, 0.0f, 89999.0f, 9999, " -9999.999      .000 89999.000  9999"},
        {99999.0f, 99999.0f, 99999.0f, MOVE_SEPARATOR, "  99999.00  99999.00  99999.00 -1004"},
    };
    for (const auto& c : cases) EXPECT_EQ(res_point_line(c.x, c.y, c.z, c.code), c.line);
    EXPECT_EQ(res_header_line(2.5f, 0), "      2.50         0");
}

TEST_F(ResTest, WriteAndReadBack) {
    std::string path = zone.tmp_path("qrlcon.sup");
    int unit = support::unilib();
    crfres(unit, path, 3.0f, 0);
    ecores(unit, 12.3456f, -5.5f, 20.0f, MOVE_CUT);
    ecores(unit, 99999.0f, 99999.0f, 99999.0f, MOVE_SEPARATOR);
    // Closed first, so that the comparison sees the whole file and the same unit can be opened
    // again by oufres.
    support::close_unit(unit);
    EXPECT_EQ(zone.read_file(path),
              "      3.00         0\r\n"
              "    12.346    -5.500    20.000 -1003\r\n"
              "  99999.00  99999.00  99999.00 -1004\r\n");
    float r = 0;
    // Preset to 9, so the 0 expected below can only come from the header line.
    int i = 9;
    oufres(unit, path, r, i);
    EXPECT_FLOAT_EQ(r, 3.0f);
    EXPECT_EQ(i, 0);
    float x, y, z;
    int code = 0, end = 0;
    lecres(unit, x, y, z, code, end);
    EXPECT_EQ(end, 0);
    // The file carries three decimals, so 12.3456 comes back as 12.346: a round trip is exact only
    // to the printed digits.
    EXPECT_FLOAT_EQ(x, 12.346f);
    EXPECT_EQ(code, -1003);
    lecres(unit, x, y, z, code, end);
    EXPECT_EQ(code, -1004);
    // The end flag is raised by the read after the last line, not by the read that returns the
    // separator.
    lecres(unit, x, y, z, code, end);
    EXPECT_EQ(end, 1);
    support::close_unit(unit);
    // A file that cannot be found is reported through the values themselves, -1 in both.
    oufres(unit, zone.tmp_path("none.res"), r, i);
    EXPECT_EQ(r, -1.0f);
    EXPECT_EQ(i, -1);
}

// The first lizma call takes the value from outil7.zma, warns on the console and leaves a copy in
// the journal; the second finds that copy and prints nothing.
TEST_F(ResTest, SafetyValueFromFileThenJournal) {
    zone.write_zma(7, 25.5f);
    int unit = support::unilib();
    float v = 0;
    int found = 0;
    testing::internal::CaptureStdout();
    lizma(unit, 7, v, found);
    // The comma expression flushes the console before the capture ends; text still buffered would
    // be missing from out.
    std::string out = (support::console_flush(), testing::internal::GetCapturedStdout());
    EXPECT_EQ(found, 1);
    EXPECT_FLOAT_EQ(v, 25.5f);
    EXPECT_NE(out.find(" !!! attention vous utilisez outil.zma !!!" + zone.zone_path("outil7.zma")), std::string::npos)
        << out;
    EXPECT_FALSE(support::unit_is_open(unit));
    char text[40];
    int n = 0;
    support::journal_fget_id(7, n, 41, text, 40);
    EXPECT_GT(n, 0);
    std::string entry = " " + std::string("      25.500000") + "   outil.zma";
    // The journal text is a fixed 40 characters with no terminator, so the expected entry is
    // padded with blanks and the buffer is compared by length.
    entry.resize(40, ' ');
    EXPECT_EQ(std::string(text, 40), entry);
    // Searching backwards from position 0 can match only at the start, so this checks how the file
    // begins and ignores what follows.
    EXPECT_EQ(zone.read_file(zone.toolpath_file(7, ".zma")).rfind("       25.500000", 0), 0u);
    // Second call: from the journal, silently.
    v = 0;
    testing::internal::CaptureStdout();
    lizma(unit, 7, v, found);
    out = (support::console_flush(), testing::internal::GetCapturedStdout());
    EXPECT_FLOAT_EQ(v, 25.5f);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(out.find("attention"), std::string::npos);

    // 30,012 is tool path 12; 900 stays 900.
    zone.write_zma(12, 4.0f);
    zone.write_zma(900, 9.0f);
    testing::internal::CaptureStdout();
    lizma(unit, 30012, v, found);
    EXPECT_FLOAT_EQ(v, 4.0f);
    lizma(unit, 900, v, found);
    EXPECT_FLOAT_EQ(v, 9.0f);
    // Nothing anywhere: value unchanged.
    v = -3;
    // No file or journal entry exists for 44, so found must fall to 0 from the 1 of the previous
    // call while v keeps its -3.
    lizma(unit, 44, v, found);
    (support::console_flush(), testing::internal::GetCapturedStdout());
    EXPECT_EQ(found, 0);
    EXPECT_EQ(v, -3.0f);
}

TEST_F(ResTest, SafetyValueNoFieldCanHoldStops) {
    // From the file or from the journal's copy: error 11 naming where it
    // lies, before any height is taken from it (the result filled with
    // stars).
    const struct {
        const char* what;
        int n;
        float value;
        bool journal;
        const char* file;
    } cases[] = {
        {"1e30 in the file", 7, 1e30f, false, "outil7.zma"},
        {"-1e6 in the file", 8, -1e6f, false, "outil8.zma"},
        {"3e38 in the journal", 9, 3e38f, true, "outil9.inf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.journal) {
            int flag = 0;
            eczma(c.n, c.value, flag);
        } else {
            zone.write_zma(c.n, c.value);
        }
        // The statement runs in a child process, since lizma is expected to end the process with
        // code 0. Were it to return, exit code 3 would fail the check. Nothing the child changes
        // in memory comes back, which is why the error is then read from a file.
        EXPECT_EXIT(
            {
                float v = 0;
                int found = 0;
                lizma(support::unilib(), c.n, v, found);
                std::exit(3);
            },
            ::testing::ExitedWithCode(0), "");
        const std::string log = zone.read_file(zone.tmp_path("qrlerror.prg"));
        EXPECT_NE(log.find("Error number   11"), std::string::npos) << log;
        EXPECT_NE(log.find(zone.zone_path(c.file)), std::string::npos) << log;
        // Both files are removed so that the next case cannot pass on the error text of this one.
        std::remove(zone.tmp_path("erreur.tmp").c_str());
        std::remove(zone.tmp_path("qrlerror.prg").c_str());
    }
    // 999999 still is a value.
    zone.write_zma(11, 999999.0f);
    float v = 0;
    int found = 0;
    testing::internal::CaptureStdout();
    lizma(support::unilib(), 11, v, found);
    (support::console_flush(), testing::internal::GetCapturedStdout());
    EXPECT_EQ(found, 1);
    EXPECT_FLOAT_EQ(v, 999999.0f);
}

// The limits read from the file are multiplied by the zone factor: with 2, the window 0..100 by
// -10..20 becomes 0..200 by -20..40.
TEST_F(ResTest, WindowScaledByZoneFactor) {
    zone.put_ec(2.0f);
    zone.write_mul(5, 0, 100, -10, 20);
    float xmin = 1, xmax = 2, ymin = 3, ymax = 4;
    limul(5, xmin, xmax, ymin, ymax);
    EXPECT_FLOAT_EQ(xmin, 0);
    EXPECT_FLOAT_EQ(xmax, 200);
    EXPECT_FLOAT_EQ(ymin, -20);
    EXPECT_FLOAT_EQ(ymax, 40);
    xmin = 1;
    limul(6, xmin, xmax, ymin, ymax);  // missing file
    EXPECT_EQ(xmin, 1.0f);
    // A file that ends after line 10 keeps x as read, unscaled.
    std::string full = zone.read_file(zone.toolpath_file(5, ".mul"));
    std::size_t cut = 0;
    // Each turn moves cut just past the next line end, so after ten turns it is the length of the
    // first ten lines.
    for (int i = 0; i < 10; ++i) cut = full.find('\n', cut) + 1;
    std::string short_file = full.substr(0, cut);
    zone.write_file(zone.toolpath_file(8, ".mul"), short_file);
    limul(8, xmin, xmax, ymin, ymax);
    // Scaled, this would be 200. The 40 below equals what the call for tool path 5 left in ymax.
    EXPECT_FLOAT_EQ(xmax, 100);
    EXPECT_FLOAT_EQ(ymax, 40);
}

TEST_F(ResTest, BoxThroughFrames) {
    float id[32];
    support::matrix_identity(id);
    // A frame takes 32 numbers, two 4x4 matrices one after the other: the transformation, then its
    // inverse. The identity is its own inverse.
    support::matrix_identity(id + 16);
    support::frame_define_matrix(3, id);
    float box[6] = {1, 2, 3, 4, 5, 6}, out[6];
    boitrep(box, out, 3);
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(out[i], box[i]);
    // Frame 3 translated by 10 in x: (5, 5, 5) of frame 1 is (-5, 5, 5).
    float mi[32];
    support::matrix_identity(mi);
    support::matrix_identity(mi + 16);
    mi[12] = 10;
    // The translation in x sits at element 12 of each matrix, so the second half needs the
    // opposite sign at 12 + 16 = 28; the two halves must be kept in step.
    mi[28] = -10;
    support::frame_define_matrix(3, mi);
    float x, y, z;
    ptversc(5, 5, 5, x, y, z, 1);
    EXPECT_FLOAT_EQ(x, -5);
    EXPECT_FLOAT_EQ(y, 5);
    // The same variables serve as input and output, so this checks the way back, -5 + 10 = 5, and
    // the use in place together.
    ptdepc(x, y, z, x, y, z, 1);
    EXPECT_FLOAT_EQ(x, 5);
    boitrep(box, out, 1);
    // A box holds its two x limits first: 1 - 10 = -9 and 2 - 10 = -8, while the last limit, in z,
    // stays 6.
    EXPECT_FLOAT_EQ(out[0], -9);
    EXPECT_FLOAT_EQ(out[1], -8);
    EXPECT_FLOAT_EQ(out[5], 6);
}

TEST_F(ResTest, GlobalTransformation) {
    // Without a transfrm.dat the transformation stays inactive and trfdir hands the point back
    // unchanged.
    litrf();
    EXPECT_FALSE(transfrm.active);
    float x, y, z;
    trfdir(1, 2, 3, x, y, z);
    EXPECT_EQ(x, 1.0f);
    // A quarter turn about z: columns of A on lines 2-4.
    zone.write_file(zone.zone_path("transfrm.dat"), "1\r\n0 1 0\r\n-1 0 0\r\n0 0 1\r\n0 -1 0\r\n1 0 0\r\n0 0 1\r\n");
    litrf();
    ASSERT_TRUE(transfrm.active);
    trfdir(1, 0, 0, x, y, z);
    EXPECT_FLOAT_EQ(x, 0);
    EXPECT_FLOAT_EQ(y, 1);
    trfinv(x, y, z, x, y, z);
    EXPECT_FLOAT_EQ(x, 1);
    EXPECT_FLOAT_EQ(y, 0);
    trfoff();
    trfdir(1, 0, 0, x, y, z);
    EXPECT_FLOAT_EQ(x, 1);
}
