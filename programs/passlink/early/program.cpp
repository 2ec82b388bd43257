/*
 * Turns the tool parameters, the facet model and the curve table into one chain of tool moves in
 * the result file. link_settings derives the direction codes, clearance and margins that
 * run_earlylink uses for the whole run. The first curve is approached from the safety height and
 * cut directly; after that courbe_proche picks a curve and enchaine links and cuts it, with the
 * table and the current position carrying the state from one turn to the next.
 */
#include "programs/passlink/early/program.h"

#include <string>

#include "partmodel/params.h"
#include "partmodel/resfile.h"
#include "partmodel/safety.h"
#include "partmodel/toolshape.h"
#include "programs/drapeline/facetreader.h"
#include "support/config.h"
#include "support/console.h"
#include "support/expand.h"
#include "support/files.h"
#include "support/freeform.h"
#include "support/ident.h"
#include "support/revision.h"
#include "support/runmarker.h"
#include "support/seqfile.h"
#include "support/text.h"

namespace earlylink {

namespace {

constexpr const char* kIdent31 = "@(#)passlink31\t3.1 02/06/14 QUARLO VERSION \"";
constexpr const char* kIdent30 = "@(#)passlink30\t3.0 01/09/20 QUARLO VERSION \"";

// Any other revision in force counts as passlink31.
bool early30() { return support::revision() == support::Revision::passlink30; }

// Needs a and the three codes already set, because it compares a with d and copies c or e into it.
// par counts from 0, so par[27] is PAR(28), the operation type.
void adjust(const float* par, int& a, int c, int d, int e, float& clearance) {
  const int t = partmodel::par_int(par[27]);
  if (t == 306 && a == d) a = c;
  if (t == 307 || t == 308) {
    const int p = partmodel::par_int(par[26]);
    if (p == 2) {
      clearance = 0;
      a = c;
    } else if (p == 1) {
      a = e;
    }
  }
  // Comes last so that it wins over PAR(27): type 308 with PAR(27) = 2 has just taken a = c, and
  // PAR(32) = 3 turns that into a = e.
  if (t == 308 && partmodel::par_int(par[31]) == 3) {
    clearance = 0;
    a = e;
  }
}

// The parameters the result file takes: the tool radius PAR(3) (the
// header of passlink31, every tool height), PAR(18) in the safety height and
// the retract margin, the approach offset PAR(20). One that no field can
// hold is refused before the file exists.
void check_written(const float* par) {
  for (int i : {3, 18, 20}) {
    if (!writable(par[i - 1])) support::trterr(11, "FILE OUTIL.PAR PARAMETER " + std::to_string(i) + " OUT OF RANGE");
  }
}

}  // namespace

void chgsens1(const float* par, int& a, int& c, int& d, int& e, float& clearance) {
  c = 1;
  d = 2;
  e = 3;
  a = partmodel::par_int(par[33]);
  adjust(par, a, c, d, e, clearance);
}

void chgsens0(const float* par, int& a, int& c, int& d, int& e, float& clearance) {
  c = 2;
  d = 3;
  e = 1;
  // PAR(34) = 1 gives 3 (d), 2 gives 2 (c) and 3 gives 1 (e). chgsens1 pairs 1 with c and 2 with
  // d, so the two swap those directions and agree on 3.
  a = 4 - partmodel::par_int(par[33]);
  adjust(par, a, c, d, e, clearance);
}

LinkSettings link_settings(const float* par, bool chgsens_defined) {
  auto P = [par](int i) { return par[i - 1]; };
  LinkSettings s;
  s.v30 = early30();
  const float r = partmodel::tool_radius(par);
  s.clearance = (s.v30 ? 3.0f : 2.0f) * r;
  // The limits go before the direction codes: adjust may set the clearance to 0, and a later lower
  // limit would lift it back to 5. A radius of 20 gives 40 in passlink31, and 60 cut to 50 in
  // passlink30.
  if (s.clearance < 5.0f) s.clearance = 5.0f;
  if (s.clearance > 50.0f) s.clearance = 50.0f;
  s.approach = P(20);
  s.margin = s.v30 ? 0.0f : P(18);
  if (s.v30) {
    s.c = 2;
    s.d = 3;
    s.e = 1;
    s.a = 4 - partmodel::par_int(P(34));
  } else if (chgsens_defined) {
    chgsens1(par, s.a, s.c, s.d, s.e, s.clearance);
  } else {
    chgsens0(par, s.a, s.c, s.d, s.e, s.clearance);
  }
  return s;
}

int run_earlylink() {
  const bool v30 = early30();
  support::ident_set(v30 ? kIdent30 : kIdent31);
  support::debtrt(0);

  // The point file is opened as it stands: a missing one is reported, never
  // created empty.
  const bool have_points = open_point_file();
  int st = 0;
  // The old result goes before the checks that can end the run, so a refused run leaves no earlier
  // moves behind.
  support::wfbdel("$TMP/qrlcon.sup", st);
  const float head = header_real();
  (void)have_points;
  // passlink30 writes record 1's real as the result's header.
  if (v30 && !writable(head)) support::trterr(11, "FILE QRLCON.RES RECORD 1 OUT OF RANGE");

  float par[partmodel::NPAR] = {};
  static char parstr[partmodel::NPAR * partmodel::PARSTR_LEN];
  partmodel::lioutil(par, parstr, partmodel::PARSTR_LEN);
  check_written(par);
  const int n = partmodel::par_int(par[1]);
  // passlink30 does not ask for QRLCHGSENS.
  int vst = -1;
  if (!v30) {
    char value[200];
    support::fgetvar("QRLCHGSENS", value, sizeof value, vst);
  }
  // Only the status counts, not the variable's text; passlink30 keeps -1, which reads as
  // undefined.
  LinkSettings s = link_settings(par, vst == 0);

  facetreader::inibase(51, 52, st);
  if (st == 1) {
    support::console_line("erreur dans inibase");
    support::orderly_stop();
  }
  const partmodel::ToolShape tool = partmodel::tool_offset(par);
  facetreader::inioutb(tool.r, tool.R, n);

  int dbg = 0;
  if (v30) support::existf("$TMP/dbug.dat", dbg);
  CurveTable table;
  // The first curve is later cut from first to last without a look at s.a, so its direction must
  // be settled in the table here.
  lecture(s.a, table, s.d, dbg == 1);

  char name[200];
  support::fexpname("$TMP/qrlcon.sup", name, sizeof name, st);
  // A failure up to here leaves no result file; a missing safety value or an empty curve list is
  // found later and leaves one without moves.
  partmodel::crfres(RES_UNIT, std::string(support::trim_blanks(std::string_view(name, sizeof name))),
                    v30 ? head : par[2], 0);

  float safety = 0;
  int found = 0;
  partmodel::lizma(11, n, safety, found);
  if (found != 1) support::trterr(11, "FILE OUTIL.ZMA NOT FIND");
  s.safety = par[17] + safety;

  support::console_free(support::FreeLine().text("NB_C  : ").i(table.count()));
  support::console_free(support::FreeLine().text("NB_NIV: ").i(table.groups));
  // The first curve: the first entry that is not a separator.
  int first_curve = 0;
  for (int c = 1; c <= table.count() && first_curve == 0; ++c)
    if (!table.separator(c)) first_curve = c;
  if (first_curve == 0) support::trterr(11, "PAS DE COURBE");

  {
    const int f = table.first[static_cast<std::size_t>(first_curve)];
    const int l = table.last[static_cast<std::size_t>(first_curve)];
    const P3 p = read_record(f);
    put_move({p.x, p.y, s.safety}, partmodel::MOVE_RAPID);
    put_move({p.x, p.y, p.z + s.approach}, partmodel::MOVE_RAPID);
    put_move(p, partmodel::MOVE_LINK);
    const int step = l < f ? -1 : 1;
    // Stepping before reading cuts l itself and not f, which the link move has reached: 4 to 2
    // cuts records 3 and 2, and a one-record curve cuts nothing.
    for (int r = f; r != l;) {
      r += step;
      put_move(read_record(r), partmodel::MOVE_CUT);
    }
    // Marks the curve as done, since the level loop searches the whole table again; last stays, as
    // the current position is read from it.
    table.first[static_cast<std::size_t>(first_curve)] = l;
  }
  P3 cur = read_record(table.last[static_cast<std::size_t>(first_curve)]);

  // Every level group is machined, the last one too.
  for (int level = 1; level <= table.groups; ++level) {
    for (;;) {
      int start = 0, f = 0, l = 0;
      courbe_proche(s, cur.x, cur.y, table, level, start, f, l);
      // start = 0 means the group has no curve left. enchaine does not get the table, so
      // courbe_proche must retire the curve it returns or this loop would not end.
      if (start == 0) break;
      enchaine(s, cur, f, l, start);
    }
  }

  put_move({cur.x, cur.y, s.safety}, partmodel::MOVE_RAPID);
  support::close_unit(RES_UNIT);
  close_point_file();
  support::fintrt();
  return 0;
}

}  // namespace earlylink
