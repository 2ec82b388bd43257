#include "programs/drapeline/facetreader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "partmodel/boxgrid.h"
#include "partmodel/facetfile.h"
#include "partmodel/inputerr.h"
#include "partmodel/params.h"
#include "partmodel/partbase.h"
#include "partmodel/safety.h"
#include "partmodel/toolshape.h"
#include "partmodel/units.h"
#include "support/console.h"
#include "support/fields.h"
#include "support/frames.h"
#include "support/freeform.h"
#include "support/seqfile.h"
#include "support/textnum.h"

namespace facetreader {

namespace ff = partmodel::facetfile;

namespace {

// A surface record held in memory.
struct SurfaceEntry {
  // Word indices into base.res, counted from 1. A start of 0 marks a surface that is passed over;
  // end is the word after the last block, since the block walks go on while end > q.
  std::int64_t start = 0, end = 0;
  int field10 = 0, field11 = 0;
  float reals[7] = {};  // box (frame 1) and the allowance as stored
};

// Words of base.res beyond those held, read a page at a time.
constexpr std::int64_t PAGE_WORDS = 4096;
// A page has one possible slot, its number modulo 256, so loading a page drops the one that held
// the slot. Full slots hold 256 * 4096 = 1048576 words.
constexpr int PAGE_SLOTS = 256;

struct Page {
  std::int64_t first = 0;  // first word; 0 when empty
  std::vector<float> words;
};

// One facet block of the index: its surface, its word and the XY box of its
// defined points in the calculation frame.
struct BlockRef {
  int k;
  std::int64_t q;
  float xmin, xmax, ymin, ymax;
};

// An edge of the query frame whose samples within the tool's reach were not
// all kept (they lay beyond the sampling window): the tool of corner radius
// rho may touch it where no kept sample answers for it.
struct RiskEdge {
  float ax, ay, az, bx, by, bz, rho;
};

struct Reader {
  ff::FacetFiles files;
  bool loaded = false;
  int dim_unit = 0, res_unit = 0;
  int n = 0;
  std::int64_t W = 0;
  std::vector<SurfaceEntry> surf;  // records 2 to min(n, 10000)
  std::vector<float> words;        // words 1 to min(W, 1500000)
  float factor = 1.0f;
  float margin = 0.06f;
  // Entity looked up last by inibase's pass and by lisurf beyond 10000.
  int lisurf_entity = 0;
  bool lisurf_active = false;
  bool read_failed = false;
  std::int64_t total_words = 0;  // words (records) of base.res
  // Tool.
  float r = 0, R = 0;
  float axis[9] = {IDENTITY_MARK, 0, 0, 0, 0, 0, 0, 0, 0};
  std::array<Page, PAGE_SLOTS> pages;
  // Block index (calculation frame), built at the first query.
  bool use_index = true;
  bool index_ready = false;
  std::vector<BlockRef> blocks;     // in surface and word order
  std::vector<std::int64_t> chain;  // (k, q) of every block of every active surface
  std::vector<int> chain_k;
  // The blocks' boxes by block number; long slivers and large faces are
  // the grid's wide boxes.
  partmodel::BoxGrid grid;
  std::vector<int> candidates;
  // Calculation-frame corners of the surfaces held (8 each) and the
  // largest allowance magnitude, for the index.
  std::vector<float> corners;
  float max_allowance = 0;
  // The blocks of the index prepared for the queries of the calculation
  // frame: points and normal in that frame and their highest z; for the
  // corner radius prep_rr, the offset points with their highest z and the
  // most samples the block's edges can give.
  bool prep_ready = false;
  std::vector<std::size_t> prep_first;  // per block: its first real in prep_pts
  std::vector<int> prep_count;
  std::vector<float> prep_pts, prep_normal, prep_zmax, prep_allow;
  bool prep_off_ready = false;
  float prep_rr = 0;
  std::vector<float> prep_off, prep_offmax, prep_offbox;  // offbox: 4 per block
  std::vector<int> prep_samples;
  // The sample points of each prepared block's edges, as echarete places
  // them (blocks of few samples): per block its first edge and sample, per
  // edge its sample count (-1 an undefined end, -2 too long to sample).
  // The blocks that are not wide listed once each, in the index cell of
  // their box's centre, and the largest half extents of those boxes.
  partmodel::CellLists centres;
  float half_x = 0, half_y = 0;
  // What a prepared query reads of every block it meets, together.
  struct Hot {
    float xmin, xmax, ymin, ymax;  // the block's box
    float ox0, ox1, oy0, oy1;      // the offset block's box
    float zmax, offmax;
    int count, samples, k;
  };
  std::vector<Hot> hot;
  std::vector<char> prep_samp_ok;
  std::vector<std::size_t> prep_edge_first, prep_samp_first;
  std::vector<int> prep_edge_n;
  std::vector<float> prep_samp;
  struct Visit {
    int bi;
    float a;
    double top;  // the highest its samples can reach at the query
    float window[4];
  };
  std::vector<std::uint32_t> surf_query;  // the query that last set a surface's window
  std::vector<char> surf_pass;
  std::vector<float> surf_a;
  std::uint32_t query_stamp = 0;
  std::vector<Visit> visits;
  // Heights already answered: (x, y) with the extra radius.
  struct MemoSlot {
    std::uint64_t key = 0;
    std::uint32_t extra = 0;  // the extra radius's bits; all ones: empty
    float z = 0;
  };
  std::vector<MemoSlot> memo;
  std::size_t memo_count = 0;
  // Query tables.
  std::vector<RiskEdge> risky;
  std::vector<Chord> chords;
  std::vector<Sample> samples;
  std::vector<float> block;
};

// Created at the first call and not deleted at exit. A reset keeps the address, so references
// taken before it still lead to the new state.
Reader& rd() {
  static Reader* r = new Reader;
  return *r;
}

void memo_clear() {
  Reader& s = rd();
  s.memo.clear();
  s.memo_count = 0;
}

bool is_identity(const float* m) { return m == nullptr || m[0] == IDENTITY_MARK; }

void apply(const float* m, float* p) {
  if (is_identity(m)) return;
  // The three inputs are copied first because the result goes back into the same point.
  float x = p[0], y = p[1], z = p[2];
  p[0] = m[0] * x + m[1] * y + m[2] * z;
  p[1] = m[3] * x + m[4] * y + m[5] * z;
  p[2] = m[6] * x + m[7] * y + m[8] * z;
}

std::int64_t trunc_word(float v) {
  // Converting a float beyond the range of the integer type is undefined in C++, so such values
  // give 0. Written as a negated range test, it catches a NaN as well.
  if (!(v > -9.0e18f && v < 9.0e18f)) return 0;
  return static_cast<std::int64_t>(v);
}

int trunc_int(float v) {
  if (!(v > -2.0e9f && v < 2.0e9f)) return 0;
  return static_cast<int>(v);
}

// Word q of base.res; false (value 0) when the file does not hold it.
bool word_at(std::int64_t q, float& value) {
  Reader& s = rd();
  value = 0;
  if (q >= 1 && q <= static_cast<std::int64_t>(s.words.size())) {
    value = s.words[static_cast<std::size_t>(q - 1)];
    return true;
  }
  const std::int64_t total = s.total_words;
  if (q < 1 || q > total || !s.files.is_open()) {
    s.read_failed = true;
    return false;
  }
  // Pages start at words 1, 4097, 8193 and so on. For q = 5000 the page number is 4999 / 4096 = 1,
  // so first is 4097, the slot is 1 and the word stands at offset 903.
  const std::int64_t first = ((q - 1) / PAGE_WORDS) * PAGE_WORDS + 1;
  Page& p = s.pages[static_cast<std::size_t>(((q - 1) / PAGE_WORDS) % PAGE_SLOTS)];
  if (p.first != first) {
    // The last page of the file may be short; p.words then has just the words that exist.
    const std::int64_t count = std::min(PAGE_WORDS, total - first + 1);
    p.words.resize(static_cast<std::size_t>(count));
    // The slot is marked empty before the read and labelled after it. A failed read thus cannot
    // leave half-replaced words under the label of the old page.
    p.first = 0;
    if (s.files.read_words(first, count, p.words.data()) != ff::FF_OK) {
      s.read_failed = true;
      return false;
    }
    p.first = first;
  }
  value = p.words[static_cast<std::size_t>(q - first)];
  return true;
}

// Words q to q + n - 1 when they lie beyond those held and in one page
// (the page read when needed); null otherwise.
const float* page_span(std::int64_t q, std::int64_t n) {
  Reader& s = rd();
  const std::int64_t held = static_cast<std::int64_t>(s.words.size());
  // (q + n - 2) / PAGE_WORDS is the page of the last word, q + n - 1. With q = 4090 and n = 10 the
  // last word is 4099, on the next page, and the caller has to read word by word.
  if (q <= held || (q - 1) / PAGE_WORDS != (q + n - 2) / PAGE_WORDS) return nullptr;
  float v;
  if (!word_at(q, v)) return nullptr;
  const Page& p = s.pages[static_cast<std::size_t>(((q - 1) / PAGE_WORDS) % PAGE_SLOTS)];
  if (q + n - p.first > static_cast<std::int64_t>(p.words.size())) return nullptr;
  // The pointer holds until another page is read into the same slot, so the words should be copied
  // out at once.
  return p.words.data() + (q - p.first);
}

// Stop on a model that cannot be verified against: the error lines' first
// and error 11 naming the file, the orderly stop.
[[noreturn]] void model_error(const char* routine, const std::string& file) {
  support::console_free(support::FreeLine().text(std::string("erreur dans ") + routine));
  partmodel::input_error(std::string("sub ") + routine + " " + file);
}

// Activity of entity e through the part database: its record's third field
// is exactly 1.0. Entity 0 names no record: inactive. An entity the part
// database cannot give (no basepart.bas, a record beyond it) stops the run:
// taking its surface for inactive would drop part of the model unseen.
bool entity_active(int e) {
  if (e == 0) return false;
  float rec[partmodel::PB_FIELDS] = {};
  int st = 0;
  partmodel::lirecb(e, rec, st);
  if (st != 0) model_error("inibase", ff::expand_name("$QRLZONE/basepart.bas"));
  return rec[2] == 1.0f;
}

// A value no real part holds (as the windowed base bounds them): not finite,
// or beyond the coordinate limit, where the tool's arithmetic overflows.
bool sound(float v) { return std::isfinite(v) && std::fabs(v) < ff::COORD_LIMIT; }
bool finite3(const float* p) { return sound(p[0]) && sound(p[1]) && sound(p[2]); }

void error_lines(const std::vector<std::string>& lines) {
  for (const std::string& l : lines) support::console_free(support::FreeLine().text(l));
  support::console_pause();
}

// Checks the facet blocks of a surface from its start index: each has a
// count of at least 1 and lies in the file. Appends them to the chain.
bool walk_surface(int k, std::int64_t start, std::int64_t end) {
  Reader& s = rd();
  const std::int64_t total = s.total_words;
  std::int64_t q = start;
  do {
    float kv = 0;
    if (!word_at(q, kv)) return false;
    if (!(kv >= 1.0f)) return false;
    const std::int64_t cnt = trunc_word(kv);
    if (cnt < 1 || cnt > (total - q - 3) / 3) return false;
    s.chain.push_back(q);
    s.chain_k.push_back(k);
    // A point or normal that is no finite number would drop its facet
    // from every query.
    std::int64_t next = q;
    float normal[3];
    int got = 0;
    libres(s.block, got, next, normal);
    if (got < 1) return false;
    bool finite = finite3(normal);
    for (int i = 0; i < got && finite; ++i) finite = finite3(s.block.data() + 3 * i);
    if (!finite) model_error("inibase", s.files.res_path());
    q += 4 + 3 * cnt;
  } while (end > q);
  return true;
}

// Surface k for the queries: false when it is passed over; a its allowance
// and box its box in the query frame (xmin, xmax, ymin, ymax).
bool surface_box(int k, const float* m, float& a, float* qbox, std::int64_t& start, std::int64_t& end) {
  float box[6];
  int f10 = 0, f11 = 0;
  lisurf(k, start, end, box, a, f10, f11);
  // Covers an inactive surface, a number out of range and a record that could not be read; lisurf
  // gives start 0 for the three.
  if (start == 0) return false;
  float c[8][3];
  const Reader& s = rd();
  // build_index has already converted these corners, 24 floats per surface with surface 2 at
  // offset 0, so only the turn into the query frame is left to do.
  const bool held = k <= DIM_HELD && s.index_ready && s.corners.size() >= static_cast<std::size_t>(k - 1) * 24;
  for (int i = 0; i < 8; ++i) {
    if (held) {
      std::memcpy(c[i], &s.corners[static_cast<std::size_t>(k - 2) * 24 + 3 * i], 3 * sizeof(float));
    } else {
      // Corners 0 to 3 have the lower z and 4 to 7 the upper one, in the same order around the
      // box. build_index must keep this order, since its corners replace these.
      const float in[3] = {(i == 0 || i == 3 || i == 4 || i == 7) ? box[0] : box[1], (i % 4 < 2) ? box[2] : box[3],
                           i < 4 ? box[4] : box[5]};
      int st = 0;
      support::repp2c(1, in, c[i], st);
    }
    apply(m, c[i]);
  }
  float lo[2] = {999999.0f, 999999.0f}, hi[2] = {-999999.0f, -999999.0f};
  bool upper = false;
  // If the first three corners keep the lower z of the box, the upper four are taken to project
  // onto the lower four and are left out of the XY box. Otherwise the box may be tilted and the
  // eight corners count.
  for (int i = 0; i < 3; ++i)
    if (std::fabs(c[i][2] - box[4]) > 0.001f) upper = true;
  const int count = upper ? 8 : 4;
  for (int i = 0; i < count; ++i) {
    for (int d = 0; d < 2; ++d) {
      lo[d] = std::min(lo[d], c[i][d]);
      hi[d] = std::max(hi[d], c[i][d]);
    }
  }
  qbox[0] = lo[0];
  qbox[1] = hi[0];
  qbox[2] = lo[1];
  qbox[3] = hi[1];
  return true;
}

// One block at word q of a surface of allowance a, in the query frame.
bool process_block(std::int64_t& q, float a, const float* window, float rr, float R, float x,
                   std::vector<Chord>& chords, int& nc, std::vector<Sample>& samples, int& ns, const float* m,
                   int& status) {
  Reader& s = rd();
  float normal[3];
  int cnt = 0;
  // libres moves q to the next block, which is what carries the callers' loops forward. On failure
  // q stays and cnt is 0, so the query has to end here or the loop would repeat the same block.
  libres(s.block, cnt, q, normal);
  if (cnt < 1) {
    status = 1;
    return false;
  }
  float* b = s.block.data();
  for (int i = 0; i < cnt; ++i) {
    float* p = b + 3 * i;
    // Points beyond 90000 in x are separators, not positions. They stay unconverted so that the
    // later tests on 90000 still recognise them.
    if (p[0] > 90000.0f) continue;
    int st = 0;
    support::repp2c(1, p, p, st);
    apply(m, p);
  }
  int st = 0;
  support::repv2c(1, normal, normal, st);
  for (float& v : normal) v /= s.factor;
  apply(m, normal);
  int flag = 0;
  // The edges are sampled before decalfac because it receives the same points to offset in place.
  // The spheres carry the tool radius themselves and need the facet where it really lies.
  echarete(b, cnt, rr, R, x, samples, ns, flag, a, window, status);
  if (status == 1) return false;
  // flag is 1 when at least one edge is not wholly to one side of the window in x; a block without
  // such an edge is spared the offset and the cut.
  if (flag == 1) {
    decalfac(b, cnt, rr, R, a, normal);
    if (nc > CHORD_PAUSE) support::console_pause();
    cordfac(b, cnt, x, chords, nc);
  }
  return true;
}

// Every block of the index taken into the calculation frame once, as a
// query of that frame takes it (points whose x is above 90000 left as they
// are), with its surface's allowance and its highest defined z.
void prepare_blocks() {
  Reader& s = rd();
  s.prep_ready = false;
  s.prep_off_ready = false;
  s.prep_first.clear();
  s.prep_count.clear();
  s.prep_pts.clear();
  s.prep_normal.clear();
  s.prep_zmax.clear();
  s.prep_allow.clear();
  s.read_failed = false;
  int last_k = -1;
  float a = 0;
  for (const BlockRef& b : s.blocks) {
    if (b.k != last_k) {
      std::int64_t st0, en0;
      float box[6];
      int f10, f11;
      lisurf(b.k, st0, en0, box, a, f10, f11);
      last_k = b.k;
    }
    std::int64_t q = b.q;
    float normal[3];
    int cnt = 0;
    libres(s.block, cnt, q, normal);
    if (cnt < 1 || s.read_failed) return;
    float zmax = -INFINITY;
    for (int i = 0; i < cnt; ++i) {
      float* p = s.block.data() + 3 * i;
      if (p[0] > 90000.0f) continue;
      int st = 0;
      support::repp2c(1, p, p, st);
      if (p[0] <= 90000.0f) zmax = std::max(zmax, p[2]);
    }
    int st = 0;
    support::repv2c(1, normal, normal, st);
    for (float& v : normal) v /= s.factor;
    s.prep_first.push_back(s.prep_pts.size());
    s.prep_count.push_back(cnt);
    s.prep_pts.insert(s.prep_pts.end(), s.block.begin(), s.block.begin() + 3 * cnt);
    s.prep_normal.insert(s.prep_normal.end(), normal, normal + 3);
    s.prep_zmax.push_back(zmax);
    s.prep_allow.push_back(a);
  }
  // The centre lists.
  const std::size_t cells = static_cast<std::size_t>(s.grid.nx()) * static_cast<std::size_t>(s.grid.ny());
  s.half_x = s.half_y = 0;
  std::vector<char> wide(s.blocks.size(), 0);
  for (int bi : s.grid.wide()) wide[static_cast<std::size_t>(bi)] = 1;
  std::vector<int> none;
  s.centres.build(
      s.grid.nx(), s.grid.ny(), s.blocks.size(), 1,
      [&](std::size_t bi, partmodel::CellLists::Span& sp) {
        if (wide[bi]) return false;
        const BlockRef& b = s.blocks[bi];
        const float cx = 0.5f * (b.xmin + b.xmax), cy = 0.5f * (b.ymin + b.ymax);
        s.half_x = std::max({s.half_x, cx - b.xmin, b.xmax - cx});
        s.half_y = std::max({s.half_y, cy - b.ymin, b.ymax - cy});
        sp.ix0 = sp.ix1 = s.grid.col(cx);
        sp.iy0 = sp.iy1 = s.grid.row(cy);
        return true;
      },
      none);
  s.prep_ready = cells > 0;
}

// The prepared blocks offset for the corner radius rr (as decalfac offsets
// a block in a query), their highest offset z (points the cut can use) and
// the most samples their edges give.
void prepare_offsets(float rr) {
  Reader& s = rd();
  const std::size_t nb = s.prep_count.size();
  s.prep_off.resize(s.prep_pts.size());
  s.prep_offmax.assign(nb, -INFINITY);
  s.prep_offbox.assign(4 * nb, 0.0f);
  s.prep_samples.assign(nb, 0);
  s.prep_samp_ok.assign(nb, 0);
  s.prep_edge_first.assign(nb, 0);
  s.prep_samp_first.assign(nb, 0);
  s.prep_edge_n.clear();
  s.prep_samp.clear();
  for (std::size_t bi = 0; bi < nb; ++bi) {
    const int cnt = s.prep_count[bi];
    const float a = s.prep_allow[bi];
    float* b = s.prep_off.data() + s.prep_first[bi];
    std::copy_n(s.prep_pts.data() + s.prep_first[bi], 3 * cnt, b);
    float normal[3] = {s.prep_normal[3 * bi], s.prep_normal[3 * bi + 1], s.prep_normal[3 * bi + 2]};
    decalfac(b, cnt, rr, s.R, a, normal);
    float top = -INFINITY, box[4] = {INFINITY, -INFINITY, INFINITY, -INFINITY};
    for (int i = 0; i < cnt; ++i) {
      const float* p = b + 3 * i;
      if (!(p[2] <= 90000.0f)) continue;
      top = std::max(top, p[2]);
      box[0] = std::min(box[0], p[0]);
      box[1] = std::max(box[1], p[0]);
      box[2] = std::min(box[2], p[1]);
      box[3] = std::max(box[3], p[1]);
    }
    s.prep_offmax[bi] = top;
    std::copy_n(box, 4, s.prep_offbox.data() + 4 * bi);
    float t = s.margin + rr + a;
    if (t < 0.2f) t = 0.2f;
    float st = 2.0f * std::sqrt(t * t - (rr + a) * (rr + a));
    if (!(st > 0.0f) || !std::isfinite(st)) st = t;
    const float* r = s.prep_pts.data() + s.prep_first[bi];
    long long cap = 0;
    for (int i = 0; i + 1 < cnt; ++i) {
      const float* p = r + 3 * i;
      const float* q = p + 3;
      if (p[0] > 90000.0f || q[0] > 90000.0f) continue;
      const float dx = q[0] - p[0], dy = q[1] - p[1], dz = q[2] - p[2];
      const float L = std::sqrt(static_cast<float>(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy +
                                                   static_cast<double>(dz) * dz));
      const float steps = L / st;
      if (!(steps < 1.0e7f)) continue;
      cap += static_cast<long long>(steps) + 3;
    }
    s.prep_samples[bi] = static_cast<int>(std::min<long long>(cap, 1LL << 30));
    s.prep_edge_first[bi] = s.prep_edge_n.size();
    s.prep_samp_first[bi] = s.prep_samp.size() / 3;
    s.prep_samp_ok[bi] = cap <= 4096;
    if (!s.prep_samp_ok[bi]) continue;
    for (int i = 0; i + 1 < cnt; ++i) {
      const float* p = r + 3 * i;
      const float* q = p + 3;
      if (p[0] > 90000.0f || q[0] > 90000.0f) {
        s.prep_edge_n.push_back(-1);
        continue;
      }
      const float dx = q[0] - p[0], dy = q[1] - p[1], dz = q[2] - p[2];
      const float L = std::sqrt(static_cast<float>(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy +
                                                   static_cast<double>(dz) * dz));
      const float steps = L / st;
      if (!(steps < 1.0e7f)) {
        s.prep_edge_n.push_back(-2);
        continue;
      }
      const int m = static_cast<int>(steps) + 1;
      s.prep_edge_n.push_back(m + 1);
      for (int j = 0; j <= m; ++j) {
        const float f = static_cast<float>(j) / static_cast<float>(m);
        s.prep_samp.insert(s.prep_samp.end(), {p[0] + f * dx, p[1] + f * dy, p[2] + f * dz});
      }
    }
  }
  s.hot.resize(nb);
  for (std::size_t bi = 0; bi < nb; ++bi) {
    const BlockRef& b = s.blocks[bi];
    const float* ob = s.prep_offbox.data() + 4 * bi;
    s.hot[bi] = {b.xmin,
                 b.xmax,
                 b.ymin,
                 b.ymax,
                 ob[0],
                 ob[1],
                 ob[2],
                 ob[3],
                 s.prep_zmax[bi],
                 s.prep_offmax[bi],
                 s.prep_count[bi],
                 s.prep_samples[bi],
                 b.k};
  }
  s.prep_rr = rr;
  s.prep_off_ready = true;
}

// The block index over the calculation frame's XY.
void build_index() {
  Reader& s = rd();
  s.index_ready = false;
  s.blocks.clear();
  s.corners.assign(static_cast<std::size_t>(std::max(0, std::min(s.n, DIM_HELD) - 1)) * 24, 0);
  s.max_allowance = 0;
  for (int k = 2; k <= std::min(s.n, DIM_HELD); ++k) {
    const SurfaceEntry& e = s.surf[static_cast<std::size_t>(k - 2)];
    const float* box = e.reals;
    for (int i = 0; i < 8; ++i) {
      const float in[3] = {(i == 0 || i == 3 || i == 4 || i == 7) ? box[0] : box[1], (i % 4 < 2) ? box[2] : box[3],
                           i < 4 ? box[4] : box[5]};
      int st = 0;
      support::repp2c(1, in, &s.corners[static_cast<std::size_t>(k - 2) * 24 + 3 * i], st);
    }
  }
  int last_k = -1;
  for (std::size_t i = 0; i < s.chain.size(); ++i) {
    const int k = s.chain_k[i];
    if (k != last_k) {
      std::int64_t st0, en0;
      float box[6], a;
      int f10, f11;
      lisurf(k, st0, en0, box, a, f10, f11);
      s.max_allowance = std::max(s.max_allowance, std::fabs(a));
      last_k = k;
    }
    std::int64_t q = s.chain[i];
    float normal[3];
    int cnt = 0;
    libres(s.block, cnt, q, normal);
    BlockRef br{k, s.chain[i], 1e30f, -1e30f, 1e30f, -1e30f};
    for (int j = 0; j < cnt; ++j) {
      float* p = s.block.data() + 3 * j;
      if (p[0] > 90000.0f) continue;
      int st = 0;
      support::repp2c(1, p, p, st);
      if (!std::isfinite(p[0]) || !std::isfinite(p[1])) continue;
      br.xmin = std::min(br.xmin, p[0]);
      br.xmax = std::max(br.xmax, p[0]);
      br.ymin = std::min(br.ymin, p[1]);
      br.ymax = std::max(br.ymax, p[1]);
    }
    if (br.xmin > br.xmax) continue;  // no defined point: no edge, no chord
    s.blocks.push_back(br);
  }
  std::vector<partmodel::GridBox> boxes;
  boxes.reserve(s.blocks.size());
  for (const BlockRef& b : s.blocks) boxes.push_back({b.xmin, b.xmax, b.ymin, b.ymax, static_cast<int>(boxes.size())});
  s.grid.build(boxes, 2048.0);
  s.index_ready = true;
  prepare_blocks();
}

// Whether the matrix turns about z only (the segment frames and the
// identity), so that a query rectangle maps to an XY box.
bool planar(const float* m) {
  // With a tilted matrix the height would mix into x and y, and the XY boxes of the index would no
  // longer tell which blocks a query reaches.
  return is_identity(m) || (m[2] == 0 && m[5] == 0 && m[6] == 0 && m[7] == 0 && m[8] == 1.0f);
}

// Height of the reference point (the corner centres) of the tool of corner
// radius e.rho and corner-centre distance R at (x, y) resting on the edge:
// the highest contact along it (-inf when the tool cannot reach it). A
// point at horizontal distance d from the axis is met at its z plus rho
// under the flat (d <= R), else plus sqrt(rho^2 - (d - R)^2); d is convex
// along the edge and that addition concave and falling in d, so the height
// is concave along the edge and a golden-section search finds its top.
double edge_height(const RiskEdge& e, float R, float x, float y) {
  const double rho = e.rho, reach = static_cast<double>(R) + rho;
  if (!(rho > 0.0)) return -INFINITY;
  const double fx = static_cast<double>(e.ax) - x, fy = static_cast<double>(e.ay) - y;
  const double dx = static_cast<double>(e.bx) - e.ax, dy = static_cast<double>(e.by) - e.ay;
  const double dz = static_cast<double>(e.bz) - e.az;
  const double qa = dx * dx + dy * dy, qb = 2.0 * (fx * dx + fy * dy), qc = fx * fx + fy * fy - reach * reach;
  double s0 = 0.0, s1 = 1.0;
  if (qa < 1e-18) {
    if (qc > 0.0) return -INFINITY;
  } else {
    const double disc = qb * qb - 4.0 * qa * qc;
    if (disc < 0.0) return -INFINITY;
    const double sq = std::sqrt(disc);
    s0 = std::max(0.0, (-qb - sq) / (2.0 * qa));
    s1 = std::min(1.0, (-qb + sq) / (2.0 * qa));
    if (s0 > s1) return -INFINITY;
  }
  auto h = [&](double t) {
    const double px = fx + t * dx, py = fy + t * dy;
    const double d = std::sqrt(px * px + py * py);
    const double c = d <= R ? rho : std::sqrt(std::max(0.0, rho * rho - (d - R) * (d - R)));
    return static_cast<double>(e.az) + t * dz + c;
  };
  constexpr double G = 0.6180339887498949;
  double lo = s0, hi = s1;
  double m1 = hi - G * (hi - lo), m2 = lo + G * (hi - lo);
  double h1 = h(m1), h2 = h(m2);
  for (int i = 0; i < 60 && hi - lo > 1e-12; ++i) {
    if (h1 < h2) {
      lo = m1;
      m1 = m2;
      h1 = h2;
      m2 = lo + G * (hi - lo);
      h2 = h(m2);
    } else {
      hi = m2;
      m2 = m1;
      h2 = h1;
      m1 = hi - G * (hi - lo);
      h1 = h(m1);
    }
  }
  return std::max({h(s0), h(s1), h1, h2});
}

// Heights the sampled edges leave more than this below an edge the tool
// reaches are raised to that edge's exact contact; heights within it are
// the sampling's own and stay as they are.
constexpr double RISK_TOLERANCE = 0.005;

void raise_on_risky_edges(float R, float x, float y, float& z) {
  const Reader& s = rd();
  double best = -INFINITY;
  for (const RiskEdge& e : s.risky) {
    const float reach = R + e.rho;
    if (std::min(e.ay, e.by) > y + reach || std::max(e.ay, e.by) < y - reach || std::min(e.ax, e.bx) > x + reach ||
        std::max(e.ax, e.bx) < x - reach)
      continue;
    best = std::max(best, edge_height(e, R, x, y));
  }
  if (best > static_cast<double>(z) + RISK_TOLERANCE) z = static_cast<float>(best);
}

}  // namespace

// ---- model -------------------------------------------------------------------------

void fixmarge(float margin) {
  Reader& s = rd();
  s.margin = margin;
  s.prep_off_ready = false;
  memo_clear();
}

int surface_count() { return rd().loaded ? rd().n : 0; }
std::int64_t word_count() { return rd().loaded ? rd().W : 0; }

void inibase(int dim_unit, int res_unit, int& status) {
  Reader& s = rd();
  facetreader_reset_for_tests();
  fixmarge(0.06f);
  partmodel::facunit(s.factor);
  s.dim_unit = dim_unit;
  s.res_unit = res_unit;
  status = 0;
  const std::vector<std::string> absent = {"erreur dans inibase", "les fichiers base.dim et base.res sont absents",
                                           "ils sont crees a partir de facet.res par basebuild >2.1"};
  auto damaged = [&](const std::string& file) {
    error_lines({"erreur dans inibase", "fichier illisible ou incomplet : " + file});
    s.files.close();
    s.surf.clear();
    s.words.clear();
    s.chain.clear();
    s.chain_k.clear();
    s.n = 0;
    s.W = 0;
    status = 1;
  };
  if (s.files.open() != ff::FF_OK) {
    error_lines(absent);
    status = 1;
    return;
  }
  int n = 0;
  const int cst = s.files.read_count(n);
  if (cst == ff::FF_SHORT || cst == ff::FF_READ) {
    s.files.close();
    error_lines(absent);
    status = 1;
    return;
  }
  if (cst != ff::FF_OK) return damaged(s.files.dim_path());
  s.n = n;
  s.total_words = s.files.word_count();
  // Surface records held, with their activity.
  int last_entity = 0;
  bool last_active = false;
  ff::SurfaceRecord rec;
  const int held = std::min(n, DIM_HELD);
  s.surf.assign(static_cast<std::size_t>(std::max(0, held - 1)), SurfaceEntry{});
  for (int k = 2; k <= held; ++k) {
    if (s.files.read_surface(k, rec) != ff::FF_OK) return damaged(s.files.dim_path());
    SurfaceEntry& e = s.surf[static_cast<std::size_t>(k - 2)];
    e.start = rec.start;
    e.end = rec.end;
    std::memcpy(e.reals, rec.box, sizeof rec.box);
    e.reals[6] = rec.allowance;
    e.field10 = trunc_int(rec.field10);
    e.field11 = rec.entity;
    if (rec.entity != last_entity) {
      last_active = entity_active(rec.entity);
      last_entity = rec.entity;
    }
    if (!last_active) e.start = 0;
  }
  // Facet data: W words, the end index of the last record minus one.
  if (s.files.read_surface(n, rec) != ff::FF_OK) return damaged(s.files.dim_path());
  s.W = std::max<std::int64_t>(0, rec.end - 1);
  if (s.W > s.files.word_count()) return damaged(s.files.res_path());
  const std::int64_t cached = std::min(s.W, WORDS_HELD);
  s.words.assign(static_cast<std::size_t>(cached), 0.0f);
  if (cached > 0 && s.files.read_words(1, cached, s.words.data()) != ff::FF_OK) return damaged(s.files.res_path());
  s.loaded = true;
  // Every facet block of every active surface, checked against the file.
  for (int k = 2; k <= n; ++k) {
    std::int64_t start, end;
    float box[6], a;
    int f10, f11;
    lisurf(k, start, end, box, a, f10, f11);
    if (s.read_failed) return damaged(s.files.dim_path());
    if (start == 0) continue;
    // A box or allowance that is no finite number would pass the surface
    // over in every query; an absurd one overflows the tool's arithmetic.
    bool finite = sound(a);
    for (float v : box) finite = finite && sound(v);
    if (!finite) model_error("inibase", s.files.dim_path());
    ff::SurfaceRecord chk;
    chk.start = start;
    chk.end = end;
    if (s.files.check_indices(chk) != ff::FF_OK || !walk_surface(k, start, end)) return damaged(s.files.res_path());
  }
  s.read_failed = false;
}

// Gives surface k from memory or, past DIM_HELD, from the file. Out of range or on a failed read
// the results are 0. The allowance is scaled by the unit factor, while the box stays as stored and
// the caller converts it.
void lisurf(int k, std::int64_t& start, std::int64_t& end, float* box, float& allowance, int& field10, int& field11) {
  Reader& s = rd();
  start = end = 0;
  field10 = field11 = 0;
  allowance = 0;
  std::fill(box, box + 6, 0.0f);
  if (k < 2 || k > s.n) return;
  if (k <= DIM_HELD) {
    const SurfaceEntry& e = s.surf[static_cast<std::size_t>(k - 2)];
    start = e.start;
    end = e.end;
    std::memcpy(box, e.reals, 6 * sizeof(float));
    allowance = e.reals[6] * s.factor;
    field10 = e.field10;
    field11 = e.field11;
    return;
  }
  ff::SurfaceRecord rec;
  if (s.files.read_surface(k, rec) != ff::FF_OK) {
    s.read_failed = true;
    return;
  }
  start = rec.start;
  end = rec.end;
  std::memcpy(box, rec.box, 6 * sizeof(float));
  allowance = rec.allowance * s.factor;
  field10 = trunc_int(rec.field10);
  field11 = rec.entity;
  // Asks the database again when the entity changes. The first record past those held also forces
  // it, so a pass over these records does not start with an answer kept from an earlier pass.
  if (field11 != s.lisurf_entity || k == DIM_HELD + 1) {
    s.lisurf_active = entity_active(field11);
    s.lisurf_entity = field11;
  }
  if (!s.lisurf_active) start = 0;
}

void limotr(float& value, std::int64_t q) { word_at(q, value); }

void limoti(int& value, std::int64_t q) {
  float v = 0;
  word_at(q, v);
  value = trunc_int(v);
}

// Reads the block at word q: the count, three words of normal, then the points. On success q moves
// to the next block; on failure count is 0, q stays and read_failed is set.
void libres(std::vector<float>& block, int& count, std::int64_t& q, float* normal) {
  Reader& s = rd();
  count = 0;
  float kv = 0;
  if (!word_at(q, kv) || !(kv >= 1.0f)) {
    s.read_failed = true;
    return;
  }
  const std::int64_t total = s.total_words;
  const std::int64_t cnt = trunc_word(kv);
  if (cnt < 1 || cnt > (total - q - 3) / 3 || cnt > 100000000) {
    s.read_failed = true;
    return;
  }
  block.resize(static_cast<std::size_t>(3 * cnt));
  const std::int64_t held = static_cast<std::int64_t>(s.words.size());
  // The last word of the block is q + 3 + 3 * cnt. It has to lie within the held words for the
  // straight copy.
  if (q + 3 + 3 * cnt <= held) {
    const float* w = s.words.data() + (q - 1);
    std::memcpy(normal, w + 1, 3 * sizeof(float));
    std::memcpy(block.data(), w + 4, static_cast<std::size_t>(3 * cnt) * sizeof(float));
  } else if (const float* w = page_span(q, 4 + 3 * cnt)) {
    std::memcpy(normal, w + 1, 3 * sizeof(float));
    std::memcpy(block.data(), w + 4, static_cast<std::size_t>(3 * cnt) * sizeof(float));
  } else {
    // Reached when the block crosses from the held words into the pages or from one page to
    // another; word_at finds the right source for each word.
    for (int i = 0; i < 3; ++i) word_at(q + 1 + i, normal[i]);
    for (std::int64_t i = 0; i < 3 * cnt; ++i) word_at(q + 4 + i, block[static_cast<std::size_t>(i)]);
    if (s.read_failed) return;
  }
  count = static_cast<int>(cnt);
  q += 4 + 3 * cnt;
}

// ---- tool and frames ---------------------------------------------------------------

void limulrep(int n, float* matrix) {
  // repdefe below is not given the matrix, so the mark written here is what the caller gets.
  matrix[0] = IDENTITY_MARK;
  const std::string name = support::nomout(n, ".mul");
  float f = 1.0f;
  partmodel::facunit(f);
  int k = 3, st = 0;
  support::repdefe(k, f, name, st);
}

namespace {

// Whether some active surface meets the machining window of tool path n
// (PAR(13) to PAR(16) of $TMP/outil.par, or the window of its .mul file),
// widened by 100 as the projection set-up loads its part; the boxes are
// taken into the calculation frame. True when no window can be read.
bool model_meets_window(int n) {
  std::vector<float> par(partmodel::NPAR, 0.0f);
  std::vector<char> parstr(static_cast<std::size_t>(partmodel::NPAR) * partmodel::PARSTR_LEN, ' ');
  int lines = 0;
  if (partmodel::liparn(0, par.data(), parstr.data(), partmodel::PARSTR_LEN, &lines) != 0 || lines == 0) return true;
  float xmin = par[12], xmax = par[13], ymin = par[14], ymax = par[15];
  partmodel::limul(n, xmin, xmax, ymin, ymax);
  xmin -= 100.0f;
  xmax += 100.0f;
  ymin -= 100.0f;
  ymax += 100.0f;
  const Reader& s = rd();
  for (int k = 2; k <= s.n; ++k) {
    float a = 0, qbox[4];
    std::int64_t start = 0, end = 0;
    if (!surface_box(k, s.axis, a, qbox, start, end)) continue;
    if (qbox[1] + a >= xmin && qbox[0] - a <= xmax && qbox[3] + a >= ymin && qbox[2] - a <= ymax) return true;
  }
  return false;
}

}  // namespace

void inioutb(float r, float R, int n) {
  Reader& s = rd();
  limulrep(n, s.axis);
  s.r = r;
  s.R = R > 0.0f ? R : 0.0f;
  s.index_ready = false;
  s.prep_ready = false;
  memo_clear();
  // A model none of whose active surfaces meets the window is another
  // part's: every height over it would be taken for empty ground.
  if (s.loaded && !model_meets_window(n)) model_error("inioutb", s.files.dim_path());
}

// ---- queries -----------------------------------------------------------------------

namespace {

// The heights of the chords that hold y, then of the edge samples that
// reach it, each taken when it is higher than z (in the order given: a
// sample's gate compares with the z reached so far).
void raise_on_chords(const Chord* chords, int nc, float y, float& z) {
  for (int i = 0; i < nc; ++i) {
    const Chord& c = chords[i];
    float h;
    if (partmodel::chord_height({c.ya, c.za}, {c.yb, c.zb}, y, h) && h > z) z = h;
  }
}

void raise_on_samples(float R, const Sample* samples, int ns, float y, float& z) {
  for (int i = 0; i < ns; ++i) {
    const Sample& sm = samples[i];
    if (!(sm.z + sm.radius > z)) continue;
    float h;
    if (partmodel::point_contact({sm.radius, R}, std::fabs(sm.y - y), sm.w2, sm.z, false, h) && h > z) z = h;
  }
}

void collect_in_box(float bx0, float bx1, float by0, float by1);

// The blocks of the index whose XY box may meet the query's reach (x and
// y minimum to maximum in the query frame), in block order, into
// s.candidates.
void collect_candidates(float rr, float R, float x, float ymin, float ymax, const float* matrix) {
  Reader& s = rd();
  // The query's reach in its frame, widened beyond any offset.
  const float ext =
      std::fabs(rr) + R + s.max_allowance + 0.05f + 1e-5f * (std::fabs(x) + std::fabs(ymin) + std::fabs(ymax));
  const float u[2] = {x - ext, x + ext}, v[2] = {ymin - ext, ymax + ext};
  float bx0 = 1e30f, bx1 = -1e30f, by0 = 1e30f, by1 = -1e30f;
  for (float uu : u)
    for (float vv : v) {
      float px = uu, py = vv, pz = 0;
      if (!is_identity(matrix)) versglob(uu, vv, 0, px, py, pz, matrix);
      bx0 = std::min(bx0, px);
      bx1 = std::max(bx1, px);
      by0 = std::min(by0, py);
      by1 = std::max(by1, py);
    }
  const float pad = 1e-4f * (std::fabs(bx0) + std::fabs(bx1) + std::fabs(by0) + std::fabs(by1)) + 0.01f;
  collect_in_box(bx0 - pad, bx1 + pad, by0 - pad, by1 + pad);
}

// The blocks of the index whose XY box meets [bx0, bx1] x [by0, by1], in
// block order, into s.candidates.
void collect_in_box(float bx0, float bx1, float by0, float by1) {
  Reader& s = rd();
  s.grid.collect(bx0, bx1, by0, by1, s.candidates, [&](int bi) {
    const BlockRef& b = s.blocks[static_cast<std::size_t>(bi)];
    return !(b.xmax < bx0 || b.xmin > bx1 || b.ymax < by0 || b.ymin > by1);
  });
}

// Memo of the heights answered since the model, the tool, the margin or
// the frame last changed.
constexpr std::size_t MEMO_SLOTS = std::size_t{1} << 18;
constexpr std::uint32_t MEMO_EMPTY = 0xFFFFFFFFu;

std::uint64_t memo_key(float x, float y) {
  std::uint32_t a, b;
  std::memcpy(&a, &x, 4);
  std::memcpy(&b, &y, 4);
  return (static_cast<std::uint64_t>(a) << 32) | b;
}

std::size_t memo_slot(std::uint64_t key) {
  return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> 46) & (MEMO_SLOTS - 1);
}

bool memo_get(float x, float y, float extra, float& z) {
  const Reader& s = rd();
  if (s.memo.empty()) return false;
  const std::uint64_t key = memo_key(x, y);
  std::uint32_t e;
  std::memcpy(&e, &extra, 4);
  for (std::size_t i = memo_slot(key);; i = (i + 1) & (MEMO_SLOTS - 1)) {
    const Reader::MemoSlot& m = s.memo[i];
    if (m.extra == MEMO_EMPTY) return false;
    if (m.key == key && m.extra == e) {
      z = m.z;
      return true;
    }
  }
}

void memo_put(float x, float y, float extra, float z) {
  Reader& s = rd();
  if (s.memo.empty() || s.memo_count >= MEMO_SLOTS / 2) {
    s.memo.assign(MEMO_SLOTS, Reader::MemoSlot{0, MEMO_EMPTY, 0.0f});
    s.memo_count = 0;
  }
  const std::uint64_t key = memo_key(x, y);
  std::uint32_t e;
  std::memcpy(&e, &extra, 4);
  std::size_t i = memo_slot(key);
  if (e == MEMO_EMPTY) return;  // an extra radius that is no number
  while (s.memo[i].extra != MEMO_EMPTY) {
    if (s.memo[i].key == key && s.memo[i].extra == e) return;
    i = (i + 1) & (MEMO_SLOTS - 1);
  }
  s.memo[i] = {key, e, z};
  ++s.memo_count;
}

// The blocks whose XY box meets [bx0, bx1] x [by0, by1], in no order, into
// s.candidates: those not wide through the cells of their centres (the box
// widened by the largest half extents), then the wide ones.
void collect_by_centre(float bx0, float bx1, float by0, float by1) {
  Reader& s = rd();
  s.candidates.clear();
  const float px = s.half_x + 1e-3f + 1e-5f * (std::fabs(bx0) + std::fabs(bx1));
  const float py = s.half_y + 1e-3f + 1e-5f * (std::fabs(by0) + std::fabs(by1));
  const int i0 = s.grid.col(bx0 - px), i1 = s.grid.col(bx1 + px);
  const int j0 = s.grid.row(by0 - py), j1 = s.grid.row(by1 + py);
  for (int j = j0; j <= j1; ++j)
    s.centres.visit_row(j, i0, i1, [&](std::uint32_t bi) {
      const Reader::Hot& b = s.hot[bi];
      if (!(b.xmax < bx0 || b.xmin > bx1 || b.ymax < by0 || b.ymin > by1)) s.candidates.push_back(static_cast<int>(bi));
    });
  for (int bi : s.grid.wide()) {
    const Reader::Hot& b = s.hot[static_cast<std::size_t>(bi)];
    if (b.xmax < bx0 || b.xmin > bx1 || b.ymax < by0 || b.ymin > by1) continue;
    s.candidates.push_back(bi);
  }
}

// echarete over a prepared block whose sample points are held: the same
// samples in the same order and the same edges beyond the window (the
// query has made sure that the sample table cannot fill).
void echarete_prepared(std::size_t bi, float rr, float R, float x, std::vector<Sample>& samples, int& ns, float a,
                       const float* window) {
  Reader& s = rd();
  float t = s.margin + rr + a;
  if (t < 0.2f) t = 0.2f;
  const float band = std::max(0.0f, t - (rr + a));
  const float rx0 = window[0] - band, rx1 = window[1] + band, ry0 = window[2] - band, ry1 = window[3] + band;
  const float ylo = window[2] - 1e-5f * (std::fabs(window[2]) + 1.0f);
  const float yhi = window[3] + 1e-5f * (std::fabs(window[3]) + 1.0f);
  const int k = s.prep_count[bi];
  const float* block = s.prep_pts.data() + s.prep_first[bi];
  const int* en = s.prep_edge_n.data() + s.prep_edge_first[bi];
  const float* sp = s.prep_samp.data() + 3 * s.prep_samp_first[bi];
  auto at_risk = [&](const float* p, const float* q) {
    s.risky.push_back({p[0], p[1], p[2], q[0], q[1], q[2], rr + a});
  };
  if (samples.size() < static_cast<std::size_t>(ns + s.prep_samples[bi]))
    samples.resize(static_cast<std::size_t>(ns + s.prep_samples[bi]) * 2);
  for (int i = 0; i + 1 < k; ++i) {
    const float* p = block + 3 * i;
    const float* q = p + 3;
    const int n = en[i];
    if (n == -1) continue;
    const float* e = sp;
    if (n > 0) sp += 3 * n;
    if ((p[0] < window[0] && q[0] < window[0]) || (p[0] > window[1] && q[0] > window[1])) {
      if (!((p[0] < rx0 && q[0] < rx0) || (p[0] > rx1 && q[0] > rx1) || (p[1] < ry0 && q[1] < ry0) ||
            (p[1] > ry1 && q[1] > ry1)))
        at_risk(p, q);
      continue;
    }
    if ((p[1] < ylo && q[1] < ylo) || (p[1] > yhi && q[1] > yhi)) {
      if (!((p[1] < ry0 && q[1] < ry0) || (p[1] > ry1 && q[1] > ry1))) at_risk(p, q);
      continue;
    }
    bool dropped = false;
    for (int j = 0; j < n; ++j, e += 3) {
      const float px = e[0], py = e[1], pz = e[2];
      if (!(window[0] <= px && px <= window[1] && window[2] <= py && py <= window[3])) {
        if (!dropped && rx0 <= px && px <= rx1 && ry0 <= py && py <= ry1) {
          dropped = true;
          at_risk(p, q);
        }
        continue;
      }
      const float w = px - x;
      Sample& sm = samples[static_cast<std::size_t>(ns++)];
      if (R != 0.0f)
        sm = {py, pz, t, w * w};
      else
        sm = {py, pz, std::sqrt(t * t - w * w), 0.0f};
    }
  }
}

// calvalz in the calculation frame over the prepared blocks, in the walk's
// order: the chords first (their highest holding y: a block whose offset
// points all lie at or below it cannot raise it), then the edge samples
// block by block (a block whose samples all stand at or below the height
// reached so far fails every sample's gate, as in the walk), then the
// edges beyond the window. The height is the walk's. False when the query
// must take the walk: the index off, a record or word that cannot be read,
// tables of one query that could fill (the pause, the sample limit).
bool prepared_query(float x, float y, float rr, float& z) {
  Reader& s = rd();
  if (!s.use_index || !s.loaded || !is_identity(s.axis)) return false;
  if (!s.index_ready) build_index();
  if (!s.prep_ready) return false;
  if (!s.prep_off_ready || std::memcmp(&s.prep_rr, &rr, sizeof rr) != 0) prepare_offsets(rr);
  const float R = s.R;
  const float ymin = y - rr - R, ymax = y + rr + R;
  const float xmin = x - rr - R, xmax = x + R + rr;
  s.risky.clear();
  s.read_failed = false;
  z = NO_CONTACT;
  if (s.blocks.empty()) return true;
  // Blocks farther from (x, y) than the samples' reach (t + R) and the
  // offset's (rr + |a| + R) give nothing: no sample in the window, no
  // chord holding y, no edge in the band beyond it.
  const float tmax = std::max(s.margin + rr + s.max_allowance, 0.2f);
  const float reach =
      std::max(tmax, std::fabs(rr) + s.max_allowance) + R + 0.05f + 1e-5f * (std::fabs(x) + std::fabs(y));
  collect_by_centre(x - reach, x + reach, y - reach, y + reach);
  s.visits.clear();
  long long chords_cap = 0, samples_cap = 0;
  // Each surface's window, once a query.
  if (s.surf_query.size() != static_cast<std::size_t>(s.n) + 1) {
    s.surf_query.assign(static_cast<std::size_t>(s.n) + 1, 0);
    s.surf_pass.assign(static_cast<std::size_t>(s.n) + 1, 0);
    s.surf_a.assign(static_cast<std::size_t>(s.n) + 1, 0.0f);
  }
  if (++s.query_stamp == 0) {
    std::fill(s.surf_query.begin(), s.surf_query.end(), 0);
    s.query_stamp = 1;
  }
  auto below = [](double top, float z0) { return top + 1e-4 + 1e-6 * std::fabs(top) <= z0; };
  // The chords first, in any order: a block is cut only where the plane
  // crosses its offset box (ends within 0.001 of the plane move by 0.001)
  // around y, and when its offset points can still raise the height.
  float zc = NO_CONTACT;
  for (int ci : s.candidates) {
    const std::size_t bi = static_cast<std::size_t>(ci);
    const Reader::Hot& b = s.hot[bi];
    const std::size_t k = static_cast<std::size_t>(b.k);
    if (s.surf_query[k] != s.query_stamp) {
      s.surf_query[k] = s.query_stamp;
      float qbox[4], sa = 0;
      std::int64_t start = 0, end = 0;
      s.surf_pass[k] = surface_box(b.k, s.axis, sa, qbox, start, end) && qbox[1] + sa >= xmin && qbox[0] - sa <= xmax &&
                       qbox[3] + sa >= ymin && qbox[2] - sa <= ymax;
      s.surf_a[k] = sa;
    }
    if (!s.surf_pass[k]) continue;
    const float a = s.surf_a[k];
    const float window[4] = {xmin - a, xmax + a, ymin - a, ymax + a};
    const int cnt = b.count;
    chords_cap += cnt / 2;
    samples_cap += b.samples;
    if (x >= b.ox0 - 0.002f && x <= b.ox1 + 0.002f && y >= b.oy0 - 0.001f && y <= b.oy1 + 0.001f &&
        !below(b.offmax, zc)) {
      const float* r = s.prep_pts.data() + s.prep_first[bi];
      bool flag = false;
      for (int i = 0; i + 1 < cnt && !flag; ++i) {
        const float* p = r + 3 * i;
        const float* q = p + 3;
        if (p[0] > 90000.0f || q[0] > 90000.0f) continue;
        flag = !((p[0] < window[0] && q[0] < window[0]) || (p[0] > window[1] && q[0] > window[1]));
      }
      if (flag) {
        s.block.assign(s.prep_off.begin() + static_cast<std::ptrdiff_t>(s.prep_first[bi]),
                       s.prep_off.begin() + static_cast<std::ptrdiff_t>(s.prep_first[bi] + 3 * cnt));
        int nc = 0;
        cordfac(s.block.data(), cnt, x, s.chords, nc);
        raise_on_chords(s.chords.data(), nc, y, zc);
      }
    }
    // Samples farther from (x, y) than t + R reach nothing, nor do the
    // edges beyond the window there.
    float t = s.margin + rr + a;
    if (t < 0.2f) t = 0.2f;
    const double zmax = b.zmax;
    if (below(zmax + t, zc)) continue;  // never above the chords
    // No sample rises above its edge by more than its sphere (or torus)
    // at the block's least distance from (x, y): the squares with a slack
    // for their rounding, and the root taken only for a block that can
    // rise above the chords.
    const double ex = std::max({0.0, static_cast<double>(b.xmin) - x, x - static_cast<double>(b.xmax)});
    const double ey = std::max({0.0, static_cast<double>(b.ymin) - y, y - static_cast<double>(b.ymax)});
    const double d2 = std::max(0.0, (ex * ex + ey * ey) * (1.0 - 1e-5) - 1e-10);
    const double tt = static_cast<double>(t) * t, slack = 4e-6 * tt + 4e-6;
    const double reach = static_cast<double>(t) + R + 1e-4;
    if (d2 > reach * reach) continue;  // samples this far reach nothing, nor do edges beyond the window
    double rise2 = tt + slack;
    if (R > 0.0f) {
      if (d2 > static_cast<double>(R) * R) {
        const double off = std::sqrt(d2) - R;
        rise2 = std::max(0.0, tt - off * off) + slack;
      }
    } else {
      rise2 = std::max(0.0, tt - d2) + slack;
    }
    const double room = zc - zmax - 1e-4 - 1e-6 * std::fabs(zmax + t);
    if (room > 0.0 && rise2 <= room * room) continue;
    const double rise = std::sqrt(rise2);
    s.visits.push_back({ci, a, zmax + rise, {window[0], window[1], window[2], window[3]}});
  }
  if (s.read_failed || chords_cap > CHORD_PAUSE || samples_cap > MAX_SAMPLES) return false;
  // Then the samples block by block in the walk's order: a block whose
  // samples cannot rise above the height reached so far changes nothing,
  // as in the walk (nor can one below the chords' height ever).
  z = zc;
  std::size_t kept = 0;
  for (const Reader::Visit& v : s.visits)
    if (!below(v.top, zc)) s.visits[kept++] = v;
  s.visits.resize(kept);
  std::sort(s.visits.begin(), s.visits.end(),
            [](const Reader::Visit& p, const Reader::Visit& q) { return p.bi < q.bi; });
  for (const Reader::Visit& v : s.visits) {
    const std::size_t bi = static_cast<std::size_t>(v.bi);
    if (below(v.top, z)) continue;
    int ns = 0, flag = 0, st = 0;
    if (s.prep_samp_ok[bi])
      echarete_prepared(bi, rr, R, x, s.samples, ns, v.a, v.window);
    else
      echarete(s.prep_pts.data() + s.prep_first[bi], s.prep_count[bi], rr, R, x, s.samples, ns, flag, v.a, v.window,
               st);
    raise_on_samples(R, s.samples.data(), ns, y, z);
  }
  raise_on_risky_edges(R, x, y, z);
  return true;
}

}  // namespace

