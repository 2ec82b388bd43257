#include "support/messages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "support/config.h"
#include "support/diag.h"
#include "support/expand.h"
#include "support/files.h"
#include "support/revision.h"
#include "support/status.h"
#include "support/text.h"
#include "support/textline.h"

namespace support {

namespace {

constexpr std::int32_t HDR = static_cast<std::int32_t>(sizeof(MsgEntryHeader));
static_assert(sizeof(MsgEntryHeader) % 4 == 0);
constexpr std::size_t PATH_LEN = MSG_PATH_LEN;

// Copied into the flags of each entry as new_entry creates it; a later change leaves existing
// entries as they are.
int g_store_mark = 1;
MsgTable* g_in_load = nullptr;
// Backs the pointer that msg_value returns for a value with '+', so the next such call overwrites
// it.
std::string g_resolved;

// Control characters, space and DEL count as whitespace. The cast matters where plain char is
// signed: bytes from 0x80 up would be negative and pass the first test.
bool is_ws(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7F;
}

std::string_view strip_left(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && is_ws(s[i])) ++i;
    return s.substr(i);
}

std::string_view strip_right(std::string_view s) {
    std::size_t n = s.size();
    while (n > 0 && is_ws(s[n - 1])) --n;
    return s.substr(0, n);
}

std::string_view strip(std::string_view s) { return strip_right(strip_left(s)); }

// Entries are kept as offsets and turned into pointers on use, so growth of the arena does not
// invalidate them.
char* text_ptr(const MsgTable* t, std::int32_t off) { return t->text->block + off; }

// Returns a copy, so a changed header takes effect only through put_header. memcpy spares the
// block any alignment demand.
MsgEntryHeader header(const MsgTable* t, std::int32_t text_off) {
    MsgEntryHeader h;
    std::memcpy(&h, t->text->block + text_off - HDR, sizeof h);
    return h;
}

void put_header(MsgTable* t, std::int32_t text_off, const MsgEntryHeader& h) {
    std::memcpy(t->text->block + text_off - HDR, &h, sizeof h);
}

// Key of an entry text: before the first '=', trimmed; false without '='.
bool key_of(std::string_view text, std::string_view& key) {
    std::size_t eq = text.find('=');
    if (eq == std::string_view::npos) return false;
    key = strip(text.substr(0, eq));
    return true;
}

// Value of an entry text: after the first '=', leading whitespace skipped.
const char* value_of(const char* text) {
    const char* eq = std::strchr(text, '=');
    if (!eq) return nullptr;
    ++eq;
    while (*eq && is_ws(*eq)) ++eq;
    return eq;
}

// Covers the null table and the -1 of msg_section_index too, so a lookup result can be passed on
// unchecked.
bool valid_section(const MsgTable* t, int s) { return t && s >= 0 && static_cast<std::size_t>(s) < t->sections.size(); }

bool is_entry_start(const MsgTable* t, std::int32_t off) {
    return std::binary_search(t->entries.begin(), t->entries.end(), off);
}

// Allocates header, text and NUL as one piece and returns the offset of the text, not of the
// header. With a 16-byte header, "A = 1" takes 16 + 5 + 1 = 22 bytes; a piece at offset 100 has
// its text at 116.
std::int32_t new_entry(MsgTable* t, std::string_view text, std::int32_t file, std::int32_t previous, int line) {
    std::int32_t off = dyn_alloc(t->text, HDR + static_cast<int>(text.size()) + 1);
    if (off < 0) return -1;
    std::int32_t text_off = off + HDR;
    MsgEntryHeader h{};
    h.file = file;
    h.previous = previous;
    h.line = line;
    h.flags = static_cast<std::uint8_t>(g_store_mark ? MSG_STORE : 0);
    h.zero = 0;
    put_header(t, text_off, h);
    std::memcpy(text_ptr(t, text_off), text.data(), text.size());
    text_ptr(t, text_off)[text.size()] = '\0';
    // Both binary searches over entries need ascending offsets, so new texts go at the end, in
    // order of allocation.
    t->entries.push_back(text_off);
    return text_off;
}

int append_entry(MsgTable* t, int s, std::string_view text, std::int32_t file, int line) {
    std::int32_t off = new_entry(t, text, file, -1, line);
    if (off < 0) return -1;
    t->sections[s].slots.push_back(off);
    return 0;
}

// Cuts the name to 31 characters and does not look for an existing section of that name; that is
// up to the caller.
int append_section(MsgTable* t, std::string_view name) {
    MsgSection sec{};
    std::size_t n = std::min<std::size_t>(name.size(), MSG_SECTION_NAME_MAX);
    std::memcpy(sec.name, name.data(), n);
    sec.name[n] = '\0';
    t->sections.push_back(std::move(sec));
    return static_cast<int>(t->sections.size()) - 1;
}

// A replacing text: each single '+' of its value refers to the entry it
// replaces; the key stays as written, so it is still found.
std::string with_references(std::string_view text, std::int32_t old_off) {
    // set_entry has already found a '=' through key_of, so eq is a real position here. With
    // old_off 116 (hex 74), "P = +:/b" becomes "P = +(00000074):/b".
    const std::size_t eq = text.find('=');
    std::string out(text.substr(0, eq + 1));
    // A reference is 11 characters, "+(", eight hex digits and ")", plus the NUL. parse_reference
    // and shortened count on this exact width.
    char ref[16];
    std::snprintf(ref, sizeof ref, "+(%08X)", static_cast<unsigned>(old_off));
    for (std::size_t i = eq + 1; i < text.size(); ++i) {
        if (text[i] == '+') {
            // A doubled '+' stands for a literal one and stays doubled here; msg_value reduces it
            // when the value is read.
            if (i + 1 < text.size() && text[i + 1] == '+') {
                out += "++";
                ++i;
            } else {
                out += ref;
            }
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Sets an entry by its key: replaces the first entry of the same key, or
// appends. load_path is the file being loaded (null for the program).
int set_entry(MsgTable* t, int s, std::string_view text, std::int32_t file, int line, const char* load_path) {
    text = strip_left(text);
    std::string_view key;
    // The -1 for a text without '=' makes load_messages end in a load error, while set_parameter
    // hands it to its caller.
    if (!key_of(text, key)) {
        std::string tx(text);
        if (load_path) {
            warning("load_messages: file '%s', trying to modify a non-parameter message: [%s] %s\n", load_path,
                    t->sections[s].name, tx.c_str());
        } else {
            warning("set_parameter : The program is trying to modify a non-parameter message: [%s] %s\n",
                    t->sections[s].name, tx.c_str());
        }
        return -1;
    }
    std::vector<std::int32_t>& slots = t->sections[s].slots;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        std::string_view k;
        // Removed entries are compared too. Setting a removed key therefore reuses its slot, and
        // the new entry is live because it starts with fresh flags.
        if (!key_of(text_ptr(t, slots[i]), k) || k != key) continue;
        std::int32_t old_off = slots[i];
        std::string repl = with_references(text, old_off);
        std::int32_t off = new_entry(t, repl, file, old_off, line);
        if (off < 0) return -1;
        // The slot keeps its position, so the indexes used by msg_text_at stay the same across a
        // replacement. The old text remains in the arena as the target of references and of the
        // previous link.
        t->sections[s].slots[i] = off;
        return 0;
    }
    return append_entry(t, s, text, file, line);
}

MsgTable* new_table() {
    MsgTable* t = new MsgTable;
    t->text = dyn_create(1024);
    if (!t->text) {
        delete t;
        return nullptr;
    }
    return t;
}

// Load errors: the common frame in the newest revision, texts of their
// own in the older ones.
enum class LoadError { open, skip_eof, nesting, condition, else_, endif, keyword, open_eof, add };

[[noreturn]] void load_error(LoadError e, const std::string& path, int line, const std::string& arg) {
    const char* p = path.c_str();
    const char* a = arg.c_str();
    // The cases below have no break: each ends in fatal, which does not come back.
    if (older_messages()) {
        switch (e) {
            case LoadError::open: fatal("load_messages: Error opening file '%s', currently used ?", p);
            case LoadError::skip_eof: fatal("load_messages: file '%s', line %d '/if' without '/endif'\n", p, line);
            case LoadError::nesting:
                fatal("load_messages: file '%s' line %d, too many nested conditions: %s\n", p, line, a);
            case LoadError::condition: fatal("load_messages: file '%s' line %d, invalid condition: %s\n", p, line, a);
            case LoadError::else_: fatal("load_messages: file '%s', line %d: '/else' without '/if'\n", p, line);
            case LoadError::endif: fatal("load_messages: file '%s', line %d: '/endif' without '/if'\n", p, line);
            case LoadError::keyword: fatal("load_messages: file '%s', line %d: Unknown keyword : '/%s'\n", p, line, a);
            case LoadError::open_eof: fatal("load_messages: file '%s': '/if' without '/endif' at end of file.\n", p);
            case LoadError::add: fatal("fatal error loading file %s\n", p);
        }
    }
    std::string text;
    switch (e) {
        case LoadError::open:
            text = "Error opening file - currently used?";
            line = 0;
            break;
        case LoadError::skip_eof: text = "'/if' without '/endif'"; break;
        case LoadError::nesting: text = "too many nested conditions: " + arg; break;
        case LoadError::condition: text = "invalid condition: " + arg; break;
        case LoadError::else_: text = "'/else' without '/if'"; break;
        case LoadError::endif: text = "'/endif' without '/if'"; break;
        case LoadError::keyword: text = "Unknown keyword : '/" + arg + "'"; break;
        case LoadError::open_eof:
            text = "'/if' without '/endif' at end of file.";
            line = -1;
            break;
        case LoadError::add:
            text = "Error loading file.";
            line = 0;
            break;
    }
    fatal("load_messages: file '%s', line %d : %s", p, line, text.c_str());
}

// substr stops at the end of s, so a text shorter than the prefix is simply no match. Keywords are
// recognised by prefix alone, so anything may follow "/endif" on its line.
bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// Truth of "/if <rest>".
bool condition(std::string_view rest, const std::string& path, int line, const std::string& whole) {
    // For "(MODE == fast)" the brackets go first, leaving "MODE == fast"; that splits into name
    // "MODE", operator "==" and comparison text "fast". The comparison text may itself contain
    // blanks.
    std::string_view r = strip_left(rest);
    while (!r.empty() && (is_ws(r.back()) || r.back() == ')' || r.back() == '}')) r.remove_suffix(1);
    if (!r.empty() && (r.front() == '(' || r.front() == '{')) r.remove_prefix(1);
    r = strip_left(r);
    // A name ends at a blank or control character, not at an operator: "MODE==fast" is looked up
    // as one name.
    std::size_t n = 0;
    while (n < r.size() && static_cast<unsigned char>(r[n]) > 0x20) ++n;
    std::string name(r.substr(0, n));
    std::string_view after = strip_left(r.substr(n));
    std::optional<std::string> value = get_variable(name);
    // An unset variable makes the condition false for "!=" as well. The bare form "/if NAME" is a
    // plain test for being set and so gives no warning.
    if (!value) {
        if (!after.empty()) {
            warning("load_messages: file '%s' line %d, unknown variable : %s\n", path.c_str(), line, whole.c_str());
        }
        return false;
    }
    // Being set is enough here, even with an empty value.
    if (after.empty()) return true;
    std::size_t o = 0;
    while (o < after.size() && static_cast<unsigned char>(after[o]) > 0x20) ++o;
    std::string_view op = after.substr(0, o);
    std::string_view cmp = strip_left(after.substr(o));
    if (op == "==") return *value == cmp;
    if (op == "!=") return *value != cmp;
    // load_error does not return, so no value is needed after it.
    load_error(LoadError::condition, path, line, whole);
}

// Removes a comment: the first '#' not doubled starts it; "##" is one '#'.
std::string uncomment(std::string_view s) {
    std::string out;
    // "A = x##y # note" gives "A = x#y " with the blank before the comment kept, as load_messages
    // strips the line before this call.
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '#') {
            if (i + 1 < s.size() && s[i + 1] == '#') {
                out.push_back('#');
                ++i;
                continue;
            }
            break;
        }
        out.push_back(s[i]);
    }
    return out;
}

// Undoes with_references for storing, since arena offsets mean nothing in a file: "P =
// +(00000074):/b" is written as "P = +:/b". Doubled '+' is copied as a pair, so its second half is
// not taken for the start of a reference.
std::string shortened(const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        out.push_back(*p);
        if (*p != '+') continue;
        if (p[1] == '+') {
            out.push_back('+');
            ++p;
        } else if (p[1] == '(' && std::strlen(p + 1) >= 10 && p[10] == ')') {
            p += 10;
        }
    }
    return out;
}

