/*
 * Checks how units are opened, found, shared and released, and which bytes that leaves in the
 * file. A unit variable holding 0 asks an open for a free unit and receives its number; any other
 * value claims that unit or fails. Value calls such as fbputi and fbgeti name no unit: they work
 * on the one chosen by the last fbwrite_next or fbread_next, and report into the status variable
 * given there. A pending record reaches the file at close at the latest, so the byte checks come
 * after it.
 */
#include "support/recunits.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/recaccess.h"
#include "support/recdirect.h"
#include "support/revision.h"
#include "support/status.h"
#include "support/tests/record_fixture.h"

namespace {

using namespace support;
using support_test::le32;
using support_test::slurp;
using support_test::spit;

// Going through unsigned char stops bytes above 0x7F from being sign-extended into the higher
// ones, and the top byte is widened to unsigned before it is shifted into the sign bit.
std::int32_t be32(const std::string& s, std::size_t at) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<unsigned char>(s[at])) << 24 |
                                     static_cast<unsigned char>(s[at + 1]) << 16 |
                                     static_cast<unsigned char>(s[at + 2]) << 8 |
                                     static_cast<unsigned char>(s[at + 3]));
}

using RecUnits = support_test::RecordFileTest;

TEST_F(RecUnits, NewEmptySequentialFileIsExactlyTheHeader) {
    // st starts at 1 to show that a successful open sets it to 0.
    int unit = 0, st = 1;
    fbopen_seq(unit, path("a.seq"), 2, st);
    ASSERT_EQ(st, 0);
    EXPECT_GT(unit, 0);
    fbclose(unit, st);
    ASSERT_EQ(st, 0);
    std::string f = slurp(path("a.seq"));
    ASSERT_EQ(f.size(), 160u);
    EXPECT_EQ(f.substr(0, 4), "ZQTM");
    EXPECT_EQ(le32(f, 4), -1);
    EXPECT_EQ(le32(f, 8), 160);
    EXPECT_EQ(le32(f, 12), 160);
    EXPECT_EQ(le32(f, 16), 0);
    EXPECT_EQ(le32(f, 20), 0);
    EXPECT_EQ(f[24], 0);
    EXPECT_EQ(f[152], 1);
    EXPECT_EQ(f[153], 1);
    EXPECT_EQ(f[154], 1);
    EXPECT_EQ(f[155], 1);
    // Byte 156 is the mark that the exit handler and fb_close_all set to 1. A normal close leaves
    // it 0.
    EXPECT_EQ(f[156], 0);

    // Read mode needs a record; update mode appends at 160.
    int u2 = 0;
    fbopen_seq(u2, path("a.seq"), 1, st);
    EXPECT_EQ(st, ERR_READ);
    EXPECT_FALSE(fb_unit(u2)->is_open());
    u2 = 0;
    fbopen_seq(u2, path("a.seq"), 3, st);
    ASSERT_EQ(st, 0);
    fbwrite_next(u2, st);
    fbputi(7);
    fbclose(u2, st);
    ASSERT_EQ(st, 0);
    f = slurp(path("a.seq"));
    // The first record starts right behind the header, so the last-record offset stays 160 and the
    // count alone tells this file from an empty one.
    EXPECT_EQ(le32(f, 8), 160);
    EXPECT_EQ(le32(f, 16), 1);
    EXPECT_EQ(f.substr(164, 6), std::string("001I \0", 6));
}

TEST_F(RecUnits, OpenFailuresLeaveTheUnitClosed) {
    // At 200 bytes the file is longer than a header, so it is refused for its content and not for
    // its size.
    spit(path("bad.seq"), std::string(200, 'x'));
    int du = 0, dst = 0;
    fbopen_direct(du, path("d.dir"), 2, "1I", dst);
    ASSERT_EQ(dst, 0);
    fbclose(du, dst);
    struct Case {
        std::string name;
        int mode;
        int status;
    } cases[] = {
        {path("bad.seq"), 1, ERR_NOTREC},     {path("bad.seq"), 3, ERR_NOTREC},
        {path("d.dir"), 1, ERR_BADMODE},      {path("d.dir"), 3, ERR_BADMODE},
        {path("missing.seq"), 1, ERR_NOFILE}, {path("missing.seq"), 3, ERR_NOFILE},
        {path("x.seq"), 4, ERR_BADMODE},      {std::string(128, 'n'), 2, ERR_BADMODE},
        {"/dev/full", 2, ERR_WRITE},  // the header cannot reach the disk
    };
    for (const Case& c : cases) {
        // A fixed unit number, not 0, lets the check after the failed open look at the very unit
        // that was asked for.
        int unit = 3, st = 0;
        fbopen_seq(unit, c.name, c.mode, st);
        EXPECT_EQ(st, c.status) << c.name << " mode " << c.mode;
        EXPECT_FALSE(fb_unit(3)->is_open());
    }
    int unit = -2, st = 0;
    fbopen_seq(unit, path("x.seq"), 2, st);
    EXPECT_EQ(st, ERR_BADUNIT);
    int u = 0;
    EXPECT_EQ(fb_close_unit(5), ERR_NOTOPEN);
    fbclose(0, u);
    EXPECT_EQ(u, ERR_BADUNIT);
}

