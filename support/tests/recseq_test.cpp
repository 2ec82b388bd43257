/*
 * Apart from a pure text check of descriptors, drives the rw_ calls on real files and checks the
 * results both through the calls and in the raw bytes. The offsets rest on one layout: a 160-byte
 * header, then records made of a 4-byte prefix (own length, previous length), the descriptor text
 * with a closing 0, and the data. A write given record number 0 appends and hands back the new
 * number, while a positive number replaces that record, so n is set to 0 before appends. Units are
 * closed before the bytes are checked, so that the file is complete on disk.
 */
#include "support/recseq.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <unistd.h>

#include "support/recaccess.h"
#include "support/recunits.h"
#include "support/status.h"
#include "support/tests/record_fixture.h"

namespace {

using namespace support;
using support_test::le16;
using support_test::le32;
using support_test::slurp;

class RecSeq : public support_test::RecordFileTest {
protected:
    // Mode 2 creates the file, and unit 0 asks for a free unit, whose number comes back in the
    // same variable. EXPECT is used because the fatal ASSERT macros need a function returning
    // void.
    int create(const char* n) {
        int unit = 0, st = 0;
        fbopen_seq(unit, path(n), 2, st);
        EXPECT_EQ(st, 0);
        return unit;
    }
};

TEST(RwDescriptor, Layouts) {
    // A missing count and a count of 0 both become 1, blanks and commas both separate, and the x
    // in "3xR" is passed over. Twelve groups of five characters fit, and a thirteenth is
    // ERR_TOOSMALL. A count has three digits, so 1000 is a syntax error.
    struct Case {
        const char* layout;
        int status;
        const char* descriptor;
    } cases[] = {
        {"001C 002C 001I ", 0, "001C 002C 001I "},
        {"1C,2C,1I", 0, "001C 002C 001I "},
        {"0S 3xR", 0, "001S 003R "},
        {"C C C C C C C C C C C C", 0, "001C 001C 001C 001C 001C 001C 001C 001C 001C 001C 001C 001C "},
        {"C C C C C C C C C C C C C", ERR_TOOSMALL, ""},
        {"5Q", ERR_SYNTAX, ""},
        {"1000I", ERR_SYNTAX, ""},
    };
    for (const Case& c : cases) {
        std::string d;
        EXPECT_EQ(rw_make_descriptor(c.layout, d), c.status) << c.layout;
        if (c.status == 0) {
            EXPECT_EQ(d, c.descriptor);
        }
    }
}

TEST_F(RecSeq, AppendReadAndPositions) {
    int unit = create("z");
    int st = 0, n = 0;
    char a = 'a', b = 'b', c = 'c';
    std::int32_t i = 11;
    rw_write(unit, n, "001C 002C 001I ", st, {a, b, c, i});
    EXPECT_EQ(st, 0);
    EXPECT_EQ(n, 1);
    n = 0;
    char x = 'x', y = 'y', z = 'z';
    std::int32_t j = -22;
    rw_write(unit, n, "001C 002C 001I ", st, {x, y, z, j});
    EXPECT_EQ(n, 2);
    fbclose(unit, st);
    std::string f = slurp(path("z"));
    EXPECT_EQ(le16(f, 160), 23);  // 15 + 1 + 7
    EXPECT_EQ(le16(f, 189), 23);  // previous length of record 2
    // Offset 8 holds the start of the last record, 160 + 4 + 23 = 187, and offset 16 the number of
    // records.
    EXPECT_EQ(le32(f, 8), 187);
    EXPECT_EQ(le32(f, 16), 2);

    unit = 0;
    fbopen_seq(unit, path("z"), 1, st);
    char r1 = 0, r2 = 0, r3 = 0;
    std::int32_t ri = 0;
    rw_read(unit, 2, "001C 002C 001I ", st, {r1, r2, r3, ri});
    EXPECT_EQ(st, 0);
    EXPECT_EQ(std::string({r1, r2, r3}), "xyz");
    EXPECT_EQ(ri, -22);
    // The layout is compared with the stored descriptor as a text.
    for (const char* other : {"003C 001I ", "1C,2C,1I", "001C 002C 001I", " 001C 002C 001I "}) {
        rw_read(unit, 2, other, st, {r1, r2, r3, ri});
        EXPECT_EQ(st, ERR_SYNTAX) << other;
    }
    rw_read(unit, 3, "001C 002C 001I ", st, {r1, r2, r3, ri});
    EXPECT_EQ(st, ERR_READ);
    // Wrong kinds of variables or too few of them are refused.
    float wrong = 0;
    rw_read(unit, 1, "001C 002C 001I ", st, {r1, r2, r3, wrong});
    EXPECT_EQ(st, ERR_TYPE);
    rw_read(unit, 1, "001C 002C 001I ", st, {r1, r2});
    EXPECT_EQ(st, ERR_TOOSMALL);
    int len = 0;
    rw_data_length(unit, 1, len);
    EXPECT_EQ(len, 7 - 3);
    rw_data_length(unit, 9, len);
    EXPECT_EQ(len, ERR_READ);
    EXPECT_EQ(fb_unit(unit)->status_ref, nullptr);
    int s2 = 0;
    // Seeking the end leaves the last record, 2, as the current one, with the position just behind
    // it: 187 + 4 + 23 = 214.
    rw_seek_end(unit, s2);
    EXPECT_EQ(fb_unit(unit)->current_record, 2);
    EXPECT_EQ(fb_unit(unit)->position, 214);
}

// A record that cannot reach a full disk is reported at once and never
// counted; the file keeps its records and takes new ones once there is room.
TEST_F(RecSeq, FullDiskFailsTheWriteAndKeepsTheFile) {
    const std::string layout = "001C 001S ";
    const std::string text(100, 't');
    char c = 'c';
    int unit = create("full"), st = 0, n = 0;
    rw_write(unit, n, layout, st, {c, RwIn(text)});
    ASSERT_EQ(st, 0);
    fbclose(unit, st);
    const std::string before = slurp(path("full"));
    for (bool twice : {false, true}) {
        // One record takes 4 + 10 + 1 + 1 + 1 + 100 = 117 bytes: prefix, descriptor, closing 0,
        // character, length byte and text. Ten spare bytes cannot hold it. The limit ends with the
        // loop body, so the append after the loop has room.
        support_test::FileSizeLimit full(before.size() + 10);
        unit = 0;
        fbopen_seq(unit, path("full"), 3, st);
        ASSERT_EQ(st, 0);
        n = 0;
        rw_write(unit, n, layout, st, {c, RwIn(text)});
        EXPECT_EQ(st, ERR_WRITE) << twice;
        // The second pass writes again on the same open unit, to show that a failed write does not
        // make the next one look successful.
        if (twice) {
            n = 0;
            rw_write(unit, n, layout, st, {c, RwIn(text)});
            EXPECT_EQ(st, ERR_WRITE);
        }
        fbclose(unit, st);
        EXPECT_EQ(st, 0);
        std::string f = slurp(path("full"));
        EXPECT_EQ(le32(f, 16), 1);
        EXPECT_EQ(le32(f, 8), 160);
    }
    unit = 0;
    fbopen_seq(unit, path("full"), 3, st);
    n = 0;
    rw_write(unit, n, layout, st, {c, RwIn(text)});
    EXPECT_EQ(st, 0);
    EXPECT_EQ(n, 2);
    fbclose(unit, st);
    unit = 0;
    fbopen_seq(unit, path("full"), 1, st);
    for (int r : {1, 2}) {
        char rc = 0;
        std::string rt;
        rw_read(unit, r, layout, st, {rc, RwOut(rt)});
        EXPECT_EQ(st, 0);
        EXPECT_EQ(rt, text);
    }
}

TEST_F(RecSeq, ReplaceInPlaceKeepsCountAndLastOffset) {
    int unit = create("z");
    int st = 0, n = 0;
    char k = 'k';
    // Value-1 bytes at the end of a text are padding: they reserve room but are not counted in the
    // length byte. The body is 15 + 1 + 3 + 1 + 80 = 100 bytes, which fixes what a later
    // replacement may hold.
    std::string pad5 = "short" + std::string(75, '\1');
    rw_write(unit, n, "001C 002C 001S ", st, {k, k, k, pad5});
    ASSERT_EQ(st, 0);
    n = 0;
    std::int32_t tail = 99;
    rw_write(unit, n, "001I ", st, {tail});
    std::int32_t count = fb_unit(unit)->header.count;
    std::int32_t last = fb_unit(unit)->header.last_or_end;

    std::string pad60 = std::string(60, 'L') + std::string(20, '\1');
    n = 1;
    rw_write(unit, n, "001C 002C 001S ", st, {k, k, k, pad60});
    EXPECT_EQ(st, 0);
    EXPECT_EQ(fb_unit(unit)->header.count, count);
    EXPECT_EQ(fb_unit(unit)->header.last_or_end, last);
    // With this text the data would need 3 + 1 + 81 = 85 bytes, one more than the 84 the record
    // has.
    std::string s81(81, 'm');
    rw_write(unit, n, "001C 002C 001S ", st, {k, k, k, s81});
    EXPECT_EQ(st, ERR_TOOSMALL);
    // Shorter data: a 0 after them, the old tail kept.
    std::int32_t one = 1;
    rw_write(unit, n, "001I 002C 001C ", st, {one, k, k, k});
    EXPECT_EQ(st, 0);
    // A text of value-1 padding keeps its first character.
    n = 0;
    std::string ones(4, '\1');
    rw_write(unit, n, "001S ", st, {ones});
    EXPECT_EQ(n, 3);
    fbclose(unit, st);

    std::string f = slurp(path("z"));
    EXPECT_EQ(f.size(), 160u + 104 + 14 + 15);
    EXPECT_EQ(le32(f, 16), 3);
    EXPECT_EQ(le16(f, 160), 100);  // record length unchanged
    EXPECT_EQ(f.substr(164, 16), std::string("001I 002C 001C \0", 16));
    // Data starts at 160 + 4 + 15 + 1 = 180, since the new descriptor is as long as the old one.
    // The integer and three characters fill 180 to 186 and the 0 lands on 187. The L text ran from
    // 184 to 243, so its characters show again from 188.
    EXPECT_EQ(le32(f, 180), 1);
    EXPECT_EQ(f.substr(184, 3), "kkk");
    EXPECT_EQ(f[187], 0);
    EXPECT_EQ(f.substr(188, 10), std::string(10, 'L'));  // rest of the 60-character text
    EXPECT_EQ(f[f.size() - 5], 1);                       // length byte of the padded text

    unit = 0;
    fbopen_seq(unit, path("z"), 3, st);
    char c1, c2, c3;
    std::int32_t v = 0;
    rw_read(unit, 2, "001I ", st, {v});
    EXPECT_EQ(v, 99);
    n = 0;
    std::string t = "abc" + std::string(7, '\1');
    rw_write(unit, n, "001C 002C 001S ", st, {k, k, k, t});
    n = 4;
    std::string t2 = "abcdefgh";
    rw_write(unit, n, "001C 002C 001S ", st, {k, k, k, t2});
    char buf[16];
    rw_read(unit, 4, "001C 002C 001S ", st, {c1, c2, c3, RwOut(buf, sizeof buf)});
    EXPECT_EQ(st, 0);
    EXPECT_STREQ(buf, "abcdefgh");
    char small[4];
    rw_read(unit, 4, "001C 002C 001S ", st, {c1, c2, c3, RwOut(small, sizeof small)});
    EXPECT_EQ(st, ERR_TOOSMALL);
    // Appending after reads goes after the last record.
    rw_read(unit, 1, "001I 002C 001C ", st, {v, c1, c2, c3});
    n = 0;
    rw_write(unit, n, "001I ", st, {tail});
    EXPECT_EQ(n, 5);
    EXPECT_EQ(fb_unit(unit)->header.count, 5);
}

TEST_F(RecSeq, OtherByteOrder) {
    int unit = create("z");
    int st = 0, n = 0;
    std::int32_t a = 7;
    rw_write(unit, n, "001I ", st, {a});
    fbclose(unit, st);
    std::string f = slurp(path("z"));
    std::string g = f;
    g.replace(0, 4, "MTQZ");
    // Turns the file into its big-endian twin: the five header integers at 4 to 23, the two 16-bit
    // lengths at 160 and 162, and the integer at 170, behind the prefix, five descriptor
    // characters and the 0. Bytes are read from f and stored in g, so none is used after it has
    // changed.
    for (int at = 4; at < 24; at += 4)
        for (int i = 0; i < 4; ++i) g[at + i] = f[at + 3 - i];
    std::swap(g[160], g[161]);
    std::swap(g[162], g[163]);
    for (int i = 0; i < 4; ++i) g[170 + i] = f[173 - i];
    {
        std::ofstream o(path("z"), std::ios::binary | std::ios::trunc);
        o << g;
    }
    unit = 0;
    fbopen_seq(unit, path("z"), 3, st);
    ASSERT_EQ(st, 0);
    std::int32_t b = 0x01020304;
    n = 0;
    rw_write(unit, n, "001I ", st, {b});
    EXPECT_EQ(n, 2);
    std::int32_t ra = 0, rb = 0;
    rw_read(unit, 1, "001I ", st, {ra});
    rw_read(unit, 2, "001I ", st, {rb});
    EXPECT_EQ(st, 0);
    EXPECT_EQ(ra, 7);
    EXPECT_EQ(rb, 0x01020304);
    fbclose(unit, st);
    std::string h = slurp(path("z"));
    EXPECT_EQ(h.substr(0, 4), "MTQZ");
    // The appended record starts at 160 + 4 + 10 = 174. Its own and the previous length are both
    // 10, high byte first, because an update keeps the byte order of the file.
    EXPECT_EQ(h.substr(174, 4), std::string("\0\x0a\0\x0a", 4));
    EXPECT_EQ(h.substr(184, 4), "\x01\x02\x03\x04");
}

}  // namespace
