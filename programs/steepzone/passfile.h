// Pass files of steep-zone finishing: segmented binary records of 4-byte
// values. Record 1 is the header (a real h1 and a second 4-byte value kept
// as it stands); then passes, each a pass-start record (the pass
// coordinate), point records (x, z) and a pass-end record whose x is above
// 90000. Inside a pass a point (x, 99999) stands for an undefined height or,
// in the files steepscan writes, the gap between two steep zones.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/segfile.h"

namespace steepzone {

constexpr float PASS_MARK = 90000.0f;  // values above it are marks
constexpr float PASS_END = 99999.0f;   // the mark the writers use

struct PassHeader {
  float h1 = 0.0f;
  unsigned char h2[4] = {0, 0, 0, 0};
};

// Reads the records of a pass file open for reading. Each call returns 0,
// ERR_EOF (end mark or end of the file) or ERR_READ (a damaged record, or
// one too short for its values).
class PassReader {
 public:
  explicit PassReader(support::SegFile& file) : file_(file) {}
  int header(PassHeader& h);
  int pass_start(float& coord);
  int point(float& x, float& z);

 private:
  support::SegFile& file_;
  std::vector<unsigned char> rec_;
};

// Writes the records of a pass file open for writing; 0 or ERR_WRITE.
int write_header(support::SegFile& file, const PassHeader& h);
int write_pass_start(support::SegFile& file, float coord);
int write_point(support::SegFile& file, float x, float z);

}  // namespace steepzone