// Puts the work file in the directory of the target, because rename cannot move a file to another
// file system. "conf/app.msg" gives "conf/messages.tmp".
std::string work_file_of(std::string_view path) {
    std::size_t s = path.find_last_of("/\\");
    if (s == std::string_view::npos) return "messages.tmp";
    return std::string(path.substr(0, s + 1)) + "messages.tmp";
}

int finish_store(std::FILE* f, const std::string& work, const std::string& path, bool ok) {
    // Buffered output may fail as late as the close, so its result counts before the rename. The
    // target is replaced only by a completely written file; otherwise it keeps its old content and
    // the work file is removed.
    if (std::fclose(f) != 0) ok = false;
    if (!ok || ::rename(work.c_str(), path.c_str()) != 0) {
        ::unlink(work.c_str());
        return -1;
    }
    return 0;
}

// The lines of a message file in pieces of at most 254 bytes (a piece ends
// after its LF), each piece a line of the file as the loader counts them.
// A line longer than text_line_limit() is a read error, however it is cut.
class LinePieces {
public:
    explicit LinePieces(std::FILE* f) : f_(f) {}
    // The next piece, NUL-terminated, into buf (255 bytes at least); false
    // at the end of the file and on a read error.
    bool next(char* buf) {
        const std::size_t limit = text_line_limit();
        std::size_t n = 0;
        int c = EOF;
        while (n < PIECE && (c = std::getc(f_)) != EOF) {
            buf[n++] = static_cast<char>(c);
            if (c == '\n') break;
            // One byte past the limit may be the CR of the line's end.
            if (++run_ > limit + 1) return fail();
            cr_ = c == '\r';
        }
        buf[n] = '\0';
        if (std::ferror(f_)) return fail();
        if (n > 0 && buf[n - 1] != '\n' && c != EOF) return true;
        // The line ends here (LF or end of file): check its length.
        if (run_ - (cr_ ? 1 : 0) > limit) return fail();
        run_ = 0;
        cr_ = false;
        return n > 0;
    }
    bool failed() const { return failed_; }

private:
    static constexpr std::size_t PIECE = 254;
    bool fail() {
        failed_ = true;
        return false;
    }
    std::FILE* f_;
    std::size_t run_ = 0;  // bytes of the current line so far, without its LF
    bool cr_ = false;      // the last of them is a CR
    bool failed_ = false;
};

}  // namespace

