/*
 * Serves random reads of 16-byte point records from one cached block, so that walks along a curve,
 * in either direction, mostly stay in memory. open_point_file must come first: it opens the file
 * on unit 15 and then a second stream on the same path, which fills the cache. The helpers that
 * compare, load and pick curve ends go through read_record, where a record outside the block leads
 * to a range check and a refill.
 */
#include "programs/passlink/pointfile.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "curvelib/pointout.h"
#include "curvelib/report.h"
#include "support/directfile.h"
#include "support/files.h"
#include "support/runmarker.h"
#include "support/segfile.h"
#include "support/seqfile.h"

namespace passlink {

namespace {

constexpr int REC_LEN = 16;
constexpr long long BLOCK = 4096;  // records per cached block

struct Cache {
  std::FILE* fp = nullptr;
  long long records = 0;
  long long first = 0;  // first record of the block held (0: none)
  long long count = 0;
  std::vector<unsigned char> bytes;
} g;

[[noreturn]] void missing() { support::trterr(11, "FILE QRLCON.RES NOT FIND"); }

}  // namespace

// Closing first drops the old stream and cache, so the call can be repeated. A failure is silent
// here: the stream stays null, and the first record asked for raises error 11.
void open_point_file() {
  close_point_file();
  int st = 0;
  curvelib::ouvrec(POINT_UNIT, "$TMP/qrlcon.res", 1, REC_LEN, st);
  support::DirectFile* f = support::direct_unit(POINT_UNIT);
  if (st != 0 || f == nullptr || !f->is_open()) return;
  g.records = f->record_count();
  g.fp = support::open_existing(f->path(), "rb");
  if (g.fp == nullptr) g.records = 0;
}

bool point_file_ok() { return g.fp != nullptr; }
long long point_records() { return g.records; }

void check_record(long long rec) {
  if (g.fp == nullptr) missing();
  if (rec < 2 || rec > g.records) support::trterr(11, "FILE QRLCON.RES TOO SHORT");
}

V3 read_record(long long rec) {
  if (rec < g.first || rec >= g.first + g.count || g.first == 0) {
    check_record(rec);
    // The block is centred on the record because curves are read both ways. Record 10000 of a long
    // file loads 7952 to 12047, so the next reads hit the cache whichever way they go.
    long long start = rec - BLOCK / 2;
    if (start < 1) start = 1;
    long long n = g.records - start + 1;
    if (n > BLOCK) n = BLOCK;
    g.bytes.resize(static_cast<std::size_t>(n * REC_LEN));
    if (std::fseek(g.fp, static_cast<long>((start - 1) * REC_LEN), SEEK_SET) != 0 ||
        std::fread(g.bytes.data(), 1, g.bytes.size(), g.fp) != g.bytes.size()) {
      // The buffer is already overwritten, so the block is marked empty before the error.
      g.first = 0;
      support::trterr(11, "FILE QRLCON.RES NOT READ");
    }
    g.first = start;
    g.count = n;
  }
  const unsigned char* p = g.bytes.data() + (rec - g.first) * REC_LEN;
  V3 v;
  for (int k = 0; k < 3; ++k) {
    std::uint32_t bits = support::get_le32(p + 4 * k);
    std::memcpy(&v[k], &bits, 4);
  }
  return v;
}

void check_points(long long first, long long last) {
  for (long long rec = first; rec <= last; ++rec) {
    const V3 p = read_record(rec);
    // The negated comparison also rejects NaN, which fails every ordinary comparison.
    for (float v : p)
      if (!(std::fabs(v) < 1.0e6f))
        support::trterr(11, "FILE QRLCON.RES RECORD " + std::to_string(rec) + " NOT A POINT");
  }
}

void close_point_file() {
  if (g.fp != nullptr) std::fclose(g.fp);
  g = Cache{};
  support::close_unit(POINT_UNIT);
}

// The capacity is tested against the whole record range, before near points are dropped. Distances
// are taken from the last point kept, not the last one read: with steps of 0.0004 along x, the
// points at 0.0004 and 0.0008 are dropped and the one at 0.0012 is kept.
void lecture_rec(int first, int last, int step, PointBuf& buf, int& count, int capacity) {
  if (std::llabs(static_cast<long long>(last) - first) + 1 > capacity)
    curvelib::report_error(100, "sub lecture_rec var sec");
  buf.reserve(capacity);
  // Taking the direction from the two ends makes sure that the loop reaches last.
  step = last >= first ? 1 : -1;
  count = 0;
  V3 kept = {99999.0f, 99999.0f, 99999.0f};
  for (long long rec = first;; rec += step) {
    const V3 p = read_record(rec);
    if (dist_l1(p, kept) > 0.001f) {
      float* q = buf.at(count + 1);
      q[0] = p[0];
      q[1] = p[1];
      q[2] = p[2];
      ++count;
      kept = p;
    }
    // Testing after the read includes the last record and lets a range of one record work.
    if (rec == last) break;
  }
  buf.n = count;
}

void dist_rec(int a, int b, float& d) { d = dist_l1(read_record(a), read_record(b)); }

void point_proche(const V3& P, int rec, float& best, int& best_rec) {
  const float d = dist_l1(read_record(rec), P);
  if (d + 0.01f < best) {
    best = d;
    best_rec = rec;
  }
}

// Steps from start into the range: for records 10 to 20, 10 gives 11, 20 gives 19 and 15 gives 16.
void rec_suivant(int first, int last, int start, int& next) {
  const int step = last < first ? -1 : 1;
  if (start == first)
    next = start + step;
  else if (start == last)
    next = start - step;
  else
    next = start + step;
}

// Gives the point where cutting stops when it begins at start, and the point just before it. For
// records 10 to 20, start 10 ends at 20 after 19, start 20 ends at 10 after 11, and start 15 goes
// round to end at 15 after 14.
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
