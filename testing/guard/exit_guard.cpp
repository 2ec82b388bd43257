// Linked into every test program: a test whose code ends the process (an
// orderly stop exits with status 0) fails instead of passing unseen. A
// forked child, a death test's among them, may exit: that is what it checks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

const pid_t test_process = ::getpid();

void fail_if_a_test_is_running() {
    if (::getpid() != test_process || ::testing::internal::InDeathTestChild()) return;
    const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
    if (t == nullptr) return;
    std::fprintf(stderr, "\n%s.%s ended the process before its end\n", t->test_suite_name(), t->name());
    std::fflush(stderr);
    _exit(1);
}

const int registered = std::atexit(fail_if_a_test_is_running);

}  // namespace