void calvalz(float x, float y, float extra, float& z, int& status) {
  Reader& s = rd();
  status = 0;
  if (s.use_index && memo_get(x, y, extra, z)) return;
  int nc = 0, ns = 0;
  const float rr = s.r + extra;
  if (prepared_query(x, y, rr, z)) {
    memo_put(x, y, extra, z);
    return;
  }
  selfac(rr, s.R, x, s.chords, nc, s.samples, ns, y - rr - s.R, y + rr + s.R, s.axis, status);
  z = NO_CONTACT;
  if (status == 1) return;
  zvaleur(rr, s.R, s.chords.data(), nc, s.samples.data(), ns, x, y, z);
  raise_on_risky_edges(s.R, x, y, z);
  if (s.use_index) memo_put(x, y, extra, z);
}

void selfac(float rr, float R, float x, std::vector<Chord>& chords, int& nc, std::vector<Sample>& samples, int& ns,
            float ymin, float ymax, const float* matrix, int& status) {
  Reader& s = rd();
  nc = 0;
  ns = 0;
  status = 0;
  s.risky.clear();
  if (!s.loaded) return;
  s.read_failed = false;
  const float xmin = x - rr - R, xmax = x + R + rr;
  float a = 0, qbox[4];
  std::int64_t start = 0, end = 0;
  auto surface_window = [&](int k, float* window) {
    if (!surface_box(k, matrix, a, qbox, start, end)) return false;
    if (!(qbox[1] + a >= xmin && qbox[0] - a <= xmax && qbox[3] + a >= ymin && qbox[2] - a <= ymax)) return false;
    window[0] = xmin - a;
    window[1] = xmax + a;
    window[2] = ymin - a;
    window[3] = ymax + a;
    return true;
  };
  if (s.use_index && planar(matrix)) {
    if (!s.index_ready) build_index();
    if (s.blocks.empty()) return;
    collect_candidates(rr, R, x, ymin, ymax, matrix);
    int cur_k = -1;
    bool pass = false;
    float window[4] = {};
    for (int bi : s.candidates) {
      const BlockRef& b = s.blocks[static_cast<std::size_t>(bi)];
      if (b.k != cur_k) {
        cur_k = b.k;
        pass = surface_window(b.k, window);
      }
      if (!pass) continue;
      std::int64_t q = b.q;
      if (!process_block(q, a, window, rr, R, x, chords, nc, samples, ns, matrix, status)) return;
    }
    return;
  }
  float window[4];
  for (int k = 2; k <= s.n; ++k) {
    if (!surface_window(k, window)) {
      if (s.read_failed) {
        status = 1;
        return;
      }
      continue;
    }
    std::int64_t q = start;
    do {
      if (!process_block(q, a, window, rr, R, x, chords, nc, samples, ns, matrix, status)) return;
    } while (end > q);
  }
}

