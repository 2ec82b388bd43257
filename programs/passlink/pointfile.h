// The point file qrlcon.res of the cutting curves (open on unit 15, read
// through partmodel/pointfile.h): record n holds the point x, y, z in its
// first 12 bytes; record 1 is a header that is never read. A record the
// file does not hold is error 11 naming the file.
#pragma once

#include "programs/passlink/geometry.h"

namespace passlink {

constexpr int POINT_UNIT = 15;

// Opens $TMP/qrlcon.res on unit 15 (the status is kept for point_file_ok).
void open_point_file();
// Whether the file is open, and its number of records (0 when not open).
bool point_file_ok();
long long point_records();
// Error 11 when the file is missing or does not hold the record.
void check_record(long long rec);
V3 read_record(long long rec);
// Error 11 unless records first .. last all hold points: finite coordinates
// below 1e6 in magnitude (what the result file can write).
void check_points(long long first, long long last);
void close_point_file();

// Reads records first, first + step, ..., last into buf (a point within
// 0.001 in L1 of the last point kept is dropped); error 100 "sub lecture_rec
// var sec" when the range is longer than the capacity.
void lecture_rec(int first, int last, int step, PointBuf& buf, int& count, int capacity);
// L1 distance of two records.
void dist_rec(int a, int b, float& d);
// Keeps the record when it is nearer to P (by more than 0.01).
void point_proche(const V3& P, int rec, float& best, int& best_rec);
void rec_suivant(int first, int last, int start, int& next);
void fin_courbe(int first, int last, int start, V3& end, V3& prev);

}  // namespace passlink
