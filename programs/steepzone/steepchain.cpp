#include "programs/steepzone/steepchain.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "partmodel/params.h"
#include "partmodel/textcat.h"
#include "programs/steepzone/scratch.h"
#include "support/console.h"
#include "support/expand.h"
#include "support/freeform.h"
#include "support/ident.h"
#include "support/segfile.h"
#include "support/seqfile.h"
#include "support/status.h"

namespace steepzone {

namespace {

// Units 1, 30 and 61 are really opened under these numbers; 40, 42 and 60 just label messages
// about files reached through BlockFile.
constexpr int kInputUnit = 1;
constexpr int kLogUnit = 30;
constexpr int kNewUnit = 40;
constexpr int kPenUnit = 42;
constexpr int kResUnit = 60;
constexpr int kTabUnit = 61;

[[noreturn]] void file_stop(int number, const char* operation, int unit, const std::string& name,
                            const std::string& message) {
  support::runtime_error_stop('F', number, operation, std::to_string(unit) + ", " + name, message);
}

void create_direct(BlockFile& f, int unit, const std::string& name, int length) {
  int st = 0;
  support::wfbdel(name, st);
  if (f.create(name, length) != support::OK)
    file_stop(support::RTE_WRITE_FAILED, "open", unit, name, "cannot create file");
}

}  // namespace

// ---- point store ---------------------------------------------------------------

void PointStore::open() {
  create_direct(new_, kNewUnit, expand_tmp("$TMP/qrlfin.new"), 12);
  // Pens have a file of their own because they change during chaining, so setpen can rewrite 4
  // bytes without touching the point.
  create_direct(pen_, kPenUnit, expand_tmp("$TMP/qrlfin.pen"), 4);
}

void PointStore::close_and_remove() {
  // The results are dropped, since the contents are no longer needed.
  new_.close(true);
  pen_.close(true);
}

void PointStore::putpt(std::int64_t i, float coord, float x, float z, float pen) {
  if (i > count_) count_ = i;
  // Low indices live in mem_ and the rest in the files under their own number. If in_memory_ were
  // 1000, point 1001 would be record 1001 and the records before it would stay unwritten.
  if (i <= in_memory_) {
    if (static_cast<std::int64_t>(mem_.size()) < i) mem_.resize(static_cast<std::size_t>(i));
    mem_[static_cast<std::size_t>(i - 1)] = {coord, x, z, pen};
    return;
  }
  unsigned char rec[12];
  support::put_le32(rec, std::bit_cast<std::uint32_t>(coord));
  support::put_le32(rec + 4, std::bit_cast<std::uint32_t>(x));
  support::put_le32(rec + 8, std::bit_cast<std::uint32_t>(z));
  if (new_.write(i, rec, sizeof rec) != support::OK)
    file_stop(support::RTE_WRITE_FAILED, "write", kNewUnit, new_.path(), "write failed");
  setpen(i, pen);
}

ChainPoint PointStore::getpt(std::int64_t i) {
  if (i >= 1 && i <= in_memory_ && i <= static_cast<std::int64_t>(mem_.size()))
    return mem_[static_cast<std::size_t>(i - 1)];
  // An index outside the stored points comes back with z = 99999, which is above PASS_MARK, so
  // callers take it for a gap and not for a height.
  ChainPoint p{99999.0f, 0.0f, 99999.0f, 0.0f};
  unsigned char rec[12];
  if (i > in_memory_ && new_.read(i, rec) == support::OK) {
    p.coord = std::bit_cast<float>(support::get_le32(rec));
    p.x = std::bit_cast<float>(support::get_le32(rec + 4));
    p.z = std::bit_cast<float>(support::get_le32(rec + 8));
    p.pen = getpen(i);
  }
  return p;
}

float PointStore::getpen(std::int64_t i) {
  // A missing point reports pen 0, which cherpen takes as already put out.
  if (i >= 1 && i <= in_memory_)
    return i <= static_cast<std::int64_t>(mem_.size()) ? mem_[static_cast<std::size_t>(i - 1)].pen : 0.0f;
  unsigned char rec[4];
  if (i < 1 || pen_.read(i, rec) != support::OK) return 0.0f;
  return std::bit_cast<float>(support::get_le32(rec));
}

void PointStore::setpen(std::int64_t i, float pen) {
  if (i < 1) return;
  if (i <= in_memory_) {
    // A pen for a memory point not stored yet is dropped, so putpt must come before setpen.
    if (i <= static_cast<std::int64_t>(mem_.size())) mem_[static_cast<std::size_t>(i - 1)].pen = pen;
    return;
  }
  unsigned char rec[4];
  support::put_le32(rec, std::bit_cast<std::uint32_t>(pen));
  if (pen_.write(i, rec, sizeof rec) != support::OK)
    file_stop(support::RTE_WRITE_FAILED, "write", kPenUnit, pen_.path(), "write failed");
}

// ---- loading -------------------------------------------------------------------

void lecusi(PassReader& reader, PointStore& store, std::vector<PassRange>& slots, bool& damaged) {
  slots.assign(1, PassRange{});
  damaged = false;
  std::int64_t k = 0;
  for (bool more = true; more;) {
    PassRange range;
    range.first = k + 1;
    range.last = k;
    float coord = 0.0f;
    int st = reader.pass_start(coord);
    if (st != support::OK) {
      damaged = st == support::ERR_READ;
      slots.push_back(range);
      break;
    }
    if (coord <= PASS_MARK) {
      float last_x = 0.0f;
      for (;;) {
        float x = 0.0f, z = 0.0f;
        st = reader.point(x, z);
        if (st != support::OK) {
          damaged = st == support::ERR_READ;
          more = false;
          break;
        }
        if (x > PASS_MARK) break;
        // A point with no finite place is a gap like an undefined height.
        if (!std::isfinite(x) || !std::isfinite(z)) z = PASS_END;
        if (!(k < range.first || x >= last_x)) range.ascending = false;
        last_x = x;
        store.putpt(++k, coord, x, z, PEN_TODO);
        if (z > PASS_MARK) {
          store.setpen(k, PEN_DONE);
          if (k > 1) store.setpen(k - 1, PEN_DONE);
        }
      }
      range.last = k;
    }
    slots.push_back(range);
  }
}

// ---- chaining ------------------------------------------------------------------

Chainer::Chainer(PointStore& store, const std::vector<PassRange>& slots, bool bottom_to_top, float link_offset)
    : store_(store),
      slots_(slots),
      up_(bottom_to_top),
      offset_(link_offset),
      hint_fwd_(slots.size(), 0),
      hint_bwd_(slots.size(), 0) {
  std::int64_t last = 0;
  for (const PassRange& r : slots) last = std::max(last, r.last);
  todo_.assign(static_cast<std::size_t>(last / 64 + 2), 0);
  for (const PassRange& r : slots)
    for (std::int64_t i = r.first; i <= r.last; ++i)
      if (std::fabs(store_.getpen(i)) > 1.1f) todo_[static_cast<std::size_t>(i) >> 6] |= 1ull << (i & 63);
}

void Chainer::done(std::int64_t i) {
  if (i >= 0) todo_[static_cast<std::size_t>(i) >> 6] &= ~(1ull << (i & 63));
  store_.setpen(i, PEN_DONE);
}

// Word by word: bits of the other kind are flipped so that both searches
// look for set bits.
std::int64_t Chainer::first_todo(std::int64_t lo, std::int64_t hi, bool want) const {
  if (lo < 1) lo = 1;
  if (lo > hi) return 0;
  const std::uint64_t flip = want ? 0 : ~0ull;
  std::size_t w = static_cast<std::size_t>(lo) >> 6;
  std::uint64_t word = (todo_[w] ^ flip) & (~0ull << (lo & 63));
  for (;;) {
    if (word != 0) {
      const std::int64_t j = static_cast<std::int64_t>(w * 64) + std::countr_zero(word);
      return j <= hi ? j : 0;
    }
    if (static_cast<std::int64_t>(++w * 64) > hi) return 0;
    word = todo_[w] ^ flip;
  }
}

std::int64_t Chainer::last_todo(std::int64_t lo, std::int64_t hi, bool want) const {
  if (lo < 1) lo = 1;
  if (lo > hi) return 0;
  const std::uint64_t flip = want ? 0 : ~0ull;
  std::size_t w = static_cast<std::size_t>(hi) >> 6;
  const int top = static_cast<int>(hi & 63);
  std::uint64_t word = (todo_[w] ^ flip) & (top == 63 ? ~0ull : (1ull << (top + 1)) - 1);
  for (;;) {
    if (word != 0) {
      const std::int64_t j = static_cast<std::int64_t>(w * 64) + 63 - std::countl_zero(word);
      return j >= lo ? j : 0;
    }
    if (w == 0 || static_cast<std::int64_t>(w * 64) <= lo) return 0;
    word = todo_[--w] ^ flip;
  }
}

std::int64_t Chainer::cherpen(int p, std::int64_t s, int d, int mode) {
  if (p < 1 || p >= static_cast<int>(slots_.size())) return 0;
  const PassRange& r = slots_[static_cast<std::size_t>(p)];
  const bool want = mode == 1;
  // Pens only ever fall to 0, so a search for a stretch left from either
  // end of the pass resumes where the last one found it.
  std::int64_t& hint = d > 0 ? hint_fwd_[static_cast<std::size_t>(p)] : hint_bwd_[static_cast<std::size_t>(p)];
  const bool from_end = mode == 1 && s == (d > 0 ? r.first : r.last);
  if (d > 0) {
    std::int64_t i = s;
    if (from_end && hint != 0) i = std::max(i, hint);
    const std::int64_t j = first_todo(std::max(i, r.first), r.last - 1, want);
    if (from_end) hint = j != 0 ? j : r.last;
    return j;
  }
  std::int64_t i = s - 1;
  if (from_end && hint != 0) i = std::min(i, hint);
  const std::int64_t j = last_todo(r.first, std::min(i, r.last), want);
  if (from_end) hint = j != 0 ? j : (r.first - 1 >= 1 ? r.first - 1 : -1);
  return j != 0 ? j + 1 : 0;
}

void Chainer::zmaxpass(int q, float x1, float x2, float& h) {
  if (q < 1 || q >= static_cast<int>(slots_.size())) return;
  const PassRange& r = slots_[static_cast<std::size_t>(q)];
  const float lo = std::min(x1, x2), hi = std::max(x1, x2);
  auto raise = [&h](float z) {
    if (z < PASS_MARK && z > h) h = z;
  };
  std::int64_t from = r.first;
  if (r.ascending) {
    // The points whose x lies in [lo, hi] are one run: from the first with
    // x >= lo up to the last with x <= hi.
    std::int64_t n = r.last - r.first + 1;
    while (n > 0) {
      const std::int64_t half = n / 2;
      if (store_.getpt(from + half).x < lo) {
        from += half + 1;
        n -= half + 1;
      } else {
        n = half;
      }
    }
    for (std::int64_t j = from; j <= r.last; ++j) {
      const ChainPoint pj = store_.getpt(j);
      if (!(pj.x <= hi)) break;
      raise(pj.z);
      if (j > r.first) raise(store_.getpt(j - 1).z);
      if (j < r.last) raise(store_.getpt(j + 1).z);
    }
    return;
  }
  for (std::int64_t j = r.first; j <= r.last; ++j) {
    const ChainPoint pj = store_.getpt(j);
    if (!(pj.x >= lo && pj.x <= hi)) continue;
    raise(pj.z);
    if (j > r.first) raise(store_.getpt(j - 1).z);
    if (j < r.last) raise(store_.getpt(j + 1).z);
  }
}

// The first point from a, in direction d, after which the zone no longer
// runs the wrong way (or where the zone ends).
std::int64_t Chainer::past_wrong_way(int p, std::int64_t a, int d) {
  const PassRange& r = slots_[static_cast<std::size_t>(p)];
  const int o = d > 0 ? 0 : -1;
  std::int64_t k = a;
  ChainPoint cur = store_.getpt(k);
  while (d > 0 ? k + 1 <= r.last : k - 1 >= r.first) {
    if (!todo(k + o)) break;
    const ChainPoint nxt = store_.getpt(k + d);
    if (!wrong_way(cur.z, nxt.z)) break;
    k += d;
    cur = nxt;
  }
  return k;
}

void Chainer::run(ChainSink& sink) {
  const int nslots = static_cast<int>(slots_.size()) - 1;
  int d = 1, b = 0;
  bool taken_in_scan = true, open = false;  // true: the first scan starts at pass 1
  float xr = 0.0f;
  int pp = 0;
  ChainPoint L;
  std::int64_t r = 1, t = 2;
  for (;;) {
    // A scan from pass b + 1, the first pass that may still hold a zone
    // that runs in direction d. A scan that takes nothing has found none in
    // that pass: the next one starts after it, and when no pass is left the
    // direction turns, then the chaining ends.
    if (!taken_in_scan && ++b >= nslots) {
      if (d == -1) {
        sink.group(t, r);
        return;
      }
      d = -1;
      b = 0;
    }
    int p = b;
    taken_in_scan = false;
    open = false;
    for (;;) {
      ++p;
      if (p > nslots) break;
      const PassRange& range = slots_[static_cast<std::size_t>(p)];
      std::int64_t s = d > 0 ? range.first : range.last;
      std::int64_t a = 0;
      ChainPoint A;
      for (;;) {
        a = cherpen(p, s, d, 1);
        if (a == 0) break;
        A = store_.getpt(a);
        const ChainPoint B = store_.getpt(a + d);
        if (!open) xr = A.x;
        if (std::fabs(A.x - xr) > CHAIN_DISTANCE) {
          s = cherpen(p, a, d, -1);
          if (s == 0) {
            a = 0;
            break;
          }
          continue;
        }
        if (wrong_way(A.z, B.z)) {
          // Only the part that runs the wrong way is passed over: a zone
          // that rises and then falls keeps its falling part.
          s = past_wrong_way(p, a, d);
          continue;
        }
        break;
      }
      if (a == 0) break;  // the group ends; a new scan

      taken_in_scan = true;
      // Kept on purpose: a group's line is written when the next group
      // starts (the last one at the end), so the list opens with the empty
      // range 2, 1, 0, 0; the readers of qrlfin.tab take it in that form.
      if (!open) {
        sink.group_mark();
        sink.group(t, r);
        t = r + 1;
      } else {
        float h = -99999.0f;
        for (int q = pp; q <= p; ++q) zmaxpass(q, L.x, A.x, h);
        h = h + offset_;
        sink.record(++r, 99999.0f, 99999.0f, h, CODE_LINK);
      }
      pp = p;
      open = true;
      // The pen of the stretch that ends at point j coming in direction d:
      // a stretch is marked done when it is cut, not before.
      auto stretch_to = [d](std::int64_t j) { return d > 0 ? j - 1 : j; };
      sink.record(++r, A.coord, A.x, A.z, CODE_FIRST);
      xr = A.x;
      L = A;
      // The stretch from A is the one found to be left; it is marked now so
      // that a neighbour that cannot be read back does not find it again.
      done(stretch_to(a + d));
      for (std::int64_t j = a + d; d > 0 ? j <= range.last : j >= range.first; j += d) {
        // A stretch already cut ends the zone too.
        if (j != a + d && !todo(stretch_to(j))) break;
        const ChainPoint P = store_.getpt(j);
        if (P.z > PASS_MARK || wrong_way(L.z, P.z)) break;
        sink.record(++r, P.coord, P.x, P.z, CODE_NEXT);
        done(stretch_to(j));
        L = P;
      }
    }
  }
}

// ---- the run -------------------------------------------------------------------

namespace {

class FileSink : public ChainSink {
 public:
  FileSink(BlockFile& res, const std::string& tab) : res_(res), tab_(tab) {}
  void record(std::int64_t r, float coord, float x, float z, int code) override {
    unsigned char rec[16];
    support::put_le32(rec, std::bit_cast<std::uint32_t>(coord));
    support::put_le32(rec + 4, std::bit_cast<std::uint32_t>(x));
    support::put_le32(rec + 8, std::bit_cast<std::uint32_t>(z));
    // The code is stored as an integer, while the three values before it are the bits of 4-byte
    // reals.
    support::put_le32(rec + 12, static_cast<std::uint32_t>(code));
    if (res_.write(r, rec, sizeof rec) != support::OK)
      file_stop(support::RTE_WRITE_FAILED, "write", kResUnit, res_.path(), "write failed");
  }
  void group(std::int64_t first, std::int64_t last) override {
    support::TextFile* f = support::text_unit(kTabUnit);
    // A table row holds the first and last record of a group and two zeros.
    if (f == nullptr || support::write_free(*f, support::FreeLine().i(first).i(last).i(0).i(0)) != support::OK)
      file_stop(support::RTE_WRITE_FAILED, "write", kTabUnit, tab_, "write failed");
  }
  // One star per group shows progress on a console line that run_steepchain ends after the
  // chaining.
  void group_mark() override { support::console_write(" *"); }