void echarete(const float* block, int k, float rr, float R, float x, std::vector<Sample>& samples, int& ns, int& flag,
              float a, const float* window, int& status) {
  status = 0;
  flag = 0;
  float t = rd().margin + rr + a;
  if (t < 0.2f) t = 0.2f;
  float st = 2.0f * std::sqrt(t * t - (rr + a) * (rr + a));
  // A step that is no length (a negative reach beyond the floor) samples
  // at the floor radius.
  if (!(st > 0.0f) || !std::isfinite(st)) st = t;
  // A sample reaches t (t + R for a torus) from the tool's axis, beyond
  // the window by t - (rr + a): an edge with samples in that band that are
  // not kept is handed to the exact check of the query.
  const float band = std::max(0.0f, t - (rr + a));
  const float rx0 = window[0] - band, rx1 = window[1] + band, ry0 = window[2] - band, ry1 = window[3] + band;
  std::vector<RiskEdge>& risky = rd().risky;
  auto at_risk = [&](const float* p, const float* q) { risky.push_back({p[0], p[1], p[2], q[0], q[1], q[2], rr + a}); };
  for (int i = 0; i + 1 < k; ++i) {
    const float* p = block + 3 * i;
    const float* q = p + 3;
    if (p[0] > 90000.0f || q[0] > 90000.0f) continue;
    if ((p[0] < window[0] && q[0] < window[0]) || (p[0] > window[1] && q[0] > window[1])) {
      if (!((p[0] < rx0 && q[0] < rx0) || (p[0] > rx1 && q[0] > rx1) || (p[1] < ry0 && q[1] < ry0) ||
            (p[1] > ry1 && q[1] > ry1)))
        at_risk(p, q);
      continue;
    }
    flag = 1;
    // No sample of an edge wholly beside the window's y range lies in it.
    const float ylo = window[2] - 1e-5f * (std::fabs(window[2]) + 1.0f);
    const float yhi = window[3] + 1e-5f * (std::fabs(window[3]) + 1.0f);
    if ((p[1] < ylo && q[1] < ylo) || (p[1] > yhi && q[1] > yhi)) {
      if (!((p[1] < ry0 && q[1] < ry0) || (p[1] > ry1 && q[1] > ry1))) at_risk(p, q);
      continue;
    }
    const float dx = q[0] - p[0], dy = q[1] - p[1], dz = q[2] - p[2];
    const float L = std::sqrt(
        static_cast<float>(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy + static_cast<double>(dz) * dz));
    const float steps = L / st;
    if (!(steps < 1.0e7f)) continue;  // not a length that can be sampled
    const int m = static_cast<int>(steps) + 1;
    bool dropped = false;
    for (int j = 0; j <= m; ++j) {
      const float f = static_cast<float>(j) / static_cast<float>(m);
      const float px = p[0] + f * dx, py = p[1] + f * dy, pz = p[2] + f * dz;
      if (!(window[0] <= px && px <= window[1] && window[2] <= py && py <= window[3])) {
        if (!dropped && rx0 <= px && px <= rx1 && ry0 <= py && py <= ry1) {
          dropped = true;
          at_risk(p, q);
        }
        continue;
      }
      const float w = px - x;
      ++ns;
      if (ns > MAX_SAMPLES) {
        support::console_free(support::FreeLine().text("ncermax "));
        status = 1;
        return;
      }
      if (static_cast<int>(samples.size()) < ns) samples.resize(static_cast<std::size_t>(ns) * 2);
      Sample& sm = samples[static_cast<std::size_t>(ns - 1)];
      if (R != 0.0f)
        sm = {py, pz, t, w * w};
      else
        sm = {py, pz, std::sqrt(t * t - w * w), 0.0f};
    }
  }
}

