/*
 * Writes record files with the put calls, checks their raw bytes, and reads them back with the get
 * calls. Puts and gets name no unit: they work on the record selected by the last write or read
 * call and report into the status variable given to that call. A record stays pending after its
 * puts until another record call or the close writes it, so the bytes are inspected after a close.
 * Damaged and byte-swapped files are built by hand to test the checks on reading.
 */
#include "support/recaccess.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "support/recdirect.h"
#include "support/recunits.h"
#include "support/status.h"
#include "support/tests/record_fixture.h"

namespace {

using namespace support;
using support_test::le32;
using support_test::slurp;
using support_test::spit;

// Lowest byte first, so 160 becomes A0 00 00 00. The unsigned cast keeps the shift of a negative
// value well defined; -1 gives four FF bytes.
std::string le32s(std::int32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(static_cast<std::uint32_t>(v) >> (8 * i));
    return s;
}
std::string le16s(int v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }

// A sequential header with count records, the last at offset last.
std::string seq_header(int count, int last) {
    // The header is 160 bytes long, so whatever a test appends to this string is the first record,
    // at offset 160.
    std::string h(160, '\0');
    h.replace(0, 4, "ZQTM");
    h.replace(4, 4, le32s(-1));
    h.replace(8, 4, le32s(last));
    h.replace(12, 4, le32s(160));
    h.replace(16, 4, le32s(count));
    h[152] = h[153] = h[154] = h[155] = 1;
    return h;
}

using RecAccess = support_test::RecordFileTest;

TEST_F(RecAccess, SequentialRecordDescriptorAndLengths) {
    int unit = 0, st = 0;
    fbopen_seq(unit, path("s"), 2, st);
    fbwrite_next(unit, st);
    fbputi(5);
    const float two[2] = {1.5f, -2.0f};
    // Two reals put one by one join into a single run, 002R, which fbgetnr can later fetch in one
    // call.
    fbputr(two[0]);
    fbputr(two[1]);
    fbputl(3);  // lowest bit set: true
    fbwrite_next(unit, st);
    fbputw(-2);
    fbclose(unit, st);
    ASSERT_EQ(st, 0);
    std::string f = slurp(path("s"));
    // (29, 0), "001I 002R 001L " and its NUL, then 13 data bytes.
    EXPECT_EQ(f.substr(160, 4), le16s(29) + le16s(0));
    EXPECT_EQ(f.substr(164, 16), std::string("001I 002R 001L \0", 16));
    EXPECT_EQ(f.substr(180, 4), le32s(5));
    EXPECT_EQ(f[192], 1);
    // The second record starts at 160 + 4 + 29 = 193. Its own length is 8, six bytes for "001W "
    // with its NUL and two for the short, followed by the length of the record before it.
    EXPECT_EQ(f.substr(193, 4), le16s(8) + le16s(29));
    EXPECT_EQ(le32(f, 8), 193);
    EXPECT_EQ(le32(f, 16), 2);
    EXPECT_EQ(f.size(), 193u + 4 + 8);

    unit = 0;
    fbopen_seq(unit, path("s"), 1, st);
    fbread_next(unit, st);
    ASSERT_EQ(st, 0);
    std::int32_t i = 0, l = 0;
    float r[2] = {};
    float bad = 0;
    fbgetr(bad);  // the next run is I
    // A get of the wrong type must not move the cursor: the fbgeti below still finds the 5.
    EXPECT_EQ(st, ERR_TYPE);
    EXPECT_EQ(fb_current()->last_status, ERR_TYPE);
    fbgeti(i);
    fbgetnr(2, r);
    fbgetl(l);
    EXPECT_EQ(i, 5);
    EXPECT_EQ(r[0], 1.5f);
    EXPECT_EQ(r[1], -2.0f);
    EXPECT_EQ(l, 1);
    st = 0;
    fbgeti(i);  // a fifth value
    EXPECT_EQ(st, ERR_PASTEND);
    // Sticky: the next read succeeds but reports the earlier failure.
    int st2 = 0;
    fbread_next(unit, st2);
    EXPECT_EQ(st2, ERR_PASTEND);
    std::int16_t w = 0;
    fbgetw(w);
    EXPECT_EQ(w, -2);
    fbread_next(unit, st2);
    EXPECT_EQ(st2, ERR_EOF);
}

TEST_F(RecAccess, WriteAfterReadsAppends) {
    int unit = 0, st = 0;
    fbopen_seq(unit, path("s"), 2, st);
    for (int k = 1; k <= 3; ++k) {
        fbwrite_next(unit, st);
        fbputi(k);
    }
    fbclose(unit, st);
    // Reading records 1 and 2 of 3, then writing, must not overwrite record 3.
    unit = 0;
    fbopen_seq(unit, path("s"), 3, st);
    int s1 = 0;
    // The unit is set back by hand to before record 1, at offset 160, so that the two reads return
    // records 1 and 2 and leave record 3 ahead of the position.
    fb_unit(unit)->current_record = 0;
    fb_seek(*fb_unit(unit), 160);
    fbread_next(unit, s1);
    fbread_next(unit, s1);
    fbwrite_next(unit, s1);
    fbputi(4);
    fbclose(unit, s1);
    ASSERT_EQ(s1, 0);
    unit = 0;
    fbopen_seq(unit, path("s"), 1, st);
    for (int k = 1; k <= 4; ++k) {
        std::int32_t v = 0;
        fbread_next(unit, st);
        fbgeti(v);
        EXPECT_EQ(v, k);
    }
    EXPECT_EQ(st, 0);
}

TEST_F(RecAccess, StringValues) {
    int unit = 0, st = 0;
    fbopen_seq(unit, path("s"), 2, st);
    fbwrite_next(unit, st);
    // One byte in front of the text holds a string's length, so 300 characters cannot be stored.
    fbputs(std::string(300, 'a'));
    EXPECT_EQ(st, ERR_TOOSMALL);
    fbclose(unit, st);

    unit = 0;
    st = 0;
    fbopen_seq(unit, path("s"), 2, st);
    fbwrite_next(unit, st);
    // Trailing blanks are dropped: ten characters are stored as the length 6 and abcdef. The
    // characters of fbputnc get no length byte, because their count already stands in the run
    // 002C.
    fbputs("abcdef    ");
    fbputnc("xy");
    fbclose(unit, st);
    ASSERT_EQ(st, 0);
    std::string f = slurp(path("s"));
    EXPECT_EQ(f.substr(164, 11), std::string("001S 002C \0", 11));
    EXPECT_EQ(f.substr(175, 9), std::string("\x06"
                                            "abcdefxy",
                                            9));

    unit = 0;
    fbopen_seq(unit, path("s"), 1, st);
    fbread_next(unit, st);
    char text[4];
    // The four bytes are filled to the end and no NUL is added, which is why the text is compared
    // by its length.
    fbgets(text, sizeof text);
    EXPECT_EQ(st, ERR_TOOSMALL);
    EXPECT_EQ(std::string(text, 4), "abcd");
    char two[2];
    fbgetnc(two, 2);  // the cursor moved past the whole string
    EXPECT_EQ(std::string(two, 2), "xy");
}

TEST_F(RecAccess, LengthsReadFromTheFileAreChecked) {
    struct Case {
        const char* what;
        std::string record;  // header and bytes of the only record
        int read_status;
        int get_status;
    } cases[] = {
        // Record longer than the file.
        {"long record", le16s(40) + le16s(0) + std::string("001I \0", 6) + le32s(1), ERR_READ, 0},
        {"negative length", le16s(-5) + le16s(0) + std::string(10, 'x'), ERR_READ, 0},
        // No NUL ends the descriptor.
        {"descriptor", le16s(10) + le16s(0) + std::string("001I 001I "), ERR_SYNTAX, 0},
        // The descriptor promises more than the record holds.
        {"data", le16s(8) + le16s(0) + std::string("002I \0", 6) + "ab", 0, ERR_PASTEND},
        // A string length past the record's end.
        {"string",
         le16s(9) + le16s(0) + std::string("001S \0", 6) +
             "\x09"
             "ab",
         0, ERR_PASTEND},
    };
    for (const Case& c : cases) {
        // The header is valid in each case, so the open in mode 1 succeeds and the damage shows up
        // later. The long record claims 40 bytes where 10 follow; the string claims 9 characters
        // where 2 are left.
        spit(path("c"), seq_header(1, 160) + c.record);
        int unit = 0, st = 0;
        fbopen_seq(unit, path("c"), 1, st);
        ASSERT_EQ(st, 0) << c.what;
        fbread_next(unit, st);
        EXPECT_EQ(st, c.read_status) << c.what;
        // A record whose length and descriptor hold together is read without error; the shortage
        // then appears at the get, as with 002I, which needs 8 data bytes and has 2.
        if (st == 0) {
            std::int32_t v[2];
            char s[20];
            if (std::string(c.what) == "string")
                fbgets(s, sizeof s);
            else
                fbgetni(2, v);
            EXPECT_EQ(st, c.get_status) << c.what;
        }
        fbclose(unit, st);
    }
    // Update mode checks the last record lies inside the file.
    spit(path("c"), seq_header(1, 160) + le16s(400) + le16s(0) + "001I ");
    // The record claims 400 bytes and 5 follow its header. Mode 1 reports such a length at the
    // read, but mode 3 must refuse it at the open, before anything is appended behind it.
    int unit = 0, st = 0;
    fbopen_seq(unit, path("c"), 3, st);
    EXPECT_EQ(st, ERR_READ);
}

TEST_F(RecAccess, DirectPutsAreCheckedAgainstTheDescriptor) {
    int unit = 0, st = 0;
    fbopen_direct(unit, path("d"), 2, "2I,7R", st);
    ASSERT_EQ(st, 0);
    const std::int32_t ints[3] = {1, 2, 3};
    const float reals[7] = {1, 2, 3, 4, 5, 6, 7};
    fbwrite_direct(unit, 1, st);
    // The type fits but the run holds two values, so the array is refused as too large for it.
    fbputni(3, ints);
    EXPECT_EQ(st, ERR_TOOSMALL);
    fbclose(unit, st);

    unit = 0;
    st = 0;
    fbopen_direct(unit, path("d"), 2, "2I,7R", st);
    fbwrite_direct(unit, 1, st);
    fbputni(2, ints);
    fbputnr(7, reals);
    // Both runs are used up, so there is no run left to compare the type with and the status is
    // ERR_PASTEND.
    fbputr(8.0f);
    EXPECT_EQ(st, ERR_PASTEND);
    fbclose(unit, st);
    unit = 0;
    st = 0;
    fbopen_direct(unit, path("d"), 2, "2I,7R", st);
    fbwrite_direct(unit, 1, st);
    // The layout begins with integers; a put cannot skip a run to reach the reals.
    fbputr(1.0f);
    EXPECT_EQ(st, ERR_TYPE);
    fbclose(unit, st);

    unit = 0;
    st = 0;
    fbopen_direct(unit, path("d"), 2, "2I,7R", st);
    fbwrite_direct(unit, 1, st);
    fbputni(2, ints);
    fbputnr(7, reals);
    fbwrite_direct(unit, 2, st);
    fbputni(2, ints);  // reals keep their blank value
    fbclose(unit, st);
    ASSERT_EQ(st, 0);
    std::string f = slurp(path("d"));
    // 299 is the header of 160, the descriptor "002I 007R " with its NUL, 11, and record 0 with
    // 128. Each of the two records takes 9 x 4 = 36 bytes.
    ASSERT_EQ(f.size(), 299u + 72);
    EXPECT_EQ(f.substr(299, 8), le32s(1) + le32s(2));
    EXPECT_EQ(le32(f, 307), 0x3F800000);
    // Record 2 starts at 299 + 36 = 335 and its reals follow the two integers, at 343. They were
    // never put, so they show the blank value.
    for (int k = 0; k < 7; ++k) EXPECT_EQ(le32(f, 343 + 4 * k), 0x7F7FFFFF);
}

TEST_F(RecAccess, GapsRecordZeroAndRanges) {
    int unit = 0, st = 0;
    fbopen_direct(unit, path("d"), 2, "1I", st);
    for (int n = 1; n <= 2; ++n) {
        fbwrite_direct(unit, n, st);
        fbputi(n * 10);
    }
    fbwrite_direct(unit, 5, st);
    fbputi(50);
    EXPECT_EQ(fb_current()->header.count, 4);  // 3 and 4 are written, 5 is pending
    // Record 0 holds 128 bytes whatever the record length; its buffer never shrinks.
    fbwrite_direct(unit, 0, st);
    // The layout 1I does not bind record 0: 32 integers of 4 bytes fill its 128 bytes exactly, and
    // one more byte is refused.
    for (int k = 0; k < 32; ++k) fbputi(1000 + k);
    EXPECT_EQ(st, 0);
    fbputc('x');
    EXPECT_EQ(st, ERR_PASTEND);
    fbclose(unit, st);
    // The close replaces the status with its own result; the refused byte does not count against
    // it.
    EXPECT_EQ(st, 0);

    unit = 0;
    st = 0;
    fbopen_direct(unit, path("d"), 1, "1I", st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(fb_unit(unit)->header.count, 5);
    // The records skipped between 2 and 5 read back as the blank integer, the largest 32-bit
    // value.
    const std::int32_t want[] = {10, 20, 2147483647, 2147483647, 50};
    for (int n = 1; n <= 5; ++n) {
        std::int32_t v = 0;
        fbread_direct(unit, n, st);
        fbgeti(v);
        EXPECT_EQ(v, want[n - 1]) << n;
    }
    fbread_direct(unit, 0, st);
    std::int32_t r0[32];
    fbgetni(32, r0);
    EXPECT_EQ(r0[0], 1000);
    EXPECT_EQ(r0[31], 1031);
    EXPECT_EQ(st, 0);
    std::int32_t extra;
    fbgeti(extra);  // a 33rd integer
    EXPECT_EQ(st, ERR_PASTEND);
    fbclose(unit, st);

    unit = 0;
    st = 0;
    fbopen_direct(unit, path("d"), 3, "1I", st);
    int s6 = 0;
    // The file ends at record 5, and reading past it is an end of file even in a mode that may
    // write.
    fbread_direct(unit, 6, s6);
    EXPECT_EQ(s6, ERR_EOF);
    fbclose(unit, st);
    unit = 0;
    fbopen_direct(unit, path("d"), 3, "1I", st);
    int sneg = 0;
    fbwrite_direct(unit, -1, sneg);
    EXPECT_EQ(sneg, ERR_EOF);
    fbclose(unit, st);
    unit = 0;
    fbopen_direct(unit, path("d"), 1, "1I", st);
    // This unit is left open; the fixture closes it in TearDown.
    int sm = 0;
    fbwrite_direct(unit, 1, sm);
    EXPECT_EQ(sm, ERR_BADMODE);
    int so = 0;
    fbread_next(77, so);
    EXPECT_EQ(so, ERR_NOTOPEN);
}

TEST_F(RecAccess, WriteNextAfterAFailedReadStartsAtTheRecord) {
    int unit = 0, st = 0;
    fbopen_direct(unit, path("d"), 2, "2I", st);
    for (int n = 1; n <= 3; ++n) {
        fbwrite_direct(unit, n, st);
        const std::int32_t v[2] = {n, n};
        fbputni(2, v);
    }
    fbclose(unit, st);
    ASSERT_EQ(st, 0);
    // Cut the file inside record 2: reading it stops part-way.
    const long rec2 = 166 + 128 + 8;
    ASSERT_EQ(truncate(path("d").c_str(), rec2 + 3), 0);
    unit = 0;
    fbopen_direct(unit, path("d"), 3, "2I", st);
    ASSERT_EQ(st, 0);
    int sr = 0;
    fbread_direct(unit, 2, sr);
    EXPECT_EQ(sr, ERR_READ);
    int sw = 0;
    // The write goes to the record whose read failed and has to seek to its start first.
    // Continuing from where the read stopped would put the 7 at rec2 + 3.
    fbwrite_next(unit, sw);
    const std::int32_t w[2] = {7, 8};
    fbputni(2, w);
    fbclose(unit, sw);
    std::string f = slurp(path("d"));
    ASSERT_GE(f.size(), static_cast<std::size_t>(rec2 + 8));
    EXPECT_EQ(f.substr(rec2, 8), le32s(7) + le32s(8));
}

TEST_F(RecAccess, OtherByteOrderDirectValues) {
    int unit = 0, st = 0;
    fbopen_direct(unit, path("d"), 2, "1I,1W,1D,1L,1C", st);
    fbwrite_direct(unit, 1, st);
    fbputi(1);
    fbputw(2);
    fbputd(-1.0);
    fbputl(0);
    fbputc('q');
    fbclose(unit, st);
    ASSERT_EQ(st, 0);
    // Turn the file into its big-endian twin.
    std::string f = slurp(path("d"));
    std::string g = f;
    g.replace(0, 4, "MTQZ");
    // Swaps the five 32-bit header fields at 4 to 23. The bytes come from f, which stays as it
    // was, so no swap reads a byte already replaced.
    for (int at = 4; at < 24; at += 4)
        for (int i = 0; i < 4; ++i) g[at + i] = f[at + 3 - i];
    // Record 1 lies behind record 0, whose offset is in the header at 12. It is taken from f,
    // because le32 would misread the swapped field in g.
    std::size_t r1 = static_cast<std::size_t>(le32(f, 12)) + 128;
    // Within the record the integer is at 0, the short at 4 and the double at 6 to 13. The logical
    // and the character are single bytes and need no swap.
    for (int i = 0; i < 4; ++i) g[r1 + i] = f[r1 + 3 - i];
    g[r1 + 4] = f[r1 + 5];
    g[r1 + 5] = f[r1 + 4];
    for (int i = 0; i < 8; ++i) g[r1 + 6 + i] = f[r1 + 13 - i];
    spit(path("d"), g);
    EXPECT_EQ(g.substr(r1, 4), std::string("\0\0\0\1", 4));

    unit = 0;
    fbopen_direct(unit, path("d"), 3, "1I,1W,1D,1L,1C", st);
    ASSERT_EQ(st, 0);
    // One value is put, so the rest of record 2 shows that blanks are stored in the file's byte
    // order too.
    fbwrite_direct(unit, 2, st);
    fbputi(1);
    fbclose(unit, st);
    std::string h = slurp(path("d"));
    EXPECT_EQ(h.substr(0, 4), "MTQZ");
    // A record is 4 + 2 + 8 + 1 + 1 = 16 bytes long.
    std::size_t r2 = r1 + 16;
    EXPECT_EQ(h.substr(r2, 4), std::string("\0\0\0\1", 4));
    EXPECT_EQ(h.substr(r2 + 4, 2), "\x7f\xff");  // blank short in big-endian order
    EXPECT_EQ(h.substr(r2 + 14, 2), "\x01*");    // L and C bytes as they are

    unit = 0;
    fbopen_direct(unit, path("d"), 1, "1I,1W,1D,1L,1C", st);
    fbread_direct(unit, 1, st);
    // The logical starts at 5 so that the expected 0 can only come from the file.
    std::int32_t i = 0, l = 5;
    std::int16_t w = 0;
    double d = 0;
    char c = 0;
    fbgeti(i);
    fbgetw(w);
    fbgetd(d);
    fbgetl(l);
    fbgetc(c);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(i, 1);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(d, -1.0);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(c, 'q');
    fbread_direct(unit, 2, st);
    fbgeti(i);
    EXPECT_EQ(i, 1);
}

}  // namespace