MsgTable* msg_table_in_load() { return g_in_load; }

MsgTable* load_messages(MsgTable* table, std::string_view path_view) {
    const std::string path(path_view);
    std::FILE* f = open_existing(path, "rb");
    if (!f) {
        struct stat st;
        if (::stat(path.c_str(), &st) == 0 || resolve_existing(path)) load_error(LoadError::open, path, 0, "");
        return table;
    }
    // A directory opens here but reads nothing: it is a file that cannot be opened.
    struct stat fst;
    if (::fstat(::fileno(f), &fst) == 0 && S_ISDIR(fst.st_mode)) {
        std::fclose(f);
        load_error(LoadError::open, path, 0, "");
    }
    const bool first = table == nullptr;
    MsgTable* t = first ? new_table() : table;
    if (!t) {
        std::fclose(f);
        return nullptr;
    }
    std::int32_t file_off = dyn_strdup(t->text, path.c_str());
    if (file_off < 0) {
        std::fclose(f);
        if (first) msg_table_free(t);
        return nullptr;
    }
    MsgTable* outer = g_in_load;
    if (first) g_in_load = t;
    // A load error stops the process. A stop that unwinds instead (a caller
    // that catches it) must still find the file closed, the new table
    // released and the table in load restored.
    struct Release {
        std::FILE* file;
        MsgTable* table;
        MsgTable* outer;
        ~Release() {
            if (file) std::fclose(file);
            if (table) msg_table_free(table);
            g_in_load = outer;
        }
    } release{f, first ? t : nullptr, outer};

    bool truth[MSG_MAX_NESTING] = {true};
    int depth = 0;
    bool skipping = false;
    int skip_nest = 0;
    int section = -1;
    int line = 0;
    bool failed = false;
    char buf[256];
    LinePieces pieces(f);
    while (!failed && pieces.next(buf)) {
        ++line;
        std::string_view raw(buf);
        if (skipping) {
            std::string_view s = strip_left(raw);
            if (starts_with(s, "/if")) {
                ++skip_nest;
            } else if (starts_with(s, "/else") && skip_nest == 0) {
                truth[depth] = true;
                skipping = false;
            } else if (starts_with(s, "/endif")) {
                if (skip_nest == 0) {
                    --depth;
                    skipping = false;
                } else {
                    --skip_nest;
                }
            }
            continue;
        }
        std::string_view s = strip(raw);
        if (s.empty()) continue;
        std::string text = uncomment(s);
        if (text.empty()) continue;
        if (text[0] == '/' && (text.size() < 2 || text[1] != '/')) {
            std::string_view word = std::string_view(text).substr(1);
            if (starts_with(word, "if")) {
                if (depth + 1 >= MSG_MAX_NESTING) load_error(LoadError::nesting, path, line, text);
                bool c = condition(word.substr(2), path, line, text);
                truth[++depth] = c;
                if (!c) {
                    skipping = true;
                    skip_nest = 0;
                }
            } else if (starts_with(word, "else")) {
                if (depth == 0) load_error(LoadError::else_, path, line, "");
                truth[depth] = !truth[depth];
                if (!truth[depth]) {
                    skipping = true;
                    skip_nest = 0;
                }
            } else if (starts_with(word, "endif")) {
                if (depth == 0) load_error(LoadError::endif, path, line, "");
                --depth;
            } else {
                load_error(LoadError::keyword, path, line, std::string(word));
            }
            continue;
        }
        if (text[0] == '[') {
            std::size_t close = text.find(']');
            std::string_view name =
                std::string_view(text).substr(1, close == std::string::npos ? std::string::npos : close - 1);
            name = name.substr(0, MSG_SECTION_NAME_MAX);
            section = first ? -1 : msg_section_index(t, name);
            if (section < 0) section = append_section(t, name);
            continue;
        }
        if (section < 0) continue;
        int r = first ? append_entry(t, section, text, file_off, line)
                      : set_entry(t, section, text, file_off, line, path.c_str());
        if (r != 0) failed = true;
    }
    // A read that failed part-way is no end of file: the rest would be lost.
    if (pieces.failed()) failed = true;
    std::fclose(f);
    release.file = nullptr;
    g_in_load = outer;
    if (failed) {
        if (first) msg_table_free(t);
        release.table = nullptr;
        load_error(LoadError::add, path, 0, "");
    }
    if (skipping) load_error(LoadError::skip_eof, path, line, "");
    if (depth != 0) load_error(LoadError::open_eof, path, -1, "");
    release.table = nullptr;
    dyn_trim(t->text);
    return t;
}

