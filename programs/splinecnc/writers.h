// Output program writers: block numbers, the straight-move writers and the
// arc writers of the seven controller dialects, and the format table.
#pragma once

#include <cstdio>

#include "programs/splinecnc/point3d.h"

namespace splinecnc {

// The Nurbs-program being written and the state its writers share.
struct OutputProgram {
  std::FILE* file = nullptr;
  int decimals = 3;        // of every "%.*lf"
  bool numbering = false;  // block-number hook on
  int blockNumber = 100;
  Point3D currentPosition{-99999.0, -99999.0, -99999.0};
};

// Writes "N%d " and advances the block number by 5.
void writeBlockNumber(OutputProgram& out);
// The block-number hook: writeBlockNumber when numbering is on, else nothing.
inline void blockHook(OutputProgram& out) {
  if (out.numbering) writeBlockNumber(out);
}

// Straight-move writers (the rest of the current line).
void writeLinearMove(OutputProgram& out, double x, double y, double z);
void writeChangedAxes(OutputProgram& out, double x, double y, double z);

// Arc writers. The points are the Bezier control points Q0 .. Qd
// (G06.2, BSPLINE, G125) or the power-basis coefficients a0 .. ad (POLY,
// NUM, SPLINE); degree is 1 or 3.
void writeG062Arc(OutputProgram& out, int degree, const Point3D* q);
void writeBsplineArc(OutputProgram& out, int degree, const Point3D* q);
void writePolyArc(OutputProgram& out, int degree, const Point3D* a);
void writeNumArc(OutputProgram& out, int degree, const Point3D* a);
void writeG125Arc(OutputProgram& out, int degree, const Point3D* q);
void writeSplineArc(OutputProgram& out, int degree, const Point3D* a);
// Control-point tables (no dialect uses them).
void writeTableArc4(OutputProgram& out, int degree, const Point3D* q);
void writeTableArc1(OutputProgram& out, int degree, const Point3D* q);

using ArcWriter = void (*)(OutputProgram&, int, const Point3D*);
using MoveWriter = void (*)(OutputProgram&, double, double, double);

struct NurbsFormat {
  int number;
  const char* name;
  const char* extension;
  ArcWriter arcWriter;
  MoveWriter moveWriter;
  bool takesCoefficients;  // the arc writer wants a0 .. a3, not Q0 .. Q3
};

// The format numbered 1 .. 7, or nullptr.
const NurbsFormat* findFormat(int number);

}  // namespace splinecnc