void decalfac(float* block, int k, float rr, float R, float a, float* normal) {
  partmodel::facetfile::offset_block(block, k, rr, R, a, normal);
}

void cordfac(float* block, int k, float x, std::vector<Chord>& chords, int& nc) {
  // Crossings (y, z) of the block's edges with the plane.
  thread_local std::vector<partmodel::Crossing> cr;
  cr.clear();
  for (int i = 0; i + 1 < k; ++i) {
    float* p = block + 3 * i;
    float* q = p + 3;
    if (p[2] > 90000.0f || q[2] > 90000.0f) continue;
    if (std::fabs(p[0] - x) < 0.001f) p[0] = x + 0.001f;
    if (std::fabs(q[0] - x) < 0.001f) q[0] = x + 0.001f;
    if ((p[0] - x) * (q[0] - x) > 0.0f) continue;
    const float ex = q[0] - p[0];
    if (std::fabs(ex) < 0.0001f) continue;
    const float f = (x - p[0]) / ex;
    cr.push_back({p[1] + f * (q[1] - p[1]), p[2] + f * (q[2] - p[2])});
  }
  const int kept = partmodel::cut_chords(cr.data(), static_cast<int>(cr.size()));
  for (int i = 0; i + 1 < kept; i += 2) {
    if (static_cast<int>(chords.size()) <= nc) chords.resize(static_cast<std::size_t>(nc + 1) * 2);
    const partmodel::Crossing& a = cr[static_cast<std::size_t>(i)];
    const partmodel::Crossing& b = cr[static_cast<std::size_t>(i + 1)];
    chords[static_cast<std::size_t>(nc)] = {a.v, a.z, b.v, b.z};
    ++nc;
  }
}

