#include <gtest/gtest.h>

#include "support/diag.h"

using namespace support;

TEST(Diag, FlagsReturnPreviousValue) {
    EXPECT_EQ(set_trace(1), 0);
    EXPECT_EQ(set_trace(0), 1);
    EXPECT_EQ(set_quiet(7), 0);
    EXPECT_TRUE(quiet_flag());
    EXPECT_EQ(set_quiet(0), 1);
}

TEST(Diag, WarningGoesToStderrUnlessQuiet) {
    testing::internal::CaptureStderr();
    warning("w %d", 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "w 1\n");
    set_quiet(1);
    testing::internal::CaptureStderr();
    warning("w %d", 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    set_quiet(0);
}

TEST(Diag, TraceIsSilentWithoutTraceFlag) {
    testing::internal::CaptureStdout();
    trace("t");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    set_trace(1);
    testing::internal::CaptureStdout();
    trace("t");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "t\n");
    set_trace(0);
}

TEST(DiagDeathTest, FatalExitsWith255EvenWhenQuiet) {
    EXPECT_EXIT(
        {
            set_quiet(1);
            fatal("bad %s", "block");
        },
        testing::ExitedWithCode(255), "bad block");
}
