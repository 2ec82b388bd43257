/*
 * Implements line-based text sources and sinks, and list-directed output and input on top of them.
 * Output collects in a FreeLine, which breaks itself into lines of bounded length; console_free
 * and write_free then emit those lines in order. Input runs through free_read, which pulls lines
 * from a LineSource, splits them into values and has assign convert each one into the caller's
 * variable. TextFile serves both directions through one stdio stream, so it remembers the
 * direction last used and repositions the stream when that changes. A line found unreadable blocks
 * further reading until rewind or a new open.
 */
#include "support/freeform.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "support/console.h"
#include "support/fields.h"
#include "support/files.h"
#include "support/status.h"
#include "support/textline.h"

namespace support {

// ---- lines ------------------------------------------------------------------

int StringLines::next_line(std::string& line) {
    line.clear();
    if (pos_ >= text_.size()) return ERR_EOF;
    std::size_t nl = text_.find('\n', pos_);
    std::size_t end = nl == std::string::npos ? text_.size() : nl;
    line.assign(text_, pos_, end - pos_);
    // Stepping past the newline means a final newline produces no extra empty line: "a\n\nb\n"
    // yields "a", "" and "b", then ERR_EOF.
    pos_ = nl == std::string::npos ? text_.size() : nl + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return OK;
}

TextFile::~TextFile() { close(); }

int TextFile::open(const std::string& path, TextOpen how) {
    close();
    std::optional<std::string> found;
    // A new file is created under the path exactly as given; the other modes first look for an
    // existing file and use the name found.
    if (how != TextOpen::write_new) found = resolve_existing(path);
    if (how == TextOpen::read_old && !found) return ERR_NOFILE;
    if (found && is_directory_raw(*found)) return how == TextOpen::read_old ? ERR_NOFILE : ERR_CREATE;
    std::string name = found ? *found : path;
    // Appending writes through O_APPEND, so processes adding to one log at
    // the same time never write over each other's lines.
    const bool append = how == TextOpen::append;
    if (!found) {
        fp_ = std::fopen(name.c_str(), append ? "a+b" : "w+b");
        if (!fp_) return ERR_CREATE;
    } else {
        fp_ = std::fopen(name.c_str(), append ? "a+b" : "r+b");
        // A file that cannot be opened for update can still be opened for reading only. Append
        // gets no such fallback, because it exists to write.
        if (!fp_ && how != TextOpen::append) fp_ = std::fopen(name.c_str(), "rb");
        if (!fp_) return how == TextOpen::append ? ERR_CREATE : ERR_NOFILE;
    }
    path_ = name;
    last_write_ = false;
    unreadable_ = false;
    if (how == TextOpen::append && seek_end() != OK) {
        close();
        return ERR_CREATE;
    }
    return OK;
}

void TextFile::switch_to(bool writing) {
    // A stream that changes direction must be positioned in between.
    if (writing != last_write_) std::fseek(fp_, 0, SEEK_CUR);
    last_write_ = writing;
}

int TextFile::next_line(std::string& line) {
    line.clear();
    if (!fp_) return ERR_NOTOPEN;
    // After a line too long to read, the rest of it is no line of its own.
    if (unreadable_) return ERR_READ;
    switch_to(false);
    int st = read_text_line(fp_, line);
    if (st == ERR_READ) unreadable_ = true;
    return st;
}

int TextFile::write_line(std::string_view text) {
    if (!fp_) return ERR_NOTOPEN;
    switch_to(true);
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), fp_) != text.size()) return ERR_WRITE;
    // The stream is binary, so CR and LF are written explicitly and reach the file unchanged.
    if (std::fwrite("\r\n", 1, 2, fp_) != 2) return ERR_WRITE;
    return OK;
}

int TextFile::rewind() {
    if (!fp_) return ERR_NOTOPEN;
    if (std::fseek(fp_, 0, SEEK_SET) != 0) return ERR_FAIL;
    // fseek clears only the end-of-file mark; a read or write error stays set on the stream until
    // clearerr.
    std::clearerr(fp_);
    last_write_ = false;
    unreadable_ = false;
    return OK;
}

int TextFile::seek_end() {
    if (!fp_) return ERR_NOTOPEN;
    if (std::fseek(fp_, 0, SEEK_END) != 0) return ERR_FAIL;
    long end = std::ftell(fp_);
    // An empty file has no last byte to look at, and seeking to one before its end would fail.
    if (end > 0) {
        // A last line without its end is ended first, so appended lines
        // never run into it.
        if (std::fseek(fp_, -1, SEEK_END) != 0) return ERR_FAIL;
        int c = std::getc(fp_);
        // Reading the last byte moved the stream and made it a reading one, so it must be
        // positioned again before anything is written.
        if (std::fseek(fp_, 0, SEEK_END) != 0) return ERR_FAIL;
        last_write_ = true;
        // Only the LF is tested: a file ending in "abc" becomes "abc" CR LF, while one ending in a
        // bare LF is left alone.
        if (c != '\n' && std::fwrite("\r\n", 1, 2, fp_) != 2) return ERR_FAIL;
    }
    last_write_ = true;
    return OK;
}

