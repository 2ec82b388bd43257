/*
 * Checks the lock-file functions against a scratch directory. The LockTest fixture replaces the
 * process clock with a fake one, so a ten-second wait is measured in clock.ms instead of being sat
 * through. Tests plant a lock file with a chosen pid and time, call the lock functions, then
 * compare status, file content and elapsed time. CallLog and log_callback record what the wait
 * loops report and can cancel a wait or alter the file during it. OldLockTest repeats the main
 * cases for the drapeline revision, and the last test uses real processes on the real clock.
 */
#include "support/lockfile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/process.h"
#include "support/revision.h"
#include "support/tests/tmpdir.h"

namespace {

using namespace support;
using support_test::exists;
using support_test::slurp;
using support_test::spit;

// Sets access and modification time to whole seconds, so that later comparisons with a lock's time
// are exact. The ASSERT leaves only this helper on failure; the calling test runs on.
void set_times(const std::string& p, long atime, long mtime) {
    struct timespec ts[2];
    ts[0].tv_sec = atime;
    ts[0].tv_nsec = 0;
    ts[1].tv_sec = mtime;
    ts[1].tv_nsec = 0;
    ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), ts, 0), 0);
}

// The NUL is appended as a one-character string because a "\0" literal would be taken as an empty
// C string and add nothing.
std::string own_pid_text() { return std::to_string(static_cast<unsigned long>(getpid())) + std::string(1, '\0'); }

// A foreign lock: some other pid, written long ago.
void write_foreign(const std::string& p, long mtime) {
    spit(p, std::string("4000000") + std::string(1, '\0'));
    set_times(p, mtime, mtime);
}

// Passed as the user pointer of log_callback. A value of -1 switches cancel_at or touch_at off, so
// a default CallLog only records.
struct CallLog {
    std::vector<int> seconds;
    int cancel_at = -1;  // cancel when seconds reach this
    int touch_at = -1;   // change the lock file's time when seconds reach this
    std::string touch_path;
    long touch_time = 0;
};

// A return of 1 asks the waiting function to cancel, 0 lets it go on. The closing call carries a
// negated status such as -1, which is below both thresholds, so it is recorded without touching or
// cancelling anything.
int log_callback(void* user, const char* /*path*/, int seconds) {
    CallLog* log = static_cast<CallLog*>(user);
    log->seconds.push_back(seconds);
    if (log->touch_at >= 0 && seconds >= log->touch_at) {
        struct timespec ts[2] = {{log->touch_time, 0}, {log->touch_time, 0}};
        utimensat(AT_FDCWD, log->touch_path.c_str(), ts, 0);
        // One shot: the file's time changes once per test, so the count restarts once.
        log->touch_at = -1;
    }
    if (log->cancel_at >= 0 && seconds >= log->cancel_at) return 1;
    return 0;
}

class LockTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = tmp.path();
        lock = dir + "/zone.lck";
        select_revision(Revision::passlink33);
        // From here on waiting advances clock.ms instead of real time. Tests read clock.ms as the
        // total time waited since SetUp.
        clock.install();
    }
    // Callbacks, verbosity, revision and services are process-wide, so each is put back here. A
    // callback left set would keep pointing at a CallLog that lived on the finished test's stack.
    void TearDown() override {
        set_lock_callback(nullptr, nullptr);
        set_wait_callback(nullptr, nullptr);
        lock_verbose(0);
        select_revision(Revision::passlink33);
        process::reset();
    }
    support_test::TempDir tmp;
    std::string dir, lock;
    process::FakeClock clock;
};

TEST_F(LockTest, FreshLockIsTakenAtOnceWithPidAndNul) {
    // -9 is none of the statuses expected in these tests, so a call that forgets to set status
    // shows up.
    int status = -9;
    long t = lock_wait(lock, status);
    // Statuses of lock_wait as the tests pin them: 0 taken at once, 1 taken after the wait ran
    // out, 2 cannot be created, 3 cancelled by the callback.
    EXPECT_EQ(status, 0);
    EXPECT_EQ(clock.ms, 0);
    EXPECT_EQ(slurp(lock), own_pid_text());
    EXPECT_NE(t, 0);
    // lock_verify gives the lock's time when the file holds the given pid, and 0 otherwise. That
    // is why a time of 0 can stand for "no lock" in lock_held below.
    EXPECT_EQ(lock_verify(lock, static_cast<unsigned long>(getpid())), t);
    EXPECT_EQ(lock_verify(lock, 1), 0);
    EXPECT_EQ(lock_held(lock, t), 1);
    EXPECT_EQ(lock_held(lock, 0), 0);
    lock_release(lock, status);
    // For lock_release 1 means removed and 2 means not ours, a different scale from that of
    // lock_wait.
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(exists(lock));
    EXPECT_EQ(lock_held(lock, t), 0);
}

