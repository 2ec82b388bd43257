/*
 * Checks the block allocator and the growing arena built for offsets instead of pointers. Blocks
 * from Wmallocp are permanent and count in Wused and against the limit, while those from Wmalloc
 * are temporary and do not count in Wused. The fixture resets the allocator around each test, and
 * the sizes are measured relative to the current Wused. Misuse that ends the process is tested
 * last in the text, as death tests.
 */
#include "support/alloc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "support/diag.h"

using namespace support;

namespace {

class Alloc : public ::testing::Test {
protected:
    void SetUp() override { alloc_reset_for_tests(); }
    void TearDown() override {
        // Needed because tests leave a changed limit behind, such as the limit of 1 in
        // PermanentLimit.
        alloc_reset_for_tests();
        set_quiet(0);
    }
};

bool aligned16(const void* p) { return reinterpret_cast<std::uintptr_t>(p) % 16 == 0; }

TEST_F(Alloc, BlocksAreAlignedAndCounted) {
    const int before = Wused();
    void* p = Wmallocp(100);
    void* t = Wmalloc(30);
    ASSERT_TRUE(p && t);
    EXPECT_TRUE(aligned16(p));
    EXPECT_TRUE(aligned16(t));
    EXPECT_EQ(Wused(), before + 100);  // temporary blocks are not permanent memory
    p = Wreallocp(p, 60);
    EXPECT_EQ(Wused(), before + 60);
    t = Wrealloc(t, 5000);
    ASSERT_NE(t, nullptr);
    // Writes the whole grown block, so a block that was really smaller would be overrun.
    std::memset(t, 1, 5000);
    EXPECT_EQ(Wfree(p), 0);
    EXPECT_EQ(Wfree(t), 0);
    EXPECT_EQ(Wused(), before);
    // Reallocating null acts as a plain allocation.
    void* n = Wreallocp(nullptr, 8);
    EXPECT_NE(n, nullptr);
    Wfree(n);
}

TEST_F(Alloc, PermanentLimit) {
    // The sum of used and requested bytes must stay below the limit, not reach it: 1025 bytes are
    // refused at used + 1025 and granted at used + 1026.
    Wsetlimit(Wused() + 1025);
    EXPECT_EQ(Wmallocp(1025), nullptr);  // refused without a report
    void* small = Wmallocp(1024);        // small blocks are always granted
    ASSERT_NE(small, nullptr);
    Wfree(small);
    Wsetlimit(Wused() + 1026);
    void* big = Wmallocp(1025);
    ASSERT_NE(big, nullptr);
    Wfree(big);

    // Growing 900 -> 2000 checks the 1100 more bytes; shrinking never checks.
    void* b = Wmallocp(900);
    ASSERT_NE(b, nullptr);
    Wsetlimit(Wused() + 1100);
    // The refusal leaves the 900-byte block valid, and it is grown again below. Its 900 bytes are
    // already in Wused, so only the difference counts.
    EXPECT_EQ(Wreallocp(b, 2000), nullptr);
    Wsetlimit(Wused() + 1101);
    b = Wreallocp(b, 2000);
    ASSERT_NE(b, nullptr);
    Wsetlimit(1);
    b = Wreallocp(b, 1500);
    ASSERT_NE(b, nullptr);
    Wfree(b);
    // The rest is the limit less the used bytes, so it goes negative when the limit is set below
    // what is in use.
    EXPECT_EQ(Wrest(), 1 - Wused());
}

TEST_F(Alloc, OverflowingSizesAreRefused) {
    set_quiet(1);
    EXPECT_EQ(Wmalloc(SIZE_MAX), nullptr);
    // Sizes this close to SIZE_MAX would wrap round to a small number if header bytes were added
    // unchecked.
    EXPECT_EQ(Wmalloc(SIZE_MAX - 8), nullptr);
    void* t = Wmalloc(16);
    EXPECT_EQ(Wrealloc(t, SIZE_MAX), nullptr);
    EXPECT_EQ(Wfree(t), 0);  // the old block stays valid
    set_quiet(0);
    testing::internal::CaptureStderr();
    // With quiet off the refusal is reported, and the size is printed as a signed number, hence
    // -1.
    Wmalloc(SIZE_MAX);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Wmalloc(-1) : No more memory !\n");
}

TEST_F(Alloc, ArenaOffsetsAndGrowth) {
    Arena* a = dyn_create(128);
    ASSERT_NE(a, nullptr);
    // Each block takes a multiple of 4 bytes, so sizes 1, 2 and 3 give offsets 0, 4 and 8.
    EXPECT_EQ(dyn_alloc(a, 1), 0);
    EXPECT_EQ(dyn_alloc(a, 2), 4);
    EXPECT_EQ(dyn_alloc(a, 3), 8);
    EXPECT_EQ(a->size, 128);
    // 12 + 120 = 132 exceeds 128, so the arena grows by one step of its initial size to 256. The
    // next request needs 132 + 600 = 732 and takes it to 768, six steps of 128.
    EXPECT_EQ(dyn_alloc(a, 120), 12);
    EXPECT_EQ(a->size, 256);
    EXPECT_EQ(a->used, 132);
    EXPECT_EQ(dyn_alloc(a, 600), 132);  // several steps at once
    EXPECT_EQ(a->size, 768);

    std::int32_t s = dyn_strdup(a, "hello");
    EXPECT_STREQ(static_cast<char*>(dyn_address(a, s)), "hello");
    EXPECT_EQ(dyn_address(a, -4), nullptr);
    testing::internal::CaptureStderr();
    // The first offset past the used part is already refused, even though the arena has room
    // beyond it.
    EXPECT_EQ(dyn_address(a, a->used), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Dynamic storage: trying to access unallocated memory\n\n");

    dyn_trim(a);
    EXPECT_EQ(a->size, a->used);
    EXPECT_STREQ(static_cast<char*>(dyn_address(a, s)), "hello");  // offsets survive moves
    dyn_destroy(a);
    EXPECT_EQ(dyn_create(0), nullptr);
}

TEST_F(Alloc, ArenaGrowthStopsAtTheLimit) {
    Arena* a = dyn_create(1024);
    ASSERT_NE(a, nullptr);
    // 2000 bytes need a second step of 1024, and this limit is reached by exactly that much. The
    // failed call must return -1 and leave used at 0.
    Wsetlimit(Wused() + 1024);
    set_quiet(1);
    EXPECT_EQ(dyn_alloc(a, 2000), -1);
    EXPECT_EQ(a->used, 0);
    set_quiet(0);
    // Lifts the limit while the arena is alive; the same request then succeeds at offset 0.
    alloc_reset_for_tests();
    EXPECT_EQ(dyn_alloc(a, 2000), 0);
    dyn_destroy(a);
}

TEST_F(Alloc, MemoryReport) {
    char buf[128];
    std::string r = memory_report(buf, sizeof buf);
    // rfind with position 0 tests that the report starts with this text.
    EXPECT_EQ(r.rfind("data base memory : " + std::to_string(Wused()) + "/", 0), 0u) << r;
    EXPECT_NE(r.find(", rest : "), std::string::npos);
}

using AllocDeathTest = Alloc;

// Each block runs in a child process, so the fatal exit and the damaged memory do not reach the
// other checks. The exit code must be 255 and the error output must match the pattern.
TEST_F(AllocDeathTest, MisuseIsFatal) {
    EXPECT_EXIT(
        {
            void* p = Wmalloc(10);
            Wfree(p);
            Wfree(p);
        },
        testing::ExitedWithCode(255), "Trying to free previously freed memory");
    // The pointer lies 16 bytes inside the array, so the bytes before it, where the allocator
    // looks for its tag, belong to the array too.
    EXPECT_EXIT(
        {
            static char foreign[64];
            Wfree(foreign + 16);
        },
        testing::ExitedWithCode(255), "Trying to free not allocated or corrupted memory");
    EXPECT_EXIT(
        {
            void* t = Wmalloc(10);
            Wreallocp(t, 20);
        },
        testing::ExitedWithCode(255), "Trying to reallocp temporary allocated memory#[0-9]+");
    EXPECT_EXIT(
        {
            void* p = Wmallocp(10);
            Wrealloc(p, 20);
        },
        testing::ExitedWithCode(255), "Trying to realloc \\(tmp\\) permanently allocated memory");
    EXPECT_EXIT(
        {
            void* p = Wmallocp(10);
            Wfree(p);
            Wreallocp(p, 20);
        },
        testing::ExitedWithCode(255), "Trying to reallocp previously freed memory #[0-9]+");
    // The tag lies 12 bytes before the block. Once it is damaged, the block is reported in the
    // same way as foreign memory.
    EXPECT_EXIT(
        {
            void* p = Wmallocp(10);
            std::memset(static_cast<char*>(p) - 12, 0x55, 4);  // overwrite the kind tag
            Wfree(p);
        },
        testing::ExitedWithCode(255), "Trying to free not allocated or corrupted memory");
}

}  // namespace
