#include "programs/splinecnc/gcode_reader.h"

#include <cstring>

#include "programs/splinecnc/scan.h"

namespace splinecnc {

namespace {

// Letter-and-real pairs "%c%lf" three times.
bool scanPoint(const char*& p, const char* end, Point3D& point) {
  char letter;
  double v[3];
  for (double& value : v)
    if (!scanChar(p, end, letter) || !scanDouble(p, end, value)) return false;
  point.set(v[0], v[1], v[2]);
  return true;
}

}  // namespace

LineKind parseG01Line(std::string_view line, G01Block& block) {
  const char* p = line.data();
  const char* end = p + line.size();
  if (line.empty()) return LineKind::Other;
  char c;
  if (line[0] == 'G') {
    int gNumber, feed;
    char letter;
    Point3D point;
    if (scanChar(p, end, c) && scanInt(p, end, gNumber) && scanPoint(p, end, point) && scanChar(p, end, letter) &&
        scanInt(p, end, feed)) {
      block.point = point;
      block.feed = feed;
      return LineKind::GLine;
    }
    return LineKind::Other;
  }
  if (line[0] == 'X') {
    Point3D point;
    if (scanPoint(p, end, point)) {
      block.point = point;
      return LineKind::XLine;
    }
  }
  return LineKind::Other;
}

void LineReader::attach(std::FILE* file) {
  file_ = file;
  begin_ = scanned_ = end_ = 0;
  eof_ = failed_ = false;
}

bool LineReader::nextLine(std::string_view& line) {
  if (buffer_.empty()) buffer_.resize(1 << 20);
  for (;;) {
    if (scanned_ < end_) {
      const void* nl = std::memchr(buffer_.data() + scanned_, '\n', end_ - scanned_);
      if (nl) {
        size_t stop = static_cast<const char*>(nl) - buffer_.data() + 1;
        line = std::string_view(buffer_.data() + begin_, stop - begin_);
        begin_ = scanned_ = stop;
        return true;
      }
      scanned_ = end_;
    }
    if (eof_ || file_ == nullptr) {
      if (begin_ == end_) return false;
      line = std::string_view(buffer_.data() + begin_, end_ - begin_);
      begin_ = scanned_ = end_;
      return true;
    }
    if (begin_ > 0) {
      std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
      end_ -= begin_;
      scanned_ -= begin_;
      begin_ = 0;
    }
    if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
    size_t n = std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, file_);
    if (n == 0) {
      eof_ = true;
      failed_ = std::ferror(file_) != 0;
    }
    end_ += n;
  }
}

void LineReader::rewind() {
  if (file_) std::rewind(file_);
  begin_ = scanned_ = end_ = 0;
  eof_ = failed_ = false;
}

LineKind G01Reader::next(G01Block& block) {
  std::string_view line;
  if (!lines_.nextLine(line)) return LineKind::End;
  ++lineNumber_;
  if (!line.empty() && (line[0] == 'G' || line[0] == 'X')) ++blockCount_;
  return parseG01Line(line, block);
}

void G01Reader::rewind() {
  lines_.rewind();
  blockCount_ = 0;
  lineNumber_ = 0;
}

bool G01Reader::hasFurtherLines() {
  std::string_view line;
  while (lines_.nextLine(line))
    for (char c : line)
      if (!isScanSpace(c)) return true;
  return false;
}

}  // namespace splinecnc
