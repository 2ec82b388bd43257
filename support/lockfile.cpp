/*
 * Takes, waits for and releases lock files in two forms, chosen at run time by old_lock_files().
 * Both rest on an exclusive create: whoever succeeds records the path and a file time in g_own. A
 * release deletes the file only if that record, or in the current form the pid in the file, shows
 * it to be this process's. The wait loops retry the create and delete a lock file whose time stood
 * still for ten seconds. A time of 0 means that there is no lock to speak of.
 */
#include "support/lockfile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "support/process.h"
#include "support/revision.h"

namespace support {

namespace {

bool g_verbose = false;
LockCallback g_lock_cb = nullptr;
void* g_lock_user = nullptr;
LockCallback g_wait_cb = nullptr;
void* g_wait_user = nullptr;

// Locks this process took, with the time that identifies each.
struct OwnLock {
    std::string path;
    // Access time in the older form, modification time in the current one; is_own compares it with
    // the file's through lock_held.
    long time;
};
std::vector<OwnLock> g_own;

// Keeps one entry per path: taking the same path again replaces the time, so find_own cannot meet
// an outdated one.
void remember(const std::string& path, long time) {
    for (OwnLock& l : g_own) {
        if (l.path == path) {
            l.time = time;
            return;
        }
    }
    g_own.push_back({path, time});
}

// The pointer goes into the vector, so it holds only until the next remember or forget.
OwnLock* find_own(const std::string& path) {
    for (OwnLock& l : g_own)
        if (l.path == path) return &l;
    return nullptr;
}

void forget(const std::string& path) {
    for (size_t i = 0; i < g_own.size(); ++i) {
        if (g_own[i].path == path) {
            g_own.erase(g_own.begin() + static_cast<long>(i));
            return;
        }
    }
}

// An embedded NUL is refused because c_str() would end there and name a different file.
bool path_ok(std::string_view path) {
    return !path.empty() && path.size() <= static_cast<size_t>(LOCK_PATH_MAX) &&
           path.find('\0') == std::string_view::npos;
}

bool stat_path(const std::string& path, struct stat& st) { return ::stat(path.c_str(), &st) == 0; }

bool exists(const std::string& path) {
    struct stat st;
    return stat_path(path, st);
}

long mod_time(const std::string& path) {
    struct stat st;
    if (!stat_path(path, st)) return 0;
    return static_cast<long>(st.st_mtime);
}

long access_time(const std::string& path) {
    struct stat st;
    if (!stat_path(path, st)) return 0;
    return static_cast<long>(st.st_atime);
}

unsigned long own_pid() { return static_cast<unsigned long>(process::pid()); }

long now() { return static_cast<long>(process::now()); }

// Older form: an empty file created exclusively; 0 taken, -1 otherwise.
int create_old(const std::string& path) {
    int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_RDWR, 0666);
    if (fd < 0) return -1;
    if (::close(fd) != 0) {
        ::unlink(path.c_str());
        return -1;
    }
    remember(path, access_time(path));
    return 0;
}

int create_current(const std::string& path) {
    int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_RDWR, 0666);
    if (fd >= 0) {
        char text[32];
        // For pid 1234 this gives 5 bytes: four digits and the NUL.
        int len = std::snprintf(text, sizeof text, "%lu", own_pid()) + 1;  // with its NUL
        ssize_t w = ::write(fd, text, static_cast<size_t>(len));
        int c = ::close(fd);
        if (w != len || c != 0) {
            // A lock file without its owner would block every other process.
            ::unlink(path.c_str());
            return -2;
        }
        remember(path, mod_time(path));
        return 0;
    }
    // Only an existing file means that the lock is held; a missing directory or denied access
    // gives -2, on which wait_current gives up instead of polling.
    if (errno != EEXIST) return -2;
    // Someone holds it: is it us? No create here: a lock that vanished in
    // between is simply tried again by the caller.
    fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return -1;
    char buf[20];
    std::memset(buf, 0, sizeof buf);
    // At most 19 of the 20 zeroed bytes are filled, so strtoul meets a NUL. An empty file, as seen
    // between another process's create and write, reads as owner 0 and counts as held.
    ssize_t n = ::read(fd, buf, 19);
    ::close(fd);
    unsigned long owner = n > 0 ? std::strtoul(buf, nullptr, 10) : 0;
    return owner == own_pid() ? 0 : -1;
}

