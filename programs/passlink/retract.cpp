/*
 * Builds the moves that lift the tool from one point, carry it over the part and bring it down on
 * the next. The main routine takes a height profile, raises its ends, adds the lift, and reduces
 * the path to a hull that may be rounded; the other uses one flat height. Both finish with a link
 * move onto B.
 */
#include "programs/passlink/retract.h"

#include <cmath>

#include "curvelib/convexe.h"
#include "curvelib/elimpts.h"
#include "curvelib/report.h"
#include "curvelib/smoothing.h"
#include "programs/passlink/heights.h"
#include "programs/passlink/output.h"
#include "programs/passlink/settings.h"

namespace passlink {

namespace {

constexpr int TRAVEL_MAX = 10000;

// Starts from the tool height at B and raises it to clear B itself. With B at 10 and o = 3, a tool
// height of 8 becomes 11, then 13; a tool height of 20 stays 20.
float approach_height(const V3& B, float o) {
  float zt = heights().zoutpt(B[0], B[1], o);
  if (B[2] > zt) zt = B[2] + 1.0f;
  if (B[2] + o > zt) zt = B[2] + o;
  return zt;
}

}  // namespace

void JTzd_max_bezier(const V3& A, const V3& B, float ceiling, float o, float margin) {
  const float o2 = o + 2.0f;
  // Kept on purpose: the lift is |margin - offset|, not the margin, plus
  // PAR(105); the retracts of the tool paths made before travel at it.
  const float lift = std::fabs(margin - o) + param.par105;
  // Static buffers persist between calls, so the counts must be reset before filling, and two
  // calls must not overlap.
  static PointBuf prof, travel, chain, smooth;
  float zr = 0;
  // Two points over one XY: the profile is the single height there, so the
  // retract stays vertical.
  const bool vertical = dist_xy(A, B) < 0.01f;
  if (vertical) {
    prof.n = 0;
    zr = std::fmin(heights().zoutpt(A[0], A[1], o2), ceiling);
    prof.push(A[0], A[1], zr);
  } else {
    if (heights().zoutprof_count(A[0], A[1], B[0], B[1], 2.0f) > TRAVEL_MAX)
      curvelib::report_error(100, "sub JTzd_max_bezier var par");
    zr = heights().zoutprof(A[0], A[1], B[0], B[1], ceiling, o2, 2.0f, prof);
    if (prof.n > TRAVEL_MAX) curvelib::report_error(100, "sub JTzd_max_bezier var par");
  }
  // Keeps at least one row so the end pointers below are valid; the very low height lets the end
  // tests replace it.
  if (prof.n < 1) prof.push(A[0], A[1], -99999.0f);
  float* first = prof.at(1);
  float* last = prof.at(prof.n);
  const float zb = heights().zoutpt(B[0], B[1], o2);
  // Each end is replaced only by something higher. With a single row, first and last are the same
  // point, so the highest candidate wins.
  if (last[2] < zb) {
    last[0] = B[0];
    last[1] = B[1];
    last[2] = zb;
  }
  if (A[2] + o2 > first[2]) {
    first[0] = A[0];
    first[1] = A[1];
    first[2] = A[2] + o2;
  }
  if (B[2] + o2 > last[2]) {
    last[0] = B[0];
    last[1] = B[1];
    last[2] = B[2] + o2;
  }
  zr = std::fmax(std::fmax(std::fmax(zr, first[2]), std::fmax(last[2], A[2])), B[2]);
  // The cap comes before the lift: with a ceiling of 50, margin 5, o = 2 and no PAR(105), flat
  // travel runs at 53.
  if (zr > ceiling) zr = ceiling;
  if (param.flag106) {
    prof.n = 0;
    prof.push(A[0], A[1], zr);
    prof.push(B[0], B[1], zr);
  } else if (prof.n > 1) {
    int n = prof.n;
    curvelib::elimpts(prof.data(), n, 1.0f, 40);
    prof.n = n;
  }

  // The end heights of the profile as the travel takes it.
  const float zfirst = prof.at(1)[2], zlast = prof.at(prof.n)[2];
  // Rounding adds a point over A and one over B at the unlifted end heights, and the capacity test
  // must count them besides A and the approach point.
  const int extra = param.par105 != 0.0f ? 2 : 0;
  if (prof.n + 2 + extra > TRAVEL_MAX) curvelib::report_error(100, "sub JTzd_max_bezier var nres");
  travel.n = 0;
  travel.push(A);
  if (param.par105 != 0.0f) travel.push(A[0], A[1], zfirst);
  for (int k = 1; k <= prof.n; ++k) {
    const float* p = prof.at(k);
    travel.push(p[0], p[1], p[2] + lift);
  }
  if (param.par105 != 0.0f) travel.push(B[0], B[1], zlast);
  const float zB = param.fine_check ? B[2] + o : approach_height(B, o);
  travel.push(B[0], B[1], zB);

  chain.reserve(travel.n);
  int m = 0;
  curvelib::convexe(travel.data(), travel.n, chain.data(), m);
  chain.n = m;

  if (param.par105 == 0.0f || vertical) {
    // Starts at point 2 because point 1 is A, where the tool already stands.
    emit_range(chain, 2, chain.n, RAPID);
  } else {
    int cap = 8 * chain.n + 1000;
    int nout = 0;
    for (;;) {
      smooth.reserve(cap);
      nout = 0;
      curvelib::bezlis2(chain.data(), chain.n, smooth.data(), nout, 0.0001f, param.par105 * param.par105, cap);
      // A count above the capacity means the output did not fit, so the buffer grows to that count
      // plus 16 and the smoothing runs again from zero.
      if (nout <= cap) break;
      cap = nout + 16;
    }
    smooth.n = nout;
    emit_range(smooth, 2, smooth.n, RAPID);
  }
  emit(B, LINK);
}

void retract32(const V3& A, const V3& B, float safety, float o, float margin) {
  float zmax = heights().zoutsec(A[0], A[1], B[0], B[1], safety, o + 2.0f);
  zmax = std::fmax(std::fmax(zmax, A[2]), B[2]) + margin;
  // Here the cap follows the margin: a highest point of 20 plus margin 5 gives 25, cut to 24 if
  // safety is 24.
  if (zmax > safety) zmax = safety;
  emit(A[0], A[1], zmax, RAPID);
  emit(B[0], B[1], zmax, RAPID);
  emit(B[0], B[1], approach_height(B, o), RAPID);
  emit(B, LINK);
}

}  // namespace passlink
