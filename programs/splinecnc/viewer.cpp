/*
 * Collects drawing data for a viewer while a conversion runs, with input points going to one .res
 * file and output arcs to the other. The tracing_ flag, set as the last step of a successful open,
 * gates both trace calls, so they do nothing before open, after close or when opening failed. A
 * viewer file that cannot be written does not stop the run; its name goes into failed_ for the
 * caller to report.
 */
#include "programs/splinecnc/viewer.h"

#include "programs/splinecnc/file_names.h"

namespace splinecnc {

namespace {

void writeHeader(std::FILE* file) { std::fprintf(file, "%10.4lf%10d%10d%6d\n", 0.0, 0, 0, 0); }

}  // namespace

namespace {

// Closes file; false when a write to it or its closing failed.
bool closeWritten(std::FILE* file) {
  // The error flag must be read before fclose, which ends the life of the stream; fclose still
  // runs when the flag is set.
  bool ok = !std::ferror(file);
  return std::fclose(file) == 0 && ok;
}

}  // namespace

bool copyViewFile(const std::string& target) {
  std::FILE* source = openExisting("transfo.dat", "rb");
  if (!source) return true;
  std::FILE* copy = std::fopen(target.c_str(), "wb");
  bool ok = true;
  if (copy) {
    char buf[8192];
    size_t n;
    while (ok && (n = std::fread(buf, 1, sizeof buf, source)) > 0) ok = std::fwrite(buf, 1, n, copy) == n;
    ok = closeWritten(copy) && ok;
  }
  std::fclose(source);
  return ok;
}

bool ViewerFiles::open(const std::string& base, const std::vector<std::string>& taken) {
  const std::string inRes = base + "_in.res", outRes = base + "_out.res";
  const std::string inMul = base + "_in.mul", outMul = base + "_out.mul";
  for (const std::string* name : {&inRes, &outRes, &inMul, &outMul})
    for (const std::string& t : taken)
      if (sameFile(*name, t)) return false;
  // Mode "w" empties an existing file at once, which is why the names were compared first.
  in_ = std::fopen(inRes.c_str(), "w");
  out_ = std::fopen(outRes.c_str(), "w");
  if (!in_ || !out_) return false;
  inName_ = inRes;
  outName_ = outRes;
  if (!copyViewFile(inMul)) failed_.push_back(inMul);
  writeHeader(in_);
  if (!copyViewFile(outMul)) failed_.push_back(outMul);
  writeHeader(out_);
  tracing_ = true;
  return true;
}

void ViewerFiles::writeInputTrace(int n, const Point3D* points) {
  if (!tracing_) return;
  for (int i = 0; i < n; ++i) writeViewerPoint(in_, points[i], -1003);
  writeViewerEnd(in_);
}

void ViewerFiles::writeOutputTrace(int degree, const Point3D* control) {
  if (!tracing_) return;
  tracer_.traceArc(degree, control, out_);
}

void ViewerFiles::close() {
  // Only files that were written are checked; one left empty by a failed
  // open is just closed.
  if (in_ && !closeWritten(in_) && tracing_) failed_.push_back(inName_);
  if (out_ && !closeWritten(out_) && tracing_) failed_.push_back(outName_);
  // With the pointers cleared, the destructor's call after an explicit close finds nothing to do.
  in_ = out_ = nullptr;
  tracing_ = false;
}

}  // namespace splinecnc
