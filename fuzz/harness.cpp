/*
 * Gives each fuzz input a clean scratch zone and turns the ways a program can end into outcomes a
 * target can check. Building an Input replaces the process exit and the fatal stop by functions
 * that throw Stopped; run() catches it and keeps its status for check_stop(). A target calls
 * release_all() before its Input goes out of scope, because the destructor empties the directories
 * and compares the open descriptors with the count taken at the start. A broken check goes through
 * finding(), which aborts the process.
 */
#include "fuzz/harness.h"

#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/diag.h"
#include "support/process.h"
#include "support/recunits.h"
#include "support/seqfile.h"
#include "support/status.h"
#include "support/streams.h"

namespace qrlfuzz {

namespace {
// Written only when run() catches a stop; a normal end leaves the older status in place, so it
// means something only after run() has returned true.
int g_last_stop = 0;
int g_descriptors = -1;  // open when the input started
}  // namespace

void throw_stop(int status) { throw Stopped{status}; }

namespace {
// The fatal stop without its message: a campaign meets it thousands of
// times a second.
void quiet_fatal(const char*) { throw_stop(-1); }
}  // namespace

qrltesting::ZoneFixture& zone() {
    // Never destroyed before the exit handlers of the readers have run: a
    // heap object, with its directory removed by the last handler.
    static qrltesting::ZoneFixture* z = [] {
        auto* f = new qrltesting::ZoneFixture();
        support::set_quiet(1);  // warnings are outcomes, not output
        // Static so that the exit handler, which captures nothing, can still read it when the
        // process ends.
        static std::string root = std::filesystem::path(f->zone()).parent_path().string();
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(root, ec);
        });
        return f;
    }();
    return *z;
}

std::string home_dir() { return std::filesystem::path(zone().zone()).parent_path().string() + "/home"; }

// The bytes are viewed, not copied, so data must outlive the Input and every piece cut from it.
// The descriptors are counted after zone(), so that what its creation may leave open is not
// charged to the input.
Input::Input(const std::uint8_t* data, std::size_t size) : bytes_(reinterpret_cast<const char*>(data), size) {
    zone();  // fresh at the first input; every input empties it when done
    support::process::services().exit = throw_stop;
    support::fatal_slot = quiet_fatal;
    g_descriptors = open_descriptors();
}

Input::~Input() {
    empty_directory(zone().zone());
    empty_directory(zone().tmp());
    int open = open_descriptors();
    // Fewer descriptors than before are a finding too, as something was then closed that the input
    // did not open.
    if (open != g_descriptors)
        finding("descriptors open after the input: " + std::to_string(open) +
                ", before: " + std::to_string(g_descriptors));
}

std::vector<std::string_view> Input::parts(std::string_view sep, std::size_t max) const {
    std::vector<std::string_view> out;
    std::string_view rest = bytes_;
    // One place is kept for the rest: with max 2, "a", "b" and "c" joined by separators give "a"
    // and then "b", separator and "c" in one piece. The result is never empty.
    while (out.size() + 1 < max) {
        std::size_t at = rest.find(sep);
        if (at == std::string_view::npos) break;
        out.push_back(rest.substr(0, at));
        rest.remove_prefix(at + sep.size());
    }
    out.push_back(rest);
    return out;
}

std::string Input::zone_file(std::string_view name, std::string_view bytes) const {
    std::string path = zone().zone_path(name);
    write(path, bytes);
    return path;
}

std::string Input::tmp_file(std::string_view name, std::string_view bytes) const {
    std::string path = zone().tmp_path(name);
    write(path, bytes);
    return path;
}

void Input::write(const std::string& path, std::string_view bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) finding("cannot write " + path);
    // An empty view may hold a null pointer, so fwrite is skipped and the file is simply left
    // empty.
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
        finding("cannot write " + path);
    std::fclose(f);
}

// Only Stopped is caught. Any other exception passes through and reaches the fuzzer as a crash.
bool run(const std::function<void()>& f) {
    try {
        f();
    } catch (const Stopped& s) {
        g_last_stop = s.status;
        return true;
    }
    return false;
}

int last_stop() { return g_last_stop; }

void finding(const std::string& what) {
    std::fflush(stdout);
    std::fprintf(stderr, "\n*** fuzz finding: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

void check_status(int status, std::initializer_list<int> allowed, const char* what) {
    for (int a : allowed)
        if (status == a) return;
    finding(std::string(what) + ": status " + std::to_string(status) + " not in its set");
}

// Zero and above are record numbers and pass unchecked; a negative n must be one of the listed
// statuses.
void check_store_n(int n, const char* what) {
    using namespace support;
    if (n >= 0) return;
    check_status(
        n,
        {ERR_FAIL, ERR_BADUNIT, ERR_NOTOPEN, ERR_BADMODE, ERR_UNITBUSY, ERR_NOFILE, ERR_CREATE, ERR_EOF, ERR_READ,
         ERR_WRITE, ERR_NOTREC, ERR_SYNTAX, ERR_TOOSMALL, ERR_TYPE, ERR_PASTEND, ERR_NOMEM, ERR_TOOLONG, ERR_UNDEF},
        what);
}

void check_stop() { check_status(g_last_stop, {0, 1, -1, -2}, "stop"); }

void release_all() {
    for (int u = 1; u <= 200; ++u) support::close_unit(u);
    for (int slot = 0; slot < support::CSTREAM_SLOTS; ++slot) {
        int st = 0;
        support::closec(slot, st);
    }
    support::fb_close_all();
}

int open_descriptors() {
    int n = 0;
    DIR* d = opendir("/proc/self/fd");
    // If the listing cannot be opened, the counts before and after are both -1 and the comparison
    // finds no difference.
    if (!d) return -1;
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') ++n;
    closedir(d);
    // With descriptors 0, 1 and 2 open, the stream adds a fourth entry to the listing, and 3 is
    // returned.
    return n - 1;  // the directory stream itself
}

void empty_directory(const std::string& dir) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
        std::error_code ec2;
        // Owner rights are added first, since a subdirectory left without them could not be
        // emptied. Errors are ignored here.
        std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ec2);
        std::filesystem::remove_all(e.path(), ec2);
    }
}

}  // namespace qrlfuzz