int msg_section_index(const MsgTable* t, std::string_view name) {
    if (!t) return -1;
    // The first section of that name wins, and the match is exact. A name above 31 characters
    // finds nothing, since stored names are cut.
    for (std::size_t i = 0; i < t->sections.size(); ++i) {
        if (name == t->sections[i].name) return static_cast<int>(i);
    }
    return -1;
}

const char* msg_section_name(const MsgTable* t, int index) {
    return valid_section(t, index) ? t->sections[index].name : nullptr;
}

const char* msg_text_at(const MsgTable* t, int s, int i) {
    if (!valid_section(t, s) || i < 0) return nullptr;
    const std::vector<std::int32_t>& slots = t->sections[s].slots;
    if (static_cast<std::size_t>(i) >= slots.size()) return nullptr;
    // A removed entry keeps its slot, so later indexes do not shift.
    if (header(t, slots[i]).flags & MSG_REMOVED) return "";
    return text_ptr(t, slots[i]);
}

namespace {

// Live entry of the key: its text offset, or -1.
std::int32_t find_live(const MsgTable* t, int s, std::string_view key) {
    if (!valid_section(t, s)) return -1;
    for (std::int32_t off : t->sections[s].slots) {
        if (header(t, off).flags & MSG_REMOVED) continue;
        std::string_view k;
        if (key_of(text_ptr(t, off), k) && k == key) return off;
    }
    return -1;
}

std::string origin_text(const MsgTable* t, std::int32_t off) {
    MsgEntryHeader h = header(t, off);
    if (h.file < 0) return "set by program";
    char buf[512];
    std::snprintf(buf, sizeof buf, "from '%s' line %d", text_ptr(t, h.file), h.line);
    return buf;
}

bool parse_reference(const std::string& w, std::size_t p, std::int32_t& off) {
    // p is the position of the '+'. The length test comes first and covers all the indexing below.
    if (p + 11 > w.size() || w[p + 1] != '(' || w[p + 10] != ')') return false;
    std::uint32_t v = 0;
    for (std::size_t i = p + 2; i < p + 10; ++i) {
        char c = w[i];
        int d;
        if (c >= '0' && c <= '9') {
            d = c - '0';
        } else if (c >= 'A' && c <= 'F') {
            d = c - 'A' + 10;
        } else {
            return false;
        }
        v = v * 16 + static_cast<std::uint32_t>(d);
    }
    // Offsets are signed 32-bit, so a reference such as "+(FFFFFFFF)" is refused rather than
    // turned negative.
    if (v > static_cast<std::uint32_t>(INT32_MAX)) return false;
    off = static_cast<std::int32_t>(v);
    return true;
}

}  // namespace

