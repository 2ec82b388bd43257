#include "programs/drapeline/program.h"

#include <cmath>
#include <cstring>
#include <string>

#include <sys/stat.h>

#include "partmodel/params.h"
#include "partmodel/textcat.h"
#include "partmodel/toolshape.h"
#include "programs/drapeline/drapseg.h"
#include "programs/drapeline/facetreader.h"
#include "support/console.h"
#include "support/expand.h"
#include "support/freeform.h"
#include "support/ident.h"
#include "support/runmarker.h"
#include "support/segfile.h"
#include "support/seqfile.h"
#include "support/status.h"

namespace drapeline {

namespace {

const char* const IDENT = "@(#)drapeline\t1.4 27/12/26 QUARLO VERSION\"";

void line(std::string_view text) { support::console_free(support::FreeLine().text(text)); }

void counter_line(int c) { support::console_free(support::FreeLine().text(" //  --->  ").i(c)); }

// Opens an existing segmented input on a free unit; error 11 when missing.
int open_input(const char* name, const char* error_text) {
  const int u = support::unilib();
  int st = 0;
  support::openuf(u, name, 1, st);
  if (st != 0) support::trterr(11, error_text);
  return u;
}

// An input opened on unit u that holds no byte (not even a segmented
// file's lead byte) is damaged, as a wrong lead byte is.
void refuse_empty(int u, const char* error_text) {
  const support::SegFile* f = support::seg_unit(u);
  struct stat st;
  if (f && ::stat(f->path().c_str(), &st) == 0 && st.st_size == 0) support::trterr(11, error_text);
}

bool closing_point_valid(const Row& p) { return p.a != UNSET && p.c < 98000.0f && p.c != NO_CONTACT; }

}  // namespace

void affmarq() { line("\x1b[2A"); }

void drape_polyline(Run& run, const std::vector<Row>& pts) {
  const std::size_t n = pts.size();
  ++run.c;
  counter_line(run.c);
  affmarq();
  const bool closed = std::fabs(pts[n - 1].a - pts[0].a) + std::fabs(pts[n - 1].b - pts[0].b) < 0.001f;
  run.S = {UNSET, UNSET, UNSET};
  run.E = {UNSET, UNSET, UNSET};
  run.p = 0;
  // The flag of this polyline's last segment (none draped: 0).
  run.f = 0;
  run.end_touched = false;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const float dx = pts[i + 1].a - pts[i].a, dy = pts[i + 1].b - pts[i].b;
    if (std::sqrt(dx * dx + dy * dy) < 0.001f) continue;
    drapseg(run, pts[i].a, pts[i].b, pts[i + 1].a, pts[i + 1].b, run.f);
    if (run.f != 0) {
      run.p = 1;
    } else if (run.p == 1) {
      run.put_curve();
      run.p = 0;
    }
  }
  // The closing point ends the curve being built; no point of this
  // polyline is left for the next one's curve.
  // It is not written again when it is the curve's last point already.
  // An open polyline whose last segment ends where the tool touches
  // nothing has no closing point: E is then an earlier segment's end, and
  // writing it would turn the curve back over the points just written.
  const Row& end = closed ? run.S : run.E;
  const Row& last = run.last_point;
  const bool repeat = run.ce >= run.cs && std::fabs(last.a - end.a) < 0.001f && std::fabs(last.b - end.b) < 0.001f &&
                      std::fabs(last.c - end.c) < 0.001f;
  if ((run.f != 0 || run.ce >= run.cs) && (closed || run.end_touched) && closing_point_valid(end) && !repeat) {
    run.put_point(end.a, end.b, end.c);
    ++run.ce;
  }
  run.put_curve();
}

