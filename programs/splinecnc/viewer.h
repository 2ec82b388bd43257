// Viewer (PLOVEN) files of a conversion: <base>_in.res with the fitted
// input batches, <base>_out.res with the arcs drawn, and the copies
// <base>_in.mul and <base>_out.mul of the view file "transfo.dat".
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "programs/splinecnc/bezier.h"
#include "programs/splinecnc/point3d.h"

namespace splinecnc {

class ViewerFiles {
 public:
  ViewerFiles() = default;
  ViewerFiles(const ViewerFiles&) = delete;
  ViewerFiles& operator=(const ViewerFiles&) = delete;
  ~ViewerFiles() { close(); }

  // Opens both .res files; when both open, copies "transfo.dat" and
  // writes the header lines, and the traces are on. A viewer name that
  // leads to one of the files in taken (the programs read and written)
  // makes it fail before anything is opened.
  bool open(const std::string& base, const std::vector<std::string>& taken);

  bool tracing() const { return tracing_; }
  // Input trace hook: one batch, then the end line.
  void writeInputTrace(int n, const Point3D* points);
  // Output trace hook: draws one arc.
  void writeOutputTrace(int degree, const Point3D* control);
  void close();
  // Names of the viewer files whose writing or closing failed, complete
  // once closed.
  const std::vector<std::string>& failedFiles() const { return failed_; }

 private:
  std::FILE* in_ = nullptr;
  std::FILE* out_ = nullptr;
  std::string inName_, outName_;
  bool tracing_ = false;
  ArcTracer tracer_;
  std::vector<std::string> failed_;
};

// Copies "transfo.dat" of the current directory byte for byte to target;
// nothing is made when it cannot be read. False when the copy was made but
// could not be written whole.
bool copyViewFile(const std::string& target);

}  // namespace splinecnc
