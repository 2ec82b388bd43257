/*
 * Checks where warnings, traces and fatal messages go under the quiet and trace flags. Both flags
 * are global to the process, so a test that sets one puts it back to 0 before it ends.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/diag.h"

using namespace support;

TEST(Diag, FlagsReturnPreviousValue) {
    EXPECT_EQ(set_trace(1), 0);
    EXPECT_EQ(set_trace(0), 1);
    // Any non-zero value is stored as 1: after 7, the next call returns 1.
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

// Trace decides first: with it on, a warning goes to stdout whatever quiet says. With it off, the
// warning goes to stderr, or nowhere when quiet.
TEST(Diag, WarningRouting) {
    struct Case {
        int quiet;
        int trace;
        const char* out;
        const char* err;
    } cases[] = {
        {0, 0, "", "w\n"}, {1, 0, "", ""}, {0, 1, "w\n", ""}, {1, 1, "w\n", ""},  // trace mode writes even when quiet
    };
    for (const Case& c : cases) {
        set_quiet(c.quiet);
        set_trace(c.trace);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        warning("w");
        std::string err = testing::internal::GetCapturedStderr();
        std::string out = testing::internal::GetCapturedStdout();
        // The flags are put back before the checks, so each round starts from the defaults.
        set_quiet(0);
        set_trace(0);
        EXPECT_EQ(out, c.out) << c.quiet << c.trace;
        EXPECT_EQ(err, c.err) << c.quiet << c.trace;
    }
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

// Quiet is set in the child process only and needs no restoring here.
TEST(DiagDeathTest, FatalExitsWith255EvenWhenQuiet) {
    EXPECT_EXIT(
        {
            set_quiet(1);
            fatal("bad %s", "block");
        },
        testing::ExitedWithCode(255), "bad block");
}
