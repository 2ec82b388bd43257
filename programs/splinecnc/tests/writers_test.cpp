// Blocks written by the straight-move and arc writers of every dialect.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "programs/splinecnc/fitting.h"
#include "programs/splinecnc/writers.h"

using namespace splinecnc;

namespace {

// Fixture that hands the writers an OutputProgram whose file is a memory stream, so a test can
// compare the exact bytes of each block. out_ keeps its position, block number and settings
// between calls within one test, so tests set the ones they depend on.
class SplinecncWriters : public ::testing::Test {
 protected:
  void SetUp() override { out_.file = open_memstream(&data_, &size_); }
  // The stream may reallocate data_ until it is closed, and the buffer then belongs to the caller,
  // so the close must come before the free.
  void TearDown() override {
    std::fclose(out_.file);
    std::free(data_);
  }
  // Returns what was written since the last call. data_ and size_ are only valid after the flush;
  // rewinding makes the next write start over at the front of the buffer, and the size reported at
  // the next flush counts up to the new position, so longer old text does not show through.
  std::string text() {
    std::fflush(out_.file);
    std::string s(data_, size_);
    std::fseek(out_.file, 0, SEEK_SET);
    size_ = 0;
    return s;
  }
  OutputProgram out_;
  char* data_ = nullptr;
  size_t size_ = 0;
};

const Point3D kControl[4] = {Point3D(0, 0, 0), Point3D(1, 1, 0), Point3D(2, 1, 0), Point3D(3, 0, 0.5)};
// E = a0 + a1 + a2 + a3 = (4.25, 2.00005, 2); Y changes by less than 0.0001.
const Point3D kCoef[4] = {Point3D(1, 2, 3), Point3D(3, 0, 0.5), Point3D(0, 0.00005, -1.5), Point3D(0.25, 0, 0)};
// A straight arc whose unused entries must be ignored.
const Point3D kLine[4] = {Point3D(4.25, 2.00005, 2), Point3D(1, 0, 0), Point3D(9, 9, 9), Point3D(9, 9, 9)};

TEST_F(SplinecncWriters, ControlPointDialects) {
  struct Case {
    ArcWriter writer;
    int degree;
    const char* expected;
  };
  // With degree 1 only the first two control points are used, so the end is (1, 1, 0). The G06.2
  // and BSPLINE writers then fall back to a plain G01 to the end, while G125 still lists both
  // points.
  const Case cases[] = {
      {writeG062Arc, 3,
       "G06.2 P4 K0.000 X0.000 Y0.000 Z0.000\nK0.000 X1.000 Y1.000 Z0.000\nK0.000 X2.000 Y1.000 Z0.000\n"
       "K0.000 X3.000 Y0.000 Z0.500\nK1.000\nK1.000\nK1.000\nK1.000\n"},
      {writeG062Arc, 1, "G01 X1.000 Y1.000 Z0.000\n"},
      {writeBsplineArc, 3,
       "X0.000 Y0.000 Z0.000\nBSPLINE SD=3 X1.000 Y1.000 Z0.000\nPL=1.000 X2.000 Y1.000 Z0.000\n"
       "X3.000 Y0.000 Z0.500\n"},
      {writeBsplineArc, 1, "G01 X1.000 Y1.000 Z0.000\n"},
      {writeG125Arc, 3,
       "G125 ND4 X0.000 Y0.000 Z0.000\nX1.000 Y1.000 Z0.000\nX2.000 Y1.000 Z0.000\nX3.000 Y0.000 Z0.500\nG07\n"},
      {writeG125Arc, 1, "G125 ND2 X0.000 Y0.000 Z0.000\nX1.000 Y1.000 Z0.000\nG07\n"},
      {writeTableArc4, 3,
       "   4   1   4      0.00 *\n     0.000     0.000     0.000\n     1.000     1.000     0.000\n"
       "     2.000     1.000     0.000\n     3.000     0.000     0.500\n"},
      {writeTableArc1, 1, "   2   1   1      0.00 *\n     0.000     0.000     0.000\n     1.000     1.000     0.000\n"},
  };
  for (const Case& c : cases) {
    c.writer(out_, c.degree, kControl);
    EXPECT_EQ(text(), c.expected);
  }
}

TEST_F(SplinecncWriters, CoefficientDialectsWriteSignificantTermsAndTrackThePosition) {
  struct Case {
    ArcWriter writer;
    std::string arc, line;
  };
  char length[32];
  ArcCoefficients c;
  for (int i = 0; i < 4; ++i) c.a[i] = kCoef[i];
  std::snprintf(length, sizeof length, "%.3lf", curveLength(3, c));
  // Y is left out of the cubic blocks because 2.00005 is within 0.0001 of the current 2. Z has no
  // cubic term: POLY and NUM drop the last value, SPLINE writes it as 0.000. NUM gives a1 and a2
  // after the end value, the other two a2 and a3.
  const Case cases[] = {
      {writePolyArc, "POLY PO[X]=(4.250,0.000,0.250) PO[Z]=(2.000,-1.500) \n", "POLY PO[X]=(5.250) \n"},
      {writeNumArc, std::string("G01 I") + length + " X4.250/3.000/0.000/ Z2.000/0.500/ \n",
       "G01 X5.250 Y2.000 Z2.000\n"},
      {writeSplineArc, "SPLINE[X]=(4.250,0.000,0.250) SPLINE[Z]=(2.000,-1.500,0.000) \n", "X5.250 \n"},
  };
  for (const Case& k : cases) {
    // The position must match kCoef[0] again for each writer, since the one before left X at 5.25.
    out_.currentPosition = Point3D(1, 2, 3);
    k.writer(out_, 3, kCoef);
    EXPECT_EQ(text(), k.arc);
    EXPECT_DOUBLE_EQ(out_.currentPosition.x(), 4.25);
    k.writer(out_, 1, kLine);
    EXPECT_EQ(text(), k.line);
    EXPECT_DOUBLE_EQ(out_.currentPosition.x(), 5.25);
  }
}

// Z falls by 0.00004 a move, below the 0.0001 an axis needs to be written:
// the steps must add up until Z is written, never be dropped one by one.
TEST_F(SplinecncWriters, StepsBelowTheThresholdAddUpUntilWritten) {
  struct Case {
    const char* name;
    void (*move)(OutputProgram&, const Point3D& from, const Point3D& to);
    const char* thirdMove;
  };
  auto straight = [](OutputProgram& out, const Point3D&, const Point3D& to) {
    writeChangedAxes(out, to.x(), to.y(), to.z());
  };
  // A straight arc in coefficient form, from the end of the arc before.
  auto poly = [](OutputProgram& out, const Point3D& from, const Point3D& to) {
    // The third move starts at Z -0.00008 and adds only -0.00004, so Z appears only if the writer
    // compares the end with currentPosition, not with a[0].
    const Point3D a[2] = {from, to - from};
    writePolyArc(out, 1, a);
  };
  auto spline = [](OutputProgram& out, const Point3D& from, const Point3D& to) {
    const Point3D a[2] = {from, to - from};
    writeSplineArc(out, 1, a);
  };
  // A cubic in X whose Z part is a straight step.
  auto num = [](OutputProgram& out, const Point3D& from, const Point3D& to) {
    // X advances by 0.5 + 0 + 0.5 = 1, as in the other cases.
    const Point3D a[4] = {from, Point3D(0.5, 0, to.z() - from.z()), Point3D(0, 0, 0), Point3D(0.5, 0, 0)};
    writeNumArc(out, 3, a);
  };
  const Case cases[] = {
      {"straight", straight, "X3.000 Z-0.000 \n"},
      {"poly", poly, "POLY PO[X]=(3.000) PO[Z]=(-0.000) \n"},
      {"spline", spline, "X3.000 Z-0.000 \n"},
      {"num", num, "X3.000/0.500/0.000/ Z-0.000/ \n"},
  };
  for (const Case& c : cases) {
    out_.currentPosition = Point3D(0, 0, 0);
    Point3D from(0, 0, 0);
    std::string third;
    // Z stands at -0.00004, -0.00008, then -0.00012, so the third move is the first to pass
    // 0.0001. X changes by 1 each time and is always written.
    for (int i = 1; i <= 3; ++i) {
      Point3D to(i, 0, -0.00004 * i);
      c.move(out_, from, to);
      from = to;
      third = text();
    }
    // A search rather than an equality, because the NUM block also carries a length word in front.
    EXPECT_NE(third.find(c.thirdMove), std::string::npos) << c.name << ": " << third;
    EXPECT_DOUBLE_EQ(out_.currentPosition.z(), -0.00012) << c.name;
  }
}

// The arc takes eight numbers in steps of 5, N100 to N135. writeLinearMove adds none itself, so
// writeBlockNumber supplies N140 and leaves 145 as the next.
TEST_F(SplinecncWriters, StraightMovesNumberingAndDecimals) {
  out_.numbering = true;
  writeG062Arc(out_, 3, kControl);
  writeBlockNumber(out_);
  writeLinearMove(out_, 1, 2, 3);
  std::string s = text();
  EXPECT_EQ(s.substr(0, 10), "N100 G06.2");
  EXPECT_NE(s.find("\nN135 K1.000\nN140 X1.000 Y2.000 Z3.000\n"), std::string::npos);
  EXPECT_EQ(out_.blockNumber, 145);

  out_.numbering = false;
  out_.decimals = 0;
  writeLinearMove(out_, 2.5, -0.4, 1234.56);
  // printf rounds the exact tie 2.5 to the even 2 and keeps the sign of -0.4.
  EXPECT_EQ(text(), "X2 Y-0 Z1235\n");
  out_.decimals = 6;
  // A far position makes the first call write all three axes.
  out_.currentPosition = Point3D(-99999, -99999, -99999);
  writeChangedAxes(out_, 1, 2, 3);
  // Y moves by 0.00009, which six decimals could show but the threshold still holds back. The
  // repeated call then has nothing to write except the line end.
  writeChangedAxes(out_, 1, 2.00009, 4);
  writeChangedAxes(out_, 1, 2.00009, 4);
  EXPECT_EQ(text(), "X1.000000 Y2.000000 Z3.000000 \nZ4.000000 \n\n");
}

TEST(SplinecncFormats, TableOfTheSevenDialects) {
  const char* const names[] = {"FANUC (G06.2)",      "TOSNUC (G06.2)", "SIEMENS (BSPLINE)", "SIEMENS (POLY)",
                               "NUM (Extented G01)", "FIDIA (G125)",   "RMS6 (SPLINE)"};
  const char* const extensions[] = {"fnc", "tnc", "bsp", "ply", "num", "fid", "rms"};
  for (int i = 1; i <= 7; ++i) {
    const NurbsFormat* f = findFormat(i);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->name, names[i - 1]);
    EXPECT_STREQ(f->extension, extensions[i - 1]);
    // Formats 4, 5 and 7 are the ones fed polynomial coefficients; the others get control points.
    EXPECT_EQ(f->takesCoefficients, i == 4 || i == 5 || i == 7);
    EXPECT_EQ(f->moveWriter == writeChangedAxes, i == 4);
  }
  // Numbers outside 1 to 7 give null, so a caller has to check before using the result.
  EXPECT_EQ(findFormat(0), nullptr);
  EXPECT_EQ(findFormat(8), nullptr);
}

}  // namespace
