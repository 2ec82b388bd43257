/*
 * Drives the zone store through its calls and checks the number each one hands back, the bytes
 * left in zone.inf and whether zone.lck is gone. The argument n works both ways: a read searches
 * from the record after n, a put with 0 appends, with -1 reuses a deleted record that has room,
 * and with a positive n replaces that record. Afterwards n holds the record number or an error
 * code, so tests set it anew before an unrelated call. Later tests bring in journals, forked
 * processes and an injected clock, to check locks and what remains after failures and exits.
 */
#include "support/zonestore.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/diag.h"
#include "support/journal.h"
#include "support/process.h"
#include "support/recunits.h"
#include "support/revision.h"
#include "support/status.h"
#include "support/tests/zonedir_fixture.h"

namespace {

using namespace support;
using support_test::exists;
using support_test::le16;
using support_test::le32;
using support_test::slurp;
using support_test::spit;

// Offsets of the record headers of a sequential record file.
std::vector<size_t> record_offsets(const std::string& f) {
    // Follows the lengths from record to record: the count is at byte 16, the first record starts
    // at 160, and a length does not include its own 4-byte header. A record at 160 with length 23
    // puts the next at 160 + 4 + 23 = 187. The size test stops the walk when the count promises
    // more than the file holds, so callers should check the number of offsets returned.
    std::vector<size_t> out;
    int count = le32(f, 16);
    size_t off = 160;
    for (int i = 0; i < count && off + 4 <= f.size(); ++i) {
        out.push_back(off);
        off += 4 + static_cast<size_t>(le16(f, off));
    }
    return out;
}

class ZoneTest : public support_test::ZoneStoreTest {
protected:
    // Returns exactly len characters of the first record with this id, padded with blanks, or all
    // blanks when there is none. The padded read writes no terminator, hence the string built from
    // an explicit length. len must not exceed the 300 bytes of buf.
    std::string text(int id, int len = 60) {
        char buf[300];
        int n = 0;
        zone_fget_id(n, id, buf, len);
        last_n = n;
        return std::string(buf, static_cast<size_t>(len));
    }
    int last_n = 0;
};

// A search that finds nothing must not create a store. The two read forms differ on a miss: the
// padded text read overwrites the whole buffer with blanks, so no 'q' survives, while the read of
// a real leaves the caller's 7 alone.
TEST_F(ZoneTest, EmptyZoneReadsEofAndLeavesNoFile) {
    char buf[60];
    std::memset(buf, 'q', sizeof buf);
    int n = 0;
    zone_fget_id(n, 31, buf, 60);
    EXPECT_EQ(n, ERR_EOF);
    EXPECT_EQ(std::string(buf, 60), std::string(60, ' '));
    EXPECT_FALSE(exists(inf));
    EXPECT_FALSE(exists(lck));

    float ec = 7;
    n = 0;
    zone_get_ec(n, ec);
    EXPECT_EQ(n, ERR_EOF);
    EXPECT_EQ(ec, 7);
    EXPECT_FALSE(exists(inf));
}

TEST_F(ZoneTest, RecordLayoutOfRealAndText) {
    int n = 0;
    zone_put_ec(n, 2.5f);
    EXPECT_EQ(n, 1);
    std::string t60(60, 'g');
    n = 0;
    zone_fput_id(n, 31, t60.data(), 60);
    EXPECT_EQ(n, 2);
    EXPECT_FALSE(exists(lck));

    std::string f = slurp(inf);
    ASSERT_GE(f.size(), 160u);
    EXPECT_EQ(f.substr(0, 4), "ZQTM");
    EXPECT_EQ(le32(f, 16), 2);
    auto offs = record_offsets(f);
    ASSERT_EQ(offs.size(), 2u);
    // "EC": 16 bytes of descriptor, " EC", the real.
    EXPECT_EQ(offs[0], 160u);
    // The length is 16 bytes of descriptor + 3 of key + 4 of real = 23.
    EXPECT_EQ(le16(f, 160), 23);
    // The second half of the header repeats the length of the record before, so it is 0 here and
    // 23 in the next record.
    EXPECT_EQ(le16(f, 162), 0);
    EXPECT_EQ(f.substr(164, 16), std::string("001C 002C 001R ") + '\0');
    EXPECT_EQ(f.substr(180, 3), " EC");
    float r;
    std::memcpy(&r, f.data() + 183, 4);
    EXPECT_EQ(r, 2.5f);
    // Entry 31: length byte 60, then the text padded with 0x01 to 80.
    size_t o = offs[1];
    // 16 of descriptor + 3 of key + 1 length byte + 80 of text = 100. The record itself starts at
    // 187, right after the 27 bytes of the first one.
    EXPECT_EQ(le16(f, o), 100);
    EXPECT_EQ(le16(f, o + 2), 23);
    EXPECT_EQ(f.substr(o + 4, 16), std::string("001C 002C 001S ") + '\0');
    EXPECT_EQ(f.substr(o + 20, 3), " 31");
    EXPECT_EQ(static_cast<unsigned char>(f[o + 23]), 60);
    EXPECT_EQ(f.substr(o + 24, 60), t60);
    EXPECT_EQ(f.substr(o + 84, 20), std::string(20, '\x01'));
    EXPECT_EQ(le32(f, 8), static_cast<int>(o));  // last-record offset

    float ec = 0;
    n = 0;
    zone_get_ec(n, ec);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(ec, 2.5f);
}

// An id above 99 either names a lettered key, as 106 does "EC", or falls back to its last two
// digits. So 31, 131 and 231 reach the same entry, and what is written under one is read under the
// others.
TEST_F(ZoneTest, IdsNameKeysAndNumberedEntries) {
    struct Case {
        int id;
        const char* key;
    };
    const Case cases[] = {{31, "31"}, {131, "31"}, {231, "31"}, {0, "00"},  {100, "00"},
                          {7, "07"},  {106, "EC"}, {101, "PJ"}, {112, "CH"}};
    for (const Case& c : cases) EXPECT_EQ(zone_id_key(c.id), c.key) << c.id;

    int n = 0;
    zone_put_id(n, 131, "via 131");
    ASSERT_EQ(n, 1);
    EXPECT_EQ(text(31, 20), "via 131" + std::string(13, ' '));
    EXPECT_EQ(text(231, 20), "via 131" + std::string(13, ' '));
    n = 0;
    zone_put_id(n, 100, "entry zero");
    EXPECT_EQ(text(0, 12), "entry zero  ");
    // Keys by id: the scale factor is 106.
    float s = 1.25f;
    n = 0;
    zone_fput_id(n, 106, &s, 4);
    float back = 0;
    n = 0;
    zone_get_ec(n, back);
    EXPECT_EQ(back, 1.25f);
    char four[4];
    n = 0;
    // The return value is the size the record needs, given even when the buffer is refused, so a
    // caller can tell from 4 how much to provide. n carries the error.
    EXPECT_EQ(zone_get_id(n, 106, four, 3), 4);
    EXPECT_EQ(n, ERR_TOOSMALL);
    n = 0;
    EXPECT_EQ(zone_get_id(n, 106, four, 4), 4);
    EXPECT_EQ(n, 3);
    std::memcpy(&back, four, 4);
    EXPECT_EQ(back, 1.25f);
}

// Text is stored in a field of 80, 160 or 240 characters and must be shorter than its field. So 79
// still fits the first (16 + 3 + 1 + 80 = 100), 80 moves up to the second (180), and 240 fits none
// and is refused.
TEST_F(ZoneTest, TextSizesAndPaddedReads) {
    struct Case {
        int len;
        int record_length;  // 0: refused
    };
    const Case cases[] = {{0, 100}, {60, 100}, {79, 100}, {80, 180}, {159, 180}, {160, 260}, {239, 260}, {240, 0}};
    int expect_count = 0;
    for (const Case& c : cases) {
        std::string t(static_cast<size_t>(c.len), 'a');
        int n = 0;
        zone_fput_id(n, 40, t.data(), c.len);
        if (c.record_length == 0) {
            EXPECT_EQ(n, ERR_TOOLONG) << c.len;
            continue;
        }
        ++expect_count;
        ASSERT_EQ(n, expect_count) << c.len;
        std::string f = slurp(inf);
        auto offs = record_offsets(f);
        ASSERT_EQ(offs.size(), static_cast<size_t>(expect_count));
        EXPECT_EQ(le16(f, offs.back()), c.record_length) << c.len;
        int size = 0;
        int m = n;
        zone_record_size(m, size);
        EXPECT_EQ(m, n);
        // The reported size leaves out descriptor and key, 16 + 3 = 19 bytes, but counts the
        // length byte: a record of 100 gives 81.
        EXPECT_EQ(size, c.record_length - 19) << c.len;
    }
    EXPECT_EQ(le32(slurp(inf), 16), expect_count);  // the refused text left the store unchanged

    // 60 characters with trailing blanks kept.
    std::string t60 = std::string(55, 'z') + "     ";
    int n = 0;
    zone_fput_id(n, 31, t60.data(), 60);
    ASSERT_GT(n, 0);
    EXPECT_EQ(text(31, 60), t60.substr(0, 59) + " ");
    EXPECT_EQ(text(31, 61), t60 + " ");
    char buf[100];
    std::memset(buf, 'q', sizeof buf);
    n = 0;
    // The length byte holds 60, so the five trailing blanks count as text and the result is 60,
    // not 55.
    EXPECT_EQ(zone_get_id(n, 31, buf, 100), 60);
    EXPECT_EQ(std::string(buf), t60);
}

TEST_F(ZoneTest, WriteAppendsThenReplacesInPlace) {
    std::string a(60, 'a'), b(60, 'b');
    int n = 0;
    // A read of length 0 asks only whether the entry is there. It leaves the text in a untouched
    // for the put that follows.
    zone_fget_id(n, 31, &a[0], 0);
    EXPECT_EQ(n, ERR_EOF);
    n = 0;
    zone_fput_id(n, 31, a.data(), 60);
    EXPECT_EQ(n, 1);
    n = 0;
    zone_put_ec(n, 3.0f);
    int found = 0;
    zone_find_id(found, 31);
    EXPECT_EQ(found, 1);
    // found still holds 1 from the search, so this put replaces record 1. The count staying at 2
    // shows that nothing was appended.
    zone_fput_id(found, 31, b.data(), 60);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(le32(slurp(inf), 16), 2);
    EXPECT_EQ(text(31, 61), b + " ");
    int m = 0;
    zone_find_id(m, 31);
    EXPECT_EQ(m, 1);
    // m is 1 from the call before, so the search goes on with record 2 and runs off the end.
    // Looping over all the records of an id works the same way.
    zone_find_id(m, 31);
    EXPECT_EQ(m, ERR_EOF);
    // A position beyond the last record fails in the positioning.
    m = 5;
    char buf[10];
    zone_get_id(m, 31, buf, 10);
    EXPECT_EQ(m, ERR_READ);
}

// A put with a positive n first compares the key stored in that record and gives ERR_TYPE when it
// differs. Without this check an outdated record number would silently overwrite another entry.
TEST_F(ZoneTest, ReplacingAnotherKeysRecordIsRefused) {
    std::string a(60, 'a');
    int n = 0;
    zone_fput_id(n, 31, a.data(), 60);
    ASSERT_EQ(n, 1);
    n = 1;
    zone_put_id(n, 32, "must not land on 31");
    EXPECT_EQ(n, ERR_TYPE);
    n = 0;
    zone_put_cn(n, 5);
    ASSERT_EQ(n, 2);
    n = 2;
    zone_put_tb(n, 6);  // same kind, another key
    EXPECT_EQ(n, ERR_TYPE);
    EXPECT_EQ(text(31, 61), a + " ");
    int v = 0;
    n = 0;
    zone_get_cn(n, v);
    EXPECT_EQ(v, 5);
}

// Deleting with n = 0 frees all the records of that key and returns 0. Freed records keep their
// place and their room, so the numbers of later records do not shift: "PG" is still 4 afterwards.
// A put with -1 takes the first freed record that is large enough and appends when there is none.
TEST_F(ZoneTest, DeleteAllAndReuse) {
    int n = 0;
    zone_del_pj(n);
    EXPECT_EQ(n, ERR_READ);  // empty store
    EXPECT_FALSE(exists(inf));

    n = 0;
    zone_put_ec(n, 1.0f);  // record 1 is of another kind
    std::string small(10, 's'), big(100, 'B');
    n = 0;
    zone_put_pj(n, small.c_str());  // 2, room 81
    n = 0;
    zone_put_pj(n, big.c_str());  // 3, room 161
    n = 0;
    zone_put_pg(n, "keep");  // 4
    n = 0;
    zone_del_pj(n);
    EXPECT_EQ(n, 0);
    char buf[200];
    n = 0;
    zone_get_pj(n, buf, 200);
    EXPECT_EQ(n, ERR_EOF);
    n = 0;
    zone_get_pg(n, buf, 200);
    EXPECT_EQ(n, 4);
    EXPECT_STREQ(buf, "keep");

    // A text needing P = 160 passes over the deleted record of room 81.
    std::string t120(120, 'x');
    n = -1;
    zone_put_cm(n, t120.c_str());
    EXPECT_EQ(n, 3);
    n = -1;
    zone_put_su(n, "short");
    EXPECT_EQ(n, 2);
    n = -1;
    zone_put_su(n, "no room left");
    EXPECT_EQ(n, 5);
    EXPECT_EQ(le32(slurp(inf), 16), 5);
    // A text that is refused reserves nothing.
    n = 0;
    zone_del_su(n);
    std::string t240(240, 'y');
    n = -1;
    zone_put_su(n, t240.c_str());
    EXPECT_EQ(n, ERR_TOOLONG);
    // Records 2 and 5 are free at this point. Had the refused text claimed record 2, this put
    // would land on 5.
    n = -1;
    zone_put_su(n, "reuse");
    EXPECT_EQ(n, 2);
}

// With a positive n a delete concerns that one record and returns its number. A text under another
// key gives ERR_TYPE, a record of another kind ERR_SYNTAX, a number past the end ERR_READ.
// Deleting a record twice counts as success.
TEST_F(ZoneTest, DeleteRecordByNumber) {
    int n = 0;
    zone_put_pj(n, "pj");
    n = 0;
    zone_put_pg(n, "pg");
    n = 0;
    zone_put_cn(n, 4);
    n = 2;
    zone_del_pj(n);
    EXPECT_EQ(n, ERR_TYPE);
    n = 3;
    zone_del_pj(n);
    EXPECT_EQ(n, ERR_SYNTAX);  // another kind
    n = 1;
    zone_del_pj(n);
    EXPECT_EQ(n, 1);
    n = 1;
    zone_del_pj(n);  // already deleted
    EXPECT_EQ(n, 1);
    n = 9;
    zone_del_pj(n);
    EXPECT_EQ(n, ERR_READ);
    int size = 0;
    n = 1;
    zone_record_size(n, size);
    // A deleted record still reports its room, the length byte plus 80. This is what a later put
    // with -1 has to fit into.
    EXPECT_EQ(size, 81);
    n = 3;
    zone_record_size(n, size);
    EXPECT_EQ(size, 4);
    n = 0;
    zone_put_cb(n, 7, 8);
    zone_record_size(n, size);
    EXPECT_EQ(size, 8);
    int a = 0, b = 0;
    n = 0;
    zone_get_cb(n, a, b);
    EXPECT_EQ(a, 7);
    EXPECT_EQ(b, 8);
    // Read by its id, the pair arrives as 8 raw bytes, the first integer in front.
    n = 0;
    char pair[8];
    EXPECT_EQ(zone_get_id(n, 109, pair, 8), 8);
    std::memcpy(&a, pair, 4);
    std::memcpy(&b, pair + 4, 4);
    EXPECT_EQ(a, 7);
    EXPECT_EQ(b, 8);
}

TEST_F(ZoneTest, DeleteWholeStore) {
    int n = 0;
    zone_put_ec(n, 1.0f);
    ASSERT_TRUE(exists(inf));
    // With id -1 the record number plays no part: 5 is far beyond the single record, yet the whole
    // file goes.
    n = 5;
    zone_del_id(n, -1);
    EXPECT_EQ(n, 0);
    EXPECT_FALSE(exists(inf));
    EXPECT_FALSE(exists(lck));
}

// A single operation takes the lock and gives it back. Between zone_open and zone_close the lock
// stays in place across operations, so each step checks that it is still there.
TEST_F(ZoneTest, HeldStoreKeepsItsLock) {
    int st = -9;
    zone_open(st);
    ASSERT_EQ(st, 0);
    EXPECT_TRUE(exists(lck));
    for (int i = 0; i < 5; ++i) {
        int n = 0;
        zone_put_cn(n, i);
        EXPECT_EQ(n, i + 1);
        EXPECT_TRUE(exists(lck));
    }
    // Starting after record 4 gives the fifth entry, whose value is 4 because the loop stored i in
    // record i + 1.
    int v = -1, n = 4;
    zone_get_cn(n, v);
    EXPECT_EQ(v, 4);
    zone_close(st);
    EXPECT_EQ(st, 0);
    EXPECT_FALSE(exists(lck));
    EXPECT_EQ(le32(slurp(inf), 16), 5);
    // A held store whose file is removed recovers at the next operation.
    zone_open(st);
    n = 0;
    zone_del_id(n, -1);
    EXPECT_EQ(n, 0);
    n = 0;
    zone_put_cn(n, 9);
    EXPECT_EQ(n, 1);
    zone_close(st);
    EXPECT_FALSE(exists(lck));
    EXPECT_EQ(le32(slurp(inf), 16), 1);
}

TEST_F(ZoneTest, ZoneDirectory) {
    EXPECT_EQ(zone_dir_overridden(), 1);
    EXPECT_EQ(get_zone_dir(), dir);
    std::string spaced = dir + "/with blank";
    ASSERT_EQ(mkdir(spaced.c_str(), 0777), 0);
    set_zone_dir(spaced);
    int n = 0;
    zone_put_cn(n, 11);
    EXPECT_EQ(n, 1);
    EXPECT_TRUE(exists(spaced + "/zone.inf"));
    // Had the path been cut at its blank, the store would have gone to a file or directory named
    // "with".
    EXPECT_FALSE(exists(dir + "/with"));
    std::string longdir(200, 'd');
    EXPECT_EQ(set_zone_dir(longdir), 129);
    n = 0;
    zone_put_cn(n, 1);
    EXPECT_EQ(n, ERR_TOOLONG);  // refused, never cut
    // The environment is read through the process services, so the test can replace it without
    // touching the real one. The fixture's TearDown puts the services back.
    process::services().getenv = [](const std::string& k) -> std::optional<std::string> {
        if (k == "QRLZONE") return std::string("/zone/from/env");
        return std::nullopt;
    };
    // The result is the length of the directory now in force: "/zone/from/env" has 14 characters.
    EXPECT_EQ(reset_zone_dir(), 14);
    EXPECT_EQ(zone_dir_overridden(), 0);
    EXPECT_EQ(get_zone_dir(), "/zone/from/env");
    process::services().getenv = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
    // No second reset is needed: the variable is looked up again at each query, and without it the
    // current directory serves.
    EXPECT_EQ(get_zone_dir(), ".");
}

TEST_F(ZoneTest, UnopenableStoreIsNeverRecreated) {
    // Doubling takes the text from 46 to 92, 184 and 368 characters. That is longer than the
    // 160-byte header, so the file has to be refused for its content and not for being short.
    std::string junk = "this is not a record file, but someone's data ";
    while (junk.size() < 200) junk += junk;
    spit(inf, junk);
    int n = 0;
    zone_put_cn(n, 1);
    EXPECT_EQ(n, ERR_NOTREC);
    n = 0;
    char buf[10];
    zone_get_id(n, 31, buf, 10);
    EXPECT_EQ(n, ERR_NOTREC);
    EXPECT_EQ(slurp(inf), junk);
    EXPECT_FALSE(exists(lck));
    select_revision(Revision::drapeline);
    n = 0;
    zone_put_cn(n, 1);
    // For this revision the test asks for a failure without fixing the code. What counts is that
    // the data is left as it was.
    EXPECT_LT(n, 0);
    EXPECT_EQ(slurp(inf), junk);
}

// Makes a file unwritable even for root (immutable when privileged, else
// read-only); false when neither can be arranged.
bool make_unwritable(const std::string& file, bool on) {
    // Permission bits do not stop root, so a privileged run needs the immutable flag instead.
    if (geteuid() != 0) return chmod(file.c_str(), on ? 0444 : 0644) == 0;
    return support_test::set_immutable(file, on);
}

// A valid store that cannot be opened for update is still read, a put
// fails, and the store is never created anew over its data.
TEST_F(ZoneTest, StoreThatCannotBeUpdatedIsReadAndKept) {
    int n = 0;
    zone_put_cn(n, 12);
    ASSERT_EQ(n, 1);
    const std::string before = slurp(inf);
    if (!make_unwritable(inf, true)) GTEST_SKIP() << "cannot protect the store";
    n = 0;
    zone_put_cn(n, 13);
    const int put = n;
    int v = 0;
    n = 0;
    zone_get_cn(n, v);
    const int got = n;
    // Protection is lifted before the first check, and the results wait in put and got until then.
    // A file left immutable could not be removed with the temporary directory.
    make_unwritable(inf, false);
    EXPECT_LT(put, 0);
    EXPECT_EQ(got, 1);
    EXPECT_EQ(v, 12);
    EXPECT_EQ(slurp(inf), before);
    EXPECT_FALSE(exists(lck));
}

// A full disk fails the put that cannot be stored, keeps what the store
// held, and leaves no store a later open would refuse.
TEST_F(ZoneTest, FullDiskFailsThePutAndKeepsTheStore) {
    {
        support_test::FileSizeLimit full(100);  // room for the lock, not the header
        int n = 0;
        zone_put_cn(n, 1);
        EXPECT_EQ(n, ERR_WRITE);
    }
    EXPECT_FALSE(exists(inf));
    EXPECT_FALSE(exists(lck));
    int n = 0;
    zone_put_cn(n, 7);
    ASSERT_EQ(n, 1);
    const std::string before = slurp(inf);
    {
        // A text record takes 104 bytes, so at most its first 10 fit and the write breaks off
        // midway. The store must then go back to its one record.
        support_test::FileSizeLimit full(before.size() + 10);
        n = 0;
        zone_put_id(n, 31, "a text that does not fit");
        EXPECT_EQ(n, ERR_WRITE);
        int st = 0;
        // The same failure is repeated in a held store, where the file stays open between the
        // failed put and the close.
        zone_open(st);
        ASSERT_EQ(st, 0);
        n = 0;
        zone_put_id(n, 32, "nor does this one");
        EXPECT_EQ(n, ERR_WRITE);
        zone_close(st);
    }
    EXPECT_EQ(le32(slurp(inf), 16), 1);
    EXPECT_FALSE(exists(lck));
    n = 0;
    int v = 0;
    zone_get_cn(n, v);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(v, 7);
    n = 0;
    zone_put_id(n, 31, "room again");
    // Record 2 is still the next number, so neither failed put used one up.
    EXPECT_EQ(n, 2);
    EXPECT_EQ(text(31, 12), "room again  ");
}

TEST_F(ZoneTest, FailedLockWaitFailsTheOperation) {
    // The wait for a lock runs on the injected clock, so giving up costs no real time.
    process::FakeClock clock;
    clock.install();
    ASSERT_EQ(mkdir(lck.c_str(), 0777), 0);  // a lock that can never be taken or removed
    int n = 0;
    zone_put_cn(n, 1);
    EXPECT_EQ(n, ERR_FAIL);
    EXPECT_FALSE(exists(inf));
    n = 0;
    char buf[10];
    zone_fget_id(n, 31, buf, 10);
    EXPECT_EQ(n, ERR_FAIL);
    n = 0;
    // Journal 3 gets a record before its lock is blocked. The read therefore fails because of the
    // lock and not because the journal is missing.
    journal_put_id(3, n, 41, "x");
    ASSERT_EQ(n, 1);
    ASSERT_EQ(mkdir((dir + "/outil3.lck").c_str(), 0777), 0);
    n = 0;
    journal_fget_id(3, n, 41, buf, 10);
    EXPECT_EQ(n, ERR_FAIL);
    // A write that failed at its lock leaves no written mark behind: a later
    // read of the missing store leaves no file.
    ASSERT_EQ(rmdir(lck.c_str()), 0);
    n = 0;
    zone_get_id(n, 31, buf, 10);
    EXPECT_EQ(n, ERR_EOF);
    EXPECT_FALSE(exists(inf));
    ASSERT_EQ(rmdir((dir + "/outil3.lck").c_str()), 0);
    // The same check for a journal: journal 4 has no file yet, its put fails at the lock, and the
    // read after it must find nothing and leave no file.
    ASSERT_EQ(mkdir((dir + "/outil4.lck").c_str(), 0777), 0);
    n = 0;
    journal_put_id(4, n, 41, "x");
    EXPECT_EQ(n, ERR_FAIL);
    ASSERT_EQ(rmdir((dir + "/outil4.lck").c_str()), 0);
    n = 0;
    journal_fget_id(4, n, 41, buf, 10);
    EXPECT_EQ(n, ERR_EOF);
    EXPECT_FALSE(exists(dir + "/outil4.inf"));
    // No zone directory at all: no store can be there.
    set_zone_dir(dir + "/missing");
    const auto before = clock.ms;
    n = 0;
    float ec = 0;
    zone_get_ec(n, ec);
    // ERR_NOFILE sets a missing directory apart from an empty store (ERR_EOF) and from a lock that
    // cannot be had (ERR_FAIL). Waiting could not help here, so the clock must not have moved.
    EXPECT_EQ(n, ERR_NOFILE);
    EXPECT_EQ(clock.ms, before);  // failed at once
}

TEST_F(ZoneTest, ReadErrorIsNotNotFound) {
    int n = 0;
    zone_put_pj(n, "first");
    n = 0;
    zone_put_ec(n, 4.0f);
    std::string f = slurp(inf);
    // The "EC" record takes 4 + 23 = 27 bytes and keeps 7 of them, while the header still counts
    // two records. Reporting ERR_EOF would tell a caller that the entry does not exist and invite
    // it to write a new one.
    spit(inf, f.substr(0, f.size() - 20));  // the last record is cut short
    float ec = 9;
    n = 0;
    zone_get_ec(n, ec);
    EXPECT_EQ(n, ERR_READ);
    EXPECT_EQ(ec, 9);
    n = 0;
    char buf[10];
    // No record has this id, but the search has to pass the damaged record to know that, so it
    // fails as well.
    zone_get_id(n, 31, buf, 10);
    EXPECT_EQ(n, ERR_READ);
}

// Another process holds the store (its lock file) and lets it go after 2 s
// of the injected clock: the read waits for it, then reads, without taking
// the lock over as stale and without sleeping for real.
TEST_F(ZoneTest, ReadWaitsForAStoreHeldElsewhere) {
    int n = 0;
    zone_put_cn(n, 42);
    ASSERT_EQ(n, 1);
    process::FakeClock clock;
    clock.install();
    spit(lck, std::string("4000000") + std::string(1, '\0'));  // some other pid
    // The file's time is set to the injected epoch, so that the age of the lock is measured on the
    // same clock as the wait. With the real time the lock could look far too old or too new.
    struct timespec ts[2] = {{clock.epoch, 0}, {clock.epoch, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, lck.c_str(), ts, 0), 0);
    bool released = false;
    // Time advances only when the waiting code sleeps. The first sleep that reaches 2000 ms
    // removes the lock, as its holder would, and released keeps that from happening twice.
    process::services().sleep_ms = [&](int ms) {
        clock.ms += ms;
        if (clock.ms >= 2000 && !released) released = std::remove(lck.c_str()) == 0;
    };
    int v = 0;
    n = 0;
    zone_get_cn(n, v);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(v, 42);
    EXPECT_TRUE(released);
    EXPECT_GE(clock.ms, 2000);
    EXPECT_LT(clock.ms, 10000);
    EXPECT_FALSE(exists(lck));  // taken and given back
}

// A fatal exit while the store and a journal are held open.
TEST_F(ZoneTest, FatalExitRemovesLocksAndEmptyStore) {
    // The exit is tried in a child process, and the parent examines the files it leaves. Setup
    // failures leave through _exit with 3, 4 or 5, which skips the exit handlers and cannot be
    // confused with the 255 of a fatal stop.
    pid_t kid = fork();
    ASSERT_GE(kid, 0);
    if (kid == 0) {
        int st;
        zone_open(st);
        if (st != 0) _exit(3);
        journal_open(7, st);
        if (st != 0) _exit(4);
        if (!exists(lck) || !exists(dir + "/outil7.lck")) _exit(5);
        support::fatal("stop in test");
    }
    int ws = 0;
    ASSERT_EQ(waitpid(kid, &ws, 0), kid);
    ASSERT_TRUE(WIFEXITED(ws));
    EXPECT_EQ(WEXITSTATUS(ws), 255);
    EXPECT_FALSE(exists(lck));
    EXPECT_FALSE(exists(dir + "/outil7.lck"));
    // Neither store received a record, so no file may remain for either of them.
    EXPECT_FALSE(exists(inf));
    EXPECT_FALSE(exists(dir + "/outil7.inf"));
}

TEST_F(ZoneTest, ExitWithWrittenStoreKeepsItAndOnlyOurLockIsRemoved) {
    pid_t kid = fork();
    ASSERT_GE(kid, 0);
    if (kid == 0) {
        int st;
        zone_open(st);
        int n = 0;
        zone_put_cn(n, 5);
        // std::exit runs the exit handlers, which _exit would skip, and they are what is tested
        // here. The child reports through its status because a failed expectation in it would not
        // reach the parent.
        std::exit(n == 1 ? 0 : 1);
    }
    int ws = 0;
    ASSERT_EQ(waitpid(kid, &ws, 0), kid);
    EXPECT_EQ(WEXITSTATUS(ws), 0);
    EXPECT_FALSE(exists(lck));
    int v = 0, n = 0;
    zone_get_cn(n, v);
    EXPECT_EQ(v, 5);
}

TEST_F(ZoneTest, ExitHandlerToleratesClosedUnitAndKeepsForeignLock) {
    pid_t kid = fork();
    ASSERT_GE(kid, 0);
    if (kid == 0) {
        int st;
        zone_open(st);
        int n = 0;
        zone_put_cn(n, 6);
        fb_close_all();  // the unit is already closed when the store's handler runs
        std::exit(n == 1 ? 0 : 1);
    }
    int ws = 0;
    ASSERT_EQ(waitpid(kid, &ws, 0), kid);
    EXPECT_EQ(WEXITSTATUS(ws), 0);
    EXPECT_FALSE(exists(lck));
    int v = 0, n = 0;
    zone_get_cn(n, v);
    EXPECT_EQ(v, 6);

    // A held store that was only read, its unit closed before the store's
    // handler runs: its records must survive.
    kid = fork();
    ASSERT_GE(kid, 0);
    if (kid == 0) {
        int st;
        zone_open(st);
        // Nothing is written during this hold, and with the unit closed the handler cannot ask it
        // for a count. It must not take the store for an empty one and remove it.
        int r = 0, m = 0;
        zone_get_cn(m, r);
        fb_close_all();
        std::exit(st == 0 && m == 1 && r == 6 ? 0 : 1);
    }
    ASSERT_EQ(waitpid(kid, &ws, 0), kid);
    EXPECT_EQ(WEXITSTATUS(ws), 0);
    EXPECT_FALSE(exists(lck));
    ASSERT_TRUE(exists(inf));
    v = 0;
    n = 0;
    zone_get_cn(n, v);
    EXPECT_EQ(v, 6);

    // Our lock replaced by another process's: left alone at exit.
    kid = fork();
    ASSERT_GE(kid, 0);
    if (kid == 0) {
        int st;
        zone_open(st);
        // The lock file still exists at exit but names another process. The handler has to look at
        // the content and not just at the path before removing it.
        unlink(lck.c_str());
        spit(lck, std::string("4000000") + std::string(1, '\0'));
        std::exit(st == 0 ? 0 : 1);
    }
    ASSERT_EQ(waitpid(kid, &ws, 0), kid);
    EXPECT_EQ(WEXITSTATUS(ws), 0);
    EXPECT_EQ(slurp(lck).substr(0, 7), "4000000");
}

// The early programs fill a terminated-form buffer with blanks first: a read
// that finds nothing leaves blanks only, a found text is still terminated.
TEST_F(ZoneTest, EarlyProgramsTerminatedTextReads) {
    select_revision(Revision::steepchain);
    char buf[12];
    std::memset(buf, 'q', sizeof buf);
    int n = 0;
    zone_get_pj(n, buf, 12);
    EXPECT_EQ(n, ERR_EOF);
    EXPECT_EQ(std::string(buf, 12), std::string(12, ' '));
    n = 0;
    zone_put_pj(n, "abc");
    ASSERT_EQ(n, 1);
    n = 0;
    zone_get_pj(n, buf, 12);
    EXPECT_EQ(n, 1);
    EXPECT_STREQ(buf, "abc");
    // "abc" and its terminator take 4 of the 12 bytes, and the other 8 keep the blanks filled in
    // beforehand.
    EXPECT_EQ(std::string(buf + 4, 8), std::string(8, ' '));
    n = 0;
    zone_put_pj(n, "a text longer than the buffer");
    // Starting after record 1 skips "abc" and reaches the longer text. It is cut to 11 characters
    // plus the terminator, and n is still the record number, not an error.
    n = 1;
    zone_get_pj(n, buf, 12);
    EXPECT_EQ(n, 2);
    EXPECT_STREQ(buf, "a text long");
    char pad[12];
    n = 0;
    zone_fget_pj(n, pad, 12);
    EXPECT_EQ(std::string(pad, 12), "abc         ");
}

TEST_F(ZoneTest, EarlyProgramsDoNotExpandThePath) {
    select_revision(Revision::drapeline);
    set_zone_dir(dir + "/");
    int n = 0;
    zone_put_cn(n, 2);
    EXPECT_EQ(n, 1);
    EXPECT_TRUE(exists(inf));
    select_revision(Revision::passlink33);
    // The store was written through a path with one slash too many and is now read by another
    // revision through one with two. Repeated slashes name the same file, so both must reach the
    // same record.
    set_zone_dir(dir + "//");
    int v = 0;
    n = 0;
    zone_get_cn(n, v);
    EXPECT_EQ(v, 2);
}

// Eight processes each append 100 distinct entries to one store.
TEST_F(ZoneTest, EightProcessesAppendEightHundredEntries) {
    // Each child writes under its own id, 10 to 17, so a lost or overwritten append can be traced
    // to its process. The lock taken by each put is all that keeps the children apart.
    std::vector<pid_t> kids;
    for (int k = 0; k < 8; ++k) {
        pid_t p = fork();
        ASSERT_GE(p, 0);
        if (p == 0) {
            int bad = 0;
            for (int i = 0; i < 100; ++i) {
                std::string t = std::to_string(k) + ":" + std::to_string(i);
                int n = 0;
                zone_put_id(n, 10 + k, t.c_str());
                if (n <= 0) bad = 1;
            }
            // _exit keeps the child from running the test program's exit handlers and from going
            // on to the parent's checks.
            _exit(bad);
        }
        kids.push_back(p);
    }
    for (pid_t p : kids) {
        int ws = 0;
        ASSERT_EQ(waitpid(p, &ws, 0), p);
        EXPECT_EQ(WEXITSTATUS(ws), 0);
    }
    EXPECT_EQ(le32(slurp(inf), 16), 800);
    int st;
    // Holding the store lets the 8 × 101 reads below share one lock instead of taking it each
    // time.
    zone_open(st);
    ASSERT_EQ(st, 0);
    for (int k = 0; k < 8; ++k) {
        std::set<std::string> seen;
        // n is carried from read to read, so each call continues after the record found before.
        // The loop ends at the first error, and the check after it makes sure that this was the
        // end of the store.
        int n = 0;
        for (;;) {
            char buf[40];
            zone_get_id(n, 10 + k, buf, 40);
            if (n <= 0) break;
            seen.insert(buf);
        }
        EXPECT_EQ(n, ERR_EOF);
        // The set drops repeated texts, so 100 distinct ones together with the total of 800 show
        // that nothing was lost or stored twice.
        EXPECT_EQ(seen.size(), 100u) << k;
        EXPECT_TRUE(seen.count(std::to_string(k) + ":99"));
    }
    zone_close(st);
    EXPECT_FALSE(exists(lck));
}

}  // namespace
