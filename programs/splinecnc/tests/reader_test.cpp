// G01 line classification, scanf-like conversions and the line reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "programs/splinecnc/gcode_reader.h"
#include "programs/splinecnc/scan.h"

using namespace splinecnc;

namespace {

TEST(SplinecncParseG01Line, FieldsAsTheScanfFormsReadThem) {
  struct Case {
    const char* line;
    LineKind kind;
    double x, y, z;
    int feed;
  };
  const Case cases[] = {
      {"G01X12.5Y-3.25Z4F2000\n", LineKind::GLine, 12.5, -3.25, 4, 2000},
      {"G0X1Y2Z3F100", LineKind::GLine, 1, 2, 3, 100},
      {"G00X0Y0Z50F5000\r\n", LineKind::GLine, 0, 0, 50, 5000},
      {"G01A1B2C3D7\n", LineKind::GLine, 1, 2, 3, 7},          // letters are not looked at
      {"G01X 1Y 2Z 3F 100\n", LineKind::GLine, 1, 2, 3, 100},  // numbers skip blanks
      {"G01X1Y2Z3F+20\n", LineKind::GLine, 1, 2, 3, 20},
      {"X12.5Y-3.25Z4\n", LineKind::XLine, 12.5, -3.25, 4, 0},
      {"X+1.5Y-.5Z1e2", LineKind::XLine, 1.5, -0.5, 100, 0},
      {"X1.Y2Z3F100\n", LineKind::XLine, 1, 2, 3, 0},
      {"X0x10Y1Z2\n", LineKind::XLine, 16, 1, 2, 0},
      {"G01 X1 Y2 Z3 F2000\n", LineKind::Other, 0, 0, 0, 0},  // a blank takes a letter's place
      {"G01X1Y2Z3\n", LineKind::Other, 0, 0, 0, 0},
      {"GX1Y2Z3F100\n", LineKind::Other, 0, 0, 0, 0},
      {"X1Y2\n", LineKind::Other, 0, 0, 0, 0},
      {"X--1Y1Z1\n", LineKind::Other, 0, 0, 0, 0},
      {" X1Y2Z3\n", LineKind::Other, 0, 0, 0, 0},
      {"x1y2z3\n", LineKind::Other, 0, 0, 0, 0},
      {"M30\n", LineKind::Other, 0, 0, 0, 0},
      {"XnanY0Z0\n", LineKind::Other, 0, 0, 0, 0},  // not finite: a damaged line
      {"X1Y-infZ0\n", LineKind::Other, 0, 0, 0, 0},
      {"G01X1Y2Z1e400F100\n", LineKind::Other, 0, 0, 0, 0},
      {"\n", LineKind::Other, 0, 0, 0, 0},
      {"", LineKind::Other, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    G01Block b;
    ASSERT_EQ(parseG01Line(c.line, b), c.kind);
    if (c.kind == LineKind::Other) continue;
    EXPECT_DOUBLE_EQ(b.point.x(), c.x);
    EXPECT_DOUBLE_EQ(b.point.y(), c.y);
    EXPECT_DOUBLE_EQ(b.point.z(), c.z);
    if (c.kind == LineKind::GLine) {
      EXPECT_EQ(b.feed, c.feed);
    }
  }
  // Numbers out of range are read whole, however long, and the fields
  // after them stay in place.
  for (const std::string& huge :
       {"1" + std::string(300, '0') + "." + std::string(400, '0'), "0." + std::string(700, '0') + "1e-300"}) {
    SCOPED_TRACE(huge.substr(0, 8));
    G01Block b;
    ASSERT_EQ(parseG01Line("X" + huge + "Y2Z3\n", b), LineKind::XLine);
    EXPECT_DOUBLE_EQ(b.point.y(), 2);
    EXPECT_DOUBLE_EQ(b.point.z(), 3);
    ASSERT_EQ(parseG01Line("G01X1Y" + huge + "Z3F" + huge.substr(0, 3) + "\n", b), LineKind::GLine);
    EXPECT_DOUBLE_EQ(b.point.z(), 3);
    EXPECT_EQ(b.feed, huge[0] == '1' ? 100 : 0);
  }
}

TEST(SplinecncScan, WholeTextConversions) {
  int i = -1;
  EXPECT_TRUE(scanInt(" 7x", i));
  EXPECT_EQ(i, 7);
  EXPECT_TRUE(scanInt("-12", i));
  EXPECT_EQ(i, -12);
  for (const char* bad : {"", "abc", "-", "+ 1", "\n"}) EXPECT_FALSE(scanInt(bad, i)) << bad;
  double d = 0;
  EXPECT_TRUE(scanDouble("0.01mm", d));
  EXPECT_DOUBLE_EQ(d, 0.01);
  EXPECT_TRUE(scanDouble("\t-2.5e-1", d));
  EXPECT_DOUBLE_EQ(d, -0.25);
  EXPECT_TRUE(scanDouble("1e999", d));
  EXPECT_TRUE(std::isinf(d));
  for (const char* bad : {"", ".", "e5", "--1", "x"}) EXPECT_FALSE(scanDouble(bad, d)) << bad;

  // A failed conversion leaves the position where it was.
  std::string text = "  12 abc 3.5";
  const char* p = text.data();
  const char* end = p + text.size();
  EXPECT_TRUE(scanInt(p, end, i));
  const char* before = p;
  EXPECT_FALSE(scanDouble(p, end, d));
  EXPECT_EQ(p, before);
  std::string word;
  EXPECT_TRUE(scanWord(p, end, word));
  EXPECT_EQ(word, "abc");
  EXPECT_TRUE(scanDouble(p, end, d));
  EXPECT_FALSE(scanWord(p, end, word));
}

class SplinecncReaderFile : public ::testing::Test {
 protected:
  void open(const std::string& text) {
    file_ = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), file_);
    std::rewind(file_);
  }
  void TearDown() override {
    if (file_) std::fclose(file_);
  }
  std::FILE* file_ = nullptr;
};