long wait_old(const std::string& path, int& status) {
    // Polls without pause and prints nothing.
    bool noted = false;
    long noted_atime = 0;
    long noted_at = 0;
    long absent_since = -1;
    for (;;) {
        if (create_old(path) == 0) break;
        struct stat st;
        // The create failed yet no file is there: the holder just let go, or creating cannot work
        // here. Three seconds without a file appearing count as the latter.
        if (!stat_path(path, st)) {
            long t = now();
            if (absent_since < 0) {
                absent_since = t;
            } else if (t - absent_since >= 3) {
                status = 2;
                return 0;
            }
            continue;
        }
        absent_since = -1;
        long a = static_cast<long>(st.st_atime);
        if (!noted) {
            noted = true;
            noted_atime = a;
            noted_at = now();
            continue;
        }
        // The access time is compared only once 10 s have passed; a changed one restarts the ten
        // seconds.
        if (now() - noted_at < 10) continue;
        if (a != noted_atime) {
            noted_atime = a;
            noted_at = now();
            continue;
        }
        if (::unlink(path.c_str()) != 0) {
            status = 2;
            return 0;
        }
        // Deleting does not take the lock: the next pass competes for the create, and if another
        // process wins, its file gets a fresh ten seconds. The status stays 1.
        status = 1;
        noted = false;
    }
    long t = access_time(path);
    remember(path, t);
    return t;
}

long wait_current(const std::string& path, int& status) {
    long start = now();
    // 0 when the file is absent; the first time read in the loop then takes its place.
    long seen = mod_time(path);
    long checked = start;
    bool called = false;
    long last_call = 0;
    bool ended = false;
    for (;;) {
        int r = lock_create(path);
        if (r == -1) {
            struct stat st;
            if (stat_path(path, st)) {
                long m = static_cast<long>(st.st_mtime);
                if (seen == 0) seen = m;
                // A new time means the lock file was replaced or rewritten, so the ten seconds
                // start again, counted on this process's clock and not from the file's time.
                if (m != seen) {
                    if (g_verbose) std::printf("[Lock %s] %ld -> %ld\n", path.c_str(), seen, m);
                    seen = m;
                    start = now();
                    checked = start;  // the callback's seconds never go negative
                } else {
                    checked = now();
                    if (checked - start >= 10) {
                        if (g_verbose) std::printf("TIME OUT [Lock %s] (%ld , %ld)\n", path.c_str(), seen, m);
                        if (::unlink(path.c_str()) == 0) {
                            // A failed delete ends the wait only if the file is still there; if it
                            // vanished meanwhile, the loop tries again.
                            status = 1;
                        } else if (exists(path)) {
                            status = 2;
                            ended = true;
                        }
                    }
                }
            }
            if (!ended && g_lock_cb) {
                long t = now();
                // The first pass only notes the time; progress calls follow when the clock's
                // second has moved on, not at each 200 ms poll.
                if (!called) {
                    called = true;
                    last_call = t;
                } else if (t - last_call >= 1) {
                    last_call = t;
                    if (g_lock_cb(g_lock_user, path.c_str(), static_cast<int>(checked - start)) != 0) {
                        status = 3;
                        ended = true;
                    }
                }
            }
            if (ended) break;
            process::sleep_ms(200);
            continue;
        }
        if (r >= 0) {
            // Reads the file back before relying on the create, since another waiter may have
            // deleted it in between. A time of 0 sends the loop round again at once.
            long t = lock_verify(path, own_pid());
            if (t != 0) {
                seen = t;
                break;
            }
            continue;
        }
        status = 2;
        break;
    }
    if (g_lock_cb) g_lock_cb(g_lock_user, path.c_str(), -status);
    if (status >= 2) return 0;  // no time to mistake for a lock of ours
    remember(path, seen);
    return seen;
}