// A file that already holds our pid counts as ours, so neither call treats it as an obstacle and
// no time passes.
TEST_F(LockTest, OwnLockFileIsTakenAtOnce) {
    spit(lock, own_pid_text());
    EXPECT_GE(lock_create(lock), 0);
    int status = -9;
    long t = lock_wait(lock, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(clock.ms, 0);
    EXPECT_NE(t, 0);
}

TEST_F(LockTest, ForeignLockIsRefusedByCreate) {
    write_foreign(lock, 1000);
    // -1 says that someone else holds the lock and waiting may help; -2 says that the file cannot
    // be made at all.
    EXPECT_EQ(lock_create(lock), -1);
    EXPECT_EQ(lock_create(dir + "/missing/zone.lck"), -2);
}

TEST_F(LockTest, StaleLockIsTakenOverAfterTenSeconds) {
    write_foreign(lock, 1000);
    int status = -9;
    long t = lock_wait(lock, status);
    EXPECT_EQ(status, 1);
    // The lock's time never changes, so it counts as abandoned after 10 s. The extra 400 ms leave
    // room for the last pauses to overshoot.
    EXPECT_GE(clock.ms, 10000);
    EXPECT_LE(clock.ms, 10400);
    EXPECT_EQ(slurp(lock), own_pid_text());
    EXPECT_EQ(lock_held(lock, t), 1);
}

TEST_F(LockTest, ChangingLockRestartsTheCountAndIsReported) {
    write_foreign(lock, 1000);
    CallLog log;
    // The touch comes about 5 s into the wait and the ten-second count then starts anew, so the
    // takeover is due at about 5 + 10 = 15 s, which the bounds on clock.ms check.
    log.touch_at = 5;
    log.touch_path = lock;
    log.touch_time = 2000;
    set_lock_callback(log_callback, &log);
    lock_verbose(1);
    testing::internal::CaptureStdout();
    int status = -9;
    lock_wait(lock, status);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 1);
    EXPECT_GE(clock.ms, 15000);
    EXPECT_LE(clock.ms, 16400);
    EXPECT_NE(out.find("[Lock " + lock + "] 1000 -> 2000\n"), std::string::npos) << out;
    EXPECT_NE(out.find("TIME OUT [Lock " + lock + "] (2000 , 2000)\n"), std::string::npos) << out;
    // Called about once a second, then once more with the negated status.
    ASSERT_GE(log.seconds.size(), 10u);
    EXPECT_EQ(log.seconds.back(), -1);
    // The restart may make the reported seconds fall back, by 10 at most. The loop stops before
    // the last entry, which is the negated status and not a time.
    for (size_t i = 1; i + 1 < log.seconds.size(); ++i) EXPECT_GE(log.seconds[i], log.seconds[i - 1] - 10);
    EXPECT_LE(log.seconds.size(), 18u);
}

TEST_F(LockTest, CallbackSecondsStayNonNegativeWhenTheLockChanges) {
    write_foreign(lock, 1000);
    // The lock file changes just before a pass on which the callback is due.
    process::services().sleep_ms = [this](int d) {
        // Replaces the fake clock's own sleep, so it has to advance clock.ms itself or the wait
        // would never end. The change happens only if the pauses add up to exactly 5000 ms.
        clock.ms += d;
        if (clock.ms == 5000) set_times(lock, 2000, 2000);
    };
    CallLog log;
    set_lock_callback(log_callback, &log);
    int status = -9;
    lock_wait(lock, status);
    EXPECT_EQ(status, 1);
    ASSERT_GE(log.seconds.size(), 2u);
    EXPECT_EQ(log.seconds.back(), -1);
    for (size_t i = 0; i + 1 < log.seconds.size(); ++i) EXPECT_GE(log.seconds[i], 0) << i;
}

TEST_F(LockTest, CallbackCancelsWithStatusThree) {
    write_foreign(lock, 1000);
    CallLog log;
    log.cancel_at = 3;
    set_lock_callback(log_callback, &log);
    int status = -9;
    long t = lock_wait(lock, status);
    // A cancelled wait yields no lock time, and the callback still gets its closing call, here -3.
    EXPECT_EQ(status, 3);
    EXPECT_EQ(t, 0);
    ASSERT_FALSE(log.seconds.empty());
    EXPECT_EQ(log.seconds.back(), -3);
    EXPECT_LT(clock.ms, 5000);
    // The foreign lock stays.
    EXPECT_EQ(slurp(lock).substr(0, 7), "4000000");
}