TEST_F(SplinecncReaderFile, CountsLinesAndFindsWhatFollowsAStop) {
  open("G01X1Y2Z3F100\nX1Y2Z4\nG01bad\nX1Y1\n(end)\n\n  \nmore\n");
  G01Reader r(file_);
  G01Block b;
  EXPECT_EQ(r.next(b), LineKind::GLine);
  EXPECT_EQ(r.next(b), LineKind::XLine);
  EXPECT_EQ(r.next(b), LineKind::Other);
  EXPECT_TRUE(r.lastLineIsMotion());
  EXPECT_EQ(r.next(b), LineKind::Other);
  EXPECT_EQ(r.next(b), LineKind::Other);
  EXPECT_FALSE(r.lastLineIsMotion());
  EXPECT_EQ(r.blockCount(), 4);  // lines starting with G or X, parsed or not
  EXPECT_EQ(r.lineNumber(), 5);
  EXPECT_FALSE(r.motionLineFollows());
  EXPECT_EQ(r.next(b), LineKind::End);
  r.rewind();
  EXPECT_EQ(r.blockCount(), 0);
  EXPECT_EQ(r.next(b), LineKind::GLine);
  EXPECT_EQ(r.lineNumber(), 1);
}

// The lines a post-processor ends a program with are no data; a motion
// line after the stop is.
TEST_F(SplinecncReaderFile, OnlyAMotionLineAfterAStopIsLostData) {
  struct Case {
    const char* rest;
    bool follows;
  };
  const Case cases[] = {
      {"M30\n\n \t\r\n", false},
      {"M05\nM30\n%\n", false},
      {"(end of program)\nM30", false},
      {"(comment)\nX3Y0Z0\n", true},
      {"M05\nG00X0Y0Z50F5000\nM30\n", true},
      {"M30\nXbad", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rest);
    if (file_) std::fclose(file_);
    open(std::string("X1Y2Z3\n") + c.rest);
    G01Reader r(file_);
    G01Block b;
    r.next(b);
    EXPECT_EQ(r.next(b), LineKind::Other);
    EXPECT_FALSE(r.lastLineIsMotion());
    EXPECT_EQ(r.motionLineFollows(), c.follows);
  }
}

// A step between two points beyond the range of a double (each point
// finite) damages the line of the second, as a coordinate that is not
// finite does.
TEST_F(SplinecncReaderFile, StepBeyondTheRangeOfADoubleIsADamagedLine) {
  open("G01X-1e308Y0Z0F2000\nX1e308Y0Z0\nX1e308Y0Z0\n");
  G01Reader r(file_);
  G01Block b;
  EXPECT_EQ(r.next(b), LineKind::GLine);
  EXPECT_EQ(r.next(b), LineKind::Other);
  EXPECT_TRUE(r.lastLineIsMotion());
  // The same points one step apart each are read.
  std::fclose(file_);
  open("G01X-1e308Y0Z0F2000\nX0Y0Z0\nX1e308Y1e308Z-1e308\n");
  G01Reader r2(file_);
  EXPECT_EQ(r2.next(b), LineKind::GLine);
  EXPECT_EQ(r2.next(b), LineKind::XLine);
  EXPECT_EQ(r2.next(b), LineKind::XLine);
  EXPECT_EQ(r2.next(b), LineKind::End);
}