void zvaleur(float rr, float R, const Chord* chords, int nc, const Sample* samples, int ns, float x, float y,
             float& z) {
  (void)rr;
  (void)x;
  z = NO_CONTACT;
  raise_on_chords(chords, nc, y, z);
  raise_on_samples(R, samples, ns, y, z);
}

void profseg(float x1, float y1, float x2, float y2, float extra, float& step, std::vector<float>& profile,
             int& count) {
  Reader& s = rd();
  int status = 0;
  const float rr = s.r + extra;
  const float R = s.R;
  count = 0;
  // A step of no length (or none at all) would give no samples or no end.
  if (!(step > 0.0f)) step = 1.0f;
  const float wl = 10.0f * step;
  auto put = [&](float x, float y, float z) {
    if (profile.size() < static_cast<std::size_t>(3 * (count + 1)))
      profile.resize(static_cast<std::size_t>(3 * (count + 1)) * 2);
    profile[static_cast<std::size_t>(3 * count)] = x;
    profile[static_cast<std::size_t>(3 * count + 1)] = y;
    profile[static_cast<std::size_t>(3 * count + 2)] = z;
    ++count;
  };
  const float dx = x2 - x1, dy = y2 - y1;
  if (std::sqrt(dx * dx + dy * dy) < 0.01f) {
    float z = NO_CONTACT;
    calvalz(x1, y1, extra, z, status);
    if (status == 1) {
      count = 0;
      return;
    }
    put(x1, y1, z);
    put(x2, y2, z);
    return;
  }
  float m[9];
  repseg(x1, y1, x2, y2, m);
  float u, vfirst, vlast, zz;
  versloc(x1, y1, 0, u, vfirst, zz, m);
  float u2;
  versloc(x2, y2, 0, u2, vlast, zz, m);
  const float L = vlast - vfirst;
  if (!std::isfinite(L) || !std::isfinite(u)) return;  // no length to sample
  const float pieces = L / 100.0f;
  const int np = pieces < 1.0e6f ? static_cast<int>(pieces) + 1 : 1000000;
  for (int g = 0; g < np; ++g) {
    const float vs = vfirst + static_cast<float>(g) * L / static_cast<float>(np);
    const float ve = vfirst + static_cast<float>(g + 1) * L / static_cast<float>(np);
    int nc = 0, ns = 0;
    selfac(rr, R, u, s.chords, nc, s.samples, ns, vs - rr - R, ve + R + rr, m, status);
    if (status == 1) {
      count = 0;
      return;
    }
    float vmax = -999999.0f, vmin = 999999.0f;
    const float per = (ve - vs) / step;
    const int mm = per >= 0.0f && per < 1.0e7f ? static_cast<int>(per) + 1 : 1;
    int nsel = 0;
    for (int i = 0; i <= mm; ++i) {
      const float v = vs + static_cast<float>(i) * (ve - vs) / static_cast<float>(mm);
      if (v > vmax || v < vmin) {
        vmin = v;
        vmax = v + wl;
        selech(rr, R, s.samples.data(), nsel, vmin, vmax, ns);
      }
      float z = NO_CONTACT;
      zvaleur(rr, R, s.chords.data(), nc, s.samples.data(), nsel, u, v, z);
      raise_on_risky_edges(R, u, v, z);
      float px, py, pz;
      versglob(u, v, z, px, py, pz, m);
      put(px, py, pz);
    }
    --count;
  }
  ++count;
}

