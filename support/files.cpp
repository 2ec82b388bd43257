/*
 * Finds, lists, opens, renames and creates files under names that may differ from the disk in
 * letter case or separators. Names from callers are mostly expanded first, then tested by
 * file_exists, which tries the name as written before listing its directory against it as a
 * pattern. resolve_existing and split_dir call each other to find the real spelling of a path, one
 * component shorter at each step. Listings opened by handle are registered in a shared set, and a
 * handle is honoured only while it is in that set.
 */
#include "support/files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "support/diag.h"
#include "support/expand.h"
#include "support/revision.h"
#include "support/status.h"
#include "support/text.h"

namespace support {

// The names are complete before the listing is handed out and are not changed later, so pointers
// given by dir_list_next stay valid until the listing is deleted. pos is the index of the next
// name to give.
struct Listing {
    std::vector<std::string> names;
    std::size_t pos = 0;
};

namespace {

// Limit in characters for names to expand and for the unexpanded list in search_path_list.
constexpr std::size_t NAME_LEN = 384;

bool is_sep(char c) { return c == '/' || c == '\\'; }

// Folds ASCII letters only, so the result does not depend on the locale; other bytes must match
// exactly.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// True for an entry of any kind, directories included. stat follows links, so a link whose target
// is missing counts as absent.
bool path_exists(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
}

// Entry names of a directory, in byte order; empty when it cannot be read.
std::vector<std::string> read_directory(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return names;
    while (struct dirent* e = ::readdir(d)) names.emplace_back(e->d_name);
    ::closedir(d);
    // The directory gives its entries in no fixed order; sorting makes listings repeatable and
    // decides which name resolve_existing takes when several differ only in case.
    std::sort(names.begin(), names.end());
    return names;
}

// Splits "dir/name" at its last separator. dir_shown is what names are
// prefixed with ("" for none), dir_open the directory to read.
void split_dir(std::string_view path, std::string& dir_open, std::string& prefix, std::string& base) {
    // "a/b.txt" gives directory "a", prefix "a/" and base "b.txt"; "/b.txt" gives "/" for both
    // directory and prefix; "b.txt" gives "." with no prefix.
    std::size_t s = path.find_last_of("/\\");
    if (s == std::string_view::npos) {
        dir_open = ".";
        prefix.clear();
        base.assign(path);
        return;
    }
    std::string dir(path.substr(0, s));
    base.assign(path.substr(s + 1));
    if (dir.empty()) {
        dir_open = "/";
        prefix = "/";
        return;
    }
    // A directory not found as spelled is looked up ignoring case, so the prefix then carries the
    // spelling on disk. The recursion ends because each level drops at least one component.
    if (!is_directory_raw(dir)) {
        if (auto real = resolve_existing(dir)) dir = *real;
    }
    dir_open = dir;
    prefix = dir + "/";
}

// The newest match: '*' any run (with backtracking), '?' one character.
bool match_backtracking(const char* p, const char* n, bool exact) {
    // Only the latest '*' has to be remembered. When a later character fails, that star takes one
    // more character and matching resumes behind it: "*ab" against "aab" fails at the second 'a',
    // then succeeds with the star holding the first.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*n) {
        if (*p == '*') {
            star = p++;
            resume = n;
        } else if (*p == '?' || (*p && (exact ? *p == *n : lower(*p) == lower(*n)))) {
            ++p;
            ++n;
        } else if (star) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (*p == '*') ++p;
    // The name is used up here, so what is left of the pattern may consist of stars only.
    return *p == '\0';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The early programs' match: case always ignored, no backtracking; '*'
// jumps to the first occurrence of the next pattern character, '#' takes a
// run of digits, "##" one '#'.
bool match_early(const char* p, const char* n) {
    while (*p) {
        // Tested before the pattern character is looked at, so a star needs at least one character
        // left: "a*" matches "ab" but not "a".
        if (!*n) return false;
        if (*p == '*') {
            ++p;
            if (!*p) return true;
            // Before '?' the star takes nothing, and the '?' then takes one character.
            if (*p == '?') continue;
            // A single '#' makes the star skip to the first digit, while "##" makes it look for a
            // literal '#'. The pattern character itself is consumed on the next pass. Since the
            // first occurrence is final, "*.txt" does not match "a.b.txt".
            if (*p == '#' && p[1] != '#') {
                while (*n && !is_digit(*n)) ++n;
            } else {
                char want = lower(*p);
                while (*n && lower(*n) != want) ++n;
            }
            if (!*n) return false;
            continue;
        }
        if (*p == '?') {
            ++p;
            ++n;
        } else if (*p == '#') {
            if (p[1] == '#') {
                if (*n != '#') return false;
                p += 2;
                ++n;
            } else {
                // The whole run of digits is taken and none is given back, so "#1" does not match
                // "21".
                if (!is_digit(*n)) return false;
                while (is_digit(*n)) ++n;
                ++p;
            }
        } else {
            if (lower(*p) != lower(*n)) return false;
            ++p;
            ++n;
        }
    }
    return *n == '\0';
}

// Holds the listings opened by flistopen; those made by dir_list alone are not entered.
std::set<Listing*>& live_listings() {
    static std::set<Listing*> s;
    return s;
}

// The handle is the listing's address. It is looked up in the set before anything is read through
// it, so zero or a number that is not registered gives null.
Listing* listing_of(ListHandle h) {
    if (h == 0) return nullptr;
    Listing* l = reinterpret_cast<Listing*>(h);
    return live_listings().count(l) ? l : nullptr;
}

}  // namespace

// A null pattern or name counts as a match. For an early program exact has no effect, as that
// match ignores case.
bool wildcard_match(const char* pattern, const char* name, bool exact) {
    if (!pattern || !name) return true;
    if (early_program()) return match_early(pattern, name);
    return match_backtracking(pattern, name, exact);
}

// Gives a new listing that the caller must release with dir_list_free, even when it is empty. A
// blank pattern, an unreadable directory or a pattern ending in a separator gives no names.
// Matching ignores case, and "." and ".." are not filtered out.
Listing* dir_list(std::string_view pattern) {
    Listing* l = new Listing;
    std::size_t i = 0;
    while (i < pattern.size() && static_cast<unsigned char>(pattern[i]) <= 0x20) ++i;
    pattern.remove_prefix(i);
    if (pattern.empty()) return l;
    std::string dir, prefix, base;
    split_dir(pattern, dir, prefix, base);
    for (const std::string& e : read_directory(dir)) {
        if (wildcard_match(base.c_str(), e.c_str(), false)) l->names.push_back(prefix + e);
    }
    return l;
}

int dir_list_count(const Listing* list) { return list ? static_cast<int>(list->names.size()) : -1; }

// Gives null at the end or for a null list. The text belongs to the listing and must not be used
// after it is freed.
const char* dir_list_next(Listing* list) {
    if (!list || list->pos >= list->names.size()) return nullptr;
    return list->names[list->pos++].c_str();
}

// Does not touch the set of live listings, so a listing opened by handle has to be erased from it
// first.
int dir_list_free(Listing* list) {
    if (!list) return -1;
    delete list;
    return 0;
}

namespace {
// A name without wildcards that exists as written matches its own entry,
// so the directory need not be listed.
bool exists_as_written(std::string_view name) {
    // A false result only means that the listing has to decide. Leading blanks, which dir_list
    // skips, and backslashes, which stat would take as ordinary characters, are left to it.
    if (name.empty() || static_cast<unsigned char>(name[0]) <= 0x20) return false;
    if (name.find('\\') != std::string_view::npos) return false;
    std::size_t s = name.rfind('/');
    std::string_view base = s == std::string_view::npos ? name : name.substr(s + 1);
    if (base.empty() || base.find_first_of(early_program() ? "*?#" : "*?") != std::string_view::npos) {
        return false;
    }
    return path_exists(std::string(name));
}
}  // namespace

// Since the fallback ignores case and honours wildcards, "DATA.TXT" is found when only "data.txt"
// is there, and "*.txt" when at least one entry matches.
bool file_exists(std::string_view name) {
    if (exists_as_written(name)) return true;
    Listing* l = dir_list(name);
    bool any = !l->names.empty();
    dir_list_free(l);
    return any;
}

void fexist(std::string_view name, int& status) {
    constexpr std::size_t LEN = 128;
    std::string_view n = trim_arg(name);
    // At least one blank must remain in the buffer, so a name may have 127 characters at most.
    if (n.size() >= LEN) {
        status = ERR_TOOSMALL;
        return;
    }
    char buf[LEN];
    pad_out(buf, LEN, n);
    exppath(buf, status, LEN);
    // An undefined variable in the name also ends here, with the status from exppath and no
    // search.
    if (status != OK) return;
    status = file_exists(trim_arg(std::string_view(buf, LEN))) ? OK : ERR_NOFILE;
}

// On entry name holds the file name to look for, on return the path found. The first directory in
// list order that has the file wins. If none has it, name becomes the first directory joined with
// the file name and status is ERR_NOFILE; with an empty list it is just the expanded name.
void search_path_list(std::string_view list, char* name, std::size_t len, int& status) {
    constexpr std::size_t LIST_LEN = 768;
    std::string_view lv = trim_arg(list);
    if (lv.size() > NAME_LEN) {
        status = ERR_TOOLONG;
        return;
    }
    exppath(name, status, len);
    if (status != OK) return;
    std::string expanded_list;
    {
        char buf[LIST_LEN];
        pad_out(buf, LIST_LEN, lv);
        exppath(buf, status, LIST_LEN);
        if (status != OK) return;
        expanded_list.assign(trim_arg(std::string_view(buf, LIST_LEN)));
    }
    std::string nm(trim_arg(std::string_view(name, len)));
    if (expanded_list.size() > 80) {
        trace("SEARCHING for '%s' in '%80s...'", nm.c_str(), expanded_list.c_str());
    } else {
        trace("SEARCHING for '%s' in '%s'", nm.c_str(), expanded_list.c_str());
    }
    std::string first;
    bool have_first = false;
    std::size_t i = 0;
    // A blank separates elements too, so a directory whose name contains one cannot be given in
    // the list.
    auto sep = [](char c) { return c == ' ' || c == ',' || c == ';'; };
    while (i < expanded_list.size()) {
        while (i < expanded_list.size() && sep(expanded_list[i])) ++i;
        std::size_t j = i;
        while (j < expanded_list.size() && !sep(expanded_list[j])) ++j;
        if (j == i) break;
        std::string elem = expanded_list.substr(i, j - i);
        i = j;
        // Counts the joining '/': with len 128, a 100-character directory leaves room for a
        // 27-character name.
        if (elem.size() + nm.size() + 1 > len) {
            status = ERR_TOOSMALL;
            return;
        }
        if (!have_first) {
            first = elem;
            have_first = true;
        }
        std::string dir = elem;
        // Avoids a doubled separator; the element "/" becomes empty and yields "/name".
        if (is_sep(dir.back())) dir.pop_back();
        std::string candidate = dir + "/" + nm;
        if (file_exists(candidate)) {
            trace("  -'%s' -> Exists", candidate.c_str());
            pad_out(name, len, candidate);
            status = OK;
            return;
        }
        trace("  -'%s' -> Not found", candidate.c_str());
    }
    if (have_first) pad_out(name, len, first + "/" + nm);
    status = ERR_NOFILE;
}

namespace {

// Splits a name at its last component holding a '?': the list reference
// (up to the end of that component) and the rest. False without a rest.
bool split_list_reference(std::string_view name, std::string& ref, std::string& rest) {
    // "?PATH/sub/x.dat" gives the reference "?PATH" and the rest "sub/x.dat". In "a?/b?/c" the
    // last '?' counts, so the reference is "a?/b?".
    std::size_t q = name.rfind('?');
    if (q == std::string_view::npos) return false;
    std::size_t s = q;
    while (s < name.size() && !is_sep(name[s])) ++s;
    if (s >= name.size()) return false;
    ref.assign(name.substr(0, s));
    rest.assign(name.substr(s + 1));
    return true;
}

}  // namespace

void fexpname(std::string_view name, char* result, std::size_t len, int& status) {
    status = OK;
    std::string_view n = trim_arg(name);
    if (n.size() >= NAME_LEN) {
        status = ERR_TOOLONG;
        return;
    }
    std::string ref, rest;
    if (split_list_reference(n, ref, rest)) {
        if (rest.size() >= len) {
            status = ERR_TOOSMALL;
            return;
        }
        // search_path_list takes the file name from the same buffer in which it returns the path,
        // so the rest is put there first.
        pad_out(result, len, rest);
        search_path_list(ref, result, len, status);
        return;
    }
    fexppath(n, result, len, status);
    // An undefined name does not stop the search: the substituted result is still tested, and
    // ERR_NOFILE replaces ERR_UNDEF if it does not exist.
    if (status != OK && status != ERR_UNDEF) return;
    if (!file_exists(trim_arg(std::string_view(result, len)))) status = ERR_NOFILE;
}

int expand_file_name(char* text, std::size_t size) {
    std::size_t n = strnlen(text, size);
    // strnlen gives size when no NUL lies within the buffer, so unterminated text is refused here.
    if (n >= NAME_LEN || n >= size) return ERR_TOOLONG;
    std::string t(trim_arg(std::string_view(text, n)));
    std::string ref, rest;
    if (split_list_reference(t, ref, rest)) {
        if (rest.size() >= size) return ERR_TOOSMALL;
        // One character less than the caller's buffer, which leaves room for the NUL added after
        // copying back.
        std::vector<char> buf(size - 1);
        pad_out(buf.data(), buf.size(), rest);
        int status = OK;
        search_path_list(ref, buf.data(), buf.size(), status);
        // A file that was not found still rewrites text, with the path under the first directory;
        // other failures leave it alone.
        if (status == OK || status == ERR_NOFILE) {
            std::string out(trim_arg(std::string_view(buf.data(), buf.size())));
            std::memcpy(text, out.data(), out.size());
            text[out.size()] = '\0';
        }
        return status;
    }
    // A '?' still present has no separator after it, so there is no file name to search for.
    if (t.find('?') != std::string::npos) return ERR_UNRESOLVED;
    int status = exppath_c(text, size);
    if (status != OK && status != ERR_UNDEF) return status;
    if (!file_exists(text)) return ERR_NOFILE;
    return status;
}

// On success the listing lives until flistclose or until flistnext reaches the end. If expansion
// fails, handle is left as it was.
void flistopen(ListHandle& handle, std::string_view pattern, int& status) {
    constexpr std::size_t LEN = 128;
    char buf[LEN];
    fexppath(pattern, buf, LEN, status);
    if (status != OK) return;
    Listing* l = dir_list(trim_arg(std::string_view(buf, LEN)));
    live_listings().insert(l);
    handle = reinterpret_cast<ListHandle>(l);
    status = OK;
}

void flistcount(ListHandle handle, int& count, int& status) {
    Listing* l = listing_of(handle);
    if (!l) {
        status = ERR_NOTOPEN;
        return;
    }
    // Counts the names found at opening, however many flistnext has already given.
    count = dir_list_count(l);
}

void flistnext(ListHandle& handle, char* name, std::size_t len, int& status) {
    Listing* l = listing_of(handle);
    if (!l) {
        pad_out(name, len, "");
        status = ERR_NOTOPEN;
        return;
    }
    const char* next = dir_list_next(l);
    // The end closes the listing by itself. A loop that runs until ERR_NOTOPEN needs no
    // flistclose, and calling it afterwards gives ERR_NOTOPEN again.
    if (!next) {
        live_listings().erase(l);
        dir_list_free(l);
        handle = 0;
        pad_out(name, len, "");
        status = ERR_NOTOPEN;
        return;
    }
    // A name of exactly len characters fits, as no NUL is stored. One too long has already been
    // passed over, so the next call goes on with the following name.
    if (std::strlen(next) > len) {
        pad_out(name, len, "");
        status = ERR_TOOSMALL;
        return;
    }
    pad_out(name, len, next);
    status = OK;
}

void flistclose(ListHandle& handle, int& status) {
    Listing* l = listing_of(handle);
    if (!l) {
        status = ERR_NOTOPEN;
        return;
    }
    live_listings().erase(l);
    dir_list_free(l);
    handle = 0;
    status = OK;
}

// "a\//b" becomes "a/b". A leading or trailing run is kept as one '/', and "/./" stays, unlike in
// normalize_path.
std::string normalize_separators(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    bool in_run = false;
    for (char c : path) {
        if (is_sep(c)) {
            if (!in_run) out.push_back('/');
            in_run = true;
        } else {
            out.push_back(c);
            in_run = false;
        }
    }
    return out;
}

bool is_directory_raw(std::string_view path) {
    if (path.empty()) return false;
    struct stat st;
    return ::stat(std::string(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_directory(std::string_view path) { return is_directory_raw(normalize_separators(path)); }

int make_directory_raw(std::string_view path) {
    std::string p(path);
    if (p.empty()) return -1;
    ::mkdir(p.c_str(), 0777);
    // The test afterwards decides, not the result of mkdir: a directory that already exists counts
    // as success, a plain file of that name as failure.
    return is_directory_raw(p) ? 0 : -1;
}

int make_directory(std::string_view path) { return make_directory_raw(normalize_separators(path)); }

int make_path(std::string_view path) {
    std::string p = normalize_separators(path);
    if (p.empty()) return -1;
    // Every prefix ending before a separator, from the first that is missing.
    bool testing = true;
    // Starting at 1 keeps the root of an absolute path from giving an empty prefix. For "a/b/c"
    // the loop handles "a" and "a/b"; the full path follows after it.
    for (std::size_t i = 1; i < p.size(); ++i) {
        if (p[i] != '/') continue;
        std::string prefix = p.substr(0, i);
        if (testing && is_directory_raw(prefix)) continue;
        // Below a missing directory nothing can exist, so the remaining prefixes are created
        // without testing first.
        testing = false;
        if (make_directory_raw(prefix) != 0) return -1;
    }
    if (is_directory_raw(p)) return 0;
    return make_directory_raw(p);
}

std::string current_dir_name() {
    std::vector<char> buf(4096);
    if (!::getcwd(buf.data(), buf.size())) return std::string();
    std::string cwd(buf.data());
    std::size_t s = cwd.rfind('/');
    // Gives the last component only: "/data/run" gives "run", and the root gives an empty string,
    // as does a failed getcwd.
    return s == std::string::npos ? cwd : cwd.substr(s + 1);
}

void fchkname(std::string_view name, int& status) {
    std::string n(trim_arg(name));
    // Accepts a bare name only; a separator of either kind gives ERR_TOOSMALL.
    status = n.find_first_of("/\\") == std::string::npos ? OK : ERR_TOOSMALL;
}

int jtmove(std::string_view source, std::string_view target) {
    std::string src(trim_arg(source));
    std::string tgt(trim_arg(target));
    // Only the source is matched ignoring case; the target is used as spelled, and rename replaces
    // an existing file there. A source that cannot be resolved keeps its spelling and rename
    // reports the failure.
    if (auto real = resolve_existing(src)) src = *real;
    return ::rename(src.c_str(), tgt.c_str()) == 0 ? 0 : -1;
}

// Tries the path as given, then with normalised separators, then the directory's entries ignoring
// case. Of several such entries the first in byte order is taken, so "DATA" comes before "Data".
std::optional<std::string> resolve_existing(std::string_view path) {
    if (path.empty()) return std::nullopt;
    std::string p(path);
    if (path_exists(p)) return p;
    if (p.find('\\') != std::string::npos) {
        p = normalize_separators(p);
        if (path_exists(p)) return p;
    }
    std::string dir, prefix, base;
    split_dir(p, dir, prefix, base);
    if (base.empty()) return std::nullopt;
    for (const std::string& e : read_directory(dir)) {
        if (e != "." && e != ".." && same_ignoring_case(e, base)) return prefix + e;
    }
    return std::nullopt;
}

// Null means either that the name was not found or that fopen failed. Since the file must exist
// already, a mode such as "w" truncates it but does not create a new name. The caller closes the
// stream.
std::FILE* open_existing(std::string_view path, const char* mode) {
    std::optional<std::string> real = resolve_existing(path);
    if (!real) return nullptr;
    return std::fopen(real->c_str(), mode);
}

int open_existing_fd(std::string_view path, int flags) {
    std::optional<std::string> real = resolve_existing(path);
    if (!real) return -1;
    return ::open(real->c_str(), flags);
}

}  // namespace support