const char* msg_value(const MsgTable* t, int s, std::string_view key) {
    std::int32_t off = find_live(t, s, key);
    if (off < 0) return nullptr;
    const char* v = value_of(text_ptr(t, off));
    // Without a '+' the result points straight into the arena and nothing is copied. v is not
    // null, since find_live matched the key ahead of a '='.
    if (!std::strchr(v, '+')) return v;
    std::string w(v);
    std::size_t p = 0;
    int refs = 0;
    const bool tr = trace_flag() || trace_slot != default_trace;
    // With "P = /a" at offset 116 and the current value "+(00000074):/b", the reference is
    // replaced by "/a" and the result is "/a:/b".
    while ((p = w.find('+', p)) != std::string::npos) {
        if (p + 1 < w.size() && w[p + 1] == '+') {
            w.erase(p, 1);
            ++p;
            continue;
        }
        std::int32_t ref = -1;
        // The count bounds the work on values that keep leading to further references.
        // is_entry_start keeps text that merely looks like a reference from being read as an
        // offset into the middle of something.
        if (refs < MSG_MAX_REFERENCES && parse_reference(w, p, ref) && is_entry_start(t, ref)) {
            ++refs;
            const char* rt = text_ptr(t, ref);
            const char* rv = value_of(rt);
            std::string inserted(rv ? rv : std::string(strip_left(rt)));
            if (tr) {
                trace("   - %s %s", text_ptr(t, off), origin_text(t, off).c_str());
                trace("   %08X -> %s %s", static_cast<unsigned>(ref), rt, origin_text(t, ref).c_str());
            }
            // p stays put, so the inserted text is scanned as well; this is how references inside
            // older values are resolved.
            w.replace(p, 11, inserted);
            continue;
        }
        // The marker put in place of a '+' without a usable reference is 10 characters long, and p
        // moves past it.
        w.replace(p, 1, "$(QRLNULL)");
        p += 10;
    }
    g_resolved = std::move(w);
    return g_resolved.c_str();
}

