/*
 * Runs the journal calls against real files in the fixture's directory and checks record numbers,
 * stored bytes and lock files. Record calls share the in-out argument n: a position goes in, a
 * record number or an error code comes out, so n is set again before a new search or append. In a
 * put, 0 appends, a positive n rewrites that record and a negative n looks for a deleted one. A
 * lone call leaves no lock file; journal_open and journal_mem_begin keep one until the matching
 * close or end, or until another tool path is used.
 */
#include "support/journal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "support/process.h"
#include "support/revision.h"
#include "support/status.h"
#include "support/tests/journal_fixture.h"
#include "support/zonestore.h"

namespace {

using namespace support;
using support_test::count_of;
using support_test::exists;
using support_test::slurp;

using support_test::JournalTest;

TEST_F(JournalTest, FileAndLockNames) {
    struct Case {
        Revision rev;
        int N;
        const char* file;
        const char* lock;
    };
    // Where the name is split, the journal takes the number modulo 10000 and then the quotient:
    // 12345 gives 2345 and 1, 10000 gives 0 and 1. Numbers below 10000 have no second part, and
    // the lock keeps the full number.
    const Case cases[] = {
        {Revision::passlink33, 12345, "outil2345.1.inf", "outil12345.lck"},
        {Revision::passlink33, 10000, "outil0.1.inf", "outil10000.lck"},
        {Revision::passlink33, 41, "outil41.inf", "outil41.lck"},
        {Revision::passlink32, 12345, "outil2345.1.inf", "outil12345.lck"},
        {Revision::passlink31, 12345, "outil12345.inf", "outil12345.lck"},
        {Revision::steepscan, 10000, "outil10000.inf", "outil10000.lck"},
        {Revision::passlink30, 12345, "outil12345.inf", "outil12345.lck"},
        // drapeline and steepchain name their journals as the newest revision.
        {Revision::drapeline, 12345, "outil2345.1.inf", "outil12345.lck"},
        {Revision::steepchain, 10000, "outil0.1.inf", "outil10000.lck"},
    };
    for (const Case& c : cases) {
        select_revision(c.rev);
        EXPECT_EQ(journal_file_name(c.N), c.file) << c.N;
        EXPECT_EQ(journal_lock_name(c.N), c.lock) << c.N;
    }
}

TEST_F(JournalTest, MissingJournalReadsEofAndLeavesNoFile) {
    char buf[40];
    int n = 0;
    journal_fget_id(5, n, 41, buf, 40);
    EXPECT_EQ(n, ERR_EOF);
    // The buffer is blanked even though nothing was found, so a caller that ignores n sees blanks
    // and not old contents.
    EXPECT_EQ(std::string(buf, 40), std::string(40, ' '));
    EXPECT_FALSE(exists(path("outil5.inf")));
    EXPECT_FALSE(exists(path("outil5.lck")));
}

TEST_F(JournalTest, SafetyValueEntry41) {
    std::string t40 = "      12.500   outil.zma" + std::string(16, ' ');
    ASSERT_EQ(t40.size(), 40u);
    int n = 0;
    journal_fput_id(5, n, 41, t40.data(), 40);
    EXPECT_EQ(n, 1);
    EXPECT_FALSE(exists(path("outil5.lck")));
    char buf[41];
    n = 0;
    journal_fget_id(5, n, 41, buf, 40);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(std::string(buf, 40), t40.substr(0, 39) + " ");
    n = 0;
    // Nothing was written under 141, yet it reads the record stored under 41. The 40 stored
    // characters fill the first 40 bytes and a blank fills the last.
    journal_fget_id(5, n, 141, buf, 41);
    EXPECT_EQ(std::string(buf, 41), t40 + " ");
    // Replaced in place.
    n = 0;
    journal_find_id(5, n, 41);
    ASSERT_EQ(n, 1);
    // The n left by journal_find_id is positive, so this put overwrites record 1 and the record
    // count stays at 1.
    journal_fput_id(5, n, 41, "      13.000   outil.zma", 24);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(count_of(slurp(path("outil5.inf"))), 1);
    // Tool path 10000.
    n = 0;
    journal_put_id(10000, n, 41, "x");
    EXPECT_EQ(n, 1);
    EXPECT_TRUE(exists(path("outil0.1.inf")));
    int st;
    // Unlike the put above, an explicit open keeps the lock file until journal_close; a second
    // close then reports ERR_NOTOPEN.
    journal_open(10000, st);
    ASSERT_EQ(st, 0);
    EXPECT_TRUE(exists(path("outil10000.lck")));
    journal_close(st);
    EXPECT_EQ(st, 0);
    EXPECT_FALSE(exists(path("outil10000.lck")));
    journal_close(st);
    EXPECT_EQ(st, ERR_NOTOPEN);
}

TEST_F(JournalTest, ReuseFromRecordOn) {
    for (int i = 0; i < 25; ++i) {
        // Must be 0 on every pass: a put returns its record number here, and passing that back
        // would overwrite the record instead of appending.
        int n = 0;
        journal_put_id(3, n, 41, ("v" + std::to_string(i)).c_str());
        ASSERT_EQ(n, i + 1);
    }
    int n = 10;
    journal_del_id(3, n, 41);
    EXPECT_EQ(n, 10);
    n = 24;
    journal_del_ip(3, n);
    EXPECT_EQ(n, ERR_TYPE);  // record 24 holds entry 41
    n = 24;
    journal_del_id(3, n, 41);
    // The search for a deleted record starts at 23, so it takes 24 and ignores the free record 10.
    // The same call again finds 24 and 25 in use and appends record 26; only the search from 1
    // below reaches 10.
    n = -23;
    journal_put_id(3, n, 41, "reuse 24");
    EXPECT_EQ(n, 24);
    n = -23;
    journal_put_id(3, n, 41, "append");
    EXPECT_EQ(n, 26);
    n = -1;
    journal_put_er(3, n, "into 10");  // a deleted text record serves any text key
    EXPECT_EQ(n, 10);
}

TEST_F(JournalTest, PpAndPairs) {
    int n = 0;
    journal_put_pp(8, n, 1.5f, 2.5f, 30.0f, -4.0f, 7);
    EXPECT_EQ(n, 1);
    std::string f = slurp(path("outil8.inf"));
    // The descriptor is 15 characters and a zero byte, followed by the three-character key. It
    // names the integer before the four reals, whereas the view read by id below has the reals
    // first and the integer at bytes 16 to 19.
    EXPECT_EQ(f.substr(164, 16), std::string("003C 001I 004R ") + '\0');
    EXPECT_EQ(f.substr(180, 3), " PP");
    char view[20];
    n = 0;
    // One byte short: the return value still tells the size needed, while n carries the error.
    EXPECT_EQ(journal_get_id(8, n, 101, view, 19), 20);
    EXPECT_EQ(n, ERR_TOOSMALL);
    n = 0;
    EXPECT_EQ(journal_get_id(8, n, 101, view, 20), 20);
    EXPECT_EQ(n, 1);
    float v[4];
    std::int32_t type;
    std::memcpy(v, view, 16);
    std::memcpy(&type, view + 16, 4);
    EXPECT_EQ(v[0], 1.5f);
    EXPECT_EQ(v[1], 2.5f);
    EXPECT_EQ(v[2], 30.0f);
    EXPECT_EQ(v[3], -4.0f);
    EXPECT_EQ(type, 7);
    // Written by id in the id view.
    v[0] = 9.0f;
    // Only the first 16 bytes are replaced; the type at offset 16 remains from the read, which is
    // why 7 comes back below.
    std::memcpy(view, v, 16);
    n = 1;
    journal_fput_id(8, n, 101, view, 20);
    float x, y, zmax, zmin;
    int t;
    n = 0;
    journal_get_pp(8, n, x, y, zmax, zmin, t);
    EXPECT_EQ(x, 9.0f);
    EXPECT_EQ(t, 7);
    n = 0;
    journal_put_cs(8, n, 11, 12);
    int a = 0, b = 0;
    // A pair written as "CS" must not be found as "CO", although both hold two integers.
    n = 0;
    journal_get_co(8, n, a, b);
    EXPECT_EQ(n, ERR_EOF);
    n = 0;
    journal_get_cs(8, n, a, b);
    EXPECT_EQ(a, 11);
    EXPECT_EQ(b, 12);
    int size = 0;
    n = 1;
    journal_record_size(8, n, size);
    EXPECT_EQ(size, 20);
    char buf[10];
    n = 0;
    // An id that is refused gives ERR_SYNTAX in n for get, put and delete alike, and the get
    // returns 0 bytes.
    EXPECT_EQ(journal_get_id(8, n, 107, buf, 10), 0);
    EXPECT_EQ(n, ERR_SYNTAX);
    n = 0;
    journal_fput_id(8, n, 107, "x", 1);
    EXPECT_EQ(n, ERR_SYNTAX);
    n = 0;
    journal_del_id(8, n, 107);
    EXPECT_EQ(n, ERR_SYNTAX);
}

TEST_F(JournalTest, ClearAndRemove) {
    int n = 0;
    journal_put_ip(4, n, "ip");
    n = 0;
    journal_put_cr(4, n, 1, 2);
    n = 0;
    journal_put_id(4, n, 41, "safety");
    char buf[20];
    int a, b;
    // Records after a negative position: none, so nothing is marked.
    n = -2;
    journal_clear(4, n);
    EXPECT_EQ(n, 0);
    n = 0;
    journal_get_cr(4, n, a, b);
    EXPECT_EQ(n, 2);
    // After record 2: only record 3.
    n = 2;
    journal_clear(4, n);
    EXPECT_EQ(n, 0);
    n = 0;
    journal_get_id(4, n, 41, buf, 20);
    EXPECT_EQ(n, ERR_EOF);
    n = 0;
    journal_get_ip(4, n, buf, 20);
    EXPECT_EQ(n, 1);
    n = 0;
    journal_clear(4, n);
    EXPECT_EQ(n, 0);
    n = 0;
    journal_get_ip(4, n, buf, 20);
    EXPECT_EQ(n, ERR_EOF);
    n = 0;
    journal_get_cr(4, n, a, b);
    EXPECT_EQ(n, ERR_EOF);
    n = 0;
    journal_get_id(4, n, 41, buf, 20);
    EXPECT_EQ(n, ERR_EOF);
    // Clearing marks records as deleted without shortening the file, so all three are still
    // counted.
    EXPECT_EQ(count_of(slurp(path("outil4.inf"))), 3);

    n = 17;
    // Id -1 removes the whole journal file instead of one record; n is neither used as a position
    // nor changed, so 17 comes back.
    journal_del_id(4, n, -1);
    EXPECT_EQ(n, 17);
    EXPECT_FALSE(exists(path("outil4.inf")));
    EXPECT_FALSE(exists(path("outil4.lck")));
}

TEST_F(JournalTest, HeldJournalSwitchesToAnotherToolPath) {
    int st;
    journal_open(1, st);
    ASSERT_EQ(st, 0);
    int n = 0;
    journal_put_id(1, n, 41, "one");
    EXPECT_TRUE(exists(path("outil1.lck")));
    n = 0;
    journal_put_id(2, n, 41, "two");  // the hold moves to tool path 2
    EXPECT_EQ(n, 1);
    EXPECT_FALSE(exists(path("outil1.lck")));
    EXPECT_TRUE(exists(path("outil2.lck")));
    // Close takes no tool path: it releases whichever journal is held now, here 2 and not the 1
    // that was opened.
    journal_close(st);
    EXPECT_FALSE(exists(path("outil2.lck")));
    char buf[10];
    n = 0;
    journal_get_id(1, n, 41, buf, 10);
    EXPECT_STREQ(buf, "one");
    n = 0;
    journal_get_id(2, n, 41, buf, 10);
    EXPECT_STREQ(buf, "two");
}

TEST_F(JournalTest, MemoryModeConvertsPpAndWritesBack) {
    int n = 0;
    journal_put_pp(6, n, 1.0f, 2.0f, 3.0f, 4.0f, 5);
    n = 0;
    journal_put_id(6, n, 41, "safety");
    int st;
    journal_mem_begin(6, st);
    ASSERT_EQ(st, 0);
    EXPECT_TRUE(exists(path("outil6.lck")));
    char view[20];
    n = 0;
    // No tool path is passed, since this call reads the table loaded by journal_mem_begin.
    EXPECT_EQ(journal_mem_get(n, 101, view, 20), 20);
    EXPECT_EQ(n, 1);
    float x;
    std::int32_t type;
    std::memcpy(&x, view, 4);
    std::memcpy(&type, view + 16, 4);
    EXPECT_EQ(x, 1.0f);
    EXPECT_EQ(type, 5);
    testing::internal::CaptureStdout();
    journal_mem_dump();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "\noutil6.inf : 2 records\n\n"
              "[  1] 'PP' : type 5, X = 1.0000, Y = 2.0000, Zmax = 3.0000, Zmin = 4.0000\n"
              "[  2] '41' : safety\n");
    n = 1;
    journal_put_pp(6, n, 10.0f, 2.0f, 3.0f, 4.0f, 6);
    n = 0;
    journal_put_co(6, n, 8, 9);
    EXPECT_EQ(n, 3);
    // The new record already has number 3 in the table, but the file still holds two until
    // journal_mem_end writes the table back.
    EXPECT_EQ(count_of(slurp(path("outil6.inf"))), 2);
    journal_mem_end(st);
    EXPECT_EQ(st, 0);
    EXPECT_FALSE(exists(path("outil6.lck")));
    float y, zmax, zmin;
    int t;
    n = 0;
    journal_get_pp(6, n, x, y, zmax, zmin, t);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(x, 10.0f);
    EXPECT_EQ(t, 6);
    int a = 0, b = 0;
    n = 0;
    journal_get_co(6, n, a, b);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(a, 8);
    EXPECT_EQ(b, 9);
}

