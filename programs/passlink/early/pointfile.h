// The point file $TMP/qrlcon.res of the early linking programs: 16-byte
// records, record 1 holding the header real, record n (from 2) a point x,
// y, z in its first 12 bytes. Records are read through a block cache. A
// missing file, or a record the file does not hold, is error 11 and the
// orderly stop; nothing is ever created in the file's place.
#pragma once

#include <cmath>
#include <cstdint>

namespace earlylink {

// A value every field of the result file can write: finite and below 1e6
// in magnitude. Point records and the parameters the result takes are
// held to it.
inline bool writable(float v) { return std::fabs(v) < 1.0e6f; }

struct P3 {
  float x = 0, y = 0, z = 0;
};

// Opens the file (false when it does not exist or cannot be read).
bool open_point_file();
bool point_file_open();
// Number of whole records (0 when not open).
std::int64_t point_records();
// Record 1's real: error 11 when the file is missing or empty.
float header_real();
// Error 11 unless record rec (2 or more) is held.
void check_record(std::int64_t rec);
P3 read_record(std::int64_t rec);
void close_point_file();

}  // namespace earlylink
