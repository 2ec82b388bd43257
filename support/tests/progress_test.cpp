/*
 * Pins the exact bytes that progress_bar writes, including the calls that write nothing. The bar
 * remembers between calls how many stars it has drawn, so each test resets it at both ends, while
 * consecutive calls of run within a test continue the same bar.
 */
#include <gtest/gtest.h>

#include "support/console.h"
#include "support/progress.h"

using namespace support;

namespace {
std::string run(int total, std::initializer_list<int> currents) {
    testing::internal::CaptureStdout();
    for (int c : currents) progress_bar(total, c);
    return testing::internal::GetCapturedStdout();
}
}  // namespace

TEST(ProgressBar, TotalSevenByteForByte) {
    progress_reset();
    const std::string scale = "\r 10-20-30-40-50-60-70-80-90-100%\n\n";
    EXPECT_EQ(run(7, {0}), scale);
    // 1 x 30 / 7 is 4 in whole numbers, hence four stars.
    EXPECT_EQ(run(7, {1}), "\r ****\r");
    EXPECT_EQ(run(7, {1}), "");  // no growth, nothing drawn
    EXPECT_EQ(run(7, {2, 3}), "\r ********\r\r ************\r");
    EXPECT_EQ(run(7, {7}), "\r " + std::string(30, '*') + "\r\n\n");
    EXPECT_EQ(run(7, {7}), "");
    // A loop starting again at 0 prints the scale and starts from no stars.
    EXPECT_EQ(run(7, {0, 1}), scale + "\r ****\r");
    progress_reset();
}

TEST(ProgressBar, ClampsAndOddTotals) {
    progress_reset();
    EXPECT_EQ(run(0, {1}), "\r " + std::string(30, '*') + "\r\n\n");  // total below 1 counts as 1
    progress_reset();
    EXPECT_EQ(run(10, {-5}), "\r " + std::string(15, '*') + "\r");      // |c x 30 / t|
    EXPECT_EQ(run(10, {50}), "\r " + std::string(30, '*') + "\r\n\n");  // at most 30
    progress_reset();
    // The product 1999999999 x 30 does not fit in 32 bits; 29 stars show that it did not wrap and
    // that 29.99 is cut, not rounded.
    EXPECT_EQ(run(2000000000, {1999999999}), "\r " + std::string(29, '*') + "\r");
    progress_reset();
}

TEST(ProgressBar, StopLineStartsAfterAPartialBar) {
    progress_reset();
    testing::internal::CaptureStdout();
    progress_bar(7, 0);
    progress_bar(7, 3);
    EXPECT_TRUE(console_line_pending());
    console_line("Stop - Program terminated.");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\r 10-20-30-40-50-60-70-80-90-100%\n\n\r ************\r\nStop - Program terminated.\n");
    EXPECT_FALSE(console_line_pending());
    progress_reset();
}
