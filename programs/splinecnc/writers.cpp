/*
 * Turns one fitted arc or one straight move into program text for a controller dialect. findFormat
 * picks a table row, whose two function pointers do the writing and whose flag tells whether the
 * arc writer wants control points or power-basis coefficients. The writers share the block number,
 * the decimals and the last position through OutputProgram. The control-point arc writers leave
 * that position alone, so their rows must keep a move writer that puts out all three axes.
 */
#include "programs/splinecnc/writers.h"

#include <cmath>

#include "programs/splinecnc/fitting.h"

namespace splinecnc {

namespace {

// An absolute limit, not tied to out.decimals: with 3 decimals a coefficient of 0.0002 counts as
// significant yet prints as 0.000.
constexpr double kSignificant = 0.0001;
const char kAxis[3] = {'X', 'Y', 'Z'};

void writeXyz(OutputProgram& out, const Point3D& p) {
  const int d = out.decimals;
  std::fprintf(out.file, "X%.*lf Y%.*lf Z%.*lf\n", d, p.x(), d, p.y(), d, p.z());
}

// Coefficients of a writer that wants the power basis, a2 and a3 cleared
// for a straight arc.
ArcCoefficients powerBasis(int degree, const Point3D* a) {
  // For degree 1 nothing past a[1] is read, as the caller's array need not be longer; the callers
  // can then sum four coefficients whatever the degree.
  ArcCoefficients c;
  c.a[0] = a[0];
  c.a[1] = a[1];
  if (degree != 1) {
    c.a[2] = a[2];
    c.a[3] = a[3];
  }
  return c;
}

bool significant(double v) { return std::fabs(v) >= kSignificant; }

// Whether an axis must be written to reach v. The position kept is the one
// the controller holds: an axis left out keeps its last written value, so
// steps below the threshold add up until they are written.
bool moves(const OutputProgram& out, int axis, double v) {
  // With X held at 10, targets 10.00004 and 10.00008 are left out and 10.00012 is written, as the
  // difference is taken from 10 and not from the previous target.
  return std::fabs(v - out.currentPosition[axis]) >= kSignificant;
}

}  // namespace

void writeBlockNumber(OutputProgram& out) {
  std::fprintf(out.file, "N%d ", out.blockNumber);
  out.blockNumber += 5;
}

// Every axis is written: the controller holds the whole point.
void writeLinearMove(OutputProgram& out, double x, double y, double z) {
  out.currentPosition = Point3D(x, y, z);
  writeXyz(out, out.currentPosition);
}

// The starting position of -99999 on each axis is far from usual coordinates, so the first move
// normally writes all three.
void writeChangedAxes(OutputProgram& out, double x, double y, double z) {
  const int d = out.decimals;
  const double v[3] = {x, y, z};
  for (int i = 0; i < 3; ++i)
    if (moves(out, i, v[i])) {
      std::fprintf(out.file, "%c%.*lf ", kAxis[i], d, v[i]);
      out.currentPosition[i] = v[i];
    }
  // The line is ended even when no axis was written, because this call finishes a line begun
  // elsewhere.
  std::fputc('\n', out.file);
}

void writeG062Arc(OutputProgram& out, int degree, const Point3D* q) {
  const int d = out.decimals;
  blockHook(out);
  // A straight arc gives just its end point, relying on the tool already standing at q[0].
  if (degree == 1) {
    std::fprintf(out.file, "G01 X%.*lf Y%.*lf Z%.*lf\n", d, q[1].x(), d, q[1].y(), d, q[1].z());
    return;
  }
  // P4 is the order, degree 3 plus one. The four point lines carry knot 0 and the four lines after
  // them knot 1, giving 0,0,0,0,1,1,1,1: one Bezier segment written as a NURBS. With numbering on,
  // the arc uses eight block numbers.
  std::fprintf(out.file, "G06.2 P%d K%.*lf X%.*lf Y%.*lf Z%.*lf\n", 4, d, 0.0, d, q[0].x(), d, q[0].y(), d, q[0].z());
  for (int i = 1; i <= 3; ++i) {
    blockHook(out);
    std::fprintf(out.file, "K%.*lf X%.*lf Y%.*lf Z%.*lf\n", d, 0.0, d, q[i].x(), d, q[i].y(), d, q[i].z());
  }
  for (int i = 0; i < 4; ++i) {
    blockHook(out);
    std::fprintf(out.file, "K%.*lf\n", d, 1.0);
  }
}

void writeBsplineArc(OutputProgram& out, int degree, const Point3D* q) {
  const int d = out.decimals;
  blockHook(out);
  if (degree == 1) {
    std::fprintf(out.file, "G01 X%.*lf Y%.*lf Z%.*lf\n", d, q[1].x(), d, q[1].y(), d, q[1].z());
    return;
  }
  writeXyz(out, q[0]);
  blockHook(out);
  std::fprintf(out.file, "BSPLINE SD=%d X%.*lf Y%.*lf Z%.*lf\n", 3, d, q[1].x(), d, q[1].y(), d, q[1].z());
  blockHook(out);
  // PL=1 is the length of the single parameter interval, matching the range 0 to 1 of the Bezier
  // arc.
  std::fprintf(out.file, "PL=%.*lf X%.*lf Y%.*lf Z%.*lf\n", d, 1.0, d, q[2].x(), d, q[2].y(), d, q[2].z());
  blockHook(out);
  writeXyz(out, q[3]);
}

void writePolyArc(OutputProgram& out, int degree, const Point3D* a) {
  const int d = out.decimals;
  ArcCoefficients c = powerBasis(degree, a);
  // Setting t = 1 in a0 + a1 t + a2 t^2 + a3 t^3 gives the end point: coefficients 10, 3, 2, -1
  // end at 14.
  Point3D e = c.a[0] + c.a[1] + c.a[2] + c.a[3];
  blockHook(out);
  std::fputs("POLY ", out.file);
  for (int i = 0; i < 3; ++i) {
    // Each axis takes the shortest form that holds its curve. The linear term is not written,
    // since it follows from the start, the end and the other two. The coefficient tests come
    // before moves(), so an axis that bulges and returns to its start is still written.
    if (significant(c.a[3][i]))
      std::fprintf(out.file, "PO[%c]=(%.*lf,%.*lf,%.*lf) ", kAxis[i], d, e[i], d, c.a[2][i], d, c.a[3][i]);
    else if (significant(c.a[2][i]))
      std::fprintf(out.file, "PO[%c]=(%.*lf,%.*lf) ", kAxis[i], d, e[i], d, c.a[2][i]);
    else if (moves(out, i, e[i]))
      std::fprintf(out.file, "PO[%c]=(%.*lf) ", kAxis[i], d, e[i]);
    else
      continue;
    out.currentPosition[i] = e[i];
  }
  std::fputc('\n', out.file);
}

void writeNumArc(OutputProgram& out, int degree, const Point3D* a) {
  const int d = out.decimals;
  ArcCoefficients c = powerBasis(degree, a);
  Point3D e = c.a[0] + c.a[1] + c.a[2] + c.a[3];
  blockHook(out);
  if (degree == 1) {
    std::fputs("G01 ", out.file);
    // This call also ends the line, so the straight case returns without a newline of its own.
    writeLinearMove(out, e.x(), e.y(), e.z());
    out.currentPosition = e;
    return;
  }
  std::fprintf(out.file, "G01 I%.*lf ", d, curveLength(degree, c));
  for (int i = 0; i < 3; ++i) {
    // Here a1 and a2 are written and the highest term is the one left out: a3 is the end minus the
    // start, a1 and a2.
    if (significant(c.a[3][i]))
      std::fprintf(out.file, "%c%.*lf/%.*lf/%.*lf/ ", kAxis[i], d, e[i], d, c.a[1][i], d, c.a[2][i]);
    else if (significant(c.a[2][i]))
      std::fprintf(out.file, "%c%.*lf/%.*lf/ ", kAxis[i], d, e[i], d, c.a[1][i]);
    else if (moves(out, i, e[i]))
      std::fprintf(out.file, "%c%.*lf/ ", kAxis[i], d, e[i]);
    else
      continue;
    out.currentPosition[i] = e[i];
  }
  std::fputc('\n', out.file);
}

void writeG125Arc(OutputProgram& out, int degree, const Point3D* q) {
  const int d = out.decimals;
  blockHook(out);
  // ND counts the points, this one included: 4 for a cubic and 2 for a straight arc, which has no
  // G01 form here.
  std::fprintf(out.file, "G125 ND%d X%.*lf Y%.*lf Z%.*lf\n", degree + 1, d, q[0].x(), d, q[0].y(), d, q[0].z());
  for (int i = 1; i <= degree; ++i) {
    blockHook(out);
    writeXyz(out, q[i]);
  }
  blockHook(out);
  std::fputs("G07\n", out.file);
}

void writeSplineArc(OutputProgram& out, int degree, const Point3D* a) {
  const int d = out.decimals;
  ArcCoefficients c = powerBasis(degree, a);
  Point3D e = c.a[0] + c.a[1] + c.a[2] + c.a[3];
  blockHook(out);
  for (int i = 0; i < 3; ++i) {
    // One form serves both curved cases, so a small a3 is written as it is; a straight axis gets a
    // plain axis word.
    if (significant(c.a[3][i]) || significant(c.a[2][i]))
      std::fprintf(out.file, "SPLINE[%c]=(%.*lf,%.*lf,%.*lf) ", kAxis[i], d, e[i], d, c.a[2][i], d, c.a[3][i]);
    else if (moves(out, i, e[i]))
      std::fprintf(out.file, "%c%.*lf ", kAxis[i], d, e[i]);
    else
      continue;
    out.currentPosition[i] = e[i];
  }
  std::fputc('\n', out.file);
}

namespace {

void writeTableArc(OutputProgram& out, int degree, const Point3D* q, int kind) {
  const int d = out.decimals;
  std::fprintf(out.file, "%4d%4d%4d%10.2lf *\n", degree + 1, 1, kind, 0.0);
  for (int i = 0; i <= degree; ++i)
    std::fprintf(out.file, "%10.*lf%10.*lf%10.*lf\n", d, q[i].x(), d, q[i].y(), d, q[i].z());
}

// Row i must hold number i + 1, because findFormat indexes with number - 1. The last field must be
// true for the writers that go through powerBasis and false for the others.
const NurbsFormat kFormats[7] = {
    {1, "FANUC (G06.2)", "fnc", writeG062Arc, writeLinearMove, false},
    {2, "TOSNUC (G06.2)", "tnc", writeG062Arc, writeLinearMove, false},
    {3, "SIEMENS (BSPLINE)", "bsp", writeBsplineArc, writeLinearMove, false},
    {4, "SIEMENS (POLY)", "ply", writePolyArc, writeChangedAxes, true},
    {5, "NUM (Extented G01)", "num", writeNumArc, writeLinearMove, true},
    {6, "FIDIA (G125)", "fid", writeG125Arc, writeLinearMove, false},
    {7, "RMS6 (SPLINE)", "rms", writeSplineArc, writeLinearMove, true},
};

}  // namespace

void writeTableArc4(OutputProgram& out, int degree, const Point3D* q) { writeTableArc(out, degree, q, 4); }
void writeTableArc1(OutputProgram& out, int degree, const Point3D* q) { writeTableArc(out, degree, q, 1); }

const NurbsFormat* findFormat(int number) {
  if (number < 1 || number > 7) return nullptr;
  return &kFormats[number - 1];
}

}  // namespace splinecnc
