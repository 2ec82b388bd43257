#include "programs/passlink/settings.h"

#include <cmath>
#include <cstring>
#include <string>

#include "partmodel/params.h"
#include "support/config.h"
#include "support/console.h"
#include "support/freeform.h"
#include "support/revision.h"
#include "support/runmarker.h"
#include "support/seqfile.h"
#include "support/status.h"
#include "support/textnum.h"

namespace passlink {

Param param;

bool rev32() { return support::revision() == support::Revision::passlink32; }

namespace {

inline float P(const float* par, int i) { return par[i - 1]; }

[[noreturn]] void out_of_range(int i) {
  support::trterr(11, "FILE OUTIL.PAR PARAMETER " + std::to_string(i) + " OUT OF RANGE");
}

// int() of a parameter; a value no int holds (NaN, beyond par_int's range)
// stops the run.
inline int Pi(const float* par, int i) {
  const float v = P(par, i);
  if (!(v > -2.0e9f && v < 2.0e9f)) out_of_range(i);
  return partmodel::par_int(v);
}

// The common end of several operation types.
void tail(const float* par, int& a, float& clearance, int c, int e) {
  // PAR(27) = 2 forces code c and removes the clearance, 1 forces code e, and other values leave
  // both as they came.
  const int p = Pi(par, 27);
  if (p == 2) {
    clearance = 0.0f;
    a = c;
  } else if (p == 1) {
    a = e;
  }
}

}  // namespace

// Swaps c and d; a value that is neither stays as it is. With codes 1 and 2, 1 becomes 2 and 3
// stays 3.
void inverse_sens(int& a, int c, int d) {
  if (a == c)
    a = d;
  else if (a == d)
    a = c;
}

void sens_operation(const float* par, int& a, int type, float& clearance, int c, int d, int e) {
  switch (type) {
    case 301:
    case 307:
    case 401:
    case 502:
    case 503:
    case 504: tail(par, a, clearance, c, e); break;
    case 304:
    case 505: inverse_sens(a, c, d); break;
    case 305:
      if (Pi(par, 51) == 1) inverse_sens(a, c, d);
      break;
    case 306:
    case 506:
    case 602:
      // Unlike the swap, this goes one way: d becomes c, while c and e stay.
      if (a == d) a = c;
      break;
    case 308:
      if (Pi(par, 32) == 3) {
        a = e;
        // This replaces the distance derive_settings has just stored, so the codes must be worked
        // out after it.
        param.link_distance = 0.0f;
      } else {
        tail(par, a, clearance, c, e);
      }
      break;
    case 402:
      if (Pi(par, 27) == 3)
        inverse_sens(a, c, d);
      else
        tail(par, a, clearance, c, e);
      break;
    default: break;
  }
}

void chgsens_on(const float* par, int& a, float& clearance, int& c, int& d, int& e) {
  c = 1;
  d = 2;
  e = 3;
  a = Pi(par, 34);
  sens_operation(par, a, Pi(par, 28), clearance, c, d, e);
}

void chgsens_off(const float* par, int& a, float& clearance, int& c, int& d, int& e) {
  c = 2;
  d = 3;
  e = 1;
  // The parameter is mirrored, 1 to 3 and 3 to 1, and the codes c, d, e are numbered differently
  // from the "on" case. Code must compare a with c, d and e, not with fixed numbers. A parameter
  // of 0 gives 4, which matches no code.
  a = 4 - Pi(par, 34);
  sens_operation(par, a, Pi(par, 28), clearance, c, d, e);
}

// A level already set is kept. The search starts from 0, so a missing file or one without positive
// third values leaves 0.
void niveau_max(int n, float& level) {
  if (level != 0.0f) return;
  const std::string name = support::nomout(n, ".niv");
  int st = 0;
  support::ouvseq(10, name, 1, st);
  support::TextFile* f = support::text_unit(10);
  if (st != 0 || f == nullptr) return;
  for (;;) {
    float x = 0, y = 0, z = 0;
    if (support::free_read(*f, {support::item(x), support::item(y), support::item(z)}) != 0) break;
    if (z > level) level = z;
  }
  support::close_unit(10);
}

void check_written(const float* par) {
  // The tool radius of the header, the retract margin and safety height,
  // the approach offset, the lead arc radius and the retract lift.
  for (int i : {3, 18, 20, 36, 105}) {
    if (i == 105 && rev32()) continue;
    if (!(std::fabs(P(par, i)) < 1.0e6f)) out_of_range(i);
  }
}

void derive_settings(const float* par, Settings& s) {
  const bool r32 = rev32();
  s.n = Pi(par, 2);
  s.entry_acc = 2.0f * P(par, 7) * P(par, 7);
  s.retract = P(par, 18);
  s.approach = P(par, 20);
  s.r = P(par, 4) != 0.0f ? P(par, 4) : P(par, 3);
  if (!r32) {
    param.approach = s.approach;
    param.tool_offset = s.r + P(par, 10);
    param.step = P(par, 7);
  }
  s.op_type = Pi(par, 28);
  s.slope = 0.0f;
  s.angle = 0.0f;
  if (s.op_type == 506 || s.op_type == 602) {
    float a = P(par, 42);
    // An angle of 90 counts as no ramp, so the slope becomes 0 and closed curves take the level
    // entry.
    if (a == 90.0f) a = 0.0f;
    s.angle = a;
    support::console_free(support::FreeLine().text("ANGLE: ").r(a));
    // Kept on purpose: the slope is the arctangent of the angle in radians,
    // not its tangent; the ramps of the tool paths made before descend so.
    s.slope = std::atan(a * 0.017453292f);
  }

  float level = P(par, 19);
  niveau_max(s.n, level);
  param.level_height = level;
  s.level_acc = level * level;
  // Twice r, held between 5 and 50: r = 2 gives 5 and r = 30 gives 50. The direction codes may
  // still set it to 0 below.
  s.clearance = 2.0f * s.r;
  if (s.clearance < 5.0f) s.clearance = 5.0f;
  if (s.clearance > 50.0f) s.clearance = 50.0f;
  s.lead_radius = P(par, 36);
  param.link_distance = (s.r + P(par, 10)) * 5.0f;
  const bool mode99 = Pi(par, 47) == 99;
  // With r = 6 this is 14.4, and it stops growing at 24 once r reaches 10. passlink32 passes it
  // along as check_length; the other revision keeps it in the global record and passes 0.
  const float check99 = mode99 ? std::fmin(s.r, 10.0f) * 2.4f : 0.0f;
  if (r32) {
    s.check_length = check99;
  } else {
    param.bezier_limit = mode99 ? 40.0f : 0.0f;
    param.check99 = check99;
    s.check_length = 0.0f;
  }
  param.segment_threshold = P(par, 36) != 0.0f ? 20 : 0;

  char value[200];
  std::memset(value, ' ', sizeof value);
  int st = 0;
  support::fgetvar("QRLCHGSENS", value, sizeof value, st);
  // Kept on purpose: passlink32 takes QRLCHGSENS as "on" whenever it is
  // defined, whatever its value, and writes no console line about it; the
  // set-ups made for that revision rely on it.
  if (r32) {
    // Here a status other than undefined selects "on", whatever the text of the variable is.
    if (st != support::ERR_UNDEF)
      chgsens_on(par, s.a, s.clearance, s.c, s.d, s.e);
    else
      chgsens_off(par, s.a, s.clearance, s.c, s.d, s.e);
  } else {
    // The value is compared over its whole blank-padded length, so just the exact lower-case word
    // matches; "only" or "ON" selects the other branch.
    char on[200];
    std::memset(on, ' ', sizeof on);
    on[0] = 'o';
    on[1] = 'n';
    if (st == 0 && std::memcmp(value, on, sizeof on) == 0) {
      support::console_line("QRLCHGSENS_on");
      chgsens_on(par, s.a, s.clearance, s.c, s.d, s.e);
    } else {
      chgsens_off(par, s.a, s.clearance, s.c, s.d, s.e);
      support::console_line("QRLCHGSENS_off");
    }
  }

  if (!r32) {
    param.fixed_direction = s.e != s.a ? 1 : 0;
    param.fine_check = Pi(par, 107) == 1 ? 1 : 0;
  }
  // One and a half times PAR(7), held between 0.5 and 2: 0.2 gives 0.5, 1 gives 1.5 and 3 gives 2.
  float sl = 1.5f * P(par, 7);
  if (sl < 0.5f) sl = 0.5f;
  if (sl > 2.0f) sl = 2.0f;
  param.short_link = sl;
  if (!r32) {
    param.par105 = P(par, 105);
    // The sense is inverted: a parameter left at 0 turns the single-level travel on.
    param.flag106 = Pi(par, 106) == 0 ? 1 : 0;
  }
}

}  // namespace passlink