int msg_entry_origin(std::string& out, const MsgTable* t, const char* ptr) {
    out.clear();
    if (!t || !ptr || !t->text) return -1;
    const char* base = t->text->block;
    if (ptr < base || ptr >= base + t->text->used) return -1;
    std::int32_t pos = static_cast<std::int32_t>(ptr - base);
    // Finds the first entry that starts after pos; the one before it is the only candidate. With
    // entries at 116 and 140, position 120 leads to 116.
    auto it = std::upper_bound(t->entries.begin(), t->entries.end(), pos);
    if (it == t->entries.begin()) return -1;
    std::int32_t off = *(it - 1);
    // The closing NUL still counts as part of the entry, but headers and file paths between texts
    // do not. A value that msg_value resolved lies outside the arena and was refused above;
    // msg_key_origin serves for those.
    if (pos > off + static_cast<std::int32_t>(std::strlen(text_ptr(t, off)))) return -1;
    out = origin_text(t, off);
    return 0;
}

int msg_key_origin(std::string& out, const MsgTable* t, int s, std::string_view key) {
    out.clear();
    std::int32_t off = find_live(t, s, key);
    if (off < 0) return -1;
    out = origin_text(t, off);
    return 0;
}

int set_parameter(MsgTable* t, int s, std::string_view text) {
    if (!valid_section(t, s)) return -1;
    return set_entry(t, s, text, -1, 0, nullptr);
}

