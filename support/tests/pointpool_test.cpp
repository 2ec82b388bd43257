/*
 * Checks a pool that hands out CPoint cells from large blocks and links them in the order they are
 * filled. The tests add cells, follow the links to read them back, rewind the pool to reuse cells
 * and drive it into its two fatal limits. Those limits are tried in a child process, so the exit
 * and the exhausted pool do not reach the other tests.
 */
#include <gtest/gtest.h>

#include "support/pointpool.h"

#include <climits>
#include <sys/resource.h>

using namespace support;

// The pool is process-wide: every test starts from an empty pool.
class PointPool : public testing::Test {
protected:
    void SetUp() override {
        cpoint_freeall();
        cpoint_setblock(CPOINT_BLOCK_DEFAULT);
    }
    // Cleans up here as well, so that a small or huge block size does not remain set for other
    // users of the pool in this process.
    void TearDown() override {
        cpoint_freeall();
        cpoint_setblock(CPOINT_BLOCK_DEFAULT);
    }
};

TEST_F(PointPool, BlocksOfFiveThousandInChainOrder) {
    CPoint* first = nullptr;
    CPoint* cell = nullptr;
    cpoint_add3(1.0f, 2.0f, 3.0f, first);
    EXPECT_EQ(cpoint_block_count(), 1);
    // The head is a cell of its own in front of the first one handed out.
    EXPECT_EQ(cpoint_head()->next, first);
    // The third value is an int here but was a float in the first cell. The argument type picks
    // the overload, and a cell has to be read back with the type it was stored with.
    for (int i = 2; i <= 5000; ++i) cpoint_add3(static_cast<float>(i), 0.0f, i, cell);
    EXPECT_EQ(cell, first + 4999);  // the block's last cell
    EXPECT_EQ(cell->next, nullptr);
    EXPECT_EQ(cpoint_block_count(), 1);
    CPoint* next = nullptr;
    cpoint_add1(42, next);  // the 5001st opens the second block
    EXPECT_EQ(cpoint_block_count(), 2);
    EXPECT_EQ(cell->next, next);

    // Walking from the first cell gives the values in fill order.
    float a, b;
    std::int32_t c;
    CPoint* p = first;
    // p is both the cell to read and the place for its successor. The third value was stored as a
    // float, so c is not checked; the cell is read again below with fc.
    cpoint_get3(p, a, b, c, p);
    EXPECT_EQ(a, 1.0f);
    float fc;
    cpoint_get3(first, a, b, fc, p);
    EXPECT_EQ(fc, 3.0f);
    cpoint_get3(p, a, b, c, p);
    EXPECT_EQ(a, 2.0f);
    EXPECT_EQ(c, 2);
    std::int32_t v;
    cpoint_get1(next, v, p);
    EXPECT_EQ(v, 42);
}

TEST_F(PointPool, RewindReusesCellsAndCopyFollowsLinks) {
    CPoint* first = nullptr;
    CPoint* cell = nullptr;
    for (int i = 1; i <= 4; ++i) cpoint_add3(static_cast<float>(i), 10.0f * i, 100.0f * i, i == 1 ? first : cell);
    // Rewinding starts again at the first cell but keeps the blocks, links and old values, so
    // cells 2 to 4 can still be copied below.
    cpoint_rewind();
    cpoint_add3(7.0f, 8.0f, 9.0f, cell);
    EXPECT_EQ(cell, first);
    EXPECT_EQ(cpoint_block_count(), 1);

    float a[3], b[3], c[3];
    CPoint* after = nullptr;
    cpoint_copy(first, a, b, c, 3, after);
    EXPECT_EQ(a[0], 7.0f);
    EXPECT_EQ(b[1], 20.0f);
    EXPECT_EQ(c[2], 300.0f);
    // Three cells were copied, so the link returned is the fourth one, where a further copy would
    // go on.
    EXPECT_EQ(after, first + 3);

    std::int32_t i1, i2, i3;
    CPoint* n = nullptr;
    cpoint_add3(-1, 2, -3, cell);
    cpoint_get3i(cell, i1, i2, i3, n);
    EXPECT_EQ(i1, -1);
    EXPECT_EQ(i3, -3);
}

TEST_F(PointPool, BlockTableOverflowEndsWith254) {
    // With one cell per block every add opens a block, so 99999 adds fill the table and the next
    // one must end the process. Codes 3 and 0 tell a wrong count and a missing stop apart from the
    // expected 254.
    EXPECT_EXIT(
        {
            cpoint_setblock(1);
            CPoint* cell = nullptr;
            for (int i = 0; i < 99999; ++i) cpoint_add1(i, cell);
            if (cpoint_block_count() != 99999) std::exit(3);
            cpoint_add1(0, cell);
            std::exit(0);
        },
        testing::ExitedWithCode(254), "cpoint: table overflow\\(99999 > 100000\\)");
}

TEST_F(PointPool, BlockThatCannotBeAllocatedEndsWith255) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "an address-space limit does not go with the sanitizer's shadow memory";
#else
    // The new block size applies only from the next block on. The first block has room for 4999
    // more cells, so the last of the 5000 adds asks for the huge block and fails. The
    // address-space limit, hard limit included, is lowered in the child only.
    EXPECT_EXIT(
        {
            // 2^31 cells of 16 bytes or more cannot fit 1 GB of address space.
            rlimit lim;
            lim.rlim_cur = lim.rlim_max = 1L << 30;
            ::setrlimit(RLIMIT_AS, &lim);
            CPoint* cell = nullptr;
            cpoint_add1(1, cell);  // a first, ordinary block
            cpoint_setblock(INT_MAX);
            for (int i = 1; i <= CPOINT_BLOCK_DEFAULT; ++i) cpoint_add1(i, cell);
            std::exit(0);
        },
        testing::ExitedWithCode(255), "cpoint : cannot allocate new block\\(1\\*2147483647 already allocated\\)");
#endif
}
