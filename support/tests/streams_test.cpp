/*
 * Runs the numbered stream slots through temporary files: what a read or write does to line ends
 * and blanks, which status each open mode gives, and what happens when every slot is taken. An
 * open hands back a slot and a status, the reads, writes and closes then take that slot, and a
 * failed open gives slot -1. The cstream_ calls work with C strings, while openc, readc and writec
 * take explicit lengths and pad or trim with blanks. Both families share one slot table, so a test
 * may open with one and close with the other.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "support/status.h"
#include "support/streams.h"
#include "tmpdir.h"

using namespace support;
using support_test::slurp;
using support_test::spit;
using support_test::TempDir;

namespace {
// Reads until the first status other than OK. The text of that last call is kept too, because an
// unfinished final line arrives together with an error status.
std::string read_all(int slot, std::vector<int>* statuses) {
    std::string out;
    char b[64];
    int st;
    do {
        cstream_readline(slot, b, sizeof b, st);
        statuses->push_back(st);
        out += std::string(b) + "|";
    } while (st == OK);
    return out;
}
}  // namespace

TEST(Streams, LineEndsAreStripped) {
    TempDir t;
    // Every carriage return before the line feed goes, so "crcr\r\r\n" reads as "crcr". The final
    // "last" has no line feed: its text is delivered with ERR_READ, and only the next call gives
    // ERR_EOF.
    spit(t.file("a.txt"), "lf\ncrlf\r\ncrcr\r\r\n\nlast");
    int slot, st;
    cstream_open(slot, t.file("a.txt").c_str(), 1, st);
    ASSERT_EQ(st, OK);
    std::vector<int> statuses;
    EXPECT_EQ(read_all(slot, &statuses), "lf|crlf|crcr||last|");
    EXPECT_EQ(statuses, (std::vector<int>{OK, OK, OK, OK, ERR_READ}));
    char b[8];
    cstream_readline(slot, b, sizeof b, st);
    EXPECT_EQ(st, ERR_EOF);
    EXPECT_STREQ(b, "");
    closec(slot, st);
    EXPECT_EQ(st, OK);
    closec(slot, st);
    EXPECT_EQ(st, ERR_NOTOPEN);
    cstream_readline(slot, b, sizeof b, st);  // closed slot: a status, no crash
    EXPECT_EQ(st, ERR_NOTOPEN);
}

TEST(Streams, LongLinesComeInPieces) {
    TempDir t;
    spit(t.file("l.txt"), std::string(1500, 'x') + "\r\n" + std::string(1023, 'y') + "\n");
    int slot, st;
    openc(slot, t.file("l.txt").c_str(), t.file("l.txt").size(), 1, st);
    ASSERT_EQ(st, OK);
    std::string text(2000, '?');
    readc(slot, text.data(), text.size(), st);
    EXPECT_EQ(st, ERR_TOOLONG);
    // A piece holds at most 1023 characters even though the buffer has room for 2000. The 1500 x's
    // come as 1023 and then 477, each blank-padded to 2000, and ERR_TOOLONG marks the piece that
    // has more to follow.
    EXPECT_EQ(text, std::string(1023, 'x') + std::string(977, ' '));
    readc(slot, text.data(), text.size(), st);
    EXPECT_EQ(st, OK);
    EXPECT_EQ(text, std::string(477, 'x') + std::string(1523, ' '));
    char small[5];
    readc(slot, small, sizeof small, st);  // 1023 bytes and its line feed: whole
    EXPECT_EQ(st, OK);
    EXPECT_EQ(std::string(small, 5), "yyyyy");
    closec(slot, st);
}

TEST(Streams, WritesAndModes) {
    TempDir t;
    std::string name = t.file("w.txt") + "   ";
    int slot, st;
    openc(slot, name.c_str(), name.size(), 2, st);
    ASSERT_EQ(st, OK);
    // A record of blanks alone keeps one blank, whereas "abc   " loses all its trailing ones.
    writec(slot, "          ", 10, st);
    writec(slot, "abc   ", 6, st);
    cstream_writeline(slot, "x y", st);
    EXPECT_EQ(st, OK);
    closec(slot, st);
    EXPECT_EQ(slurp(t.file("w.txt")), " \r\nabc\r\nx y\r\n");

    cstream_open(slot, t.file("w.txt").c_str(), -3, st);  // append
    writec(slot, "z", 1, st);
    closec(slot, st);
    EXPECT_EQ(slurp(t.file("w.txt")), " \r\nabc\r\nx y\r\nz\r\n");

    cstream_open(slot, t.file("none").c_str(), 1, st);
    EXPECT_EQ(slot, -1);
    EXPECT_EQ(st, ERR_NOTOPEN);
    cstream_open(slot, (t.file("no/dir")).c_str(), 2, st);
    EXPECT_EQ(st, ERR_CREATE);
    cstream_open(slot, t.file("w.txt").c_str(), 4, st);
    EXPECT_EQ(st, ERR_BADMODE);
    EXPECT_EQ(slot, -1);
    // A directory is not opened to read as an empty file.
    std::filesystem::create_directory(t.file("d.txt"));
    for (int mode : {0, 1, 3}) {
        cstream_open(slot, t.file("d.txt").c_str(), mode, st);
        EXPECT_EQ(slot, -1) << mode;
        EXPECT_EQ(st, ERR_NOTOPEN) << mode;
    }
}

TEST(Streams, FullTableGivesAStatusAndKeepsNothingOpen) {
    TempDir t;
    spit(t.file("s.txt"), "a\n");
    std::vector<int> slots;
    int slot, st;
    for (int i = 0; i < CSTREAM_SLOTS; ++i) {
        cstream_open(slot, t.file("s.txt").c_str(), 1, st);
        ASSERT_EQ(st, OK);
        slots.push_back(slot);
    }
    // Slots are handed out from 0 upwards, and once all are closed the next open gets 0 again.
    EXPECT_EQ(slots.front(), 0);
    EXPECT_EQ(slots.back(), 99);
    cstream_open(slot, t.file("s.txt").c_str(), 1, st);
    EXPECT_EQ(slot, -1);
    EXPECT_EQ(st, ERR_FAIL);
    for (int s : slots) closec(s, st);
    cstream_open(slot, t.file("s.txt").c_str(), 1, st);
    EXPECT_EQ(slot, 0);
    closec(slot, st);
}
