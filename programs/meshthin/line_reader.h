// Buffered reading of a text file line by line, lines of up to 1 MB, with line numbers.
// Lines end in "\n" or "\r\n"; a file whose first block holds "\r" but no "\n"
// (old Macintosh text) is read with "\r" as the end of line.
#pragma once

#include <cstdio>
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

}  // namespace meshthin
