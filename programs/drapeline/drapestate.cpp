/*
 * Loads the height grids and level points that the draping works from, and writes the draped
 * curves out. load_grid and load_levels keep points in memory up to a limit and send the rest to a
 * temporary file; spill_point pages grid records back in, while spilled level points are read
 * again by intniv. Draped points gather in the Run until put_curve writes them to the point file
 * and adds a line to the curve list. If the process stops through exit before that, an exit
 * handler writes the points still held. Grids must be loaded before heights are asked of them, and
 * levels before their edge index is first used.
 */
#include "programs/drapeline/drapestate.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "programs/drapeline/drapseg.h"
#include "support/console.h"
#include "support/expand.h"
#include "support/files.h"
#include "support/freeform.h"
#include "support/runmarker.h"
#include "support/seqfile.h"
#include "support/status.h"
#include "support/text.h"
#include "support/textnum.h"

namespace drapeline {

namespace {

constexpr std::size_t NAME_LEN = 200;
// Both the point file and the grid spill use this size: three 4-byte reals, then four zero bytes.
constexpr std::size_t POINT_RECORD = 16;

// The bits go through an integer so that the bytes are little-endian on disk whatever the host's
// order; get_real is the exact reverse.
void put_real(unsigned char* p, float v) {
  std::uint32_t u;
  std::memcpy(&u, &v, 4);
  support::put_le32(p, u);
}

float get_real(const unsigned char* p) {
  const std::uint32_t u = support::get_le32(p);
  float v;
  std::memcpy(&v, &u, 4);
  return v;
}

[[noreturn]] void write_failed(const std::string& path) {
  support::runtime_error_stop('F', support::RTE_WRITE_FAILED, "write", path, "write failed");
}

// Reals of one segmented record: false when the record is shorter.
bool record_reals(const std::vector<unsigned char>& rec, float* out, int n) {
  // A longer record is accepted and its extra bytes are ignored. On false, out is left untouched.
  if (rec.size() < static_cast<std::size_t>(4 * n)) return false;
  for (int i = 0; i < n; ++i) out[i] = get_real(rec.data() + 4 * i);
  return true;
}

// One page is 4096 records of 16 bytes, 64 KB, so the 256 slots hold at most 16 MB per grid.
constexpr std::int64_t SPILL_PAGE = 4096;
constexpr std::size_t SPILL_SLOTS = 256;

bool read_spill(const Grid& g, std::int64_t k, Row& out) { return g.spill_point(k, out); }

}  // namespace

std::string expand_name(const std::string& name) {
  char buf[NAME_LEN];
  std::memset(buf, ' ', NAME_LEN);
  int st = 0;
  support::fexpname(name, buf, NAME_LEN, st);
  return std::string(support::trim_blanks(std::string_view(buf, NAME_LEN)));
}

// ---- point file -----------------------------------------------------------------

PointFile::~PointFile() {
  if (fp_) std::fclose(fp_);
}

bool PointFile::create(const std::string& path) {
  path_ = path;
  fp_ = std::fopen(path.c_str(), "wb");
  // Buffered by the stream, so that a stop (which flushes the streams at
  // exit) leaves every record written before it.
  if (fp_) std::setvbuf(fp_, nullptr, _IOFBF, 1 << 16);
  return fp_ != nullptr;
}

void PointFile::put(std::int64_t rec, float x, float y, float z) {
  (void)rec;  // records are written in order
  if (!try_put(x, y, z)) write_failed(path_);
}

bool PointFile::try_put(float x, float y, float z) {
  unsigned char b[POINT_RECORD] = {};
  put_real(b, x);
  put_real(b + 4, y);
  put_real(b + 8, z);
  return fp_ && std::fwrite(b, 1, POINT_RECORD, fp_) == POINT_RECORD;
}

// fp_ is cleared first, so neither the destructor nor the exit handler can use the stream again if
// write_failed ends the process here. A second call does nothing.
void PointFile::close() {
  if (!fp_) return;
  std::FILE* f = fp_;
  fp_ = nullptr;
  if (std::fflush(f) != 0 || std::fclose(f) != 0) write_failed(path_);
}

// ---- run ----------------------------------------------------------------------------

namespace {

// The run whose curve is held. A stop ends the process through exit: its
// handler writes the points held so far (the streams are flushed after it).
Run* g_holding = nullptr;

void write_held_points() {
  Run* run = g_holding;
  // Cleared before the write, so the run is handled once only.
  g_holding = nullptr;
  if (run) run->write_held();
}

}  // namespace

Run::~Run() {
  // Without this the exit handler could follow a pointer to a destroyed run.
  if (g_holding == this) g_holding = nullptr;
}

void Run::write_held() {
  // Starts at written_ because put_curve may have been stopped halfway: with 10 points held and 4
  // already written, only points 5 to 10 go out. The first failed write ends the loop without an
  // error stop, as the process is already exiting.
  for (std::size_t i = written_; i < curve_.size(); ++i)
    if (!points.try_put(curve_[i].a, curve_[i].b, curve_[i].c)) break;
  curve_.clear();
  written_ = 0;
}

void Run::put_point(float x, float y, float z) {
  last_point = {x, y, z};
  curve_.push_back(last_point);
  if (g_holding != this) {
    // The static initialiser registers the handler once per process, however many runs hold points
    // in turn.
    static const bool registered = (std::atexit(write_held_points), true);
    (void)registered;
    g_holding = this;
  }
}

// The caller must already have added the held points to ce; only the points inserted here are
// counted below. rec is the number of the last record written, so it is raised before each write.
void Run::put_curve() {
  auto write = [&](const Row& q) {
    ++rec;
    points.put(rec, q.a, q.b, q.c);
  };
  const std::size_t n = curve_.size();
  for (std::size_t i = 0; i < n; ++i) {
    write(curve_[i]);
    // Updated as soon as the point is out, since chord_points below can stop the run through a
    // failed tool query; write_held then resumes at i + 1 and repeats nothing.
    written_ = i + 1;
    if (!check_chords || i + 1 == n) continue;
    // Points i - 1 and i + 2 give the slopes on either side of the chord; at the ends of the curve
    // one or both are missing and passed as null.
    const Row* before = i > 0 ? &curve_[i - 1] : nullptr;
    const Row* after = i + 2 < n ? &curve_[i + 2] : nullptr;
    if (!chord_may_cut(before, curve_[i], curve_[i + 1], after)) continue;
    chord_extra_.clear();
    // Points come back only if the part rises more than 0.01 above the chord. They are written
    // between its two ends, which keeps the records in order along the curve.
    chord_points(curve_[i], curve_[i + 1], chord_extra_, chord_profile_, 0.01);
    for (const Row& q : chord_extra_) write(q);
    ce += static_cast<std::int64_t>(chord_extra_.size());
  }
  curve_.clear();
  written_ = 0;
  // The flag covers one curve only; drapseg sets it again when the rest of its segment needs
  // checking.
  check_chords = false;
  // An empty curve has ce = cs - 1 and gets no line in the list.
  if (ce >= cs) {
    support::TextFile* t = support::text_unit(tab_unit);
    if (!t || support::write_free(*t, support::FreeLine().i(cs).i(ce).i(c)) != 0)
      write_failed(t ? t->path() : std::string("qrlcon.tab"));
  }
  // After a curve of records 2 to 6, cs becomes 7 while ce stays 6, which is the empty state
  // again.
  cs = ce + 1;
}

// ---- grids ----------------------------------------------------------------------------

bool Grid::spill_point(std::int64_t k, Row& out) const {
  if (!spill || k < 1 || k > spill_records) return false;
  if (spill_pages.empty()) spill_pages.resize(SPILL_SLOTS);
  // Record 5000 lies on the page starting at 4999 / 4096 * 4096 + 1 = 4097, in slot 1. Pages 256
  // apart share a slot, so records 1 and 1048577 evict each other.
  const std::int64_t first = ((k - 1) / SPILL_PAGE) * SPILL_PAGE + 1;
  SpillPage& pg =
      spill_pages[static_cast<std::size_t>(((k - 1) / SPILL_PAGE) % static_cast<std::int64_t>(SPILL_SLOTS))];
  if (pg.first != first) {
    // The last page may be short: with 5000 records, the page from 4097 holds 904.
    const std::int64_t count = std::min(SPILL_PAGE, spill_records - first + 1);
    pg.bytes.resize(static_cast<std::size_t>(count) * POINT_RECORD);
    // Marked empty before the read, so that a failed read can't leave the old page number on
    // overwritten bytes.
    pg.first = 0;
    const off_t at = static_cast<off_t>((first - 1) * static_cast<std::int64_t>(POINT_RECORD));
    // pread goes to the descriptor and bypasses the stream's buffer, so it sees only what
    // load_grid has flushed.
    if (pread(fileno(spill), pg.bytes.data(), pg.bytes.size(), at) != static_cast<ssize_t>(pg.bytes.size()))
      return false;
    pg.first = first;
  }
  const unsigned char* b = pg.bytes.data() + static_cast<std::size_t>(k - first) * POINT_RECORD;
  out = {get_real(b), get_real(b + 4), get_real(b + 8)};
  return true;
}

bool Grid::height_on_line(const GridLine& l, float t, float& z, std::vector<Row>& scratch) const {
  // Position along the line: y for lines of constant x, x otherwise.
  auto along = [this](const Row& p) { return constant_x ? p.b : p.a; };
  const std::int64_t n = l.last - l.first + 1;
  if (n < 2) return false;
  auto interpolate = [&](const Row& p, const Row& q) {
    float d = along(q) - along(p);
    // Keeps the division finite when two points share a position. There t equals both positions,
    // so the product is zero and z is the first point's height.
    if (std::fabs(d) < 0.00001f) d = d > 0 ? 0.0001f : -0.0001f;
    z = p.c + (t - along(p)) * (q.c - p.c) / d;
  };
  if (!l.spilled) {
    const Row* pts = points.data() + l.first;
    if (l.ascending) {
      // The last point at or before t; the pair it starts (or ends,
      // at the line's last point) is the last bracketing pair.
      const Row* it = std::upper_bound(pts, pts + n, t, [&](float v, const Row& p) { return v < along(p); });
      // With positions 0, 1, 1, 2 and t = 1 the search stops at index 3, so j = 2 and the pair (2,
      // 3) is used. At t = 2, j would be 3 and is pulled back to the last pair; before the first
      // point j is -1 and there is no height.
      std::int64_t j = (it - pts) - 1;
      if (j > n - 2) j = n - 2;
      if (j < 0 || !(along(pts[j]) <= t && t <= along(pts[j + 1]))) return false;
      interpolate(pts[j], pts[j + 1]);
      return true;
    }
    // Positions that go back and forth rule out a search. The scan runs on after a match so that
    // the last bracketing pair wins; a pair whose position decreases can't bracket t.
    bool found = false;
    for (std::int64_t j = 0; j + 1 < n; ++j)
      if (along(pts[j]) <= t && t <= along(pts[j + 1])) {
        interpolate(pts[j], pts[j + 1]);
        found = true;
      }
    return found;
  }
  if (l.ascending) {
    // Binary search over the spill records.
    std::int64_t lo = 0, hi = n;  // first index whose along exceeds t
    Row p;
    while (lo < hi) {
      const std::int64_t mid = lo + (hi - lo) / 2;
      if (!read_spill(*this, l.first + mid, p)) return false;
      if (t < along(p))
        hi = mid;
      else
        lo = mid + 1;
    }
    std::int64_t j = lo - 1;
    if (j > n - 2) j = n - 2;
    if (j < 0) return false;
    Row a, b;
    if (!read_spill(*this, l.first + j, a) || !read_spill(*this, l.first + j + 1, b)) return false;
    if (!(along(a) <= t && t <= along(b))) return false;
    interpolate(a, b);
    return true;
  }
  // An unordered spilled line is copied whole into the caller's scratch table, then scanned as in
  // memory.
  scratch.resize(static_cast<std::size_t>(n));
  for (std::int64_t i = 0; i < n; ++i)
    if (!spill_point(l.first + i, scratch[static_cast<std::size_t>(i)])) return false;
  bool found = false;
  for (std::int64_t j = 0; j + 1 < n; ++j) {
    const Row& p = scratch[static_cast<std::size_t>(j)];
    const Row& q = scratch[static_cast<std::size_t>(j + 1)];
    if (along(p) <= t && t <= along(q)) {
      interpolate(p, q);
      found = true;
    }
  }
  return found;
}

void Grid::lines_between(float lo, float hi, std::vector<int>& out) const {
  out.clear();
  // upper_bound leaves out lines equal to lo and the loop those equal to hi: for values 0, 5, 10
  // between 0 and 10, only 5 is returned. The final sort restores line order from value order.
  auto it = std::upper_bound(by_value.begin(), by_value.end(), lo,
                             [this](float v, int i) { return v < lines[static_cast<std::size_t>(i)].value; });
  for (; it != by_value.end() && lines[static_cast<std::size_t>(*it)].value < hi; ++it) out.push_back(*it);
  std::sort(out.begin(), out.end());
}

void Grid::drop_spill() {
  // Once the stream is null, spill_point returns false and a repeated call does nothing.
  if (!spill) return;
  std::fclose(spill);
  spill = nullptr;
  std::remove(spill_path.c_str());
}

// The file holds a leading record of at least two reals, which are checked for presence but not
// used. Each line follows as a record with its constant coordinate, then records of (position,
// height) until a position above 90000 closes it.
void load_grid(Grid& grid, int u) {
  support::SegFile* f = support::seg_unit(u);
  std::vector<unsigned char> rec;
  float v[2];
  int st = f ? f->read_record(rec) : support::ERR_NOTOPEN;
  if (st == support::OK && !record_reals(rec, v, 2)) st = support::ERR_READ;
  support::io_check(st, "read", u);
  grid.points.clear();
  grid.lines.clear();
  grid.spilled = false;
  grid.spill_records = 0;
  grid.spill_pages.clear();
  // A damaged grid file is reported, never taken as the end of the grid.
  auto damaged = [&]() { support::trterr(11, grid.file_text); };
  const char* spill_name = grid.constant_x ? "$TMP/usi1.tmp" : "$TMP/usi2.tmp";
  std::vector<unsigned char> out(POINT_RECORD * 4096);
  std::size_t out_used = 0;
  auto flush_spill = [&]() {
    if (out_used && std::fwrite(out.data(), 1, out_used, grid.spill) != out_used) write_failed(grid.spill_path);
    out_used = 0;
  };
  for (;;) {
    st = f->read_record(rec);
    // The end of the file is accepted only here, between lines; inside a line it counts as damage.
    if (st == support::ERR_EOF) break;
    float value = 0;
    if (st != support::OK || !record_reals(rec, &value, 1)) damaged();
    // A line with no number for its place, or a point with no number for
    // its height, would lose its crossings unseen.
    if (std::isnan(value)) damaged();
    bool new_line = true;
    float prev_along = 0;
    for (;;) {
      st = f->read_record(rec);
      if (st != support::OK || !record_reals(rec, v, 2)) damaged();
      if (v[0] > 90000.0f) {
        // Tested only when a line closes, so no line is split between memory and spill. With
        // 147,990 points held, a line of 100 still goes to memory, making 148,090, and the next
        // one is spilled.
        if (!grid.spilled && grid.points.size() >= static_cast<std::size_t>(GRID_SPILL_AT)) {
          grid.spilled = true;
          grid.spill_path = expand_name(spill_name);
          int del = 0;
          support::wfbdel(grid.spill_path, del);
          grid.spill = std::fopen(grid.spill_path.c_str(), "w+b");
          if (!grid.spill)
            support::runtime_error_stop('F', support::RTE_WRITE_FAILED, "open", grid.spill_path, "cannot create file");
        }
        break;
      }
      if (!std::isfinite(v[1])) damaged();
      const Row p = grid.constant_x ? Row{value, v[0], v[1]} : Row{v[0], value, v[1]};
      const float along = v[0];
      std::int64_t index;
      if (!grid.spilled) {
        grid.points.push_back(p);
        index = static_cast<std::int64_t>(grid.points.size()) - 1;
      } else {
        // Spill records count from 1, as spill_point expects, whereas memory indices start at 0.
        index = ++grid.spill_records;
        unsigned char* b = out.data() + out_used;
        std::memset(b, 0, POINT_RECORD);
        put_real(b, p.a);
        put_real(b + 4, p.b);
        put_real(b + 8, p.c);
        out_used += POINT_RECORD;
        if (out_used == out.size()) flush_spill();
      }
      // The line is created at its first point, so one without points leaves no entry.
      if (new_line) {
        GridLine l;
        l.first = index;
        l.value = grid.constant_x ? p.a : p.b;
        l.spilled = grid.spilled;
        grid.lines.push_back(l);
        new_line = false;
      } else if (!(along >= prev_along)) {
        // Equal positions still count as ascending. The negated test also catches a NaN position,
        // which would break the binary search.
        grid.lines.back().ascending = false;
      }
      prev_along = along;
      grid.lines.back().last = index;
    }
  }
  if (grid.spill) {
    // The last partial block and the stream's own buffer must both reach the file before
    // spill_point reads it.
    flush_spill();
    if (std::fflush(grid.spill) != 0) write_failed(grid.spill_path);
  }
  // The lines by value.
  grid.by_value.clear();
  for (std::size_t i = 0; i < grid.lines.size(); ++i)
    if (!std::isnan(grid.lines[i].value)) grid.by_value.push_back(static_cast<int>(i));
  // lines_between searches this order by value; the stable sort keeps lines of equal value in line
  // order.
  std::stable_sort(grid.by_value.begin(), grid.by_value.end(), [&](int a, int b) {
    return grid.lines[static_cast<std::size_t>(a)].value < grid.lines[static_cast<std::size_t>(b)].value;
  });
}

// ---- level files ------------------------------------------------------------------------

bool Levels::file_edge(std::int64_t i) const {
  // If the first file holds 10 points, file_starts begins with 11 and file_edge(10) is true.
  // Starts are added in ascending order, as the search requires, and an empty file merely repeats
  // one.
  return std::binary_search(file_starts.begin(), file_starts.end(), i + 1);
}

namespace {

bool level_edge(const Levels& lv, std::size_t i) {
  // i is the number from 1 of the edge's first point, hence the index i - 1. A coordinate above
  // 90000 marks a separator, which belongs to no edge.
  const Row& p = lv.points[i - 1];
  const Row& q = lv.points[i];
  return !(p.a > 90000.0f || p.b > 90000.0f || q.a > 90000.0f || q.b > 90000.0f) && p.c == q.c &&
         !lv.file_edge(static_cast<std::int64_t>(i)) && std::isfinite(p.a) && std::isfinite(p.b) &&
         std::isfinite(q.a) && std::isfinite(q.b);
}

}  // namespace

// Covers the points in memory only; intniv tests the spilled edges while reading them back.
// Loading levels again clears indexed, so the next query rebuilds the grid.
void Levels::build_index() const {
  indexed = true;
  std::vector<partmodel::GridBox> boxes;
  for (std::size_t i = 1; i < points.size(); ++i) {
    if (!level_edge(*this, i)) continue;
    const Row& p = points[i - 1];
    const Row& q = points[i];
    boxes.push_back(
        {std::min(p.a, q.a), std::max(p.a, q.a), std::min(p.b, q.b), std::max(p.b, q.b), static_cast<int>(i)});
  }
  grid.build(boxes, 1024.0);
}

void Levels::edges_near(float x0, float x1, float y0, float y1, std::vector<std::int64_t>& out) const {
  if (!indexed) build_index();
  // The filter accepts every candidate: the result is by box only, and the caller makes the exact
  // test.
  grid.collect(x0, x1, y0, y1, out, [](int) { return true; });
}

// Kept on purpose: the level files are read from niv1.tmp up to the first
// one missing (a niv2.tmp after a missing niv1.tmp is not read), and one
// that cannot be read is reported as "Fichier plan*.tmp", the text the
// error logs have always carried.
void load_levels(Levels& lv) {
  lv.indexed = false;
  lv.points.clear();
  lv.total = 0;
  lv.spilled = false;
  lv.file_starts.clear();
  int spill_unit = 0;
  std::vector<unsigned char> rec;
  for (int i = 1; i <= 1000; ++i) {
    char digits[10];
    support::ientch(digits, i);
    const std::string name = "$TMP/niv" + std::string(support::trim_blanks(std::string_view(digits, 10))) + ".tmp";
    const std::string path = expand_name(name);
    int exists = 0;
    support::existf(path, exists);
    if (!exists) break;
    const int u = support::unilib();
    int st = 0;
    support::openuf(u, path, 1, st);
    if (st != 0) support::trterr(11, "Fichier plan*.tmp");
    support::SegFile* f = support::seg_unit(u);
    // No byte at all (not even the lead byte of an empty file): damaged.
    struct stat fs;
    if (f && ::stat(f->path().c_str(), &fs) == 0 && fs.st_size == 0) support::trterr(11, "Fichier plan*.tmp");
    // total + 1 is the number the next point will get. Nothing is recorded while no point has been
    // read, as there is no earlier file to separate from.
    if (lv.total > 0) lv.file_starts.push_back(lv.total + 1);
    for (;;) {
      const int rs = f->read_record(rec);
      if (rs == support::ERR_EOF) break;
      float v[4];
      // A damaged level file is reported, never taken as its end.
      if (rs != support::OK || !record_reals(rec, v, 4)) support::trterr(11, "Fichier plan*.tmp");
      // Counts spilled points too, so file_starts and the edge numbers run on from memory into the
      // spill.
      ++lv.total;
      if (lv.points.size() < static_cast<std::size_t>(LEVEL_HELD)) {
        // The record must hold four reals, but the fourth is not kept.
        lv.points.push_back({v[0], v[1], v[2]});
        continue;
      }
      if (!lv.spilled) {
        lv.spilled = true;
        lv.spill_path = expand_name("$TMP/cpniv.tmp");
        spill_unit = support::unilib();
        int ost = 0;
        support::openuf(spill_unit, lv.spill_path, 2, ost);
      }
      support::SegFile* sp = support::seg_unit(spill_unit);
      if (!sp) write_failed(lv.spill_path);
      sp->put_real(v[0]);
      sp->put_real(v[1]);
      sp->put_real(v[2]);
      if (sp->end_record() != 0) write_failed(lv.spill_path);
    }
    support::close_unit(u);
  }
  // Closed before any query, because intniv reopens the file by its path on a unit of its own.
  if (lv.spilled && support::close_unit(spill_unit) != 0) write_failed(lv.spill_path);
}

}  // namespace drapeline