// Moves the samples that reach the window to the front and counts them in nsel. Those wholly
// before vmin are dropped for good by shortening ns, so within one set of samples the windows may
// only move upwards.
void selech(float rr, float R, Sample* samples, int& nsel, float vmin, float vmax, int& ns) {
  (void)rr;
  nsel = 0;
  int i = 1;
  while (i <= ns) {
    Sample& sm = samples[i - 1];
    const float reach = R != 0.0f ? R + sm.radius : sm.radius;
    if (sm.y + reach < vmin) {
      // The sample brought in from the end has not been examined yet, so i stays.
      samples[i - 1] = samples[ns - 1];
      --ns;
    } else if (sm.y - reach > vmax) {
      ++i;
    } else {
      ++nsel;
      if (nsel < i) {
        // The sample swapped to place i is one already found to lie ahead of the window; the next
        // turn sees that and moves on.
        std::swap(samples[nsel - 1], samples[i - 1]);
      } else {
        ++i;
      }
    }
  }
}

// Highest height along the segment. Points without contact take zdef, in the profile too, and z is
// zdef when the profile is empty.
void zsegmax(float x1, float y1, float x2, float y2, float& z, float zdef, float extra, float& step,
             std::vector<float>& profile) {
  z = -999999.0f;
  int count = 0;
  profseg(x1, y1, x2, y2, extra, step, profile, count);
  if (count == 0) {
    z = zdef;
    return;
  }
  for (int i = 0; i < count; ++i) {
    float& pz = profile[static_cast<std::size_t>(3 * i + 2)];
    if (pz < -90000.0f) pz = zdef;
    z = std::max(z, pz);
  }
}

