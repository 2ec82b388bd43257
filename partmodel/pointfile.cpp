/*
 * Reads fixed 16-byte records and checks record numbers by spans rather than one by one. A record
 * outside the current span goes through check, then take_span moves the span around it, and get
 * decodes the little-endian floats. Opening and closing both drop the span, so the bounds of one
 * file are never applied to the next.
 */
#include "partmodel/pointfile.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "support/files.h"
#include "support/runmarker.h"
#include "support/segfile.h"
#include "support/status.h"

namespace partmodel {

namespace {

constexpr int REC_LEN = 16;
constexpr std::int64_t SPAN = 4096;  // records checked at a time

}  // namespace

bool PointFile::open(const std::string& path) {
    close();
    return !support::is_directory(path) && file_.open(path, REC_LEN) == support::OK;
}

void PointFile::take_span(std::int64_t rec) {
    span_first_ = std::max<std::int64_t>(1, rec - SPAN / 2);
    // Half-open and clipped to the file: record 5000 of a long file gives 2952 up to but not
    // including 7048.
    span_end_ = std::min(records() + 1, span_first_ + SPAN);
}

std::array<float, 3> PointFile::get(std::int64_t rec) {
    unsigned char r[REC_LEN];
    if (file_.read(rec, r) != support::OK) {
        span_first_ = 0;
        support::trterr(11, "FILE QRLCON.RES NOT READ");
    }
    return {std::bit_cast<float>(support::get_le32(r)), std::bit_cast<float>(support::get_le32(r + 4)),
            std::bit_cast<float>(support::get_le32(r + 8))};
}

float PointFile::header_real() {
    if (!is_open()) support::trterr(11, "FILE QRLCON.RES NOT FIND");
    if (records() < 1) support::trterr(11, "FILE QRLCON.RES TOO SHORT");
    take_span(1);
    return get(1)[0];
}

void PointFile::check(std::int64_t rec) const {
    if (!is_open()) support::trterr(11, "FILE QRLCON.RES NOT FIND");
    if (rec < 2 || rec > records()) support::trterr(11, "FILE QRLCON.RES TOO SHORT");
}

std::array<float, 3> PointFile::read(std::int64_t rec) {
    if (span_first_ == 0 || rec < span_first_ || rec >= span_end_) {
        check(rec);
        take_span(rec);
    }
    return get(rec);
}

void PointFile::check_points(std::int64_t first, std::int64_t last) {
    // The comparison is negated so that a NaN is refused along with infinities; a range with last
    // below first checks nothing.
    for (std::int64_t rec = first; rec <= last; ++rec)
        for (float v : read(rec))
            if (!(std::fabs(v) < 1.0e6f))
                support::trterr(11, "FILE QRLCON.RES RECORD " + std::to_string(rec) + " NOT A POINT");
}

void PointFile::close() {
    file_.close();
    span_first_ = span_end_ = 0;
}

}  // namespace partmodel
