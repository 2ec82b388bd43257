// The in-memory table of a keyed store sized from a damaged header: a record
// count the file cannot hold is a read error before anything is allocated.
#include "support/keystore_mem.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/journal.h"
#include "support/status.h"
#include "support/tests/journal_fixture.h"
#include "support/zonemem.h"
#include "support/zonestore.h"

namespace {

using namespace support;
using support_test::exists;
using support_test::slurp;
using support_test::spit;

class KeyStoreMemTest : public support_test::JournalTest {
protected:
    void TearDown() override {
        int st;
        zone_mem_free(st);
        zone_close(st);
        JournalTest::TearDown();
    }
};

void set_count(std::string& file, std::uint32_t count) {
    for (int i = 0; i < 4; ++i) file[16 + static_cast<size_t>(i)] = static_cast<char>(count >> (8 * i) & 0xff);
}

// Claimed counts: far beyond the file (tens of GB of table before the
// check), just one record more than the file holds, and negative (the
// header itself is refused when the file is opened).
struct Claim {
    std::uint32_t count;
    int status;
};
const Claim kClaims[] = {
    {30000000u, ERR_READ}, {0x40000007u, ERR_READ}, {0x7fffffffu, ERR_READ}, {4u, ERR_READ}, {0x80000000u, ERR_NOTREC},
};

TEST_F(KeyStoreMemTest, JournalCountBeyondTheFileIsAReadError) {
    int n = 0;
    journal_put_ip(3, n, "first text");
    n = 0;
    journal_put_co(3, n, 1, 2);
    n = 0;
    journal_put_pp(3, n, 1, 2, 3, 4, 5);
    ASSERT_EQ(n, 3);
    const std::string good = slurp(path("outil3.inf"));
    for (const Claim& claim : kClaims) {
        SCOPED_TRACE(claim.count);
        std::string bad = good;
        set_count(bad, claim.count);
        spit(path("outil3.inf"), bad);
        int st = 0;
        journal_mem_begin(3, st);
        EXPECT_EQ(st, claim.status);
        EXPECT_EQ(slurp(path("outil3.inf")), bad);  // left as it is
        EXPECT_FALSE(exists(path("outil3.lck")));   // not held
        journal_mem_free(st);
    }
    // The true count still loads.
    spit(path("outil3.inf"), good);
    int st = -9;
    journal_mem_begin(3, st);
    EXPECT_EQ(st, OK);
    journal_mem_end(st);
    EXPECT_EQ(st, OK);
}

TEST_F(KeyStoreMemTest, ZoneCountBeyondTheFileIsAReadError) {
    int n = 0;
    zone_put_ec(n, 2.5f);
    n = 0;
    zone_put_pj(n, "project");
    n = 0;
    zone_put_cb(n, 7, 8);
    ASSERT_EQ(n, 3);
    const std::string good = slurp(inf);
    for (const Claim& claim : kClaims) {
        SCOPED_TRACE(claim.count);
        std::string bad = good;
        set_count(bad, claim.count);
        spit(inf, bad);
        int st = 0;
        zone_mem_begin(st);
        EXPECT_EQ(st, claim.status);
        EXPECT_EQ(slurp(inf), bad);
        EXPECT_FALSE(exists(lck));
        zone_mem_free(st);
    }
}

}  // namespace
