// Shared pieces of the fuzz targets: the scratch work zone of the process,
// one input's set-up and checks, and the programs' stops caught as outcomes
// (the process exit is replaced by one that throws Stopped).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "testing/zone_fixture.h"

namespace qrlfuzz {

// Thrown by the replaced process exit.
struct Stopped {
    int status;
};
[[noreturn]] void throw_stop(int status);

// The scratch zone of the process: zone and temporary directories, an
// installation with an empty environment table (QRLZONE, QRLTMPDIR,
// QRLHOME, ENVPATH), created at first use and removed at exit.
qrltesting::ZoneFixture& zone();
// The installation directory (QRLHOME); its config/environ.cfg holds the
// empty table "[var]" and "[path]" unless a target writes it.
std::string home_dir();

// Separator of the files of a target that takes several (seeds use it too).
constexpr std::string_view kPartSeparator = "\n%%\n";

// One input. Construction installs the stop catcher; destruction empties
// the zone and temporary directories and checks that no descriptor is left
// open.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size);
    ~Input();
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    std::string_view bytes() const { return bytes_; }
    // The input cut at each occurrence of sep (at most max pieces; the last
    // one keeps the rest). For targets that need several files.
    std::vector<std::string_view> parts(std::string_view sep, std::size_t max) const;

    // Writes bytes (the whole input when not given) as a file of the zone
    // or temporary directory, or at a full path; returns its path.
    std::string zone_file(std::string_view name) const { return zone_file(name, bytes_); }
    std::string zone_file(std::string_view name, std::string_view bytes) const;
    std::string tmp_file(std::string_view name) const { return tmp_file(name, bytes_); }
    std::string tmp_file(std::string_view name, std::string_view bytes) const;
    static void write(const std::string& path, std::string_view bytes);

private:
    std::string_view bytes_;
};

// Runs f; true when it ended in a stop, whose status is then last_stop().
bool run(const std::function<void()>& f);
int last_stop();

// A finding: prints what failed and aborts, so that libFuzzer keeps the input.
[[noreturn]] void finding(const std::string& what);
inline void check(bool ok, const char* what) {
    if (!ok) finding(what);
}
// The status must be one of the allowed values.
void check_status(int status, std::initializer_list<int> allowed, const char* what);
// The n of a zone store or journal entry: a record number (>= 0) or one of
// the statuses those stores give.
void check_store_n(int n, const char* what);
// A stop's status must be one the system gives (0, 1, -1, -2).
void check_stop();

// Closes what a reader or a stop may have left open: the file units of the
// calculators' plain files (1 to 200), the text streams and every
// record-file unit.
void release_all();

// Open descriptors of the process.
int open_descriptors();
// Removes every entry of a directory (the directory stays).
void empty_directory(const std::string& dir);

}  // namespace qrlfuzz
