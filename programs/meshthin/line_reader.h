// Buffered reading of a text file line by line, lines of up to 1 MB, with line numbers.
// Lines end in "\n" or "\r\n"; a file whose first block holds "\r" but no "\n"
// (old Macintosh text) is read with "\r" as the end of line.
#pragma once

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace meshthin {

// No line of a mesh file comes near this; a longer one is unreadable input.
constexpr std::size_t kLineLimit = std::size_t{1} << 20;

class LineReader {
 public:
  explicit LineReader(std::FILE* file);

  // The next line without its "\n" or "\r\n"; false at the end of the file or on a
  // read error. A line longer than the limit is a read error. The view stays valid
  // until the next call.
  bool next(std::string_view& line);
  // Longest line accepted, without its end (tests lower it).
  void setLineLimit(std::size_t limit) { limit_ = limit; }

  // Reads the rest of the file, counting the lines next() would give (up to a
  // line longer than the limit or a read error, as next() stops there).
  long long countLines();

  bool readError() const { return error_; }
  // Number of the last line returned (from 1).
  long long lineNumber() const { return line_; }
  // Back to the first line; false when the file cannot be repositioned.
  bool rewind();

 private:
  bool nextSlow(std::string_view& line);
  bool fill();
  bool tooLong();
  void detectLineEnd();

  std::FILE* file_;
  std::vector<char> buf_;
  std::size_t limit_ = kLineLimit;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  char eol_ = '\n';
  bool eolKnown_ = false;
  bool eof_ = false;
  bool error_ = false;
  long long line_ = 0;
};

// First byte equal to c in [p, e), or null. Lines are short: their first bytes are
// searched eight at a time in place, the rest of a long one by memchr.
inline const char* findByte(const char* p, const char* e, char c) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    const std::uint64_t pattern = kOnes * static_cast<unsigned char>(c);
    for (int i = 0; i < 16 && e - p >= 8; ++i, p += 8) {
      std::uint64_t w;
      std::memcpy(&w, p, sizeof w);
      const std::uint64_t x = w ^ pattern;  // a zero byte where w holds c
      // The lowest high bit set marks the first zero byte (a borrow only sets
      // bits above it).
      const std::uint64_t zero = (x - kOnes) & ~x & kHigh;
      if (zero != 0) return p + std::countr_zero(zero) / 8;
    }
  }
  return static_cast<const char*>(std::memchr(p, c, static_cast<std::size_t>(e - p)));
}

// The common case in place: a line that ends in the buffer within the limit.
inline bool LineReader::next(std::string_view& line) {
  const char* base = buf_.data();
  const char* nl = findByte(base + begin_, base + end_, eol_);
  if (nl != nullptr) {
    const auto pos = static_cast<std::size_t>(nl - base);
    std::size_t len = pos - begin_;
    if (len > 0 && base[pos - 1] == '\r' && eol_ == '\n') --len;
    if (len <= limit_) {
      line = std::string_view(base + begin_, len);
      begin_ = pos + 1;
      ++line_;
      return true;
    }
  }
  return nextSlow(line);
}

}  // namespace meshthin