// The lock file is this process's: its own pid (current form) and a time
// that still matches the one it was taken with.
bool is_own(const std::string& path) {
    OwnLock* own = find_own(path);
    if (old_lock_files()) return own && lock_held(path, own->time) == 1;
    if (lock_verify(path, own_pid()) == 0) return false;
    // A missing record is accepted here: create_current also reports success for a file already
    // carrying our pid, without recording it.
    return !own || lock_held(path, own->time) == 1;
}

}  // namespace

void lock_verbose(int flag) { g_verbose = flag != 0; }

void set_lock_callback(LockCallback fn, void* user) {
    g_lock_cb = fn;
    g_lock_user = user;
}

void set_wait_callback(LockCallback fn, void* user) {
    g_wait_cb = fn;
    g_wait_user = user;
}

int lock_create(std::string_view path) {
    if (!path_ok(path)) return -2;
    std::string p(path);
    return old_lock_files() ? create_old(p) : create_current(p);
}

long lock_verify(std::string_view path, unsigned long pid) {
    if (!path_ok(path)) return 0;
    std::string p(path);
    struct stat st;
    if (!stat_path(p, st)) {
        if (g_verbose) std::printf("\nstat error : nomfic = %s\n\n", p.c_str());
        return 0;
    }
    int fd = ::open(p.c_str(), O_RDONLY);
    if (fd < 0) {
        if (g_verbose) std::printf("\nopen error : handle = %d , nomfic = %s\n\n", fd, p.c_str());
        return 0;
    }
    char buf[257];
    std::memset(buf, 0, sizeof buf);
    ssize_t n = ::read(fd, buf, 256);
    ::close(fd);
    if (n < 1) {
        if (g_verbose) std::printf("\nread error : nblu = %d\n\n", static_cast<int>(n));
        return 0;
    }
    if (std::strtoul(buf, nullptr, 10) != pid) {
        if (g_verbose) std::printf("\nverif error : startpid = %lu , lockpid = %s\n\n", pid, buf);
        return 0;
    }
    return static_cast<long>(st.st_mtime);
}

long lock_wait(std::string_view path, int& status) {
    status = 0;
    if (!path_ok(path)) {
        // Refused rather than cut: a cut path would lock some other file.
        status = 2;
        if (!old_lock_files() && g_lock_cb) g_lock_cb(g_lock_user, "", -status);
        return 0;
    }
    std::string p(path);
    return old_lock_files() ? wait_old(p, status) : wait_current(p, status);
}

void lock_release(std::string_view path, int& status) {
    status = 2;
    if (!path_ok(path)) return;
    std::string p(path);
    if (!is_own(p)) return;
    if (::unlink(p.c_str()) == 0) status = 1;
    // Dropped whether or not the delete worked; in the current form the pid in the file still
    // identifies the lock for a later attempt.
    forget(p);
}

int lock_held(std::string_view path, long time) {
    if (time == 0 || !path_ok(path)) return 0;
    std::string p(path);
    struct stat st;
    if (!stat_path(p, st)) return 0;
    long t = old_lock_files() ? static_cast<long>(st.st_atime) : static_cast<long>(st.st_mtime);
    // A lock recorded at 1000 counts as held while the file's time is at most 1005; from 1006 on
    // the file is taken for another holder's.
    return t < time + 6 ? 1 : 0;
}

void wait_file_gone(std::string_view path, int& status, int limit) {
    status = 0;
    if (limit < 0) limit = 10;
    std::string p(path);
    long start = now();
    bool called = false;
    long last_call = 0;
    for (;;) {
        if (!exists(p)) break;
        long t = now();
        if (t - start >= limit) {
            status = 1;
            if (::unlink(p.c_str()) != 0) {
                status = 2;
                break;
            }
            // Checks again instead of stopping: start is not reset, so a file created anew
            // meanwhile is deleted at once.
            continue;
        }
        if (g_wait_cb) {
            if (!called) {
                called = true;
                last_call = t;
            } else if (t - last_call >= 1) {
                last_call = t;
                if (g_wait_cb(g_wait_user, p.c_str(), static_cast<int>(t - start)) != 0) {
                    status = 3;
                    break;
                }
            }
        }
        process::sleep_ms(200);
    }
    if (g_wait_cb) g_wait_cb(g_wait_user, p.c_str(), -status);
}

}  // namespace support
