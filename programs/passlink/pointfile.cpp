/*
 * Serves points by record number from one shared reader, and supplies the small curve helpers
 * built on it: loading a range, measuring between ends, and finding the next or final record for a
 * chosen start. The file is first opened on its unit, then the reader opens it by that unit's
 * path, so opening must precede the reads.
 */
#include "programs/passlink/pointfile.h"

#include <cstdlib>

#include "curvelib/pointout.h"
#include "curvelib/report.h"
#include "partmodel/pointfile.h"
#include "support/directfile.h"
#include "support/seqfile.h"

namespace passlink {

namespace {

partmodel::PointFile g_points;

}  // namespace

void open_point_file() {
  close_point_file();
  int st = 0;
  // The reader is opened only if this status is zero and the unit is really open; otherwise it
  // stays closed and point_file_ok tells the caller.
  curvelib::ouvrec(POINT_UNIT, "$TMP/qrlcon.res", 1, 16, st);
  support::DirectFile* f = support::direct_unit(POINT_UNIT);
  if (st == 0 && f != nullptr && f->is_open()) g_points.open(f->path());
}

bool point_file_ok() { return g_points.is_open(); }
long long point_records() { return g_points.records(); }
void check_record(long long rec) { g_points.check(rec); }
V3 read_record(long long rec) { return g_points.read(rec); }
void check_points(long long first, long long last) { g_points.check_points(first, last); }

void close_point_file() {
  g_points.close();
  support::close_unit(POINT_UNIT);
}

void lecture_rec(int first, int last, int step, PointBuf& buf, int& count, int capacity) {
  if (std::llabs(static_cast<long long>(last) - first) + 1 > capacity)
    curvelib::report_error(100, "sub lecture_rec var sec");
  buf.reserve(capacity);
  step = last >= first ? 1 : -1;
  count = 0;
  // The far-off start value makes the first record pass the distance test.
  V3 kept = {99999.0f, 99999.0f, 99999.0f};
  for (long long rec = first;; rec += step) {
    const V3 p = read_record(rec);
    // Distance is taken from the last point kept, not the last read, so slow drift is not lost: at
    // x = 0, 0.0006 and 0.0012 the second is dropped and the third kept.
    if (dist_l1(p, kept) > 0.001f) {
      float* q = buf.at(count + 1);
      q[0] = p[0];
      q[1] = p[1];
      q[2] = p[2];
      ++count;
      kept = p;
    }
    if (rec == last) break;
  }
  buf.n = count;
}

void dist_rec(int a, int b, float& d) { d = dist_l1(read_record(a), read_record(b)); }

void point_proche(const V3& P, int rec, float& best, int& best_rec) {
  const float d = dist_l1(read_record(rec), P);
  // Near ties keep the earlier candidate: against a best of 5.000, a distance of 4.995 changes
  // nothing, while 4.980 wins.
  if (d + 0.01f < best) {
    best = d;
    best_rec = rec;
  }
}

void rec_suivant(int first, int last, int start, int& next) {
  const int step = last < first ? -1 : 1;
  if (start == first)
    next = start + step;
  else if (start == last)
    next = start - step;
  else
    next = start + step;
}

// For records 10 to 20, starting at 10 ends at 20 coming from 19, and starting at 20 ends at 10
// coming from 11. A start in between, say 15, goes round and ends at 15 coming from 14.
void fin_courbe(int first, int last, int start, V3& end, V3& prev) {
  const int step = last < first ? -1 : 1;
  if (start == first) {
    end = read_record(last);
    prev = read_record(last - step);
  } else if (start == last) {
    end = read_record(first);
    prev = read_record(first + step);
  } else {
    end = read_record(start);
    prev = read_record(start - step);
  }
}

}  // namespace passlink