int run_drapeline() {
  support::ident_set(IDENT);
  support::debtrt(0);

  char text[80];
  int n = 0;
  partmodel::chtextg(197, text, sizeof text, n);
  line(" ");
  line(" ");
  line(n >= 1 ? std::string(text, static_cast<std::size_t>(std::min<int>(n, 80))) : std::string());
  line(" ");

  int st = 0;
  facetreader::inibase(10, 11, st);
  if (st == 1) {
    line("PROBLEME AVEC inibase");
    support::orderly_stop();
  }

  std::vector<float> par(partmodel::NPAR, 0.0f);
  std::vector<char> parstr(static_cast<std::size_t>(partmodel::NPAR) * partmodel::PARSTR_LEN, ' ');
  partmodel::lioutil(par.data(), parstr.data(), partmodel::PARSTR_LEN);
  // A tool of negative radius has no shape: its heights would lie below
  // the part (a negative allowance with a positive radius stays).
  if (par[2] < 0.0f || par[3] < 0.0f) {
    support::console_free(
        support::FreeLine().text("drapeline: negative tool radius, r =").r(par[2]).text("R =").r(par[3]));
    support::trtmsg("drapeline: tool radius and offsets give undefined sampling values");
    support::trterr(11, "sub drapeline outil.par tool");
  }
  // A tool whose radius is not above its widened corner is a ball end.
  const partmodel::ToolShape tool = partmodel::tool_widened(par.data());
  // The tool-path number, truncated (0 for a value no integer holds).
  const int N = par[1] > -2.0e9f && par[1] < 2.0e9f ? static_cast<int>(par[1]) : 0;
  facetreader::inioutb(tool.r, tool.R, N);

  Run run;
  load_levels(run.levels);

  // Kept on purpose: the texts name usi.x with its directory and usi.y and
  // orient.tmp without, as the error logs have always shown them.
  const int ux = open_input("$TMP/usi.x", "Fichier $TMP/usi.x");
  const int uy = open_input("$TMP/usi.y", "Fichier usi.y");
  const int uo = open_input("$TMP/orient.tmp", "Fichier orient.tmp");
  refuse_empty(uo, "Fichier orient.tmp");
  {
    const int u = support::unilib();
    support::ouvseq(u, "$TMP/pasgri.tmp", 1, st);
    if (st != 0) support::trterr(11, "Fichier pasgri.tmp");
    float h = 0;
    support::TextFile* t = support::text_unit(u);
    const int rs = support::free_read(*t, {support::item(h)});
    support::io_check(rs, "read", u);
    support::close_unit(u);
    // A grid step of no length would thin every crossing away.
    if (!(h > 0.0f) || !std::isfinite(h)) support::trterr(11, "Fichier pasgri.tmp");
    run.h = h;
  }

  const std::string res = expand_name("$TMP/qrlcon.res");
  support::wfbdel(res, st);
  if (!run.points.create(res))
    support::runtime_error_stop('F', support::RTE_WRITE_FAILED, "open", res, "cannot create file");
  const std::string tab = expand_name("$TMP/qrlcon.tab");
  support::wfbdel(tab, st);
  run.tab_unit = support::unilib();
  if (support::open_text_unit(run.tab_unit, tab, support::TextOpen::write_new) != 0)
    support::runtime_error_stop('F', support::RTE_WRITE_FAILED, "open", tab, "cannot create file");
  run.ce = 1;
  run.cs = 2;
  run.rec = 1;
  run.points.put(1, 0.0f, 0.0f, 0.0f);

  run.gx.constant_x = true;
  run.gx.file_text = "Fichier $TMP/usi.x";
  load_grid(run.gx, ux);
  run.gy.constant_x = false;
  run.gy.file_text = "Fichier usi.y";
  load_grid(run.gy, uy);

  std::vector<Row> poly;
  poly.reserve(POLYLINE_MAX);
  std::vector<unsigned char> rec;
  support::SegFile* fo = support::seg_unit(uo);
  for (;;) {
    const int rs = fo->read_record(rec);
    if (rs == support::ERR_EOF) break;
    float v[3];
    support::RecordReader rr(rec);
    // A damaged polyline file is reported, never taken as its end.
    if (rs != support::OK || rr.get_real(v[0]) != 0 || rr.get_real(v[1]) != 0 || rr.get_real(v[2]) != 0)
      support::trterr(11, "Fichier orient.tmp");
    if (v[0] > 98000.0f) {
      if (!poly.empty()) drape_polyline(run, poly);
      poly.clear();
      continue;
    }
    // A point with no number for a coordinate cannot be draped.
    if (!std::isfinite(v[0]) || !std::isfinite(v[1])) support::trterr(11, "Fichier orient.tmp");
    if (static_cast<int>(poly.size()) == POLYLINE_MAX) support::trterr(100, "TABLEAU points");
    poly.push_back({v[0], v[1], 0});
  }
  // Points with no end record: the file was cut inside a polyline.
  if (!poly.empty()) support::trterr(11, "Fichier orient.tmp");

  support::close_unit(ux);
  support::close_unit(uy);
  support::close_unit(uo);
  run.points.close();
  if (support::close_unit(run.tab_unit) != 0)
    support::runtime_error_stop('F', support::RTE_WRITE_FAILED, "close", tab, "write failed");
  run.gx.drop_spill();
  run.gy.drop_spill();
  support::fintrt();
  counter_line(run.c);
  line(" ");
  support::console_flush();
  return 0;
}

}  // namespace drapeline
