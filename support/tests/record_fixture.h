// Test fixture for the record-file layers: a unique temporary directory, no
// unit open and the newest revision in force before and after each test;
// readers of the little-endian integers of record files.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "support/recunits.h"
#include "support/revision.h"
#include "support/tests/tmpdir.h"

namespace support_test {

// Sets or clears the immutable flag of a file (it then resists writes and
// deletion even by root); false when the flag cannot be changed.
inline bool set_immutable(const std::string& file, bool on) {
    int fd = open(file.c_str(), O_RDONLY);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    close(fd);
    return ok;
}

inline std::int16_t le16(const std::string& s, std::size_t at) {
    return static_cast<std::int16_t>(static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8);
}

inline std::int32_t le32(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
    return static_cast<std::int32_t>(v);
}

// While alive, no file of this process may grow past the given size (a full
// disk for every file written: writes past it fail with EFBIG).
struct FileSizeLimit {
    rlimit old{};
    void (*old_handler)(int) = SIG_DFL;
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old);
        old_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit r = old;
        r.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &r);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, old_handler);
    }
};

// The record count of a record file's header (-1 when it has none).
inline int count_of(const std::string& file) { return file.size() < 20 ? -1 : le32(file, 16); }

class RecordFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = tmp.path();
        support::fb_close_all();
        support::select_revision(support::Revision::passlink33);
    }
    void TearDown() override {
        support::fb_close_all();
        support::select_revision(support::Revision::passlink33);
    }
    std::string path(const std::string& name) const { return tmp.file(name); }

    TempDir tmp;
    std::string dir;
};

}  // namespace support_test
