// Text files of the calculators and free-form (list-directed) writing and
// reading: lines end with CR LF when written; a line ends at LF when read,
// with the CR before it dropped.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace support {

// A source of text lines for free-form reading.
class LineSource {
public:
    virtual ~LineSource() = default;
    // The next line without its end: 0, ERR_EOF, or ERR_READ.
    virtual int next_line(std::string& line) = 0;
};

// Lines held in memory.
class StringLines : public LineSource {
public:
    explicit StringLines(std::string text) : text_(std::move(text)) {}
    int next_line(std::string& line) override;

private:
    std::string text_;
    std::size_t pos_ = 0;
};

enum class TextOpen {
    read_old,   // existing file, read and write, at its start
    write_new,  // created or truncated
    append,     // existing file kept (created when missing), writes after its last line
    either,     // existing file kept, else created; at its start
};

class TextFile : public LineSource {
public:
    TextFile() = default;
    ~TextFile() override;
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    // 0, ERR_NOFILE (read_old on a missing file) or ERR_CREATE.
    int open(const std::string& path, TextOpen how);
    bool is_open() const { return fp_ != nullptr; }
    const std::string& path() const { return path_; }

    // A line longer than text_line_limit() gives ERR_READ, and so does every
    // later read until a rewind.
    int next_line(std::string& line) override;
    int read_line(std::string& line) { return next_line(line); }
    // Writes the text and CR LF: 0 or ERR_WRITE.
    int write_line(std::string_view text);
    // Back to the start: 0 or ERR_FAIL.
    int rewind();
    // To the end, so that the next write follows the last line: 0 or ERR_FAIL.
    int seek_end();
    // Closes, and removes the file when asked: 0, ERR_WRITE or ERR_FAIL.
    int close(bool remove_file = false);

private:
    void switch_to(bool writing);

    std::FILE* fp_ = nullptr;
    std::string path_;
    bool last_write_ = false;
    bool unreadable_ = false;
};

// One free-form write: every write starts a new line, each line starts with
// a blank and holds at most 79 characters. Integers take 11 characters,
// logicals 1, reals 15, doubles 24, right-justified; every number or
// logical after the first one of the write gets one more blank before it.
class FreeLine {
public:
    FreeLine() : lines_(1, " ") {}
    FreeLine& text(std::string_view t);
    FreeLine& i(std::int64_t v);
    FreeLine& r(float v);
    FreeLine& d(double v);
    FreeLine& l(bool v);
    const std::vector<std::string>& lines() const { return lines_; }

private:
    void field(const std::string& text, int width);
    std::vector<std::string> lines_;
    bool numbers_ = false;
};

constexpr std::size_t FREE_LINE_MAX = 79;

// The lines on the console.
void console_free(const FreeLine& line);
// The lines into a text file: 0 or ERR_WRITE.
int write_free(TextFile& file, const FreeLine& line);

// One item of a free-form read.
struct FreeItem {
    enum Kind { Int, Real, Double, Text, Chars };
    Kind kind;
    void* target;
    std::size_t length = 0;  // Chars: the blank-padded buffer's length
};

inline FreeItem item(std::int32_t& v) { return {FreeItem::Int, &v, 0}; }
inline FreeItem item(float& v) { return {FreeItem::Real, &v, 0}; }
inline FreeItem item(double& v) { return {FreeItem::Double, &v, 0}; }
inline FreeItem item(std::string& v) { return {FreeItem::Text, &v, 0}; }
inline FreeItem item(char* buf, std::size_t len) { return {FreeItem::Chars, buf, len}; }

// Reads values for the items from as many lines as needed and skips the rest
// of the last line. Values are separated by blanks, tabs, line ends or a
// comma; an extra comma gives a null value (the item keeps its value);
// r*c stands for r copies of c, r* for r null values; '/' ends the read.
// Returns 0, ERR_EOF (lines ran out first), ERR_SYNTAX (a value unreadable
// as its item's type, a repeat count of zero, a second asterisk) or ERR_READ.
int free_read(LineSource& src, const FreeItem* items, std::size_t count);
inline int free_read(LineSource& src, std::initializer_list<FreeItem> items) {
    return free_read(src, items.begin(), items.size());
}

// Whole-text checks used by the reader.
bool parse_free_int(std::string_view text, std::int32_t& out);
bool parse_free_double(std::string_view text, double& out);
bool parse_free_float(std::string_view text, float& out);

}  // namespace support