TEST_F(LockTest, MissingDirectoryAndLongPathGiveStatusTwoAtOnce) {
    struct Case {
        std::string path;
    };
    // The last path has dir.size() + 1 + (LOCK_PATH_MAX - dir.size()) = LOCK_PATH_MAX + 1
    // characters. This needs a scratch directory shorter than the limit.
    std::vector<Case> cases = {
        {dir + "/missing/zone.lck"},
        {dir + "/" + std::string(300, 'a') + ".lck"},
        {dir + "/" + std::string(LOCK_PATH_MAX - dir.size(), 'b')},  // one past the limit
    };
    for (const Case& c : cases) {
        int status = -9;
        long t = lock_wait(c.path, status);
        EXPECT_EQ(status, 2) << c.path.size();
        EXPECT_EQ(t, 0);
        // The clock is shared by all cases, so 0 after each one shows that none of them paused.
        EXPECT_EQ(clock.ms, 0);
        EXPECT_FALSE(exists(c.path));
        EXPECT_EQ(lock_create(c.path), -2);
    }
    // At the limit the path is used as it stands.
    std::string at_limit = dir + "/" + std::string(LOCK_PATH_MAX - dir.size() - 1, 'c');
    // One letter fewer than in the last case above: dir, the slash and LOCK_PATH_MAX - dir.size()
    // - 1 letters add up to exactly LOCK_PATH_MAX.
    ASSERT_EQ(at_limit.size(), static_cast<size_t>(LOCK_PATH_MAX));
    int status = -9;
    lock_wait(at_limit, status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(exists(at_limit));
}

// A lock file whose pid cannot be written would block everyone: it is
// removed again and the lock is not taken.
TEST_F(LockTest, FailedPidWriteLeavesNoLock) {
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // With a file size limit of 0 a file can be created but no byte written to it. The write would
    // raise SIGXFSZ, which ends the process by default; ignored, it becomes an ordinary write
    // error.
    void (*old_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit none = old;
    // Only the soft limit is lowered, so that the old one can be set again without privileges.
    none.rlim_cur = 0;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &none), 0);
    // Results are kept in variables and checked after the limit is restored, because a failing
    // check prints, and output going to a file would hit the same limit.
    int created = lock_create(lock);
    bool left = exists(lock);
    int status = -9;
    long t = lock_wait(lock, status);
    bool left_after_wait = exists(lock);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(created, -2);
    EXPECT_FALSE(left);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(t, 0);
    EXPECT_FALSE(left_after_wait);
    EXPECT_EQ(clock.ms, 0);
}

TEST_F(LockTest, ReleaseRemovesOnlyOwnLock) {
    write_foreign(lock, 1000);
    int status = -9;
    lock_release(lock, status);
    EXPECT_EQ(status, 2);
    EXPECT_TRUE(exists(lock));

    // Our lock, replaced behind our back by another process's lock.
    unlink(lock.c_str());
    // With the foreign file unlinked the lock is free, hence status 0. The t obtained here is the
    // time the next two steps work with.
    long t = lock_wait(lock, status);
    ASSERT_EQ(status, 0);
    // The foreign file gets our own lock time t, so the pid alone tells the two locks apart.
    write_foreign(lock, t);
    lock_release(lock, status);
    EXPECT_EQ(status, 2);
    EXPECT_TRUE(exists(lock));

    // Our pid but a time 6 s or more after ours: not the lock we took.
    spit(lock, own_pid_text());
    set_times(lock, t + 6, t + 6);
    EXPECT_EQ(lock_held(lock, t), 0);
    lock_release(lock, status);
    EXPECT_EQ(status, 2);

    // No fallback to a bare name in the current directory.
    lock_release(dir + "/missing/zone.lck", status);
    EXPECT_EQ(status, 2);
}

TEST_F(LockTest, LockHeldSixSecondRule) {
    int status;
    long t = lock_wait(lock, status);
    ASSERT_EQ(status, 0);
    // Both sides of the boundary: a file time 5 s after ours still counts as our lock, 6 s does
    // not.
    set_times(lock, t + 5, t + 5);
    EXPECT_EQ(lock_held(lock, t), 1);
    set_times(lock, t + 6, t + 6);
    EXPECT_EQ(lock_held(lock, t), 0);
}

