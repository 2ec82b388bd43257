// Smoothing module: every inner vertex of a polyline replaced by a
// quadratic Bezier arc from the midpoint of the edge before it to the
// midpoint of the edge after it, and the closest point of such arcs to a
// point.
//
// A polyline is closed when its first and last points are within 0.1 in XY
// (its last point repeats its first). Output point arrays hold cap points;
// nout counts every point of the output but only points up to cap are
// stored, so callers check nout against their capacity afterwards. Arc
// tables hold tabcap entries of nine floats, a, b and c of the power form
// B(t) = a t^2 + b t + c, t in [0, 1]; narcs counts the entries the same way.
//
// Kept on purpose: alignes answers with the values 0.01 (nearly straight)
// and 99999 (a corner), not a flag, because callers compare against those
// values; arccoinl writes the console line "long: " with the scale when the
// shortened legs would be longer than the corner's own, as the programs'
// logs always showed.
#pragma once

namespace curvelib {

constexpr int kArcEntry = 9;

// Power forms: the quadratic arc (P0, P1, P2), the straight piece P0-P1,
// the fixed point P.
void bezcoef(const float* P0, const float* P1, const float* P2, float* a, float* b, float* c);
void segcoef(const float* P0, const float* P1, float* a, float* b, float* c);
void ptcoef(const float* P, float* a, float* b, float* c);
// Q = ((a t) + b) t + c.
void bezval(const float* a, const float* b, const float* c, float t, float* Q);
// v = ((A3 t + A2) t + A1) t + A0.
void cubval(float A3, float A2, float A1, float A0, float t, float& v);
// Appends an entry to the arc table; reads entry k (from 1).
void stoarc(float* table, int& narcs, int tabcap, const float* a, const float* b, const float* c);
void getarc(const float* table, int k, float* a, float* b, float* c);

// Closest point Q of the arc a t^2 + b t + c (t in [0, 1]) to P, d2 its
// squared distance.
void bezdist(const float* a, const float* b, const float* c, const float* P, float* Q, float& d2);
// Closest point over the entries 1 .. narcs of an arc table; dmin starts at
// 1e38 and only a strictly smaller distance replaces the best.
void bezproche(const float* table, int narcs, const float* P, float* Q, float& dmin);
// v = 0.01 when the corner A-P-B is nearly straight (the cosine of the turn
// squared above 0.95, turning forwards), else 99999.
void alignes(const float* A, const float* P, const float* B, float& v);

// Corner smoothing with arcs of equal legs of at most sqrt(leg2), flattened
// within tol (squared).
void bezlis2(const float* pts, int n, float* out, int& nout, float tol, float leg2, int cap);
// Corner smoothing with equal legs shortened until the arc passes within
// sqrt(dev2) of the corner.
void bezlis1(const float* pts, int n, float* out, int& nout, float tol, float dev2, int cap);
// Corner smoothing with arcs sampled at nseg steps, the arcs and straight
// pieces kept in the arc table. Names the module in the identification
// buffer on entry.
void bezlis(const float* pts, int n, float* out, int& nout, int nseg, float* table, int& narcs, int cap, int tabcap);

// Corner (M1, P, M2): one arc entry, then its points at t = 1/nseg .. 1.
void arccoin(const float* M1, const float* P, const float* M2, float* out, int& nout, int nseg, float* table,
             int& narcs, int cap, int tabcap);
// The same with the legs halved while the arc passes farther than tol
// (squared) from P; d2 is the final arc's squared distance to P.
void arccoinr(const float* M1, const float* P, const float* M2, float* out, int& nout, int nseg, float* table,
              int& narcs, float tol, float& d2, int cap, int tabcap);
// The same with the legs shortened in one step so that the arc passes at
// sqrt(tol) from P, unless the corner is nearly straight or already close.
void arccoinl(const float* M1, const float* P, const float* M2, float* out, int& nout, int nseg, float* table,
              int& narcs, float tol, float& d2, int cap, int tabcap);

}  // namespace curvelib
