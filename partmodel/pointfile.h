// The point file qrlcon.res of the linking programs: 16-byte records,
// record 1 holding the header real, record n (from 2) a point x, y, z in its
// first 12 bytes, read through the block cache. A file that is not open, or
// a record it does not hold, is error 11 naming the file and the orderly
// stop; nothing is ever created in the file's place.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "partmodel/blockfile.h"

namespace partmodel {

class PointFile {
public:
    // Opens the existing file (false when it is missing, a directory or
    // cannot be read).
    bool open(const std::string& path);
    bool is_open() const { return file_.is_open(); }
    // Whole records (0 when not open).
    std::int64_t records() const { return is_open() ? file_.record_count() : 0; }
    // Record 1's real: error 11 when the file is missing or empty.
    float header_real();
    // Error 11 unless record rec (2 or more) is held.
    void check(std::int64_t rec) const;
    std::array<float, 3> read(std::int64_t rec);
    // Error 11 unless records first .. last all hold points: finite
    // coordinates below 1e6 in magnitude (what the result file can write).
    void check_points(std::int64_t first, std::int64_t last);
    void close();

private:
    void take_span(std::int64_t rec);
    std::array<float, 3> get(std::int64_t rec);

    BlockFile file_;
    // The records checked last: the span around the one checked, in which
    // record 1 reads like the others.
    std::int64_t span_first_ = 0, span_end_ = 0;
};

}  // namespace partmodel
