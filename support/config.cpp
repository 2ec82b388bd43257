/*
 * Looks up variables and path lists, first in the process environment and then in a table loaded
 * from configuration files on the first lookup that needs it. TMP goes its own way: it becomes a
 * numbered directory whose number is kept in the zone and drawn, under a lock, from a counter
 * shared by the zones. Loading the table and resolving TMP both expand text, and expansion calls
 * back into the lookups here. The file-level variables hold the results and stop that circle from
 * starting a load or a TMP resolution inside itself.
 */
#include "support/config.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "support/diag.h"
#include "support/expand.h"
#include "support/files.h"
#include "support/lockfile.h"
#include "support/messages.h"
#include "support/process.h"
#include "support/revision.h"
#include "support/status.h"
#include "support/text.h"

namespace support {

namespace {

// Size given to the expansions; they keep one character free, so a result holds at most 383.
constexpr std::size_t PATH_LEN = 384;

// Null until the main file is loaded. It is set before the further files are read, so lookups made
// during the rest of the load already use it.
MsgTable* g_env = nullptr;
// Matters while g_env is still null: a lookup made as the main file is read then gets the table in
// load instead of starting a second load.
bool g_loading = false;
// Empty means not yet resolved; once set, the zone and counter files are not read again.
std::string g_tmp;
bool g_resolving_tmp = false;

// The table for lookups: while the environment is being loaded, the table
// as loaded so far.
MsgTable* lookup_table(bool load) {
    if (g_env) return g_env;
    if (g_loading) return msg_table_in_load();
    // The origin functions pass false, so that reporting where a value came from does not load
    // anything.
    if (!load) return nullptr;
    load_environment();
    return g_env;
}

// Returns a copy, so the value stays valid after the table is freed. No table, no section and no
// entry all give nullopt.
std::optional<std::string> table_value(const char* section, std::string_view name) {
    MsgTable* t = lookup_table(true);
    if (!t) return std::nullopt;
    int s = msg_section_index(t, section);
    if (s < 0) return std::nullopt;
    const char* v = msg_value(t, s, name);
    if (!v) return std::nullopt;
    return std::string(trim_arg(v));
}

// Exactly eight hexadecimal digits: the only zone counter accepted as a
// directory name.
bool is_counter_text(std::string_view s) {
    // "0000001f" passes; "1f" and "0000001f0" do not.
    if (s.size() != 8) return false;
    for (char c : s) {
        // isxdigit is undefined for negative values, which a plain char above 127 can have.
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

// Reads the first line (at most 79 characters) of an open file.
bool read_first_line(std::FILE* f, std::string& line) {
    // The line end stays in the text, so callers trim it. False means end of file or a read error;
    // only ferror tells them apart.
    char buf[80];
    if (!std::fgets(buf, sizeof buf, f)) return false;
    line.assign(buf);
    return true;
}

// The returned text is usable only when status is OK: an undefined reference also counts as
// failure for the callers here.
std::string expand_or_empty(const char* text, int& status) {
    std::string s(text);
    status = exppath_c(s, PATH_LEN);
    return s;
}

// The zone's number: its workzone.num when that holds exactly eight
// hexadecimal digits, else "" (missing, empty or damaged). A file that
// exists but cannot be opened or read is fatal; unlock runs first.
template <class Unlock>
std::string zone_number(const std::string& zpath, Unlock unlock) {
    // The expanded name is tested as it is: expanding it again, or the
    // 128-character limit of fexist, would lose the zone's number.
    if (!file_exists(zpath)) return std::string();
    std::FILE* f = open_existing(zpath, "rb");
    if (!f) {
        // fatal does not return, so a lock held by draw_number has to be released before it.
        // resolve_tmp holds none and passes an empty function.
        unlock();
        if (older_messages()) fatal("Error reading '%s' file\n", zpath.c_str());
        fatal("Error opening file '%s' for read access\n", zpath.c_str());
    }
    std::string line;
    // An empty file holds no number: it counts as missing.
    bool ok = read_first_line(f, line) || !std::ferror(f);
    std::fclose(f);
    if (!ok) {
        unlock();
        if (older_messages()) fatal("Error reading '%s' file\n", zpath.c_str());
        fatal("Error reading file '%s'\n", zpath.c_str());
    }
    // Trimming removes the line end, which would otherwise make nine characters of the eight. The
    // empty result for a damaged file makes the caller draw a new number and overwrite it.
    std::string name(trim_arg(line));
    return is_counter_text(name) ? name : std::string();
}

// Draws the next number from the central counter and writes it into the
// zone, under the counter's lock. A process of the same zone that drew a
// number while this one waited for the lock has written it into the zone:
// that number is taken instead, so both use one directory.
std::string draw_number(const std::string& zpath) {
    int st = OK;
    std::string cpath = expand_or_empty("$QRLCONF/workzone.num", st);
    if (st != OK) {
        trace("%s expansion error : %d", "$QRLCONF/workzone.num", st);
        cpath = expand_or_empty("$QRLHOME/client/qrlconf/workzone.num", st);
        if (st != OK) fatal("QRLHOME is not defined\n");
    }
    // ".../workzone.num" gives ".../workzone.lck". A dot before the last slash belongs to a
    // directory name and is left alone.
    std::string lock = cpath;
    std::size_t dot = lock.rfind('.');
    std::size_t slash = lock.rfind('/');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) lock.erase(dot);
    lock += ".lck";
    int ls = 0;
    lock_wait(lock, ls);
    if (ls != 0 && ls != 1) fatal("Error reading '%s' file\n", cpath.c_str());
    auto unlock = [&]() {
        int rs = 0;
        lock_release(lock, rs);
    };
    auto fail = [&]() {
        unlock();
        fatal("Error reading '%s' file\n", cpath.c_str());
    };
    std::string known = zone_number(zpath, unlock);
    if (!known.empty()) {
        unlock();
        return known;
    }
    // "r+b" neither creates nor truncates, so a missing counter is an error rather than a restart
    // of the numbering.
    std::FILE* f = open_existing(cpath, "r+b");
    if (!f) fail();
    std::string line;
    if (!read_first_line(f, line)) {
        std::fclose(f);
        fail();
    }
    const char* p = line.c_str();
    while (*p == ' ' || *p == '\t') ++p;
    char* end = nullptr;
    // "0000001f" is read as 31, and the number drawn is "00000020". Text without a hexadecimal
    // digit counts as 0 and gives "00000001".
    unsigned long v = std::strtoul(p, &end, 16);
    if (end == p) v = 0;
    // The 32-bit type keeps the text at eight digits: after ffffffff comes 00000000.
    std::uint32_t next = static_cast<std::uint32_t>(v) + 1u;
    char digits[16];
    std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(next));
    // Goes back to the first byte; C also requires a repositioning between reading and writing the
    // same stream.
    std::rewind(f);
    // Nine is eight digits and the line end. The flush must come before ftruncate, which works on
    // the descriptor and knows nothing of buffered bytes.
    bool ok = std::fprintf(f, "%s\n", digits) == 9 && std::fflush(f) == 0;
    // An older, longer content must not survive after the new line.
    if (ok && ::ftruncate(::fileno(f), 9) != 0) ok = false;
    if (std::fclose(f) != 0) ok = false;
    if (!ok) fail();
    // The counter is already advanced here, so a failure from now on skips a number instead of
    // handing it out twice.
    std::FILE* z = std::fopen(zpath.c_str(), "wb");
    if (!z) {
        unlock();
        fatal("Error creating '%s' file\n", zpath.c_str());
    }
    ok = std::fprintf(z, "%s\n", digits) == 9;
    if (std::fclose(z) != 0) ok = false;
    if (!ok) {
        unlock();
        fatal("Error creating '%s' file\n", zpath.c_str());
    }
    // Released only after the zone file is closed, so that a waiting process of the same zone
    // finds the complete number.
    unlock();
    return digits;
}

std::optional<std::string> resolve_tmp() {
    // Returned as it stands: it is not cached, and no directory is created for it.
    if (auto dir = process::env("QRLTMPDIR")) return dir;
    // A zone or QRLTMP value that refers to $TMP would start this again
    // without end: inside the resolution TMP is undefined.
    if (g_resolving_tmp) return std::nullopt;
    // The destructor clears the flag on every return below.
    struct Resolving {
        Resolving() { g_resolving_tmp = true; }
        ~Resolving() { g_resolving_tmp = false; }
    } resolving;
    // The directory may have been removed since the last call, so it is made again under the same
    // number.
    if (!g_tmp.empty()) {
        if (!is_directory(g_tmp) && make_path(g_tmp) != 0) {
            fatal("Could not create temporary directory '%s'", g_tmp.c_str());
        }
        return g_tmp;
    }
    int st = OK;
    std::string zpath = expand_or_empty("$QRLZONE/workzone.num", st);
    if (st != OK) fatal("QRLZONE is not defined\n");
    // Read without the lock, so the usual case of a zone that has its number does not wait;
    // draw_number checks again under the lock.
    std::string name = zone_number(zpath, [] {});
    if (name.empty()) name = draw_number(zpath);
    std::string tpath = "$QRLTMP/" + name;
    st = exppath_c(tpath, PATH_LEN);
    // The number is already in the zone, so a later attempt reuses it.
    if (st != OK) return std::nullopt;
    tpath.assign(trim_arg(tpath));
    g_tmp = tpath;
    if (!is_directory(g_tmp) && make_path(g_tmp) != 0) {
        fatal("Could not create temporary directory '%s'", g_tmp.c_str());
    }
    return g_tmp;
}

// Splits a path list (runs of blanks, commas and semicolons) into elements.
std::vector<std::string> list_elements(std::string_view list) {
    // "a, b;;c" gives a, b and c: runs of separators yield no empty elements.
    std::vector<std::string> out;
    std::size_t i = 0;
    auto sep = [](char c) { return c == ' ' || c == ',' || c == ';'; };
    while (i < list.size()) {
        while (i < list.size() && sep(list[i])) ++i;
        std::size_t j = i;
        while (j < list.size() && !sep(list[j])) ++j;
        if (j > i) out.emplace_back(list.substr(i, j - i));
        i = j;
    }
    return out;
}

// With one trailing separator cut, "/a/" and "/a" give the same name, which the comparisons in
// load_environment need.
std::string env_file_of(std::string elem) {
    if (!elem.empty() && (elem.back() == '/' || elem.back() == '\\')) elem.pop_back();
    return elem + "/environ.cfg";
}

// The path is looked up in the table as loaded so far, so the answer can change after each file.
// The buffer is padded with blanks, not terminated, hence the view with an explicit length.
std::vector<std::string> env_list() {
    char buf[PATH_LEN];
    int st = OK;
    fexppath("?ENV", buf, PATH_LEN, st);
    if (st != OK) fatal("Error loading 'environ.cfg' files\n");
    return list_elements(trim_arg(std::string_view(buf, PATH_LEN)));
}

void load_over(const std::string& path) {
    if (!load_messages(g_env, path)) fatal("Error loading '%s'\n", path.c_str());
}

}  // namespace

// Loads the main file, then the last other file that ?ENV lists, then reads ?ENV again and loads
// what remains. Tracing is off meanwhile and gets its earlier state back at the end.
void load_environment() {
    trace("LOADING ENVIRONMENT FILES ....");
    int prev_trace = set_trace(0);
    std::optional<std::string> home = process::env("QRLHOME");
    if (!home) fatal("The environment variable '%s' is not defined\n", "QRLHOME");
    std::string dir = *home;
    if (!dir.empty() && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
    const std::string main_file = dir + "/config/environ.cfg";

    g_loading = true;
    MsgTable* t = load_messages(nullptr, main_file);
    if (!t) fatal("Error loading '%s'\n", main_file.c_str());
    // Must precede env_list and load_over, which work on g_env.
    g_env = t;
    int var = msg_section_index(t, "var");
    // Added before ?ENV is expanded, so its text can refer to both variables.
    if (var >= 0) {
        int mark = set_store_mark(0);
        set_parameter(t, var, "WINDOWS = 1");
        set_parameter(t, var, "PC = 1");
        set_store_mark(mark);
    }

    std::vector<std::string> list = env_list();
    std::string first_loaded;
    // Runs from the end and stops after one file. The test before the decrement also covers an
    // empty list with an unsigned index.
    for (std::size_t k = list.size(); k-- > 0;) {
        std::string f = env_file_of(list[k]);
        if (f == main_file) continue;
        load_over(f);
        first_loaded = f;
        break;
    }
    if (!first_loaded.empty()) {
        // The file just loaded may have changed ?ENV.
        list = env_list();
        for (std::size_t k = list.size(); k-- > 0;) {
            std::string f = env_file_of(list[k]);
            if (f == main_file || f == first_loaded) continue;
            // Starts at element k and goes down to the first, including files loaded before. With
            // A, B, C and C loaded above, k is 1, so B is loaded and then A.
            for (std::size_t e = k + 1; e-- > 0;) load_over(env_file_of(list[e]));
            break;
        }
    }
    g_loading = false;
    set_trace(prev_trace);
    trace("LOADING ENVIRONMENT FILES ....done.");
}

MsgTable* environment_table() { return lookup_table(true); }

// The next lookup that needs the table loads it anew.
void free_environment() {
    if (g_env) msg_table_free(g_env);
    g_env = nullptr;
}

std::optional<std::string> get_variable(std::string_view name) {
    // Tested first, so a TMP in the process environment or the table is not used.
    if (name == "TMP") return resolve_tmp();
    if (auto v = process::env(std::string(name))) return v;
    return table_value("var", name);
}

std::optional<std::string> get_path_variable(std::string_view name) {
    // With "PATH" added, the environment name has at most 79 characters.
    if (name.size() > 75) return std::nullopt;
    if (auto v = process::env(std::string(name) + "PATH")) return v;
    return table_value("path", name);
}

namespace {
int entry_origin(std::string& out, const char* section, std::string_view name) {
    out.clear();
    MsgTable* t = lookup_table(false);
    if (!t) return -1;
    int s = msg_section_index(t, section);
    if (s < 0) return -1;
    return msg_key_origin(out, t, s, name);
}
}  // namespace

// The tests follow the order of get_variable, so the text names the source that won.
int variable_origin(std::string& out, std::string_view name) {
    if (name == "TMP") {
        if (process::env("QRLTMPDIR")) {
            out = "from environment variable QRLTMPDIR";
            return 0;
        }
        return entry_origin(out, "var", name);
    }
    if (process::env(std::string(name))) {
        out = "from environment";
        return 0;
    }
    return entry_origin(out, "var", name);
}

int path_origin(std::string& out, std::string_view name) {
    std::string env_name = std::string(name) + "PATH";
    if (process::env(env_name)) {
        out = "from environment '" + env_name + "'";
        return 0;
    }
    return entry_origin(out, "path", name);
}

namespace {
void get_into(char* buf, int& status, std::size_t len, bool path) {
    // Copied out first, because the value is written over the name in the same buffer.
    std::string name(trim_arg(std::string_view(buf, len)));
    // A name must leave one byte free, whereas a value may fill the buffer: with len 8, a name has
    // at most 7 characters and a value 8. On failure the buffer is not written here.
    if (name.size() + 1 > len) {
        status = ERR_TOOSMALL;
        return;
    }
    std::optional<std::string> v = path ? get_path_variable(name) : get_variable(name);
    if (!v) {
        status = ERR_UNDEF;
        return;
    }
    if (v->size() > len) {
        status = ERR_TOOSMALL;
        return;
    }
    pad_out(buf, len, *v);
    status = OK;
}

// Name and value share buf, so a long name can fail with ERR_TOOSMALL even when its value would
// fit.
void fget_into(std::string_view name, char* buf, std::size_t len, int& status, bool path) {
    if (!stage_arg(buf, len, name)) {
        status = ERR_TOOSMALL;
        return;
    }
    get_into(buf, status, len, path);
}
}  // namespace

void getvar(char* buf, int& status, std::size_t len) { get_into(buf, status, len, false); }
void getpath(char* buf, int& status, std::size_t len) { get_into(buf, status, len, true); }
void fgetvar(std::string_view name, char* buf, std::size_t len, int& status) {
    fget_into(name, buf, len, status, false);
}
void fgetpath(std::string_view name, char* buf, std::size_t len, int& status) {
    fget_into(name, buf, len, status, true);
}

const std::string& temporary_directory() { return g_tmp; }

void config_reset_for_tests() {
    free_environment();
    g_loading = false;
    g_tmp.clear();
}

}  // namespace support
