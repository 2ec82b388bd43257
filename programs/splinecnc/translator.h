// State of one translation and the conversion loop: runs at the selected
// feed are fitted in batches of at most 500 points, every other move is
// copied as a straight move.
#pragma once

#include <cstdio>
#include <vector>

#include "programs/splinecnc/fitting.h"
#include "programs/splinecnc/gcode_reader.h"
#include "programs/splinecnc/point3d.h"
#include "programs/splinecnc/viewer.h"
#include "programs/splinecnc/writers.h"

namespace splinecnc {

constexpr int kBatchSize = 500;

struct ArcStatistics {
  long dataPoints = 0;  // G and X lines read by the conversion
  long arcs = 0;
  long linear = 0;
  long cubic = 0;
};

struct Translator {
  const NurbsFormat* format = nullptr;
  OutputProgram out;
  CurveFitter fitter;
  ViewerFiles viewer;
  ArcStatistics stats;
  int feed = 600;
  bool found = false;
  // Line number of the line that ended the conversion when it is a damaged
  // motion line or a motion line follows it; 0 otherwise.
  long stoppedAtLine = 0;
  // The input stopped being readable before its end.
  bool readFailed = false;
  // Work storage of splitRun.
  std::vector<double> lengths;
};

// Cuts a batch into the longest stretches that fit and writes one arc per
// stretch with the format's arc writer and the output trace hook.
void splitRun(Translator& tr, int n, const Point3D* P);

// Converts the whole program read by reader into tr.out.
void convertProgram(Translator& tr, G01Reader& reader);

}  // namespace splinecnc