TEST_F(RecUnits, FreeUnitSearch) {
    int st = 0, u20 = 20;
    fbopen_seq(u20, path("u20"), 2, st);
    ASSERT_EQ(st, 0);
    // Units 1 to 16 are free here and still passed over, so a program gets them by naming them.
    EXPECT_EQ(fb_free_unit(), 17);
    fb_close_all();

    for (int u = 1; u <= 16; ++u) {
        int unit = u;
        fbopen_seq(unit, path(("f" + std::to_string(u)).c_str()), 2, st);
        ASSERT_EQ(st, 0);
    }
    int unit = 0;
    // The number is reported but not reserved, which is why the open below receives 17 as well.
    fbunit(unit, st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(unit, 17);
    // An open given 0 takes that unit.
    unit = 0;
    fbopen_seq(unit, path("g"), 2, st);
    EXPECT_EQ(unit, 17);
}

TEST_F(RecUnits, BusyUnitKeepsOwnersStatus) {
    int owner = 0, unit = 5;
    fbopen_seq(unit, path("b.seq"), 2, owner);
    ASSERT_EQ(owner, 0);
    // This ties unit 5 to the variable owner. The refused open that follows must leave the tie
    // alone, or the fbgets failure would land in other.
    fbwrite_next(5, owner);
    int other = 0, u = 5;
    fbopen_seq(u, path("c.seq"), 2, other);
    EXPECT_EQ(other, ERR_UNITBUSY);
    other = 0;
    // A value-level failure on unit 5 goes to the owner's status only.
    char text[4];
    fbgets(text, sizeof text);
    EXPECT_EQ(owner, ERR_PASTEND);
    EXPECT_EQ(other, 0);
    EXPECT_TRUE(fb_unit(5)->is_open());
}

TEST_F(RecUnits, FailedCloseReleasesTheUnit) {
    int unit = 0, st = 0;
    fbopen_seq(unit, path("r.seq"), 2, st);
    fbwrite_next(unit, st);
    // 13 runs: the pending record cannot be written.
    for (int i = 0; i < 13; ++i) {
        if (i % 2)
            fbputr(1.0f);
        else
            fbputi(1);
    }
    EXPECT_EQ(st, 0);
    EXPECT_EQ(fb_close_unit(unit), ERR_SYNTAX);
    EXPECT_FALSE(fb_unit(unit)->is_open());
    std::string f = slurp(path("r.seq"));
    EXPECT_EQ(f.size(), 160u);
    EXPECT_EQ(le32(f, 16), 0);
    // The number left in unit is claimed again, which works because the failed close gave it up.
    // The file still opens for update, as its header was not touched by the lost record.
    fbopen_seq(unit, path("r.seq"), 3, st);
    EXPECT_EQ(st, 0);
}

TEST_F(RecUnits, NameTrimming) {
    int unit = 0, st = 0;
    // Blanks, tabs and NUL bytes at the end of a name are cut off before the file is created.
    fbopen_seq(unit, path("n1.seq") + " \t\0 " + std::string(3, '\0'), 2, st);
    ASSERT_EQ(st, 0);
    fbclose(unit, st);
    EXPECT_EQ(slurp(path("n1.seq")).size(), 160u);

    std::string high = path("n2.seq") + "\xE9";
    unit = 0;
    fbopen_seq(unit, high, 2, st);
    ASSERT_EQ(st, 0);
    fbclose(unit, st);
    EXPECT_EQ(slurp(high).size(), 160u);
    EXPECT_EQ(access(path("n2.seq").c_str(), F_OK), -1);

    // Under this revision, bytes such as 0xE9 and 0xFF at the end are cut like blanks, while the
    // case above kept 0xE9 as part of the name.
    select_revision(Revision::steepscan);
    unit = 0;
    fbopen_seq(unit, path("n3.seq") + "\xE9\xFF", 2, st);
    ASSERT_EQ(st, 0);
    fbclose(unit, st);
    EXPECT_EQ(slurp(path("n3.seq")).size(), 160u);
}

TEST_F(RecUnits, ReversedMagicKeepsItsByteOrder) {
    // A big-endian file holding one record "001I " with the integer 1.
    std::string rec = std::string("001I \0", 6) + std::string("\0\0\0\1", 4);
    std::string h(160, '\0');
    auto be = [&](std::size_t at, std::int32_t v) {
        for (int i = 0; i < 4; ++i) h[at + i] = static_cast<char>(static_cast<std::uint32_t>(v) >> (24 - 8 * i));
    };
    h.replace(0, 4, "MTQZ");
    be(4, -1);
    be(8, 160);
    be(12, 160);
    be(16, 1);
    h[152] = h[153] = h[154] = h[155] = 1;
    // The prefix holds length 10, six descriptor bytes and four of data, and previous length 0, as
    // there is no earlier record.
    std::string file = h + std::string("\0\x0a\0\0", 4) + rec;
    spit(path("be.seq"), file);

    int unit = 0, st = 0;
    fbopen_seq(unit, path("be.seq"), 1, st);
    ASSERT_EQ(st, 0);
    EXPECT_TRUE(fb_unit(unit)->swapped());
    fbread_next(unit, st);
    std::int32_t v = 0;
    fbgeti(v);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(v, 1);
    fbclose(unit, st);
    EXPECT_EQ(slurp(path("be.seq")), file);  // read mode never rewrites

    unit = 0;
    fbopen_seq(unit, path("be.seq"), 3, st);
    ASSERT_EQ(st, 0);
    fbwrite_next(unit, st);
    fbputi(258);
    fbputd(2.5);
    fbclose(unit, st);
    ASSERT_EQ(st, 0);
    std::string f = slurp(path("be.seq"));
    EXPECT_EQ(f.substr(0, 4), "MTQZ");
    EXPECT_EQ(be32(f, 4), -1);
    // Record 2 starts at 160 + 4 + 10 = 174 and has a body of 10 + 1 + 4 + 8 = 23 bytes, 0x17. Its
    // data starts at 174 + 4 + 11 = 189, with 258 as 0x0102. The double 2.5 is 0x4004000000000000,
    // reversed over all eight bytes and not in two halves.
    EXPECT_EQ(be32(f, 8), 174);
    EXPECT_EQ(be32(f, 16), 2);
    // Second record: header (length 23, previous 10) big-endian.
    EXPECT_EQ(f.substr(174, 4), std::string("\0\x17\0\x0a", 4));
    EXPECT_EQ(f.substr(178, 11), std::string("001I 001D \0", 11));
    EXPECT_EQ(f.substr(189, 4), std::string("\0\0\x01\x02", 4));
    EXPECT_EQ(f.substr(193, 8), std::string("\x40\x04\0\0\0\0\0\0", 8));

    unit = 0;
    fbopen_seq(unit, path("be.seq"), 1, st);
    fbread_next(unit, st);
    fbgeti(v);
    fbread_next(unit, st);
    std::int32_t w = 0;
    double d = 0;
    fbgeti(w);
    fbgetd(d);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(w, 258);
    EXPECT_EQ(d, 2.5);
}

TEST_F(RecUnits, ExitHandlerClosesOpenUnits) {
    std::string p = path("child.seq");
    std::string q = path("child2.seq");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int unit = 0, st = 0;
        fbopen_seq(unit, p, 2, st);
        fbwrite_next(unit, st);
        fbputi(42);
        // After a close-all the handler is registered again with the next unit.
        fb_close_all();
        unit = 0;
        fbopen_seq(unit, q, 2, st);
        fbwrite_next(unit, st);
        fbputi(43);
        // std::exit runs the registered handlers, which _exit would skip. It does not unwind the
        // stack, so st still exists while the open unit is being closed. Code 3 tells the parent
        // that a call failed.
        std::exit(st == 0 ? 0 : 3);
    }
    int ws = 0;
    // The handler writes while the child ends, so the files may be read only after this wait.
    waitpid(pid, &ws, 0);
    ASSERT_TRUE(WIFEXITED(ws));
    ASSERT_EQ(WEXITSTATUS(ws), 0);
    for (const auto& [name, value] : {std::pair{p, 42}, std::pair{q, 43}}) {
        std::string f = slurp(name);
        EXPECT_EQ(f[156], 1) << name;
        EXPECT_EQ(le32(f, 16), 1);
        int unit = 0, st = 0;
        fbopen_seq(unit, name, 1, st);
        fbread_next(unit, st);
        std::int32_t v = 0;
        fbgeti(v);
        EXPECT_EQ(st, 0);
        EXPECT_EQ(v, value);
        fbclose(unit, st);
    }
    // A normal close in update mode clears the mark again.
    int unit = 0, st = 0;
    fbopen_seq(unit, p, 3, st);
    fbclose(unit, st);
    EXPECT_EQ(slurp(p)[156], 0);
}

TEST_F(RecUnits, CloseAllMarksWrittenUnitsOnly) {
    int a = 0, b = 0, st = 0;
    fbopen_seq(a, path("w.seq"), 2, st);
    fbclose(a, st);
    a = 0;
    fbopen_seq(a, path("w.seq"), 3, st);
    fbopen_seq(b, path("w2.seq"), 2, st);
    // No record is written to either unit: being open for creation or update is enough for the
    // mark to be set.
    fb_close_all();
    EXPECT_EQ(slurp(path("w.seq"))[156], 1);
    EXPECT_EQ(slurp(path("w2.seq"))[156], 1);
    EXPECT_EQ(fb_current(), nullptr);
}

}  // namespace