int TextFile::close(bool remove_file) {
    if (!fp_) return OK;
    // Buffered text may reach the file only here, so a full disk can first show as a failed fclose
    // even though every write_line returned OK.
    int st = std::fclose(fp_) == 0 ? OK : ERR_WRITE;
    fp_ = nullptr;
    if (remove_file && ::unlink(path_.c_str()) != 0) st = ERR_FAIL;
    return st;
}

// ---- free-form writing --------------------------------------------------------

FreeLine& FreeLine::text(std::string_view t) {
    for (char c : t) {
        // A full line is continued on a new one that starts with its own blank, so a continuation
        // carries at most 78 characters of the text.
        if (lines_.back().size() >= FREE_LINE_MAX) lines_.emplace_back(" ");
        lines_.back().push_back(c);
    }
    return *this;
}

void FreeLine::field(const std::string& text, int width) {
    std::string f = text;
    // Padding goes on the left; a text wider than the field is kept whole, not cut.
    if (static_cast<int>(f.size()) < width) f.insert(0, static_cast<std::size_t>(width) - f.size(), ' ');
    std::string sep = numbers_ ? " " : "";
    numbers_ = true;
    // Integers show the rule: the first brings the line to 12 characters and each later one adds
    // 12, so six fill 72 and the seventh, needing 84, wraps. The size test stops a field too wide
    // for any line from leaving a blank line before it.
    if (lines_.back().size() + sep.size() + f.size() > FREE_LINE_MAX && lines_.back().size() > 1) {
        lines_.emplace_back(" ");
        sep.clear();  // the new line's own blank separates
    }
    lines_.back() += sep;
    lines_.back() += f;
}

FreeLine& FreeLine::i(std::int64_t v) {
    field(std::to_string(v), 11);
    return *this;
}

FreeLine& FreeLine::r(float v) {
    field(free_real_text(v), 15);
    return *this;
}

FreeLine& FreeLine::d(double v) {
    field(free_double_text(v), 24);
    return *this;
}

FreeLine& FreeLine::l(bool v) {
    field(v ? "T" : "F", 1);
    return *this;
}

void console_free(const FreeLine& line) {
    for (const std::string& l : line.lines()) console_line(l);
}

int write_free(TextFile& file, const FreeLine& line) {
    int st = OK;
    for (const std::string& l : line.lines()) {
        int s = file.write_line(l);
        // A failed line does not stop the rest; the status returned is that of the last failure.
        if (s != OK) st = s;
    }
    return st;
}

// ---- free-form reading --------------------------------------------------------

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_sep(char c) { return c == ' ' || c == '\t' || c == '\r' || c == ',' || c == '/'; }

// [sign] digits [. [digits]] | [sign] . digits, then [(E|D)[sign]digits].
bool real_syntax(std::string_view t, std::string& norm) {
    // Builds in norm a spelling that strtod and strtof accept, turning the exponent letter D into
    // E: "1.5D3" becomes "1.5E3". Checking the syntax here also keeps out forms those functions
    // would take, such as "inf", "nan" and hexadecimal.
    std::size_t i = 0, n = t.size();
    norm.clear();
    if (i < n && (t[i] == '+' || t[i] == '-')) norm.push_back(t[i++]);
    int digits = 0;
    while (i < n && is_digit(t[i])) norm.push_back(t[i++]), ++digits;
    if (i < n && t[i] == '.') {
        norm.push_back(t[i++]);
        while (i < n && is_digit(t[i])) norm.push_back(t[i++]), ++digits;
    }
    // Digits on either side of the point will do, so "5." and ".5" pass while "." and "+" do not.
    if (digits == 0) return false;
    if (i < n && (t[i] == 'E' || t[i] == 'e' || t[i] == 'D' || t[i] == 'd')) {
        norm.push_back('E');
        ++i;
        if (i < n && (t[i] == '+' || t[i] == '-')) norm.push_back(t[i++]);
        int ed = 0;
        while (i < n && is_digit(t[i])) norm.push_back(t[i++]), ++ed;
        if (ed == 0) return false;
    }
    return i == n;
}

}  // namespace

bool parse_free_int(std::string_view t, std::int32_t& out) {
    std::size_t i = 0;
    bool neg = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) neg = t[i++] == '-';
    if (i == t.size()) return false;
    long long v = 0;
    for (; i < t.size(); ++i) {
        if (!is_digit(t[i])) return false;
        v = v * 10 + (t[i] - '0');
        // One more than INT_MAX is let through so that "-2147483648" can be negated below; the
        // positive form is refused by the range check after the loop. Stopping early also keeps v
        // from overflowing on long digit strings.
        if (v > static_cast<long long>(INT_MAX) + 1) return false;
    }
    if (neg) v = -v;
    if (v > INT_MAX || v < INT_MIN) return false;
    out = static_cast<std::int32_t>(v);
    return true;
}