// A record whose key names "PP" but holds fewer bytes: the table gives the
// 20 bytes of the id view, zero-filled, and writes them back whole.
TEST_F(JournalTest, MemoryModeShortFixedRecord) {
    int n = 0;
    journal_put_ip(9, n, "ab");
    ASSERT_EQ(n, 1);
    std::string f = slurp(path("outil9.inf"));
    ASSERT_EQ(f.substr(180, 3), " IP");
    f[181] = 'P';
    // Only the key letters change; the descriptor and the short text of the "IP" record stay, so
    // key and contents disagree.
    f[182] = 'P';
    support_test::spit(path("outil9.inf"), f);
    int st;
    journal_mem_begin(9, st);
    ASSERT_EQ(st, 0);
    char view[20];
    // Filled with a non-zero byte so that the zero read below must come from the call.
    std::memset(view, 'q', sizeof view);
    n = 0;
    EXPECT_EQ(journal_get_id(9, n, 101, view, 20), 20);
    EXPECT_EQ(n, 1);
    float x;
    std::memcpy(&x, view, 4);
    EXPECT_EQ(x, 0.0f);
    journal_mem_end(st);
    EXPECT_EQ(st, 0);
}

TEST_F(JournalTest, MemoryModeFollowsTheToolPath) {
    int n = 0;
    journal_put_id(1, n, 41, "one");
    n = 0;
    journal_put_id(2, n, 41, "two");
    int st;
    journal_mem_begin(1, st);
    ASSERT_EQ(st, 0);
    n = 1;
    journal_put_id(1, n, 41, "uno");
    // An operation on tool path 2 writes table 1 back and loads table 2.
    char buf[10];
    n = 0;
    journal_get_id(2, n, 41, buf, 10);
    EXPECT_EQ(n, 1);
    EXPECT_STREQ(buf, "two");
    EXPECT_FALSE(exists(path("outil1.lck")));
    EXPECT_TRUE(exists(path("outil2.lck")));
    journal_mem_end(st);
    EXPECT_EQ(st, 0);
    // journal_mem_end dealt with table 2 only, so finding "uno" here proves that table 1 was
    // written back at the switch.
    n = 0;
    journal_get_id(1, n, 41, buf, 10);
    EXPECT_STREQ(buf, "uno");
    EXPECT_FALSE(exists(path("outil2.lck")));
}

}  // namespace
