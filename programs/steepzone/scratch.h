// Scratch files of steepscan in the temporary directory, created new at
// each run and left there: $TMP/opt1.tmp (16-byte records: pass
// coordinate, index of its first point, index of its last point) and
// $TMP/opt2.tmp (8-byte records: x, z of point k). A failed write or read
// stops the run as a file error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "partmodel/blockfile.h"
#include "programs/steepzone/steepscan.h"

namespace steepzone {

using partmodel::BlockFile;

// Expanded name of a file given with $TMP.
std::string expand_tmp(std::string_view name);

class PassTable {
 public:
  void create();
  void put_point(std::int64_t k, float x, float z);
  // A pass without points has last = first - 1.
  void put_pass(int p, float coord, std::int64_t first, std::int64_t last);
  // Pass p with its points.
  void get_pass(int p, Pass& out);
  void close();

 private:
  BlockFile passes_, points_;
};

}  // namespace steepzone