namespace {

// Heights below -90000 take zdef; true when zdef lies above every height.
bool profile_below(float zdef, float* p, int n) {
  float zmax = -90000.0f;
  for (int i = 0; i < n; ++i) {
    if (p[3 * i + 2] < -90000.0f) p[3 * i + 2] = zdef;
    zmax = std::max(zmax, p[3 * i + 2]);
  }
  return zdef > zmax;
}

void swap_xy(float* p, int n) {
  for (int i = 0; i < n; ++i) std::swap(p[3 * i], p[3 * i + 1]);
}

}  // namespace

// Accepts a gentle profile lying wholly under zdef and lifts its inner points. A point without
// contact takes zdef, so zdef is no longer above the profile and it is refused with status 0; the
// filled-in heights stay.
void corprof2(float zdef, float* p, int n, int& status, int swap) {
  status = 0;
  if (n < 2) return;
  if (!profile_below(zdef, p, n)) return;
  const float z1 = p[2], zn = p[3 * (n - 1) + 2];
  const float lo = zn > z1 ? z1 : zn;
  const float hi = zn > z1 ? zn : z1;
  for (int i = 1; i < n; ++i) {
    const float z = p[3 * i + 2];
    // Refuses a jump of more than 2 between neighbours or a point more than 5 above the higher
    // end. This runs before the lifting, so a refused profile is not half changed.
    if (std::fabs(z - p[3 * (i - 1) + 2]) > 2.0f || z > hi + 5.0f) return;
  }
  for (int i = 1; i + 1 < n; ++i) {
    float& z = p[3 * i + 2];
    // Inner points are held to the lower end and then raised; the ends keep their height. With
    // ends 10 and 12, an inner 9.5 becomes 10 and then 10.1.
    if (z < lo) z = lo;
    z += 0.1f;
  }
  if (swap == 1) swap_xy(p, n);
  status = 1;
}

