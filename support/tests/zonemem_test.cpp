#include "support/zonemem.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>
#include <utility>

#include "support/process.h"
#include "support/revision.h"
#include "support/status.h"
#include "support/tests/zonedir_fixture.h"
#include "support/zonestore.h"

namespace {

using namespace support;
using support_test::count_of;
using support_test::exists;
using support_test::slurp;

class ZoneMemTest : public support_test::ZoneStoreTest {
protected:
    // Records 1 "EC", 2 deleted text, 3 numbered "31".
    void make_store() {
        int n = 0;
        zone_put_ec(n, 2.5f);
        n = 0;
        zone_put_pj(n, "gone");
        n = 2;
        zone_del_pj(n);
        n = 0;
        zone_put_id(n, 31, "gap text");
        ASSERT_EQ(n, 3);
    }
};

TEST_F(ZoneMemTest, LoadDumpAndRead) {
    make_store();
    int st = -9;
    zone_mem_begin(st);
    ASSERT_EQ(st, 0);
    EXPECT_TRUE(exists(lck));  // held with its lock
    const auto& t = detail::zone_mem();
    ASSERT_EQ(t.count(), 3);
    EXPECT_EQ(t.entries[0].id, 106);
    EXPECT_EQ(t.entries[1].id, -1);
    EXPECT_EQ(t.entries[1].room, 81);
    EXPECT_EQ(t.entries[2].id, 31);

    testing::internal::CaptureStdout();
    zone_mem_dump();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "\nzone.inf : 3 records\n\n"
              "[  1] 'EC' : 2.5000\n"
              "[  2]  --  : (81 bytes)\n"
              "[  3] '31' : gap text\n");

    // Reads go to the table.
    float ec = 0;
    int n = 0;
    zone_get_ec(n, ec);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(ec, 2.5f);
    char buf[20];
    n = -4;  // a negative n counts as 0
    EXPECT_EQ(zone_get_id(n, 31, buf, 20), 8);
    EXPECT_EQ(n, 3);
    EXPECT_STREQ(buf, "gap text");
    n = 3;
    zone_get_id(n, 31, buf, 20);
    EXPECT_EQ(n, ERR_EOF);
    n = 0;
    zone_find_id(n, 31);
    EXPECT_EQ(n, 3);
    int size = 0;
    n = 0;
    zone_record_size(n, size);
    EXPECT_EQ(size, 4);
    n = 4;
    zone_record_size(n, size);
    EXPECT_EQ(n, ERR_READ);
    zone_mem_end(st);
    EXPECT_EQ(st, 0);
    EXPECT_FALSE(exists(lck));
}

