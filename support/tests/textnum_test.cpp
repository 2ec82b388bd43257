/*
 * Checks the routines that trim, shift, classify and format fixed-length text, and the building of
 * numbered file names. Most of them work on blank-padded buffers without a terminating NUL, so the
 * expected values are padded to the full length by a small helper. The file name tests also depend
 * on process-wide state, the environment and the selected revision, which their fixture sets up
 * and puts back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "support/config.h"
#include "support/revision.h"
#include "support/textnum.h"
#include "tmpdir.h"

using namespace support;

namespace {
// Pads with blanks up to len, and cuts a text that is longer.
std::string buf(std::string s, std::size_t len) {
    s.resize(len, ' ');
    return s;
}
}  // namespace

TEST(TextRoutines, TrimsCasesAndShifts) {
    EXPECT_EQ(longch("ab  ", 4), 2);
    EXPECT_EQ(longch("    ", 4), 0);
    EXPECT_EQ(longch("ab\0\0", 4), 4);  // NUL characters count
    std::string t = buf("abc dEf", 10);
    majchn(t.data(), t.size());
    EXPECT_EQ(t, buf("ABC DEF", 10));
    t = buf("abcdef", 8);
    // From the second character on, two characters are dropped and the tail moves left: "abcdef"
    // becomes "adef", with blanks filling the end. A shift of 0 changes nothing.
    decalg(t.data(), t.size(), 2, 2);
    EXPECT_EQ(t, buf("adef", 8));
    decalg(t.data(), t.size(), 1, 0);
    EXPECT_EQ(t, buf("adef", 8));
    t = buf("   ab", 7);
    cadrag(t.data(), t.size());
    EXPECT_EQ(t, buf("ab", 7));
    t = " a\tb c\x01";
    int count = -1;
    // Tabs and control characters go as well as blanks. The count is that of the characters kept,
    // 3 of the 7 here.
    supblc(t.data(), t.size(), count);
    EXPECT_EQ(t, buf("abc", 7));
    EXPECT_EQ(count, 3);
    t = "   ";
    supblc(t.data(), t.size(), count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(t, "   ");
    EXPECT_EQ(hexent("1f  ", 4), 31);
    EXPECT_EQ(hexent("FF", 2), 255);
}

TEST(TextRoutines, EstnumKinds) {
    // Kind 0 asks for an integer and kind 1 for a real; result 1 means the text is accepted. A
    // real may end in a bare exponent letter ("2E") or use d for it, but needs a digit before the
    // exponent.
    struct {
        const char* text;
        int kind, result;
    } cases[] = {
        {"  -12", 0, 1}, {"1.5", 0, 0}, {"1.5E-3", 1, 1}, {"+.5", 1, 1}, {"2E", 1, 1},   {"E5", 1, 0},  {"1.2.3", 1, 0},
        {"1E2.5", 1, 0}, {"-", 1, 0},   {"", 1, 0},       {"1 2", 0, 0}, {"1d-2", 1, 1}, {"1-2", 0, 0}, {".", 1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(estnum(c.text, std::strlen(c.text), c.kind), c.result) << c.text << " " << c.kind;
}

TEST(NumberRoutines, DigitsAndTexts) {
    char c;
    nbchif(c, 0);
    EXPECT_EQ(c, '1');
    // The minus sign counts as a character, so -45 needs 3.
    nbchif(c, -45);
    EXPECT_EQ(c, '3');
    nbchif(c, 123456789);
    EXPECT_EQ(c, '9');
    nbchif(c, -123456789);
    EXPECT_EQ(c, '9');  // does not fit: nine asterisks

    char t10[10];
    ientch(t10, 42);
    EXPECT_EQ(std::string(t10, 10), buf("42", 10));
    ientch(t10, 16777217);  // exact, not through a single-precision real
    EXPECT_EQ(std::string(t10, 10), buf("16777217", 10));
    // With its sign the number takes 11 characters, one more than the field, which is then filled
    // with asterisks.
    ientch(t10, -2147483647);
    EXPECT_EQ(std::string(t10, 10), std::string(10, '*'));

    char t30[30];
    reelch(t30, 2.5f, 2);
    EXPECT_EQ(std::string(t30, 30), buf("2.50", 30));
    // The zero before the decimal point is left out: -0.25 with three decimals gives "-.250".
    reelch(t30, -0.25f, 3);
    EXPECT_EQ(std::string(t30, 30), buf("-.250", 30));

    char t12[12];
    float out = 0;
    // The text is right-justified with one blank after it, and the rounded value also comes back
    // as a number.
    round_real(3.14159f, 2, t12, sizeof t12, out);
    EXPECT_EQ(std::string(t12, 12), "       3.14 ");
    EXPECT_EQ(out, 3.14f);

    char words[3 * 4];
    int count = -1;
    const char* text = "  ab  c";
    // A run of blanks separates words just once. The three cells of 4 characters get "ab", "c"
    // and, for the unused one, blanks.
    decoup(text, std::strlen(text), 3, words, 4, count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(std::string(words, 12), "ab  c       ");

    char num[8];
    numout(12, "..", num, sizeof num);
    EXPECT_EQ(std::string(num, 8), buf("12", 8));
    // From 10000 on the number splits in two: 30012 is 3 * 10000 + 12, written as the remainder, a
    // point and the quotient, "12.3".
    numout(30012, ". ", num, sizeof num);
    EXPECT_EQ(std::string(num, 8), buf("12.3", 8));
}

class Nomout : public testing::Test {
protected:
    support_test::TempDir dir;
    void SetUp() override {
        ::setenv("QRLZONE", dir.file("zone").c_str(), 1);
        ::setenv("QRLTMPDIR", dir.file("tmp").c_str(), 1);
        // Comes after the variables are set, so that no settings held from an earlier test stand
        // in for them.
        config_reset_for_tests();
    }
    void TearDown() override {
        // The selected revision outlives a test, so a test that switches it must not leave it to
        // the next.
        select_revision(Revision::passlink33);
        ::unsetenv("QRLZONE");
        ::unsetenv("QRLTMPDIR");
        config_reset_for_tests();
    }
};

TEST_F(Nomout, NamesWithoutBlanksPerRevision) {
    select_revision(Revision::passlink33);
    struct {
        int n;
        const char* name;
    } cases[] = {{12, "zone/outil12.par"},     {30012, "zone/outil12.3.par"}, {10000, "zone/outil0.1.par"},
                 {9999, "zone/outil9999.par"}, {0, "tmp/outil.par"},          {-5, "zone/outil-5.par"}};
    // Under this revision only 0 goes to the temporary directory, and a negative number keeps its
    // sign in the zone name. 10000 has remainder 0 and quotient 1, hence "0.1".
    for (const auto& c : cases) EXPECT_EQ(nomout(c.n, ".par"), dir.file(c.name)) << c.n;
    char name[200];
    nomout(12, name, sizeof name, ".res  ");
    EXPECT_EQ(std::string(name, sizeof name), buf(dir.file("zone/outil12.res"), sizeof name));

    select_revision(Revision::drapeline);
    // Here 30012 is not split, and a negative number gives the unnumbered temporary name.
    EXPECT_EQ(nomout(30012, ".par"), dir.file("zone/outil30012.par"));
    EXPECT_EQ(nomout(-3, ".par"), dir.file("tmp/outil.par"));
}
