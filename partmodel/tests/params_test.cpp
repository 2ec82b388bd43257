/*
 * Checks how numbered parameter files are written, read back and converted between file values and
 * working values through the zone's factor and gap. A test puts its inputs into a temporary zone,
 * calls a reader or writer, and compares the arrays or the exact text lines. The unit state and
 * the selected revision outlive a single call, so they are reset around each test and again inside
 * tests that change their inputs. Parameter i, counted from 1, sits at par[i - 1], and its text
 * starts at (i - 1) x PARSTR_LEN.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <cstring>
#include <string>
#include <vector>

#include "partmodel/params.h"
#include "partmodel/textcat.h"
#include "partmodel/units.h"
#include "support/diag.h"
#include "support/revision.h"
#include "support/runmarker.h"
#include "support/zonestore.h"
#include "testing/zone_fixture.h"

using namespace partmodel;
using qrltesting::ParFile;
using qrltesting::ZoneFixture;

namespace {

class ParamsTest : public ::testing::Test {
protected:
    ZoneFixture zone;
    // Not initialised: a test must fill it by razpar, a read or its own assignments before it
    // looks at a value.
    float par[NPAR];
    // Filled with 'x' so that a blank found later must have been put there by the call under test.
    std::vector<char> parstr = std::vector<char>(NPAR * PARSTR_LEN, 'x');
    int old_quiet = 0;

    void SetUp() override {
        old_quiet = support::set_quiet(1);
        reset();
    }
    void TearDown() override {
        // Three tests select another revision and leave it so; without this line the tests after
        // them would run under the wrong parameter count and kinds.
        support::select_revision(support::Revision::passlink33);
        support::set_quiet(old_quiet);
        reset();
    }
    // Also called piecemeal inside tests: the unit factor is held after its first use, so a new
    // zone value needs units_reset_for_tests before it counts.
    void reset() {
        units_reset_for_tests();
        textcat_reset_for_tests();
        support::runmarker_reset_for_tests();
    }
    // Takes the parameter number from 1, so text(61) starts at 60 x PARSTR_LEN. The result keeps
    // its trailing blanks and is to be compared with padded().
    std::string text(int i) const { return std::string(parstr.data() + (i - 1) * PARSTR_LEN, PARSTR_LEN); }
    // Counts a line only when it ends in CR LF. A tail without that end is dropped, so the size
    // checks on the result also prove that the last line was finished.
    std::vector<std::string> lines_of(const std::string& path) {
        std::string all = zone.read_file(path);
        std::vector<std::string> out;
        std::size_t pos = 0;
        while (pos < all.size()) {
            std::size_t e = all.find("\r\n", pos);
            if (e == std::string::npos) break;
            out.push_back(all.substr(pos, e - pos));
            pos = e + 2;
        }
        return out;
    }
};

// The arrays hold fixed-width texts without a terminator, so an expected value needs its blanks up
// to PARSTR_LEN; a longer one would be cut.
std::string padded(const std::string& s) {
    std::string t = s;
    t.resize(PARSTR_LEN, ' ');
    return t;
}

}  // namespace

TEST_F(ParamsTest, KindAndLabelTables) {
    struct Case {
        int i, kind, label;
    };
    const Case cases[] = {{1, 0, 197},   {2, 0, 198},  {3, 1, 70},   {4, 1, 199},  {10, 1, 84},
                          {13, 1, 63},   {16, 1, 66},  {27, 0, 106}, {33, 0, 207}, {38, 1, 231},
                          {61, 2, -1},   {70, 0, 350}, {79, 1, 360}, {80, 0, 0},   {91, 1, 361},
                          {113, 0, 383}, {114, 0, 0},  {130, 0, 0},  {140, 2, -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(param_kind(c.i), c.kind) << c.i;
        EXPECT_EQ(param_label(c.i), c.label) << c.i;
    }
    // Under this revision the list ends at 100 and parameter 79 turns from kind 1 to kind 0, so
    // the tables must be asked after the selection.
    support::select_revision(support::Revision::drapeline);
    EXPECT_EQ(param_count(), 100);
    EXPECT_EQ(param_kind(79), 0);
    EXPECT_EQ(param_kind(93), 0);
    EXPECT_EQ(param_label(78), 0);
    EXPECT_EQ(param_label(95), 0);
    EXPECT_EQ(param_label(77), 357);
}

TEST_F(ParamsTest, WritesTheExactLineLayout) {
    // A catalogue whose line 199 holds ". ." and line 70 a stored length.
    std::string cat;
    for (int i = 1; i <= 200; ++i) {
        std::string line;
        if (i == 199) line = "Tool radius . . . . . . R";
        if (i == 70) line = "Corner radius and more";
        line.resize(70, ' ');
        line += (i == 70) ? "13" : "  ";
        cat += line + "\r\n";
    }
    zone.write_file(zone.tmp_path("texte.en"), cat);
    zone.set_env("TXTPATH", zone.tmp());
    zone.set_env("QRLLANG", "en");

    razpar(par, parstr.data(), PARSTR_LEN);
    par[2] = 1.25f;
    par[3] = 2.5f;
    par[99] = -0.000004f;
    // Copies three characters without the terminator, which would otherwise land in the text and
    // in the file.
    std::memcpy(parstr.data() + 60 * PARSTR_LEN, "abc", 3);
    std::string path = zone.tmp_path("w.par");
    ASSERT_EQ(ecparf(path, par, parstr.data(), PARSTR_LEN), 0);
    // A file whose last buffer cannot be flushed is reported, not taken as written.
    if (std::filesystem::exists("/dev/full")) {
        EXPECT_NE(ecparf("/dev/full", par, parstr.data(), PARSTR_LEN), 0);
    }
    auto lines = lines_of(path);
    ASSERT_EQ(lines.size(), 140u);
    EXPECT_EQ(lines[2], "       1.25000   :   3 Corner radius");
    EXPECT_EQ(lines[3], "       2.50000   :   4 Tool radius .");
    EXPECT_EQ(lines[43], "       3.00000   :  44");  // set by the writer, no catalogue line
    EXPECT_EQ(lines[60], " 61 :abc");
    EXPECT_EQ(lines[61], " 62 : ");  // an empty text is one blank
    EXPECT_EQ(lines[79], "        .00000   :  80");
    EXPECT_EQ(lines[99], "        .00000   : 100");

    // Read back without conversion: the same values.
    float back[NPAR];
    std::vector<char> backstr(NPAR * PARSTR_LEN);
    int n = 0;
    ASSERT_EQ(liparf(path, back, backstr.data(), PARSTR_LEN, &n), 0);
    EXPECT_EQ(n, 140);
    EXPECT_FLOAT_EQ(back[3], 2.5f);
    EXPECT_FLOAT_EQ(back[43], 3.0f);
    EXPECT_EQ(std::string(backstr.data() + 60 * PARSTR_LEN, PARSTR_LEN), padded("abc"));
    EXPECT_EQ(std::string(backstr.data() + 61 * PARSTR_LEN, PARSTR_LEN), padded(""));
}

TEST_F(ParamsTest, ReadingLines) {
    struct Case {
        const char* name;
        std::string file;
        float par1, par2, par3;  // PAR(1) to PAR(3) after the read
        int status;
    };
    // A blank field reads as 0, and 25 without a point stays 25 despite the layout's five
    // decimals. A read error clears everything: in the letter case the 7 of the good first line is
    // gone too.
    const Case cases[] = {
        {"plain", "       7.00000   :   1\r\n      12.00000   :   2\r\n      -1.50000   :   3\r\n", 7, 12, -1.5f, 0},
        {"no decimal point, blank field", "            25   :   1\r\n                 :   2\r\n1.5\r\n", 25, 0, 1.5f,
         0},
        {"LF only", "1.0\n2.0\n3.0\n", 1, 2, 3, 0},
        {"letter in line 2", "       7.00000   :   1\r\n     abc\r\n       3.00000\r\n", 0, 0, 0, support::ERR_READ},
        {"last line without its end", "       7.00000\r\n       8.00000", 0, 0, 0, support::ERR_READ},
    };
    for (const auto& c : cases) {
        std::string path = zone.tmp_path("r.par");
        zone.write_file(path, c.file);
        EXPECT_EQ(liparf(path, par, parstr.data(), PARSTR_LEN), c.status) << c.name;
        EXPECT_FLOAT_EQ(par[0], c.par1) << c.name;
        EXPECT_FLOAT_EQ(par[1], c.par2) << c.name;
        EXPECT_FLOAT_EQ(par[2], c.par3) << c.name;
        // Parameter 140 lies beyond these short files, so the reader has to clear what the lines
        // do not supply.
        EXPECT_FLOAT_EQ(par[139], 0.0f) << c.name;
    }
    // Text lines: after the first ':'; the whole line without one; blank.
    ParFile f;
    f.lines = 70;
    f.texts[61] = "abc";
    f.texts[62] = " lead";
    zone.write_par(0, f);
    std::string all = zone.read_file(zone.toolpath_file(0, ".par"));
    std::size_t at = all.find(" 63 : ");
    all.replace(at, 6, "no colon");
    std::size_t at64 = all.find(" 64 : ");
    all.replace(at64, 6, "0.00000   :  ");
    zone.write_file(zone.toolpath_file(0, ".par"), all);
    int lines = 0;
    EXPECT_EQ(liparb(0, par, parstr.data(), PARSTR_LEN, &lines), 0);
    EXPECT_EQ(lines, 70);
    EXPECT_EQ(text(61), padded("abc"));
    EXPECT_EQ(text(62), padded(" lead"));
    EXPECT_EQ(text(63), padded("no colon"));
    EXPECT_EQ(text(64), padded(""));
    EXPECT_EQ(text(81), padded(""));

    // A missing file: PAR(1) = 0, the arrays otherwise unchanged.
    par[1] = 5;
    // Set to a value other than 0, so that the 0 checked below can only come from the failed read.
    par[0] = 1;
    EXPECT_EQ(liparf(zone.tmp_path("none.par"), par, parstr.data(), PARSTR_LEN), support::ERR_NOFILE);
    EXPECT_EQ(par[0], 0.0f);
    EXPECT_EQ(par[1], 5.0f);
}

TEST_F(ParamsTest, GapThenZoneFactor) {
    zone.put_ec(2.0f);
    zone.put_entry(31, "      .050                 gap");
    ParFile f;
    f.numbers[3] = 1.0f;
    f.numbers[4] = 2.5f;
    f.numbers[10] = 0.1f;
    f.numbers[28] = 301;  // kind 0: not scaled
    f.numbers[79] = 4;    // kind 1 here
    zone.write_par(0, f);
    lioutil(par, parstr.data(), PARSTR_LEN);
    EXPECT_FLOAT_EQ(par[3], 5.0f);
    // The gap goes on before the factor: (0.1 + 0.05) x 2 = 0.3, where the other order would give
    // 0.25. Parameter 4 gets no gap: 2.5 x 2 = 5.
    EXPECT_FLOAT_EQ(par[9], 0.3f);
    EXPECT_FLOAT_EQ(par[27], 301.0f);
    EXPECT_FLOAT_EQ(par[78], 8.0f);
    float factor = 0, gap = 0;
    facunit(factor);
    ligap(gap);
    EXPECT_FLOAT_EQ(factor, 2.0f);
    EXPECT_FLOAT_EQ(gap, 0.05f);

    // Writing after reading gives back the file's values.
    ecoutil(par, parstr.data(), PARSTR_LEN);
    // liparb does not convert, so this sees what ecoutil really stored: 0.3 / 2 - 0.05 = 0.1 for
    // parameter 10. Reading through lioutil would hide an error made equally in both directions.
    float back[NPAR];
    liparb(0, back, parstr.data(), PARSTR_LEN);
    EXPECT_NEAR(back[3], 2.5f, 1e-6);
    EXPECT_NEAR(back[9], 0.1f, 1e-6);
    EXPECT_NEAR(back[78], 4.0f, 1e-6);

    // The early programs do not scale 79.
    units_reset_for_tests();
    support::select_revision(support::Revision::steepscan);
    zone.write_par(0, f);
    lioutil(par, parstr.data(), PARSTR_LEN);
    EXPECT_FLOAT_EQ(par[78], 4.0f);
    EXPECT_FLOAT_EQ(par[3], 5.0f);
}

TEST_F(ParamsTest, FactorIsOneWhenMissingOrNotPositive) {
    const float values[] = {0.0f, -1.0f};
    float factor = 0;
    facunit(factor);
    EXPECT_EQ(factor, 1.0f);  // no zone.inf at all
    // "Held" factors would make the second value invisible: without this reset the 1 found before
    // would simply be returned again.
    for (float v : values) {
        units_reset_for_tests();
        zone.put_ec(v);
        facunit(factor);
        EXPECT_EQ(factor, 1.0f) << v;
    }
    // Starts at 7 so that the 0 shows ligap sets its result when the zone has no gap entry.
    float gap = 7;
    ligap(gap);
    EXPECT_EQ(gap, 0.0f);
    ecgap(0.25f);
    ligap(gap);
    EXPECT_FLOAT_EQ(gap, 0.25f);
    ecgap(0.5f);  // replaces the entry in place
    ligap(gap);
    EXPECT_FLOAT_EQ(gap, 0.5f);
    // The entry is F10.3 and "   gap" right-justified in 20: 30 characters.
    char text[200] = {};
    int n = 0;
    int got = support::zone_get_id(n, 31, text, sizeof text);
    EXPECT_GT(n, 0);
    // A negative return becomes length 0, so a failed lookup ends in a plain mismatch and not in a
    // huge string size.
    EXPECT_EQ(std::string(text, static_cast<std::size_t>(got > 0 ? got : 0)), "      .500                 gap");
}

TEST_F(ParamsTest, UnitCodeFromQrlUnits) {
    struct Case {
        const char* value;
        int code;
    };
    // The match is case-sensitive: "INCH" falls back to code 1, as do any other value tried here
    // and an unset variable.
    const Case cases[] = {{"inch", 2}, {"INCH", 1}, {"mm", 1}, {nullptr, 1}};
    for (const auto& c : cases) {
        units_reset_for_tests();
        zone.set_env("QRLUNITS", c.value ? std::optional<std::string>(c.value) : std::nullopt);
        int code = 0;
        typunit(code);
        EXPECT_EQ(code, c.code) << (c.value ? c.value : "(unset)");
        EXPECT_EQ(codunit(code), c.code);
    }
    EXPECT_FLOAT_EQ(facinch(2), 0.03937008f);
    EXPECT_FLOAT_EQ(facinch(1), 1.0f);
}

TEST_F(ParamsTest, MissingOrEmptyParameterFileStopsWithError11) {
    auto run = [this](bool create_empty) {
        if (create_empty) zone.write_file(zone.toolpath_file(0, ".par"), "");
        // Runs in the child process of EXPECT_EXIT. The error stop ends with code 0, so the exit
        // with 3 below marks a call that wrongly returned. Memory changes stay in the child, but
        // its files remain, which lets the parent read the log.
        lioutil(par, parstr.data(), PARSTR_LEN);
        std::exit(3);  // not reached
    };
    EXPECT_EXIT(run(false), ::testing::ExitedWithCode(0), "");
    std::string log = zone.read_file(zone.tmp_path("qrlerror.prg"));
    EXPECT_NE(log.find("Error number   11"), std::string::npos) << log;
    EXPECT_NE(log.find(zone.tmp() + "/outil.par"), std::string::npos) << log;
    EXPECT_EXIT(run(true), ::testing::ExitedWithCode(0), "");
}

TEST_F(ParamsTest, UnitStateIsHeldForTheProcess) {
    zone.set_env("QRLUNITS", "inch");
    zone.put_ec(2.0f);
    int code = 0;
    float factor = 0;
    unisys(code, factor);
    EXPECT_EQ(code, 2);
    EXPECT_FLOAT_EQ(factor, 2.0f);
    float aff = 0;
    facaff(aff);
    // The display factor is the inch factor over the zone factor: 0.03937008 / 2 = 0.01968504.
    EXPECT_FLOAT_EQ(aff, 0.03937008f / 2.0f);
    // Later changes of the zone or the variable are not seen.
    zone.put_ec(4.0f);
    zone.set_env("QRLUNITS", "mm");
    unisys(code, factor);
    EXPECT_EQ(code, 2);
    EXPECT_FLOAT_EQ(factor, 2.0f);
    typunit(code);
    EXPECT_EQ(code, 2);
}

TEST_F(ParamsTest, EarlyProgramsReadAtMostOneHundredLines) {
    ParFile f;
    // Parameter 100 is the last one this revision reads; 101 and the text of 131 are in the file
    // but must come back as 0 and blank.
    f.numbers[100] = 7;
    f.numbers[101] = 8;
    f.texts[131] = "late";
    zone.write_par(0, f);
    support::select_revision(support::Revision::drapeline);
    int lines = 0;
    ASSERT_EQ(liparb(0, par, parstr.data(), PARSTR_LEN, &lines), 0);
    EXPECT_EQ(lines, 100);
    EXPECT_FLOAT_EQ(par[99], 7.0f);
    EXPECT_FLOAT_EQ(par[100], 0.0f);
    EXPECT_EQ(text(131), padded(""));

    // Their writer: PAR(44) = 2.1, the gap taken off without the factor,
    // 79 and 91-95 not scaled.
    zone.put_ec(2.0f);
    zone.put_entry(31, "      .050                 gap");
    razpar(par, parstr.data(), PARSTR_LEN);
    par[9] = 0.3f;
    par[3] = 5.0f;
    par[78] = 4.0f;
    par[91] = 6.0f;
    ASSERT_EQ(ecparn(0, par, parstr.data(), PARSTR_LEN), 0);
    auto out = lines_of(zone.toolpath_file(0, ".par"));
    ASSERT_EQ(out.size(), 100u);
    // Stays 2.1 with a zone factor of 2 in force, so the writer does not divide it.
    EXPECT_EQ(out[43].substr(0, 14), "       2.10000");
    // The later order would give 0.3 / 2 - 0.05 = 0.1, so this value tells the two writers apart.
    EXPECT_EQ(out[9].substr(0, 14), "        .12500");  // (0.3 - 0.05) / 2
    EXPECT_EQ(out[3].substr(0, 14), "       2.50000");
    EXPECT_EQ(out[78], "       4.00000   :  79");
    EXPECT_EQ(out[91].substr(0, 14), "       6.00000");
}