int remove_parameter(MsgTable* t, int s, std::string_view key_text) {
    if (!valid_section(t, s)) return -1;
    std::string_view key;
    // Accepts a bare key as well as a full "KEY = value" text.
    if (!key_of(key_text, key)) key = strip(key_text);
    for (std::int32_t off : t->sections[s].slots) {
        std::string_view k;
        if (!key_of(text_ptr(t, off), k) || k != key) continue;
        // Marks the whole history, not just the current entry; otherwise store_messages would walk
        // back to an older, unmarked value and write it. The loop ends because previous links lead
        // to earlier entries and finally to -1.
        for (std::int32_t e = off; e >= 0;) {
            MsgEntryHeader h = header(t, e);
            h.flags |= MSG_REMOVED;
            put_header(t, e, h);
            e = h.previous;
        }
        return 0;
    }
    return -2;
}

int msg_set_text_at(MsgTable* t, int s, int i, std::string_view text) {
    if (!valid_section(t, s) || i < 0) return -1;
    // Fills the gap so that i becomes the next free slot: with 2 slots and i = 5, slots 2 to 4 get
    // the filler and the text goes to 5.
    while (t->sections[s].slots.size() < static_cast<std::size_t>(i)) {
        if (append_entry(t, s, "undefined message", -1, 0) != 0) return -1;
    }
    std::vector<std::int32_t>& slots = t->sections[s].slots;
    if (static_cast<std::size_t>(i) == slots.size()) return append_entry(t, s, text, -1, 0);
    // The text is stored as given, without turning '+' into references, but the link to the
    // replaced entry is kept.
    std::int32_t off = new_entry(t, text, -1, t->sections[s].slots[i], 0);
    if (off < 0) return -1;
    t->sections[s].slots[i] = off;
    return 0;
}

// Returns the old mark so that a caller can put it back after a group of changes.
int set_store_mark(int flag) {
    int prev = g_store_mark;
    g_store_mark = flag;
    return prev;
}

// Writes the entries that belong to this path, plus marked program entries, to a work file that
// then replaces the target. Path comparison is by text, so the path must be spelt as it was at
// load.
int store_messages(MsgTable* t, std::string_view path_view) {
    if (!t) return -1;
    const std::string path(path_view);
    const std::string work = work_file_of(path);
    std::FILE* f = std::fopen(work.c_str(), "wb");
    if (!f) fatal("Store messages : error opening file '%s'", work.c_str());
    std::int32_t pcopy = dyn_strdup(t->text, path.c_str());
    if (pcopy < 0) {
        std::fclose(f);
        ::unlink(work.c_str());
        return -1;
    }
    bool ok = true;
    int line = 1;
    for (MsgSection& sec : t->sections) {
        bool head = false;
        for (std::int32_t slot : sec.slots) {
            std::int32_t chosen = -1;
            MsgEntryHeader h = header(t, slot);
            if (h.file < 0) {
                if ((h.flags & MSG_STORE) && !(h.flags & MSG_REMOVED)) chosen = slot;
            } else {
                // Looks back from the current entry for the newest one that came from this file. A
                // value loaded over it from another file is thus not written here.
                for (std::int32_t e = slot; e >= 0;) {
                    MsgEntryHeader he = header(t, e);
                    if (!(he.flags & MSG_REMOVED) && he.file >= 0 && path == text_ptr(t, he.file)) {
                        chosen = e;
                        break;
                    }
                    e = he.previous;
                }
            }
            if (chosen < 0) continue;
            // The header waits for the first entry chosen, so a section with nothing to store
            // leaves no trace in the file.
            if (!head) {
                if (std::fprintf(f, "[%s]\n", sec.name) < 0) ok = false;
                ++line;
                head = true;
            }
            if (std::fprintf(f, "%s\n", shortened(text_ptr(t, chosen)).c_str()) < 0) ok = false;
            MsgEntryHeader hc = header(t, chosen);
            hc.file = pcopy;
            hc.line = line++;
            put_header(t, chosen, hc);
        }
    }
    return finish_store(f, work, path, ok);
}

