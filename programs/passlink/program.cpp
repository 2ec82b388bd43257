/*
 * Drives a run from parameters to finished tool path. Settings are derived first, then the curve
 * table is loaded and the result unit set up, and the curves are linked in table order. One
 * PointState passes from curve to curve, so each link starts where the previous curve ended. The
 * closing move is made only if some curve was machined.
 */
#include "programs/passlink/program.h"

#include <cstring>
#include <string>
#include <vector>

#include "partmodel/params.h"
#include "partmodel/resfile.h"
#include "partmodel/safety.h"
#include "programs/passlink/curves.h"
#include "programs/passlink/curvetable.h"
#include "programs/passlink/heightsource.h"
#include "programs/passlink/output.h"
#include "programs/passlink/pointfile.h"
#include "programs/passlink/settings.h"
#include "support/console.h"
#include "support/expand.h"
#include "support/files.h"
#include "support/freeform.h"
#include "support/ident.h"
#include "support/progress.h"
#include "support/runmarker.h"
#include "support/seqfile.h"
#include "support/text.h"

namespace passlink {

namespace {

constexpr const char* kIdent33 = "@(#)passlink33\t3.3 05/03/21 QUARLO VERSION \"";
constexpr const char* kIdent32 = "@(#)passlink32\t3.2 03/11/04 QUARLO VERSION \"";

// One curve entry of the loop after the first machined curve.
void machine_curve(int i, const Settings& s, const CurveArgs& g, PointState& st, PointBuf& buf) {
  const int first = param.curves[static_cast<std::size_t>(i - 1)][0];
  const int last = param.curves[static_cast<std::size_t>(i - 1)][1];
  param.current = i;
  float d = 0;
  dist_rec(first, last, d);
  if (d > 0.001f) {
    // The nearer end to where the last curve ended; the curve's own first
    // record unless another end is nearer.
    float best = 99999.0f;
    int start = first;
    point_proche(st.end, first, best, start);
    // The far end is a candidate only when these two settings agree. Even then it must be nearer
    // by more than 0.01, so equal distances keep the first record.
    if (s.a == s.e) point_proche(st.end, last, best, start);
    courbe_ouverte(first, last, start, g, st);
    return;
  }
  int count = 0;
  lecture_rec(first, last, last >= first ? 1 : -1, buf, count, POINT_BUFFER);
  // Coinciding records collapse to one point on loading, which leaves no segment to cut; st stays
  // as the previous curve left it.
  if (count < 2) return;
  V3 E{};
  int entry = 0;
  float dist = 0;
  if (!(s.slope > 0.0f)) {
    entree_ferme(st.end, buf, count, entry, s.entry_acc, E, dist);
    courbe_fermee(buf, count, entry, E, g, st);
  } else {
    // With a lead radius the entry is sought from where the last curve ended, without one from the
    // exit point held in the state.
    const V3 ref = s.lead_radius != 0.0f ? st.end : st.exit;
    entree_angle(ref, buf, count, entry, s.level_acc, E, dist);
    courbe_fermee_angle(buf, count, entry, E, g, st, s.slope);
  }
}

}  // namespace

int run_passlink() {
  const bool r32 = rev32();
  support::ident_set(r32 ? kIdent32 : kIdent33);
  support::debtrt(0);
  int st = 0;
  support::wfbdel("$TMP/qrlcon.sup", st);
  open_point_file();
  int debug = 0;
  support::existf("$TMP/dbug.dat", debug);

  std::vector<float> par(partmodel::NPAR, 0.0f);
  std::vector<char> parstr(static_cast<std::size_t>(partmodel::NPAR) * partmodel::PARSTR_LEN, ' ');
  partmodel::lioutil(par.data(), parstr.data(), partmodel::PARSTR_LEN);
  check_written(par.data());

  // This clears the curve table along with the other shared values, so it has to come before the
  // settings are derived and the curves loaded.
  param = Param{};
  curves_reset();
  Settings s;
  derive_settings(par.data(), s);
  int count = 0;
  lecture(s.a, count, s.d);
  if (count >= 1) check_window(par.data(), s.n);

  char name[200];
  std::memset(name, ' ', sizeof name);
  support::fexpname("$TMP/qrlcon.sup", name, sizeof name, st);
  // Set up outside the curve test, as is the close at the end, so a run with zero curves still
  // passes through both.
  partmodel::crfres(RES_UNIT, support::trim_blanks(std::string_view(name, sizeof name)), par[2], 0);

  if (count >= 1) {
    prepare_part();
    support::console_line("###");
    float value = 0;
    int found = 0;
    partmodel::lizma(11, s.n, value, found);
    if (!found) support::trterr(11, "FILE OUTIL.ZMA NOT FIND");
    s.safety = par[17] + value;
    // A quarter of the parameter, capped at 0.5: a value of 1 gives 0.25, while 4 would give 1 and
    // is held to 0.5.
    s.link_tol = 0.25f * par[6];
    if (s.link_tol > 0.5f) s.link_tol = 0.5f;
    support::console_free(support::FreeLine().text("NB_C  : ").i(count));

    CurveArgs g;
    g.margin = s.retract;
    g.safety = s.safety;
    g.approach = s.approach;
    g.clearance = s.clearance;
    g.radius = s.lead_radius;
    g.check = s.check_length;
    g.tol = s.link_tol;

    static PointBuf buf;
    PointState state;
    bool started = false;
    // The first machined curve: separators and one-record curves before it
    // are passed over.
    auto try_first = [&](int i) {
      const auto& c = param.curves[static_cast<std::size_t>(i - 1)];
      if (c[0] == 0 || c[0] == c[1]) return;
      param.current = i;
      premier_point(c[0], c[1], g, state, buf);
      started = true;
    };
    try_first(1);
    support::progress_bar(count, 0);
    int prev_first = param.curves[0][0], prev_last = param.curves[0][1];
    for (int i = 2; i <= count; ++i) {
      support::progress_bar(count, i);
      // Printed before the pair is updated, so the records shown belong to the latest
      // non-separator entry before i.
      if (debug == 1)
        support::console_free(support::FreeLine().text("ndebut nfin niv: ").i(prev_first).i(prev_last).i(i));
      const auto& c = param.curves[static_cast<std::size_t>(i - 1)];
      if (c[0] != 0) {
        prev_first = c[0];
        prev_last = c[1];
      }
      // Separators ahead of the first machined curve end here and write nothing; later ones put a
      // separator row in the result.
      if (!started) {
        try_first(i);
        continue;
      }
      if (c[0] == 0) {
        emit(99999.0f, 99999.0f, 99999.0f, partmodel::MOVE_SEPARATOR);
        continue;
      }
      // A curve of one record has no segment to cut.
      if (c[0] == c[1]) continue;
      machine_curve(i, s, g, state, buf);
    }
    // Needs the exit and previous points left by the last machined curve, which exist only once
    // started is set.
    if (started) dernier_point(s.safety, s.lead_radius, state.exit, state.prev);
  }
  support::close_unit(RES_UNIT);
  close_point_file();
  support::fintrt();
  return 0;
}

}  // namespace passlink