// Like corprof2, but the floor is the height of the last point and the ends are lifted too.
// Heights 12, 9, 10 become 12, 10, 10, pass the tests and end as 12.1, 10.2, 10.1.
void corprof1(float zdef, float* p, int n, int& status, int swap) {
  status = 0;
  if (n < 2) return;
  if (!profile_below(zdef, p, n)) return;
  const float z1 = p[2], zn = p[3 * (n - 1) + 2];
  // Done before the tests, because filling a dip can remove the jump that would refuse the
  // profile. The fill remains even when the profile is then refused.
  for (int i = 0; i < n; ++i)
    if (p[3 * i + 2] < zn) p[3 * i + 2] = zn;
  const float hi = std::max(z1, zn);
  for (int i = 1; i < n; ++i) {
    const float z = p[3 * i + 2];
    if (z > hi + 5.0f || std::fabs(z - p[3 * (i - 1) + 2]) > 2.0f) return;
  }
  p[2] += 0.1f;
  p[3 * (n - 1) + 2] += 0.1f;
  for (int i = 1; i + 1 < n; ++i) p[3 * i + 2] += 0.2f;
  if (swap == 1) swap_xy(p, n);
  status = 1;
}

// ---- segment frame -----------------------------------------------------------------

void repseg(float x1, float y1, float x2, float y2, float* m) {
  const float dx = x2 - x1, dy = y2 - y1;
  float L = std::sqrt(dx * dx + dy * dy);
  // Squares of huge or tiny differences overflow or underflow in single
  // precision: the length is then taken in double.
  if (!std::isfinite(L) || L == 0.0f)
    L = static_cast<float>(std::hypot(static_cast<double>(dx), static_cast<double>(dy)));
  // The second row is the direction of the segment, the first the direction across it. From (0, 0)
  // to (3, 4), c = 0.6 and s = 0.8, and the end point becomes x = 0, y = 5. Equal points have no
  // direction and give no finite matrix, so callers have to handle them first.
  const float c = dx / L, s = dy / L;
  const float v[9] = {s, -c, 0, c, s, 0, 0, 0, 1};
  std::memcpy(m, v, sizeof v);
}

void versloc(float x, float y, float z, float& xo, float& yo, float& zo, const float* m) {
  if (is_identity(m)) {
    xo = x;
    yo = y;
    zo = z;
    return;
  }
  // Results go through locals, so the outputs may be the same variables as the inputs; the same
  // holds in versglob.
  const float a = m[0] * x + m[1] * y + m[2] * z;
  const float b = m[3] * x + m[4] * y + m[5] * z;
  const float c = m[6] * x + m[7] * y + m[8] * z;
  xo = a;
  yo = b;
  zo = c;
}

void versglob(float x, float y, float z, float& xo, float& yo, float& zo, const float* m) {
  if (is_identity(m)) {
    xo = x;
    yo = y;
    zo = z;
    return;
  }
  // Multiplies by the transposed matrix, which undoes versloc only for a pure rotation such as the
  // one from repseg.
  const float a = m[0] * x + m[3] * y + m[6] * z;
  const float b = m[1] * x + m[4] * y + m[7] * z;
  const float c = m[2] * x + m[5] * y + m[8] * z;
  xo = a;
  yo = b;
  zo = c;
}

// ---- routines no program calls -------------------------------------------------------

void ecrbase(int& unit, float r, float R) {
  Reader& s = rd();
  // A unit of 0 or less is replaced by a free one, and the caller gets its number back.
  if (unit <= 0) unit = support::unilib();
  if (support::open_text_unit(unit, "outil900.res", support::TextOpen::write_new) != 0) return;
  support::TextFile* f = support::text_unit(unit);
  auto line = [&](float x, float y, float z, int code) {
    f->write_line(support::field_real(x, 10, 3) + support::field_real(y, 10, 3) + support::field_real(z, 10, 3) +
                  support::field_int(code, 6));
  };
  f->write_line(support::field_real(2.0f, 10, 3) + support::field_int(0, 10) + support::field_int(0, 10) +
                support::field_int(0, 6));
  for (int k = 2; k <= s.n; ++k) {
    std::int64_t start, end;
    float box[6], a;
    int f10, f11;
    lisurf(k, start, end, box, a, f10, f11);
    if (start == 0) continue;
    support::console_free(support::FreeLine().r(box[0]).r(box[1]).r(box[2]).r(box[3]).i(start).i(end).i(f11).i(k));
    std::int64_t q = start;
    do {
      float normal[3];
      int cnt = 0;
      libres(s.block, cnt, q, normal);
      if (cnt < 1) break;
      float* b = s.block.data();
      for (int i = 0; i < cnt; ++i) {
        float* p = b + 3 * i;
        // Separators are passed over here so that the writing loop below can still tell them from
        // points and put out a 9999 row.
        if (p[0] > 90000.0f) continue;
        int st = 0;
        support::repp2c(1, p, p, st);
      }
      int st = 0;
      support::repv2c(1, normal, normal, st);
      for (float& v : normal) v /= s.factor;
      decalfac(b, cnt, r, R, a, normal);
      for (int i = 0; i < cnt; ++i) {
        const float* p = b + 3 * i;
        if (p[0] > 90000.0f)
          line(99999.0f, 99999.0f, 99999.0f, 9999);
        else
          line(p[0], p[1], p[2], -2);
      }
      line(99999.0f, 99999.0f, 99999.0f, 9999);
    } while (end > q);
  }
  support::close_unit(unit);
}

void ptpiece(float x, float y, float z, float radius, float& distance, int& entity, float* point) {
  // Looks for the nearest point of the active facets, on their edges and inside them, within
  // radius. The stored coordinates are used without conversion, so x, y, z must be in that frame.
  // If nothing is near enough, entity is 0 and point is not written.
  Reader& s = rd();
  distance = 999999.0f;
  entity = 0;
  const double P[3] = {x, y, z};
  auto consider = [&](const double* c, int e) {
    const double d =
        std::sqrt((c[0] - P[0]) * (c[0] - P[0]) + (c[1] - P[1]) * (c[1] - P[1]) + (c[2] - P[2]) * (c[2] - P[2]));
    // The strict comparison keeps the first of several equally near points.
    if (d <= radius && d < distance) {
      distance = static_cast<float>(d);
      entity = e;
      for (int i = 0; i < 3; ++i) point[i] = static_cast<float>(c[i]);
    }
  };
  for (int k = 2; k <= s.n; ++k) {
    std::int64_t start, end;
    float box[6], a;
    int f10, f11;
    lisurf(k, start, end, box, a, f10, f11);
    if (start == 0) continue;
    if (x < box[0] - radius || x > box[1] + radius || y < box[2] - radius || y > box[3] + radius) continue;
    std::int64_t q = start;
    do {
      float normal[3];
      int cnt = 0;
      libres(s.block, cnt, q, normal);
      if (cnt < 1) break;
      const float* b = s.block.data();
      for (int i = 0; i + 1 < cnt; ++i) {
        const float* p = b + 3 * i;
        const float* e = p + 3;
        if (p[0] > 90000.0f || e[0] > 90000.0f) continue;
        double d[3], w[3], len2 = 0, dot = 0;
        for (int j = 0; j < 3; ++j) {
          d[j] = static_cast<double>(e[j]) - p[j];
          w[j] = P[j] - p[j];
          len2 += d[j] * d[j];
          dot += d[j] * w[j];
        }
        // Holds the foot on the edge. From (0, 0, 0) to (10, 0, 0), the point (12, 3, 0) gives 120
        // / 100 = 1.2, cut to 1, so the end of the edge is nearest. An edge of no length uses its
        // first point.
        double t = len2 > 0 ? std::clamp(dot / len2, 0.0, 1.0) : 0.0;
        double c[3];
        for (int j = 0; j < 3; ++j) c[j] = p[j] + t * d[j];
        consider(c, f11);
      }
      // Foot on the facet's plane, when it lies inside the facet.
      const double nl =
          std::sqrt(static_cast<double>(normal[0]) * normal[0] + static_cast<double>(normal[1]) * normal[1] +
                    static_cast<double>(normal[2]) * normal[2]);
      if (cnt >= 3 && nl > 0 && b[0] <= 90000.0f) {
        double n[3] = {normal[0] / nl, normal[1] / nl, normal[2] / nl};
        double dist = 0;
        // Signed distance from the plane through the first point; taking it off along the unit
        // normal gives the foot.
        for (int j = 0; j < 3; ++j) dist += (P[j] - b[j]) * n[j];
        double f[3];
        for (int j = 0; j < 3; ++j) f[j] = P[j] - dist * n[j];
        // Inside test by the sign of the edge cross products.
        int sign = 0;
        bool inside = true;
        for (int i = 0; i + 1 < cnt && inside; ++i) {
          const float* p = b + 3 * i;
          const float* e = p + 3;
          if (p[0] > 90000.0f || e[0] > 90000.0f) {
            inside = false;
            break;
          }
          double ex[3], fx[3];
          for (int j = 0; j < 3; ++j) {
            ex[j] = static_cast<double>(e[j]) - p[j];
            fx[j] = f[j] - p[j];
          }
          // The sign tells on which side of the edge the foot lies. It must agree for the edges of
          // the outline, a rule that fits convex facets; a foot exactly on an edge line gives 0
          // and does not count against it.
          const double cz = (ex[1] * fx[2] - ex[2] * fx[1]) * n[0] + (ex[2] * fx[0] - ex[0] * fx[2]) * n[1] +
                            (ex[0] * fx[1] - ex[1] * fx[0]) * n[2];
          const int sg = cz > 0 ? 1 : cz < 0 ? -1 : 0;
          if (sg != 0) {
            if (sign == 0)
              sign = sg;
            else if (sg != sign)
              inside = false;
          }
        }
        if (inside) consider(f, f11);
      }
    } while (end > q);
  }
}

// ---- tests -----------------------------------------------------------------------------

void use_block_index(bool on) {
  rd().use_index = on;
  memo_clear();
}

// Rebuilds the state at the same address, which inibase relies on: it goes on using the reference
// it took before this call.
void facetreader_reset_for_tests() {
  Reader& s = rd();
  const bool idx = s.use_index;
  s.files.close();
  s.~Reader();
  new (&s) Reader;
  s.use_index = idx;
}

}  // namespace facetreader
