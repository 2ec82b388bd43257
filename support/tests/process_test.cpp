/*
 * Checks which status the stop routines pass to the exit service, and that the process ends even
 * when that service does not end it. The fixture installs an exit that throws the status, so a
 * stop unwinds into stop_status and one test can try several. The death tests run their
 * replacement in a child process and look at its real exit code.
 */
#include <gtest/gtest.h>

#include "support/console.h"
#include "support/diag.h"
#include "support/pointpool.h"
#include "support/process.h"

using namespace support;

namespace {

struct Stopped {
    int status;
};

// Every stop ends at the replaceable exit: a replacement that throws gets
// the status back and the caller goes on.
class ExitHook : public testing::Test {
protected:
    void SetUp() override {
        process::services().exit = [](int status) { throw Stopped{status}; };
    }
    void TearDown() override { process::reset(); }

    template <class F>
    static int stop_status(F f) {
        try {
            f();
        } catch (const Stopped& s) {
            return s.status;
        }
        // None of the tested stops uses 1000, so one that returns without reaching the exit fails
        // its comparison.
        return 1000;
    }
};

TEST_F(ExitHook, EachStopGivesItsStatus) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(stop_status([] { orderly_stop(); }), 0);
    EXPECT_EQ(stop_status([] { runtime_error_stop('F', RTE_READ_FAILED, "read", "x", "m"); }), 1);
    EXPECT_EQ(stop_status([] { fatal("bad %d", 3); }), -1);
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "Stop - Program terminated.\n");
    EXPECT_NE(err.find("run-time error F6011: read(x)"), std::string::npos);
    EXPECT_NE(err.find("bad 3"), std::string::npos);
}

TEST(ExitHookDeathTest, AReplacementThatReturnsStillEndsTheProcess) {
    EXPECT_EXIT(
        {
            process::services().exit = [](int) {};
            process::exit_process(3);
        },
        testing::ExitedWithCode(3), "");
    // A null service is tolerated as well, and the status 0 still arrives.
    EXPECT_EXIT(
        {
            process::services().exit = nullptr;
            orderly_stop();
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
