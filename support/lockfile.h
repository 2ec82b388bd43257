// Lock files: processes sharing a work zone exclude one another from a file
// by a lock file beside it. Whoever creates the lock file exclusively holds
// the lock; the file holds the owner's process id ("%lu" and a NUL) and its
// modification time identifies the lock for its owner. Waiters poll every
// 200 ms and take over a lock whose file stayed unchanged for 10 s.
//
// The early programs (see revision.h, old_lock_files()) use an older form:
// an empty lock file identified by its access time, polled without pause.
//
// Clock and sleep go through support::process so tests can inject time.
#pragma once

#include <string_view>

namespace support {

// Longest lock path accepted; a longer one is refused rather than cut.
constexpr int LOCK_PATH_MAX = 256;

// Progress and cancel callback: (user value, path, seconds) -> nonzero cancels.
// At the end of every wait it is called once more with the negated status.
using LockCallback = int (*)(void* user, const char* path, int seconds);

// Nonzero switches the diagnostic messages on standard output on.
void lock_verbose(int flag);
void set_lock_callback(LockCallback fn, void* user);
void set_wait_callback(LockCallback fn, void* user);

// Waits for the lock and takes it. Returns the lock file's modification time
// (0 when it cannot be read). status: 0 taken, 1 taken after removing a stale
// lock, 2 given up (cannot create, stale lock not removable, path too long),
// 3 cancelled by the callback.
long lock_wait(std::string_view path, int& status);

// Removes the lock file when it is this process's lock. status: 1 removed,
// 2 not removed (also when the file is not ours).
void lock_release(std::string_view path, int& status);

// 1 when the lock recorded with that time is still held, else 0.
int lock_held(std::string_view path, long time);

// >= 0 when the lock is taken or was already ours, -1 when another process
// holds it, -2 on any other failure.
int lock_create(std::string_view path);

// The lock file's modification time when it holds that process id, else 0.
long lock_verify(std::string_view path, unsigned long pid);

// Waits until the file no longer exists. status: 0 gone, 1 removed after the
// limit, 2 not removable, 3 cancelled. A negative limit means 10 s.
void wait_file_gone(std::string_view path, int& status, int limit);

}  // namespace support
