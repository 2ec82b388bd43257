// Cached direct-access files against the record-by-record form.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "partmodel/blockfile.h"
#include "support/directfile.h"
#include "support/status.h"
#include "testing/zone_fixture.h"

namespace {

using partmodel::BlockFile;

// Sends one sequence of writes through both file classes and compares the reads on the way, then
// the record counts and the final bytes, gaps between written records included.
TEST(BlockFile, SameBytesAsRecordByRecordWrites) {
    qrltesting::ZoneFixture zone;
    const std::string a = zone.tmp_path("a.bin"), b = zone.tmp_path("b.bin");
    std::mt19937 gen(3);
    // Records in runs, jumps back and far ahead (past several cached blocks),
    // short records completed with zeros.
    std::vector<std::int64_t> order;
    for (std::int64_t n = 1; n <= 5000; ++n) order.push_back(n);
    for (std::int64_t n = 30000; n <= 30010; ++n) order.push_back(n);
    std::uniform_int_distribution<std::int64_t> pick(1, 40000);
    for (int k = 0; k < 3000; ++k) order.push_back(pick(gen));
    // Rewrites record 9 with less data: its first write (k = 8) had all 12 bytes, this one (k =
    // 8011) has 5, so the other 7 must not keep old content.
    order.push_back(9);
    BlockFile cached;
    support::DirectFile plain;
    ASSERT_EQ(cached.create(a, 12), support::OK);
    ASSERT_EQ(plain.open(b, 12, support::DirectOpen::new_file), support::OK);
    for (std::size_t k = 0; k < order.size(); ++k) {
        unsigned char rec[12];
        for (int i = 0; i < 12; ++i) rec[i] = static_cast<unsigned char>(k * 7 + i);
        // Lengths cycle through 4 to 12 bytes, so only one write in nine fills its record.
        const std::size_t len = 4 + k % 9;
        ASSERT_EQ(cached.write(order[k], rec, len), support::OK);
        ASSERT_EQ(plain.write(order[k], rec, len), support::OK);
        if (k % 500 == 0) {  // reads in between, cached and not
            unsigned char x[12], y[12];
            // Entry k / 2 has been written by now, so the read never meets a record beyond the
            // end; at k = 6000 it is record 3001.
            const std::int64_t n = order[k / 2];
            ASSERT_EQ(cached.read(n, x), support::OK);
            ASSERT_EQ(plain.read(n, y), support::OK);
            ASSERT_EQ(std::vector<unsigned char>(x, x + 12), std::vector<unsigned char>(y, y + 12));
        }
    }
    EXPECT_EQ(cached.record_count(), plain.record_count());
    unsigned char out[12];
    // Records count from 1: one past the last is an end of file, whereas 0 is refused as a bad
    // number.
    EXPECT_EQ(cached.read(cached.record_count() + 1, out), support::ERR_EOF);
    EXPECT_EQ(cached.read(0, out), support::ERR_BADUNIT);
    // Both files are closed before their bytes are compared, so that data still held in the cache
    // counts too.
    ASSERT_EQ(cached.close(), support::OK);
    ASSERT_EQ(plain.close(), support::OK);
    EXPECT_EQ(qrltesting::read_bytes(a), qrltesting::read_bytes(b));
}

TEST(BlockFile, LastRecordZeroStillCountsAndRemoval) {
    qrltesting::ZoneFixture zone;
    const std::string a = zone.tmp_path("z.bin");
    BlockFile f;
    ASSERT_EQ(f.create(a, 16), support::OK);
    const unsigned char zero[16] = {};
    // A write of length 0 still makes record 3 exist, so the file must reach 3 x 16 = 48 bytes.
    ASSERT_EQ(f.write(3, zero, 0), support::OK);
    ASSERT_EQ(f.close(), support::OK);
    EXPECT_EQ(qrltesting::read_bytes(a).size(), 48u);
    ASSERT_EQ(f.create(a, 16), support::OK);
    // The path held 48 bytes before this second create, so the empty result shows that nothing of
    // them is left.
    ASSERT_EQ(f.close(true), support::OK);
    EXPECT_TRUE(qrltesting::read_bytes(a).empty());
}

TEST(BlockFile, ReadsAnExistingFile) {
    // 10,000 whole records of 12 bytes and 5 bytes over, read in an order
    // that leaves and comes back to cached blocks; the file stays as it was.
    qrltesting::ZoneFixture zone;
    const std::string a = zone.tmp_path("Points.bin");
    std::vector<unsigned char> bytes(10000 * 12 + 5);
    // Each record starts 157 (mod 256) above the one before, 12 x 13 + 1, so a read that is off by
    // one record shows up.
    for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<unsigned char>(k * 13 + k / 12);
    ASSERT_TRUE(qrltesting::write_bytes(a, bytes));
    BlockFile f;
    ASSERT_EQ(f.open(zone.tmp_path("points.BIN"), 12), support::OK);  // found ignoring case
    EXPECT_EQ(f.record_count(), 10000);
    std::mt19937 gen(5);
    std::uniform_int_distribution<std::int64_t> pick(1, 10000);
    // Steps back and forth over the start of record 4097 (byte 49152), then goes to the last
    // record and back to the first.
    std::vector<std::int64_t> order = {1, 2, 4096, 4097, 4096, 10000, 1};
    for (int k = 0; k < 2000; ++k) order.push_back(pick(gen));
    for (std::int64_t n : order) {
        unsigned char rec[12];
        ASSERT_EQ(f.read(n, rec), support::OK);
        ASSERT_EQ(std::vector<unsigned char>(rec, rec + 12),
                  std::vector<unsigned char>(bytes.begin() + (n - 1) * 12, bytes.begin() + n * 12))
            << n;
    }
    unsigned char rec[12];
    // The 5 bytes left over do not form a record: reading there is an end of file, not a short
    // read.
    EXPECT_EQ(f.read(10001, rec), support::ERR_EOF);
    EXPECT_EQ(f.close(), support::OK);
    EXPECT_EQ(qrltesting::read_bytes(a), bytes);
    // The same object is reused after its close; a failed open must leave it closed.
    EXPECT_EQ(f.open(zone.tmp_path("missing.bin"), 12), support::ERR_NOFILE);
    EXPECT_FALSE(f.is_open());
}

}  // namespace
