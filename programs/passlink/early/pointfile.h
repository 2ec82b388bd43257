// The point file $TMP/qrlcon.res of the early linking programs: 16-byte
// records, record 1 holding the header real, record n (from 2) a point x,
// y, z in its first 12 bytes, read through partmodel/pointfile.h. A missing
// file, or a record the file does not hold, is error 11 and the orderly
// stop; nothing is ever created in the file's place.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "partmodel/pointfile.h"
#include "support/expand.h"
#include "support/text.h"

namespace earlylink {

// A value every field of the result file can write: finite and below 1e6
// in magnitude. Point records and the parameters the result takes are
// held to it.
inline bool writable(float v) { return std::fabs(v) < 1.0e6f; }

struct P3 {
  float x = 0, y = 0, z = 0;
};

inline partmodel::PointFile g_points;

// Opens $TMP/qrlcon.res (false when it does not exist or cannot be read).
inline bool open_point_file() {
  char buf[512];
  int st = 0;
  support::fexppath("$TMP/qrlcon.res", buf, sizeof buf, st);
  return g_points.open(std::string(support::trim_blanks(std::string_view(buf, sizeof buf))));
}
inline bool point_file_open() { return g_points.is_open(); }
// Number of whole records (0 when not open).
inline std::int64_t point_records() { return g_points.records(); }
// Record 1's real: error 11 when the file is missing or empty.
inline float header_real() { return g_points.header_real(); }
// Error 11 unless record rec (2 or more) is held.
inline void check_record(std::int64_t rec) { g_points.check(rec); }
inline P3 read_record(std::int64_t rec) {
  const auto p = g_points.read(rec);
  return {p[0], p[1], p[2]};
}
inline void close_point_file() { g_points.close(); }

}  // namespace earlylink
