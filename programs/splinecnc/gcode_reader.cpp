#include "programs/splinecnc/gcode_reader.h"

#include <cmath>
#include <cstring>

#include "programs/splinecnc/scan.h"

namespace splinecnc {

namespace {

// Letter-and-real pairs "%c%lf" three times. A coordinate that is not a
// finite number (nan, inf, or beyond the range of a double) is no point
// a machine can reach: the line is damaged.
bool scanPoint(const char*& p, const char* end, Point3D& point) {
  char letter;
  double v[3];
  for (double& value : v)
    if (!scanChar(p, end, letter) || !scanDouble(p, end, value) || !std::isfinite(value)) return false;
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
  eof_ = failed_ = hold_ = dropped_ = false;
}

void LineReader::hold(bool on) { hold_ = on && file_ && std::ftell(file_) < 0; }

bool LineReader::nextLine(std::string_view& line) {
  if (buffer_.empty()) buffer_.resize(1 << 20);
  for (;;) {
    if (scanned_ < end_) {
      // A line ends at '\n', or at a '\r' followed by neither '\r' nor
      // '\n' (a program with carriage returns alone as line ends).
      const char* data = buffer_.data();
      const char* from = data + scanned_;
      const char* end = data + end_;
      const char* nl = static_cast<const char*>(std::memchr(from, '\n', end - from));
      const char* limit = nl ? nl : end;
      size_t stop = 0, resume = end_;
      for (const char* cr = static_cast<const char*>(std::memchr(from, '\r', limit - from)); cr;
           cr = static_cast<const char*>(std::memchr(cr + 1, '\r', limit - cr - 1))) {
        if (cr + 1 == end) {
          // The byte after it is not read yet: look at this '\r' again.
          resume = cr - data;
          break;
        }
        if (cr[1] != '\r' && cr[1] != '\n') {
          stop = cr + 1 - data;
          break;
        }
      }
      if (!stop && nl) stop = nl + 1 - data;
      if (stop) {
        size_t length = stop - begin_;
        while (length > 0 && (data[begin_ + length - 1] == '\n' || data[begin_ + length - 1] == '\r')) --length;
        if (length > limit_) return tooLong();
        line = std::string_view(data + begin_, stop - begin_);
        begin_ = scanned_ = stop;
        return true;
      }
      scanned_ = resume;
    }
    // No line end within the limit: the input is not a program.
    if (end_ - begin_ > limit_) return tooLong();
    if (eof_ || file_ == nullptr) {
      if (begin_ == end_) return false;
      line = std::string_view(buffer_.data() + begin_, end_ - begin_);
      begin_ = scanned_ = end_;
      return true;
    }
    if (begin_ > 0 && !hold_) {
      std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
      end_ -= begin_;
      scanned_ -= begin_;
      begin_ = 0;
      dropped_ = true;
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

// The reading ends at the line that starts at begin_, as on a read error.
bool LineReader::tooLong() {
  failed_ = eof_ = true;
  end_ = scanned_ = begin_;
  return false;
}

void LineReader::rewind() {
  if (file_ && std::fseek(file_, 0, SEEK_SET) != 0) {
    // Cannot seek: the buffer still holds the input from its first line,
    // or what was read is gone.
    if (dropped_) {
      failed_ = eof_ = true;
      begin_ = scanned_ = end_;
    } else {
      begin_ = scanned_ = 0;
    }
    return;
  }
  if (file_) std::clearerr(file_);
  begin_ = scanned_ = end_ = 0;
  eof_ = failed_ = dropped_ = false;
}

namespace {

bool startsMotion(std::string_view line) { return !line.empty() && (line[0] == 'G' || line[0] == 'X'); }

}  // namespace

LineKind G01Reader::next(G01Block& block) {
  std::string_view line;
  lastIsMotion_ = false;
  if (!lines_.nextLine(line)) return LineKind::End;
  ++lineNumber_;
  lastIsMotion_ = startsMotion(line);
  if (lastIsMotion_) ++blockCount_;
  LineKind kind = parseG01Line(line, block);
  if (kind == LineKind::GLine || kind == LineKind::XLine) {
    // The arcs and moves are written as steps from the point before: a
    // step that overflows is no move a machine can make.
    if (havePoint_ && !pointFinite(block.point - lastPoint_)) return LineKind::Other;
    lastPoint_ = block.point;
    havePoint_ = true;
  }
  return kind;
}

void G01Reader::rewind() {
  lines_.rewind();
  blockCount_ = 0;
  lineNumber_ = 0;
  lastIsMotion_ = havePoint_ = false;
}

bool G01Reader::motionLineFollows() {
  std::string_view line;
  while (lines_.nextLine(line))
    if (startsMotion(line)) return true;
  return false;
}

}  // namespace splinecnc