bool parse_free_double(std::string_view t, double& out) {
    std::string norm;
    if (!real_syntax(t, norm)) return false;
    out = std::strtod(norm.c_str(), nullptr);
    return true;
}

bool parse_free_float(std::string_view t, float& out) {
    std::string norm;
    if (!real_syntax(t, norm)) return false;
    out = std::strtof(norm.c_str(), nullptr);
    return true;
}

namespace {

// Stores one value; false when it cannot be read as the item's type.
bool assign(const FreeItem& it, const std::string& value, bool quoted) {
    // Numeric items refuse quoted values, so '12' in quotes fits only a text item. A failed parse
    // leaves the target unchanged.
    switch (it.kind) {
        case FreeItem::Int: return !quoted && parse_free_int(value, *static_cast<std::int32_t*>(it.target));
        case FreeItem::Real: return !quoted && parse_free_float(value, *static_cast<float*>(it.target));
        case FreeItem::Double: return !quoted && parse_free_double(value, *static_cast<double*>(it.target));
        case FreeItem::Text: *static_cast<std::string*>(it.target) = value; return true;
        case FreeItem::Chars: {
            char* buf = static_cast<char*>(it.target);
            // Longer values are cut to the buffer and shorter ones blank-padded; no terminating
            // NUL is written.
            std::size_t n = std::min(value.size(), it.length);
            std::memcpy(buf, value.data(), n);
            std::memset(buf + n, ' ', it.length - n);
            return true;
        }
    }
    return false;
}

// A quoted text from line[pos] (the quote); pos ends after the closing
// quote. A doubled quote stands for one. An unclosed quote runs to the end.
std::string quoted_text(const std::string& line, std::size_t& pos) {
    char q = line[pos++];
    std::string out;
    while (pos < line.size()) {
        char c = line[pos++];
        if (c == q) {
            if (pos < line.size() && line[pos] == q) {
                out.push_back(q);
                ++pos;
                continue;
            }
            break;
        }
        out.push_back(c);
    }
    return out;
}

}  // namespace

int free_read(LineSource& src, const FreeItem* items, std::size_t count) {
    std::size_t idx = 0;
    // Starts true so that a leading comma skips the first item. In "1,,3" the first comma only
    // ends the value 1, the second skips item two, and 3 goes to item three. The flag carries over
    // line ends.
    bool comma_null = true;  // a comma now gives a null value
    std::string line;
    for (;;) {
        int st = src.next_line(line);
        if (st != OK) return st;
        std::size_t pos = 0, n = line.size();
        // Tested after the line is fetched, so a read with no items still consumes one line.
        if (count == 0) return OK;
        while (pos < n) {
            char c = line[pos];
            if (c == ' ' || c == '\t' || c == '\r') {
                ++pos;
                continue;
            }
            if (c == ',') {
                ++pos;
                if (comma_null) ++idx;
                comma_null = true;
                if (idx >= count) return OK;
                continue;
            }
            // Items not yet reached keep their values, and the rest of the line is dropped.
            if (c == '/') return OK;
            // A value, perhaps with a repeat count.
            long long repeat = 1;
            bool nulls = false, counted = false;
            // Looks ahead without moving pos, since the digits are a repeat count only if an
            // asterisk follows directly; otherwise they belong to the value.
            std::size_t d = pos;
            while (d < n && is_digit(line[d])) ++d;
            if (d > pos && d < n && line[d] == '*') {
                repeat = 0;
                for (std::size_t k = pos; k < d; ++k) {
                    repeat = repeat * 10 + (line[k] - '0');
                    // Ends the sum before it can overflow; the exact size no longer matters, as
                    // the storing loop also stops at the last item.
                    if (repeat > 1000000000LL) break;
                }
                if (repeat == 0) return ERR_SYNTAX;
                counted = true;
                pos = d + 1;
                // "3*" followed by a separator or the line end skips three items.
                if (pos >= n || is_sep(line[pos])) nulls = true;
            }
            std::string value;
            bool quoted = false;
            if (!nulls) {
                if (line[pos] == '\'' || line[pos] == '"') {
                    quoted = true;
                    value = quoted_text(line, pos);
                } else {
                    // An unquoted value ends at a slash too, so a/b gives "a" and then ends the
                    // read; such text must be quoted.
                    std::size_t e = pos;
                    while (e < n && !is_sep(line[e])) ++e;
                    value.assign(line, pos, e - pos);
                    pos = e;
                    if (counted && value.find('*') != std::string::npos) return ERR_SYNTAX;
                }
            }
            // Each copy is converted for its own item, so "2*7" can fill an integer and then a
            // real. Copies beyond the last item are ignored, and items stored before a syntax
            // error keep their new values.
            for (long long k = 0; k < repeat && idx < count; ++k, ++idx) {
                if (!nulls && !assign(items[idx], value, quoted)) return ERR_SYNTAX;
            }
            comma_null = false;
            if (idx >= count) return OK;
        }
        // The line end separates like a blank.
    }
}

}  // namespace support
