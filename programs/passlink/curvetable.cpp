#include "programs/passlink/curvetable.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "curvelib/report.h"
#include "partmodel/projcontext.h"
#include "partmodel/safety.h"
#include "programs/passlink/pointfile.h"
#include "programs/passlink/settings.h"
#include "support/freeform.h"
#include "support/runmarker.h"
#include "support/seqfile.h"
#include "support/status.h"

namespace passlink {

namespace {

constexpr std::size_t LINE_MAX_BYTES = 1u << 20;

bool blank(const std::string& line) {
  for (char ch : line)
    if (ch != ' ' && ch != '\t' && ch != '\r') return false;
  return true;
}

[[noreturn]] void bad_line(long long n, const char* what) {
  curvelib::report_error(11, "FILE QRLCON.TAB LINE " + std::to_string(n) + " " + what);
}

}  // namespace

void lecture(int a, int& count, int d) {
  count = 0;
  param.curves.clear();
  int st = 0;
  support::ouvseq(10, "$TMP/qrlcon.tab", 1, st);
  support::TextFile* f = support::text_unit(10);
  if (st != 0 || f == nullptr) {
    support::close_unit(10);
    param.count = 0;
    return;
  }
  std::string line;
  long long lineno = 0;
  bool first_curve = true;  // the first curve is closed only below 0.001
  for (;;) {
    const int r = f->next_line(line);
    if (r == support::ERR_EOF) break;
    ++lineno;
    if (r != 0 || line.size() > LINE_MAX_BYTES) bad_line(lineno, "NOT READ");
    if (blank(line)) continue;
    std::int32_t i = 0, j = 0, k = 0;
    support::StringLines src(line);
    if (support::free_read(src, {support::item(i), support::item(j), support::item(k)}) != 0)
      bad_line(lineno, "NOT THREE INTEGERS");
    ++count;
    if (count > MAX_CURVES) curvelib::report_error(100, "procedure lecture variable tab");
    if (i == 0) {
      param.curves.push_back({0, 0});
      continue;
    }
    if (i < 2 || j < 2) bad_line(lineno, "RECORD BELOW 2");
    check_record(i);
    check_record(j);
    // A closed curve longer than the point buffer stops the run here,
    // before anything is written, as its reading would later.
    if (std::llabs(static_cast<long long>(j) - i) + 1 > POINT_BUFFER) {
      const float dl1 = dist_l1(read_record(i), read_record(j));
      if (first_curve ? dl1 < 0.001f : dl1 <= 0.001f) curvelib::report_error(100, "sub lecture_rec var sec");
    }
    first_curve = false;
    if (a == d)
      param.curves.push_back({j, i});
    else
      param.curves.push_back({i, j});
  }
  support::close_unit(10);
  // Every record a curve names holds a point: one pass over their span.
  long long lo = 0, hi = 0;
  for (const auto& c : param.curves) {
    if (c[0] == 0) continue;
    const long long a = std::min(c[0], c[1]), b = std::max(c[0], c[1]);
    lo = lo == 0 ? a : std::min(lo, a);
    hi = std::max(hi, b);
  }
  if (lo != 0) check_points(lo, hi);
  param.count = count;
}

void check_window(const float* par, int n) {
  float xmin = par[12], xmax = par[13], ymin = par[14], ymax = par[15];
  partmodel::limul(n, xmin, xmax, ymin, ymax);
  // The widening of the projection set-up (it fills the context again).
  partmodel::projctx_set_window(xmin, xmax, ymin, ymax);
  const partmodel::ProjContext& c = partmodel::projctx();
  // The records the curves name, as sorted disjoint ranges: each read once.
  std::vector<std::pair<long long, long long>> spans;
  for (const auto& cv : param.curves) {
    if (cv[0] == 0) continue;
    spans.emplace_back(std::min(cv[0], cv[1]), std::max(cv[0], cv[1]));
  }
  std::sort(spans.begin(), spans.end());
  long long next = 0;  // first record not yet checked
  for (const auto& [lo, hi] : spans) {
    for (long long rec = std::max(lo, next); rec <= hi; ++rec) {
      const V3 p = read_record(rec);
      if (!(p[0] >= c.wxmin && p[0] <= c.wxmax && p[1] >= c.wymin && p[1] <= c.wymax))
        support::trterr(11, "FILE QRLCON.RES RECORD " + std::to_string(rec) + " OUTSIDE THE MACHINING WINDOW");
    }
    next = std::max(next, hi + 1);
  }
}

}  // namespace passlink