// Carriage returns alone end lines too, so such a program is not read as
// one line; "\r\r\n" and "\r\n" stay single line ends.
TEST_F(SplinecncReaderFile, CarriageReturnsAloneEndLines) {
  struct Case {
    const char* name;
    std::string text;
  };
  std::string first = "G01X1Y2Z3F100";
  // The first line's '\r' is the last byte of the reader's first buffer.
  std::string padded = first + std::string((1 << 20) - first.size() - 1, ' ') + "\r";
  const Case cases[] = {
      {"cr", first + "\rX4Y5Z6\rX7Y8Z9\r"},
      {"cr cr lf", first + "\r\r\nX4Y5Z6\r\r\nX7Y8Z9\r\r\n"},
      {"mixed", first + "\nX4Y5Z6\r\nX7Y8Z9"},
      {"cr at the buffer's end", padded + "X4Y5Z6\rX7Y8Z9\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (file_) std::fclose(file_);
    open(c.text);
    G01Reader r(file_);
    G01Block b;
    EXPECT_EQ(r.next(b), LineKind::GLine);
    ASSERT_EQ(r.next(b), LineKind::XLine);
    EXPECT_DOUBLE_EQ(b.point.x(), 4);
    ASSERT_EQ(r.next(b), LineKind::XLine);
    EXPECT_DOUBLE_EQ(b.point.z(), 9);
    EXPECT_EQ(r.next(b), LineKind::End);
    EXPECT_EQ(r.lineNumber(), 3);
  }
}

// A stream that gives its text, then a read error instead of the end.
struct FailingSource {
  std::string text;
  size_t at = 0;
};
ssize_t failingRead(void* cookie, char* buf, size_t size) {
  auto* src = static_cast<FailingSource*>(cookie);
  if (src->at == src->text.size()) return -1;
  size_t n = std::min(size, src->text.size() - src->at);
  std::memcpy(buf, src->text.data() + src->at, n);
  src->at += n;
  return static_cast<ssize_t>(n);
}

TEST(SplinecncReaderErrors, AReadErrorIsNotTheEndOfTheProgram) {
  for (bool fails : {false, true}) {
    FailingSource src{"G01X1Y2Z3F100\nX1Y2Z4\n"};
    cookie_io_functions_t io{};
    io.read = fails ? failingRead : [](void* c, char* b, size_t s) -> ssize_t {
      auto* f = static_cast<FailingSource*>(c);
      size_t n = std::min(s, f->text.size() - f->at);
      std::memcpy(b, f->text.data() + f->at, n);
      f->at += n;
      return static_cast<ssize_t>(n);
    };
    std::FILE* file = fopencookie(&src, "r", io);
    ASSERT_NE(file, nullptr);
    G01Reader r(file);
    G01Block b;
    EXPECT_EQ(r.next(b), LineKind::GLine);
    EXPECT_EQ(r.next(b), LineKind::XLine);
    EXPECT_EQ(r.next(b), LineKind::End);
    EXPECT_EQ(r.readFailed(), fails);
    std::fclose(file);
  }
}

// A stream that cannot seek, as a pipe.
struct PipeSource {
  std::string text;
  size_t at = 0;
};
ssize_t pipeRead(void* cookie, char* buf, size_t size) {
  auto* src = static_cast<PipeSource*>(cookie);
  size_t n = std::min(size, src->text.size() - src->at);
  std::memcpy(buf, src->text.data() + src->at, n);
  src->at += n;
  return static_cast<ssize_t>(n);
}

TEST(SplinecncReaderPipe, RewindFindsHeldLinesOrFailsNeverSkipsThem) {
  // More than the reader's first buffer.
  std::string text = "G01X0Y0Z0F100\n";
  for (int i = 1; i < 200000; ++i) text += "X" + std::to_string(i) + "Y0Z0\n";
  for (bool held : {true, false}) {
    SCOPED_TRACE(held ? "held" : "not held");
    PipeSource src{text};
    cookie_io_functions_t io{};
    io.read = pipeRead;
    std::FILE* file = fopencookie(&src, "r", io);
    ASSERT_NE(file, nullptr);
    G01Reader r(file);
    G01Block b;
    r.hold(held);
    while (r.next(b) != LineKind::End) {
    }
    EXPECT_EQ(r.lineNumber(), 200000);
    r.rewind();
    r.hold(false);
    if (held) {
      EXPECT_EQ(r.next(b), LineKind::GLine);
      while (r.next(b) != LineKind::End) {
      }
      EXPECT_EQ(r.lineNumber(), 200000);
      EXPECT_DOUBLE_EQ(b.point.x(), 199999);
      EXPECT_FALSE(r.readFailed());
    } else {
      EXPECT_EQ(r.next(b), LineKind::End);
      EXPECT_TRUE(r.readFailed());
    }
    std::fclose(file);
  }
}

TEST_F(SplinecncReaderFile, LinesUpToTheLimitAreReadWhole) {
  // Longer than the reader's first buffer, and a last line without '\n'.
  std::string longLine = "X" + std::string((1 << 20) - 9, '0') + "1.25Y2Z3";
  ASSERT_EQ(longLine.size(), kLineLimit);
  open("G01X1Y2Z3F100\n" + longLine + "\nX7Y8Z9");
  G01Reader r(file_);
  G01Block b;
  EXPECT_EQ(r.next(b), LineKind::GLine);
  ASSERT_EQ(r.next(b), LineKind::XLine);
  EXPECT_DOUBLE_EQ(b.point.x(), 1.25);
  ASSERT_EQ(r.next(b), LineKind::XLine);
  EXPECT_DOUBLE_EQ(b.point.z(), 9);
  EXPECT_EQ(r.next(b), LineKind::End);
  EXPECT_EQ(r.lineNumber(), 3);
  EXPECT_FALSE(r.readFailed());
}

// A line longer than the limit is unreadable input: the reading ends at it
// as on a read error, whether a line end comes later or never, and from a
// file or a stream that cannot seek.
TEST_F(SplinecncReaderFile, ALineBeyondTheLimitIsAReadError) {
  struct Case {
    const char* name;
    std::string text;
    bool failed;
  };
  const std::string at = std::string(63, '0') + "1";  // 64 characters
  const Case cases[] = {
      {"at the limit", "G01X1Y2Z3F100\nX" + at.substr(1) + "Y0Z0\nX2Y0Z0\n", false},
      {"past the limit", "G01X1Y2Z3F100\nX" + at + "Y0Z0\nX2Y0Z0\n", true},
      {"past the limit, no line end", "G01X1Y2Z3F100\nX" + at + "Y0Z0", true},
      {"endless", "G01X1Y2Z3F100\nX" + std::string(4096, '7'), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (file_) std::fclose(file_);
    open(c.text);
    G01Reader r(file_);
    r.setLineLimit(68);  // 'X', 63 digits and "Y0Z0"
    G01Block b;
    EXPECT_EQ(r.next(b), LineKind::GLine);
    if (c.failed) {
      EXPECT_EQ(r.next(b), LineKind::End);
      EXPECT_TRUE(r.readFailed());
      EXPECT_EQ(r.lineNumber(), 1);
      r.rewind();
      EXPECT_EQ(r.next(b), LineKind::GLine);
      EXPECT_EQ(r.next(b), LineKind::End);
      EXPECT_TRUE(r.readFailed());
    } else {
      EXPECT_EQ(r.next(b), LineKind::XLine);
      EXPECT_EQ(r.next(b), LineKind::XLine);
      EXPECT_EQ(r.next(b), LineKind::End);
      EXPECT_FALSE(r.readFailed());
    }
  }
  // An endless stream without line ends (as /dev/zero) ends at the 1 MB
  // limit, its buffer never held more than twice that.
  PipeSource zeros{std::string(1 << 16, '\0')};
  cookie_io_functions_t io{};
  io.read = [](void* cookie, char* buf, size_t size) -> ssize_t {
    auto* src = static_cast<PipeSource*>(cookie);
    size_t n = std::min(size, src->text.size());
    std::memcpy(buf, src->text.data(), n);
    src->at += n;
    return static_cast<ssize_t>(n);
  };
  std::FILE* file = fopencookie(&zeros, "r", io);
  ASSERT_NE(file, nullptr);
  G01Reader r(file);
  G01Block b;
  EXPECT_EQ(r.next(b), LineKind::End);
  EXPECT_TRUE(r.readFailed());
  EXPECT_LE(zeros.at, size_t{3} << 20);
  std::fclose(file);
}

}  // namespace