TEST_F(ZoneMemTest, TextExactlyAsLongAsTheBuffer) {
    std::string t60(60, 'k');
    int n = 0;
    zone_fput_id(n, 31, t60.data(), 60);
    int st;
    zone_mem_begin(st);
    ASSERT_EQ(st, 0);
    char buf[61];
    std::memset(buf, 'q', sizeof buf);
    n = 0;
    EXPECT_EQ(zone_mem_get(n, 31, buf, 60), 60);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(std::string(buf, 61), t60 + "q");  // no terminator
    testing::internal::CaptureStdout();
    n = 0;
    EXPECT_EQ(zone_mem_get(n, 31, buf, 59), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(n, ERR_TOOLONG);
    EXPECT_EQ(out, "(MemZone : WF_TOOLONG) nbcar = 60, chaine_len = 59\n");
    char padded[70];
    n = 0;
    zone_mem_fget(n, 31, padded, 70);
    EXPECT_EQ(std::string(padded, 70), t60 + std::string(10, ' '));
    n = 0;
    zone_mem_fget(n, 32, padded, 70);
    EXPECT_EQ(n, ERR_EOF);
    EXPECT_EQ(std::string(padded, 70), std::string(70, ' '));
}

TEST_F(ZoneMemTest, ReuseInMemoryIsRewrittenInPlace) {
    make_store();
    int st;
    zone_mem_begin(st);
    ASSERT_EQ(st, 0);
    int n = -1;
    zone_put_su(n, "reused");  // the first free entry with room
    EXPECT_EQ(n, 2);
    n = -1;
    zone_put_su(n, "appended");  // none left
    EXPECT_EQ(n, 4);
    n = 0;
    zone_put_cn(n, 77);
    EXPECT_EQ(n, 5);
    n = 5;
    zone_put_cn(n, 78);  // rewritten in memory, still to be appended
    EXPECT_EQ(n, 5);
    // A refused write leaves the entry as it was.
    n = 3;
    zone_mem_put(n, 100, "x", 1);
    EXPECT_EQ(n, ERR_TYPE);
    n = 1;
    zone_put_pj(n, "too big for a real");
    EXPECT_EQ(n, ERR_TOOSMALL);
    // Too long a text is refused in memory as in the file.
    std::string t240(240, 'l');
    n = 0;
    zone_mem_put(n, 40, t240.data(), 240);
    EXPECT_EQ(n, ERR_TOOLONG);
    // An entry added and deleted in memory has no record to delete.
    n = 0;
    zone_put_tb(n, 1);
    EXPECT_EQ(n, 6);
    zone_del_tb(n);
    EXPECT_EQ(n, 6);
    // Nothing reaches the file before the end.
    EXPECT_EQ(count_of(slurp(inf)), 3);
    zone_mem_end(st);
    EXPECT_EQ(st, 0);
    EXPECT_FALSE(exists(lck));

    EXPECT_EQ(count_of(slurp(inf)), 5);
    char buf[40];
    n = 0;
    zone_get_su(n, buf, 40);
    EXPECT_EQ(n, 2);
    EXPECT_STREQ(buf, "reused");
    zone_get_su(n, buf, 40);
    EXPECT_EQ(n, 4);
    EXPECT_STREQ(buf, "appended");
    n = 0;
    zone_get_id(n, 31, buf, 40);
    EXPECT_EQ(n, 3);
    EXPECT_STREQ(buf, "gap text");
    int v = 0;
    n = 0;
    zone_get_cn(n, v);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(v, 78);
}

TEST_F(ZoneMemTest, DeletesAreWrittenBack) {
    make_store();
    int st;
    zone_mem_begin(st);
    int n = 1;
    zone_del_pj(n);  // entry 1 is "EC"
    EXPECT_EQ(n, ERR_TYPE);
    n = 2;
    zone_del_pj(n);  // a free entry
    EXPECT_EQ(n, 0);
    n = 0;
    zone_del_id(n, 31);
    EXPECT_EQ(n, 0);
    EXPECT_FALSE(detail::zone_mem().remove_file);
    zone_mem_end(st);
    EXPECT_EQ(st, 0);
    char buf[20];
    n = 0;
    zone_get_id(n, 31, buf, 20);
    EXPECT_EQ(n, ERR_EOF);
    float ec = 0;
    n = 0;
    zone_get_ec(n, ec);
    EXPECT_EQ(ec, 2.5f);
}

// An entry rewritten with another id in memory and then deleted: its record
// (still holding the loaded key) is deleted at the end.
TEST_F(ZoneMemTest, RewrittenThenDeletedEntryIsDeletedInTheFile) {
    make_store();
    int st;
    zone_mem_begin(st);
    ASSERT_EQ(st, 0);
    int n = 3;
    zone_mem_put(n, 32, "window", 6);
    ASSERT_EQ(n, 3);
    zone_mem_del(n, 32);
    EXPECT_EQ(n, 3);
    // Reused in memory from a deleted record, then deleted again: the record
    // stays deleted and nothing is reported.
    n = -1;
    zone_put_su(n, "brief");
    ASSERT_EQ(n, 2);
    n = 0;
    zone_del_su(n);
    zone_mem_end(st);
    EXPECT_EQ(st, 0);
    char buf[20];
    for (int id : {31, 32}) {
        n = 0;
        zone_get_id(n, id, buf, 20);
        EXPECT_EQ(n, ERR_EOF) << id;
    }
    n = 0;
    zone_get_su(n, buf, 20);
    EXPECT_EQ(n, ERR_EOF);
    EXPECT_EQ(count_of(slurp(inf)), 3);
}

TEST_F(ZoneMemTest, DeletingEveryEntryRemovesTheFile) {
    int n = 0;
    zone_put_ec(n, 1.5f);
    int st;
    zone_mem_begin(st);
    n = 0;
    zone_del_ec(n);
    EXPECT_TRUE(detail::zone_mem().remove_file);
    zone_mem_end(st);
    EXPECT_EQ(st, 0);
    EXPECT_FALSE(exists(inf));
    EXPECT_FALSE(exists(lck));

    // Emptied, then written again: the new entries are kept.
    n = 0;
    zone_put_ec(n, 1.5f);
    zone_mem_begin(st);
    n = 0;
    zone_del_ec(n);
    n = 0;
    zone_put_cn(n, 3);
    zone_mem_end(st);
    EXPECT_EQ(st, 0);
    int v = 0;
    n = 0;
    zone_get_cn(n, v);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(v, 3);
    EXPECT_EQ(count_of(slurp(inf)), 1);

    // Id -1 empties the table; the end removes the file.
    zone_mem_begin(st);
    n = 4;
    zone_del_id(n, -1);
    EXPECT_EQ(n, 0);
    zone_mem_end(st);
    EXPECT_EQ(st, 0);
    EXPECT_FALSE(exists(inf));
}

// A store of the other byte order, made here from one of ours.
TEST_F(ZoneMemTest, OtherByteOrderStore) {
    int n = 0;
    zone_put_ec(n, 2.5f);
    n = 0;
    zone_put_cb(n, 1, 2);
    n = 0;
    zone_put_pj(n, "text");
    std::string f = slurp(inf);
    auto swap = [&](size_t at, int bytes) {
        for (int i = 0; i < bytes / 2; ++i)
            std::swap(f[at + static_cast<size_t>(i)], f[at + static_cast<size_t>(bytes - 1 - i)]);
    };
    swap(0, 4);
    for (size_t at = 4; at < 24; at += 4) swap(at, 4);
    size_t off = 160;
    for (int r = 0; r < 3; ++r) {
        int len = static_cast<unsigned char>(f[off]) | (static_cast<unsigned char>(f[off + 1]) << 8);
        swap(off, 2);
        swap(off + 2, 2);
        if (r == 0) swap(off + 23, 4);
        if (r == 1) {
            swap(off + 23, 4);
            swap(off + 27, 4);
        }
        off += 4 + static_cast<size_t>(len);
    }
    {
        std::ofstream o(inf, std::ios::binary | std::ios::trunc);
        o << f;
    }
    float ec = 0;
    n = 0;
    zone_get_ec(n, ec);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(ec, 2.5f);
    n = 0;
    zone_put_cn(n, 258);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(slurp(inf).substr(0, 4), "MTQZ");
    int st;
    zone_mem_begin(st);
    ASSERT_EQ(st, 0);
    testing::internal::CaptureStdout();
    zone_mem_dump();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "\nzone.inf : 4 records\n\n"
              "[  1] 'EC' : 2.5000\n"
              "[  2] 'CB' : 1 2\n"
              "[  3] 'PJ' : text\n"
              "[  4] 'CN' : 258\n");
    n = 2;
    zone_put_cb(n, 5, 6);
    zone_mem_end(st);
    EXPECT_EQ(st, 0);
    int a = 0, b = 0;
    n = 0;
    zone_get_cb(n, a, b);
    EXPECT_EQ(a, 5);
    EXPECT_EQ(b, 6);
    EXPECT_EQ(slurp(inf).substr(0, 4), "MTQZ");
}

TEST_F(ZoneMemTest, FreeEndsTheModeWithoutWriting) {
    int st;
    zone_mem_free(st);
    EXPECT_EQ(st, ERR_BADMODE);
    int n = 0;
    zone_put_cn(n, 1);
    zone_mem_begin(st);
    n = 0;
    zone_put_cn(n, 2);
    zone_mem_free(st);
    EXPECT_EQ(st, 0);
    zone_close(st);
    // Operations go to the file again; the put in memory is lost.
    int v = 0;
    n = 1;
    zone_get_cn(n, v);
    EXPECT_EQ(n, ERR_EOF);
    EXPECT_EQ(count_of(slurp(inf)), 1);
}

}  // namespace