TEST_F(LockTest, WaitFileGone) {
    std::string f = dir + "/busy";
    int status = -9;
    // The last argument is the wait in seconds: 0 removes the file at once with status 1, and -1
    // selects the default, which the bounds below show to be ten seconds.
    wait_file_gone(f, status, 5);  // absent
    EXPECT_EQ(status, 0);

    spit(f, "x");
    wait_file_gone(f, status, 0);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(clock.ms, 0);
    EXPECT_FALSE(exists(f));

    spit(f, "x");
    CallLog log;
    set_wait_callback(log_callback, &log);
    wait_file_gone(f, status, -1);
    EXPECT_EQ(status, 1);
    // The bounds can be absolute because the two calls before this one used no time.
    EXPECT_GE(clock.ms, 10000);
    EXPECT_LE(clock.ms, 10400);
    ASSERT_GE(log.seconds.size(), 9u);
    EXPECT_EQ(log.seconds.back(), -1);

    spit(f, "x");
    // Assigning a fresh CallLog keeps the object's address, so the callback set above still
    // reports to it.
    log = CallLog();
    log.cancel_at = 2;
    wait_file_gone(f, status, -1);
    EXPECT_EQ(status, 3);
    EXPECT_EQ(log.seconds.back(), -3);
    EXPECT_TRUE(exists(f));
}

// Older form: empty lock files, access times, no pause between tries. The
// clock advances a little at every look so the waits end.
class OldLockTest : public LockTest {
protected:
    // The base SetUp has to run first: it selects passlink33 and installs the fake clock, both of
    // which are then overridden here.
    void SetUp() override {
        LockTest::SetUp();
        select_revision(Revision::drapeline);
        process::services().now = [this] { return static_cast<std::time_t>(1700000000 + (looks++) / 50); };
    }
    // Number of times the clock was read. Every 50 reads make one second, so reads 0 to 49 give
    // 1700000000, read 50 gives 1700000001, and looks / 50 is the time passed.
    long looks = 0;
};

TEST_F(OldLockTest, EmptyLockTakenAndReleased) {
    int status = -9;
    long t = lock_wait(lock, status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(exists(lock));
    EXPECT_EQ(slurp(lock), "");
    EXPECT_EQ(lock_held(lock, t), 1);
    EXPECT_EQ(lock_create(lock), -1);  // no owner is read back
    lock_release(lock, status);
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(exists(lock));
}

TEST_F(OldLockTest, StaleLockTakenOverAndForeignNotReleased) {
    spit(lock, "");
    set_times(lock, 1000, 1000);
    int status = -9;
    lock_release(lock, status);  // not ours
    EXPECT_EQ(status, 2);
    long t = lock_wait(lock, status);
    EXPECT_EQ(status, 1);
    // Ten seconds of waiting, that is at least 500 looks at the clock.
    EXPECT_GE(looks / 50, 10);
    EXPECT_EQ(slurp(lock), "");
    EXPECT_EQ(lock_held(lock, t), 1);
}

TEST_F(OldLockTest, MissingDirectoryGivesUpAfterThreeSeconds) {
    int status = -9;
    long t = lock_wait(dir + "/missing/zone.lck", status);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(t, 0);
    // Unlike the newer revision, which gives up at once, this one retries for a while. The two
    // bounds allow 150 to 249 looks.
    EXPECT_GE(looks / 50, 3);
    EXPECT_LT(looks / 50, 5);
}

// Four processes increment a shared counter file under the lock.
TEST(LockProcesses, FourProcessesCountToEightHundred) {
    support_test::TempDir tmp;
    const std::string& dir = tmp.path();
    std::string counter = dir + "/count.txt";
    std::string lck = dir + "/count.lck";
    spit(counter, "0");
    // No fixture here, so the real clock and real sleeping are selected by hand before the
    // children inherit them.
    process::reset();
    select_revision(Revision::passlink33);
    std::vector<pid_t> kids;
    for (int k = 0; k < 4; ++k) {
        pid_t p = fork();
        ASSERT_GE(p, 0);
        if (p == 0) {
            int bad = 0;
            for (int i = 0; i < 200; ++i) {
                int status = -9;
                lock_wait(lck, status);
                // 0 and 1 both mean that the lock is held. Without it the counter must not be
                // touched; the child skips the round and reports failure through its exit code.
                if (status > 1) {
                    bad = 1;
                    continue;
                }
                // The read, add and write are not atomic. Two processes inside this stretch at
                // once would both write the same v + 1 and the total would fall short of 4 * 200 =
                // 800.
                int v = std::atoi(slurp(counter).c_str());
                spit(counter, std::to_string(v + 1));
                lock_release(lck, status);
                if (status != 1) bad = 1;
            }
            // _exit skips the exit handlers and the buffered output copied from the parent, which
            // would otherwise run or appear once per child.
            _exit(bad);
        }
        kids.push_back(p);
    }
    // All children must have ended before the counter is read.
    for (pid_t p : kids) {
        int ws = 0;
        ASSERT_EQ(waitpid(p, &ws, 0), p);
        EXPECT_TRUE(WIFEXITED(ws));
        EXPECT_EQ(WEXITSTATUS(ws), 0);
    }
    EXPECT_EQ(slurp(counter), "800");
    EXPECT_FALSE(exists(lck));
}

}  // namespace
