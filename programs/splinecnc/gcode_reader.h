// G01-program reader: whole lines of up to 1 MB from a buffered file, each
// classified as a G line (point and feed), an X line (point) or anything
// else, with the field rules of "%c%d%c%lf%c%lf%c%lf%c%d" and
// "%c%lf%c%lf%c%lf".
//
// Kept on purpose: the letters before the numbers are not looked at; the
// three reals are x, y and z and the last integer the feed in that order,
// whatever letters stand there, as the post-processor writes its lines.
#pragma once

#include <cstdio>
#include <string_view>
#include <vector>

#include "programs/splinecnc/point3d.h"

namespace splinecnc {

enum class LineKind { GLine, XLine, Other, End };

struct G01Block {
  Point3D point;
  int feed = 0;  // G lines only
};

// Classifies one line (with or without its '\n').
LineKind parseG01Line(std::string_view line, G01Block& block);

// No line of a real program comes near this; a longer one is unreadable
// input.
constexpr size_t kLineLimit = 1 << 20;

// Reads lines whole from a file, without a copy per line; a view stays
// valid until the next call.
class LineReader {
 public:
  explicit LineReader(std::FILE* file = nullptr) : file_(file) {}
  void attach(std::FILE* file);
  // The next line including its '\n' (absent on a last line without one).
  // A line longer than the limit ends the reading as a read error.
  bool nextLine(std::string_view& line);
  // Longest line accepted, without its line end (tests lower it).
  void setLineLimit(size_t limit) { limit_ = limit; }
  // Back to the first line. An input that cannot seek (a pipe) goes back
  // to the start of the buffer when nothing was dropped from it since the
  // first line; otherwise the input counts as failed.
  void rewind();
  // While on, lines read from an input that cannot seek stay in the
  // buffer, so a rewind still finds them.
  void hold(bool on);
  // Whether reading stopped on a read error rather than the end of the file.
  bool failed() const { return failed_; }

 private:
  bool tooLong();

  std::FILE* file_;
  std::vector<char> buffer_;
  size_t limit_ = kLineLimit;
  size_t begin_ = 0, scanned_ = 0, end_ = 0;
  bool eof_ = false;
  bool failed_ = false;
  bool hold_ = false;
  bool dropped_ = false;  // lines were dropped from the buffer's start
};

class G01Reader {
 public:
  explicit G01Reader(std::FILE* file = nullptr) : lines_(file) {}
  void attach(std::FILE* file) { lines_.attach(file); }
  // Reads and classifies the next line; End at the end of the file. Every
  // line starting with 'G' or 'X' is counted, whether or not it parses. A
  // point whose step from the point before is beyond the range of a double
  // makes its line Other, as a coordinate that is not finite does.
  LineKind next(G01Block& block);
  // Back to the first line; the counts restart.
  void rewind();
  void hold(bool on) { lines_.hold(on); }
  void setLineLimit(size_t limit) { lines_.setLineLimit(limit); }
  // Whether the last line read starts as a motion line ('G' or 'X').
  bool lastLineIsMotion() const { return lastIsMotion_; }
  // Whether a motion line follows the last line read (reads to the end).
  bool motionLineFollows();
  // Whether the last End came from a read error, not the end of the file.
  bool readFailed() const { return lines_.failed(); }
  long blockCount() const { return blockCount_; }
  long lineNumber() const { return lineNumber_; }

 private:
  LineReader lines_;
  long blockCount_ = 0;
  long lineNumber_ = 0;
  bool lastIsMotion_ = false;
  bool havePoint_ = false;
  Point3D lastPoint_;
};

}  // namespace splinecnc