 private:
  BlockFile& res_;
  std::string tab_;
};

std::string catalogue_line(int n) {
  char text[partmodel::TB_WIDTH];
  int len = 0;
  partmodel::chtextg(n, text, sizeof text, len);
  return std::string(text, sizeof text);
}

}  // namespace

int run_steepchain() {
  support::ident_set("steepchain");
  // Every input is read and checked before any output is replaced.
  const std::string in_name = expand_tmp("$TMP/outil.usi");
  int st = 0;
  support::openuf(kInputUnit, in_name, 1, st);
  support::SegFile* in = support::seg_unit(kInputUnit);
  if (st != support::OK || in == nullptr)
    file_stop(support::RTE_OPEN_MISSING, "open", kInputUnit, in_name, "file not found");
  PassReader reader(*in);
  PassHeader header;
  st = reader.header(header);
  if (st != support::OK)
    file_stop(st == support::ERR_EOF ? support::RTE_END_OF_FILE : support::RTE_READ_FAILED, "read", kInputUnit, in_name,
              "no header record");

  float par[partmodel::NPAR] = {};
  static char parstr[partmodel::NPAR * partmodel::PARSTR_LEN];
  partmodel::lioutil(par, parstr, partmodel::PARSTR_LEN);

  static char option_lines[10][80];
  int count = 0;
  // Kept on purpose: what optbh.dat holds is not looked at; it turns the
  // option on only when it has at most 10 lines (a longer one fails the read
  // and leaves the option off), as the installations use it.
  partmodel::lirtxt("optbh.dat", &option_lines[0][0], 80, 10, count, st);
  const bool bottom_to_top = st == 0;

  PointStore store;
  store.open();
  std::vector<PassRange> slots;
  bool damaged = false;
  lecusi(reader, store, slots, damaged);
  support::close_unit(kInputUnit);

  const std::string tab_name = expand_tmp("$TMP/qrlfin.tab");
  const std::string res_name = expand_tmp("$TMP/qrlfin.res");
  support::wfbdel(tab_name, st);
  if (support::open_text_unit(kTabUnit, tab_name, support::TextOpen::write_new) != support::OK)
    file_stop(support::RTE_WRITE_FAILED, "open", kTabUnit, tab_name, "cannot create file");
  BlockFile res;
  create_direct(res, kResUnit, res_name, 16);
  support::ouvseq(kLogUnit, "$TMP/journal", 2, st);
  support::TextFile* log = support::text_unit(kLogUnit);

  if (bottom_to_top) support::console_line("option  bottom   to top ");
  const std::string four(4, ' ');
  const std::string l38 = catalogue_line(38);
  const std::string l43 = catalogue_line(43);
  if (log != nullptr) {
    log->write_line(four);
    log->write_line(l38);
    log->write_line(four);
    if (!bottom_to_top) {
      log->write_line(l43);
      log->write_line(four);
    }
  }
  support::console_line(four);
  support::console_line(l38);
  support::console_line(four);
  if (!bottom_to_top) support::console_line(l43);
  support::console_line(four);
  support::console_line(" ");
  support::console_write(" ");

  unsigned char rec1[8];
  support::put_le32(rec1, 0);
  support::put_le32(rec1 + 4, static_cast<std::uint32_t>(partmodel::par_int(par[7])));
  if (res.write(1, rec1, sizeof rec1) != support::OK)
    file_stop(support::RTE_WRITE_FAILED, "write", kResUnit, res_name, "write failed");

  if (damaged)
    support::console_line(" unreadable record in " + in_name + ": reading stopped after pass " +
                          std::to_string(slots.size() - 2));

  FileSink sink(res, tab_name);
  Chainer chainer(store, slots, bottom_to_top, par[19]);
  chainer.run(sink);

  store.close_and_remove();
  if (res.close() != support::OK) file_stop(support::RTE_WRITE_FAILED, "close", kResUnit, res_name, "write failed");
  if (support::close_unit(kTabUnit) != support::OK)
    file_stop(support::RTE_WRITE_FAILED, "close", kTabUnit, tab_name, "write failed");
  support::close_unit(kLogUnit);
  support::console_newline_if_pending();
  return 0;
}

}  // namespace steepzone