int store_all_messages(MsgTable* t, std::string_view path_view) {
    if (!t) return -1;
    const std::string path(path_view);
    const std::string work = work_file_of(path);
    std::FILE* f = std::fopen(work.c_str(), "wb");
    if (!f) fatal("Store messages : error opening file '%s'", work.c_str());
    bool ok = true;
    int line = 1;
    // Unlike store_messages, writes all sections, empty ones included, and the current entry of
    // each slot without looking at its origin or flags.
    for (MsgSection& sec : t->sections) {
        if (std::fprintf(f, "[%s]\n", sec.name) < 0) ok = false;
        ++line;
        for (std::int32_t slot : sec.slots) {
            if (std::fprintf(f, "%s\n", shortened(text_ptr(t, slot)).c_str()) < 0) ok = false;
            MsgEntryHeader h = header(t, slot);
            h.line = line++;
            put_header(t, slot, h);
        }
    }
    return finish_store(f, work, path, ok);
}

int msg_table_free(MsgTable* t) {
    if (!t) return 0;
    dyn_destroy(t->text);
    delete t;
    return 0;
}

void unescape_newlines(char* text) {
    // Works in place: the two characters '\' and 'n' become one newline, so the write position
    // never passes the read position. Other backslashes stay.
    char* w = text;
    for (const char* r = text; *r; ++r) {
        if (r[0] == '\\' && r[1] == 'n') {
            *w++ = '\n';
            ++r;
        } else {
            *w++ = *r;
        }
    }
    *w = '\0';
}

void msg_unescape_table(MsgTable* t) {
    if (!t) return;
    // Goes through replaced entries too, so text that a reference pulls in is unescaped as well.
    // Texts only shrink, so the offsets stay valid.
    for (std::int32_t off : t->entries) unescape_newlines(text_ptr(t, off));
}

MsgTable* load_path_list(MsgTable* t, std::string_view list, std::string_view file_name) {
    char lbuf[PATH_LEN];
    char fbuf[PATH_LEN];
    int lst = OK;
    int fst = OK;
    fexppath(list, lbuf, PATH_LEN, lst);
    fexppath(file_name, fbuf, PATH_LEN, fst);
    // A list or name that does not expand (or fit) loads nothing.
    const bool usable = (lst == OK || lst == ERR_UNDEF) && (fst == OK || fst == ERR_UNDEF);
    // An unusable list becomes empty, which leaves the loops below nothing to do.
    std::string l(usable ? trim_arg(std::string_view(lbuf, PATH_LEN)) : std::string_view());
    std::string fn(usable ? trim_arg(std::string_view(fbuf, PATH_LEN)) : std::string_view());
    std::vector<std::string> elems;
    auto sep = [](char c) { return c == ' ' || c == ',' || c == ';'; };
    for (std::size_t i = 0; i < l.size();) {
        while (i < l.size() && sep(l[i])) ++i;
        std::size_t j = i;
        while (j < l.size() && !sep(l[j])) ++j;
        if (j > i) elems.push_back(l.substr(i, j - i));
        i = j;
    }
    // Later loads replace earlier values, so the first directory has the last word: for "/a,/b"
    // the file in /b is loaded first and the one in /a over it.
    for (std::size_t k = elems.size(); k-- > 0;) {
        std::string e = elems[k];
        // A slash is added again below, so "/" alone becomes empty here and still gives "/name".
        if (!e.empty() && (e.back() == '/' || e.back() == '\\')) e.pop_back();
        MsgTable* r = load_messages(t, e + "/" + fn);
        // Null comes back when there is no table yet and the file is missing; the next directory
        // then starts afresh.
        if (r) t = r;
    }
    // Even when no file was found the caller gets a table, though an empty one; null is left for a
    // failed allocation.
    if (!t) t = new_table();
    return t;
}

}  // namespace support
