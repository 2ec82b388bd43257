/*
 * Keeps text files in two separate stores. load_catalogue reads a catalogue into tbtext with its
 * explicit lengths, and catalogue_line answers from there; chtext answers from a cache of whole
 * files that lirtxt fills at the first request for a name. Neither store reads a file again before
 * the reset, even one that was missing. The state is global and has no lock, so use from several
 * threads needs one outside.
 */
#include "partmodel/textcat.h"

#include <cstring>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/freeform.h"
#include "support/runmarker.h"
#include "support/seqfile.h"
#include "support/streams.h"
#include "support/text.h"
#include "support/textnum.h"

namespace partmodel {

TextTable tbtext;

namespace {

constexpr int CACHE_FILES = 10;
constexpr int CACHE_LINES = 1000;
constexpr std::size_t CACHE_NAME = 200;

struct CachedFile {
    // The name as asked for, trimmed and cut to 200 characters but not expanded: two spellings of
    // one path take two slots.
    std::string name;
    int first = 0;  // index of its first line in the store
    int count = 0;
};

struct Cache {
    std::vector<CachedFile> files;
    // Files lie one after the other in load order, 70 characters a line, and used is the first
    // free line.
    std::vector<char> store = std::vector<char>(CACHE_LINES * TB_WIDTH, ' ');
    int used = 0;
};

Cache& cache() {
    static Cache c;
    return c;
}

std::string g_names[2];
// Each catalogue name is expanded once, so a later change of $QRLLANG has no effect before the
// reset.
bool g_named[2] = {false, false};

// Expanded name of a file reached through a path variable.
std::string expand_name(std::string_view name, int& status) {
    char buf[256];
    support::fexpname(name, buf, sizeof buf, status);
    return std::string(support::trim_blanks(std::string_view(buf, sizeof buf)));
}

std::string expand_name(std::string_view name) {
    int st = 0;
    return expand_name(name, st);
}

const char* const kCatalogues[2] = {"?TXT/texte.$QRLLANG", "?TXT/textg.$QRLLANG"};

const std::string& catalogue_name(int c) {
    if (!g_named[c]) {
        g_names[c] = expand_name(kCatalogues[c]);
        g_named[c] = true;
    }
    return g_names[c];
}

// Reads an integer field the way a fixed-width integer read does: blanks
// ignored, all blanks 0.
bool field_int_value(std::string_view f, int& out) {
    // Blanks are dropped wherever they stand, so " 4" and "4 " both give 4, while "ab" fails.
    std::string s;
    for (char c : f)
        if (c != ' ') s.push_back(c);
    if (s.empty()) {
        out = 0;
        return true;
    }
    std::int32_t v = 0;
    if (!support::parse_free_int(s, v)) return false;
    out = v;
    return true;
}

void load_catalogue(int c) {
    if (tbtext.loaded[c]) return;
    // Set before the open, so a catalogue that cannot be opened counts as loaded and empty and is
    // not tried again.
    tbtext.loaded[c] = true;
    tbtext.count[c] = 0;
    const std::string& name = catalogue_name(c);
    int slot = -1, st = 0;
    support::cstream_open(slot, name.c_str(), 1, st);
    if (st != 0 || slot < 0) return;
    for (int i = 0; i < TB_LINES; ++i) {
        char line[200];
        support::readc(slot, line, sizeof line, st);
        if (st != 0) break;
        int len = 0;
        if (!field_int_value(std::string_view(line + 70, 2), len)) break;
        std::memcpy(tbtext.text[c][i], line, TB_WIDTH);
        // A length of 0 or blank means the text without its trailing blanks.
        if (len == 0) len = static_cast<int>(support::trim_blanks(std::string_view(line, TB_WIDTH)).size());
        tbtext.length[c][i] = len;
        // Raised once text and length are both stored, so a break above leaves the count at the
        // last complete line.
        tbtext.count[c] = i + 1;
    }
    support::cstream_close(slot, st);
}

// The file name is never scanned for '%': the count is already in the text.
[[noreturn]] void cache_full(const std::string& text) { support::errfat_text("chtext (chtexg)", text); }

}  // namespace

void litexte() { load_catalogue(0); }
void litextg() { load_catalogue(1); }

std::string_view catalogue_line(int c, int n) {
    // The count is 0 until the catalogue is loaded, so an early request gives an empty view. Other
    // views point into tbtext and have no terminator.
    if (c < 0 || c > 1 || n < 1 || n > tbtext.count[c]) return {};
    return std::string_view(tbtext.text[c][n - 1], TB_WIDTH);
}

void lirtxt(std::string_view name, char* array, std::size_t linelen, int capacity, int& count, int& status) {
    count = 0;
    status = 1;
    int st = 0;
    std::string path = expand_name(support::trim_arg(name), st);
    if (st != 0) return;
    int unit = support::unilib();
    support::opensq(unit, path, 1, st);
    support::TextFile* f = support::text_unit(unit);
    if (st != 0 || !f) {
        status = st != 0 ? st : 1;
        return;
    }
    status = 0;
    std::string line;
    while (f->next_line(line) == 0) {
        // Counted before the capacity test: with a capacity of 10, a file of 11 lines or more
        // gives count 11 and status -1, the first ten lines being stored.
        ++count;
        if (count > capacity) {
            status = -1;
            break;
        }
        // With linelen above 128, the places past the 128th character are blanks.
        if (line.size() > 128) line.resize(128);
        support::pad_out(array + (count - 1) * linelen, linelen, line);
    }
    support::close_unit(unit);
}

void lirtxcfg(std::string_view name, char* array, std::size_t linelen, int capacity, int& count, int& status) {
    std::string full = "CFG?" + std::string(support::trim_arg(name));
    lirtxt(full, array, linelen, capacity, count, status);
}

void chtext(std::string_view file, int n, char* text, std::size_t len, int& length) {
    Cache& c = cache();
    std::string name(support::trim_arg(file));
    if (name.size() > CACHE_NAME) name.resize(CACHE_NAME);
    const CachedFile* found = nullptr;
    for (const auto& f : c.files)
        if (f.name == name) found = &f;
    bool missing_now = false;
    if (!found) {
        // Missing files take slots too, so ten wrong names are enough to fill the cache.
        if (static_cast<int>(c.files.size()) >= CACHE_FILES)
            cache_full("Cannot load \"" + name + "\" - maximum of 10 files only.");
        CachedFile f;
        f.name = name;
        f.first = c.used;
        int count = 0, st = 0;
        // The lines go straight into the free end of the store, with what is left as capacity:
        // after 990 lines, a file of 11 stops the program.
        lirtxt(name, c.store.data() + static_cast<std::size_t>(c.used) * TB_WIDTH, TB_WIDTH, CACHE_LINES - c.used,
               count, st);
        if (st == -1) cache_full("Internal array \"texte\" too small (1000) to load file \"" + name + "\".");
        // A failed open is cached as a file of no lines. missing_now lasts for this call only, so
        // later ones give the message without its last part.
        if (st != 0) {
            count = 0;
            missing_now = true;
        }
        f.count = count;
        c.used += count;
        c.files.push_back(f);
        // Points into the vector, which does not grow again before the return.
        found = &c.files.back();
    }
    std::string out;
    if (n >= 1 && n <= found->count) {
        out.assign(c.store.data() + static_cast<std::size_t>(found->first + n - 1) * TB_WIDTH, TB_WIDTH);
    } else {
        char digits[10];
        support::ientch(digits, n);
        std::string num(digits, sizeof digits);
        num.resize(30, ' ');
        out = "No text in file \"" + name + "\" at line " + num;
        if (missing_now) out += "(file not found)";
        if (out.size() > TB_WIDTH) out.resize(TB_WIDTH);
    }
    support::pad_out(text, len, out);
    // The length is taken on what the caller receives, so text cut by a small len is measured
    // after the cut.
    std::size_t shown = out.size() < len ? out.size() : len;
    length = static_cast<int>(support::trim_blanks(std::string_view(text, shown)).size());
}

// The catalogue is treated as an ordinary file here: it takes one of the ten slots, and its
// lengths in columns 71-72 are not used.
void chtexte(int n, char* text, std::size_t len, int& length) { chtext(catalogue_name(0), n, text, len, length); }

void chtextg(int n, char* text, std::size_t len, int& length) { chtext(catalogue_name(1), n, text, len, length); }

void textcat_reset_for_tests() {
    std::memset(&tbtext, 0, sizeof tbtext);
    Cache& c = cache();
    c.files.clear();
    // The store keeps its old characters, but with no file listed nothing refers to them.
    c.used = 0;
    g_named[0] = g_named[1] = false;
}

}  // namespace partmodel
