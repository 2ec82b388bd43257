#include "programs/meshthin/line_reader.h"

#include <cstring>
#include <exception>

namespace meshthin {

LineReader::LineReader(std::FILE* file) : file_(file), buf_(1 << 20) {}

// Moves the unread rest to the front and reads more; grows the buffer for a long line.
bool LineReader::fill() {
  if (eof_ || error_) return false;
  if (begin_ > 0) {
    std::memmove(buf_.data(), buf_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  if (end_ == buf_.size()) {
    try {
      buf_.resize(buf_.size() * 2);
    } catch (const std::exception&) {
      error_ = true;  // a line too long to hold counts as unreadable
      return false;
    }
  }
  const std::size_t got = std::fread(buf_.data() + end_, 1, buf_.size() - end_, file_);
  end_ += got;
  if (!eolKnown_ && got > 0) detectLineEnd();
  if (got == 0) {
    if (std::ferror(file_)) {
      error_ = true;
    } else {
      eof_ = true;
    }
    return false;
  }
  return true;
}

// Decided on the first block read: "\r" is the end of line when the block holds a
// "\r" and no "\n" at all (a stray "\r" in a file of "\n" lines changes nothing).
void LineReader::detectLineEnd() {
  const char* base = buf_.data() + begin_;
  const std::size_t size = end_ - begin_;
  if (std::memchr(base, '\n', size) == nullptr && std::memchr(base, '\r', size) != nullptr) eol_ = '\r';
  eolKnown_ = true;
}

bool LineReader::nextSlow(std::string_view& line) {
  std::size_t scanned = begin_;
  for (;;) {
    const char* base = buf_.data();
    const char* nl = findByte(base + scanned, base + end_, eol_);
    if (nl != nullptr) {
      const auto pos = static_cast<std::size_t>(nl - base);
      std::size_t len = pos - begin_;
      if (len > 0 && base[begin_ + len - 1] == '\r' && eol_ == '\n') --len;
      if (len > limit_) return tooLong();
      line = std::string_view(base + begin_, len);
      begin_ = pos + 1;
      ++line_;
      return true;
    }
    const std::size_t keep = end_ - begin_;
    // No end of line within the limit (a "\r" that may end it aside).
    if (keep > limit_ + 1) return tooLong();
    if (!fill()) {
      if (error_) return false;
      if (begin_ == end_) return false;
      // Last line without an end of line.
      std::size_t len = end_ - begin_;
      if (buf_[begin_ + len - 1] == '\r') --len;
      if (len > limit_) return tooLong();
      line = std::string_view(buf_.data() + begin_, len);
      begin_ = end_;
      ++line_;
      return true;
    }
    scanned = begin_ + keep;  // the old rest holds no end of line
  }
}

namespace {

// Number of bytes equal to c in [p, e). Counted 255 bytes at a time into one
// byte, a sum the compiler can do many bytes at once.
std::size_t countByte(const char* p, const char* e, char c) {
  std::size_t n = 0;
  for (; e - p >= 255; p += 255) {
    unsigned char block = 0;
    for (int i = 0; i < 255; ++i) block = static_cast<unsigned char>(block + (p[i] == c));
    n += block;
  }
  for (; p < e; ++p) n += *p == c ? 1 : 0;
  return n;
}

}  // namespace

long long LineReader::countLines() {
  long long n = 0;
  std::string_view line;
  for (;;) {
    // The lines that end in the buffer at once, when none of them can be too long.
    const char* base = buf_.data();
    const std::size_t size = end_ - begin_;
    if (size > 0 && size <= limit_) {
      const void* last = memrchr(base + begin_, eol_, size);
      if (last != nullptr) {
        const char* stop = static_cast<const char*>(last) + 1;
        const auto ended = static_cast<long long>(countByte(base + begin_, stop, eol_));
        n += ended;
        line_ += ended;
        begin_ = static_cast<std::size_t>(stop - base);
      }
    }
    // A line that goes on past the buffer, or the first of a new one.
    if (!next(line)) return n;
    ++n;
  }
}

// The line that starts at begin_ is unreadable: the reading ends there as on a read
// error, at the line after the last one returned.
bool LineReader::tooLong() {
  error_ = true;
  begin_ = end_;
  return false;
}

bool LineReader::rewind() {
  std::clearerr(file_);
  begin_ = end_ = 0;
  eof_ = error_ = false;
  line_ = 0;
  return std::fseek(file_, 0, SEEK_SET) == 0;
}

}  // namespace meshthin
