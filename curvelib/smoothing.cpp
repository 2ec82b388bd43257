/*
 * Rounds the corners of a polyline with quadratic Bezier arcs that run between the midpoints of
 * neighbouring sides, the corner being the control point. bezlis2 and bezlis1 output flattened
 * arcs with legs limited by length or by distance from the corner. bezlis outputs evenly spaced
 * samples and also stores the coefficients of its arcs in a table, which bezproche searches for
 * the point nearest to a given one. append and stoarc go on counting when their arrays are full,
 * so nout and narcs must be checked against the capacities before the results are used.
 */
#include "curvelib/smoothing.h"

#include <cmath>

#include "curvelib/console_out.h"
#include "curvelib/distance.h"
#include "curvelib/flatten.h"
#include "curvelib/points.h"
#include "curvelib/solvers.h"
#include "support/ident.h"

namespace curvelib {

namespace {

constexpr const char* kIdent = "@(#)smoothing.f\t1.9 05/09/27 QUARLO";
// Bound on the leg halvings of arccoinr (float midpoints stop moving long before).
constexpr int kMaxHalvings = 64;

float d3c(const float* a, const float* b) {
    const float x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
    return x * x + y * y + z * z;
}

// Output is dropped once cap is reached, but nout still rises, so a caller can see how much room
// was needed.
void append(float* out, int& nout, int cap, const float* P) {
    ++nout;
    if (nout >= 1 && nout <= cap) coppt(pt(out, nout), P);
}

// Q = A + f (B - A).
void lerp(const float* A, const float* B, float f, float* Q) {
    Q[0] = A[0] + f * (B[0] - A[0]);
    Q[1] = A[1] + f * (B[1] - A[1]);
    Q[2] = A[2] + f * (B[2] - A[2]);
}

bool is_closed(const float* pts, int n) {
    float d2;
    dist2c(pt(pts, 1), pt(pts, n), d2);
    // The limit applies to a squared distance, so end points less than 0.1 apart make the polyline
    // closed.
    return d2 < 0.01f;
}

// Legs of the corner (M1, P, M2) for bezlis2: equal legs of at most
// sqrt(leg2). kind 0: the arc starts inside M1-P and ends at M2; kind 1: it
// starts at M1 and ends inside P-M2; kind 2: both legs shortened.
int jambesl(const float* M1, const float* P, const float* M2, float leg2, float* A, float* B) {
    const float d1 = d3c(P, M1), d2 = d3c(P, M2);
    const float dmin = d1 < d2 ? d1 : d2;
    // d1, d2 and leg2 are squared lengths. With legs of 4 and 3 and leg2 = 4, A lies 1 -
    // sqrt(4/16) = 0.5 of the way from M1 to P and B lies sqrt(4/9) = 2/3 of the way from P to M2,
    // both 2 away from P.
    if (leg2 < dmin) {
        lerp(M1, P, 1.0f - std::sqrt(leg2 / d1), A);
        lerp(P, M2, std::sqrt(leg2 / d2), B);
        return 2;
    }
    // The shorter leg is used whole and the longer one cut to the same length. d2 = 0 here means
    // that all three points coincide, and the test avoids 0/0.
    if (d1 <= d2) {
        coppt(A, M1);
        if (d2 > 0.0f)
            lerp(P, M2, std::sqrt(d1 / d2), B);
        else
            coppt(B, P);  // M1 = P = M2
        return 1;
    }
    // d1 is greater than d2 here and so above zero, which makes the division need no test.
    lerp(M1, P, 1.0f - std::sqrt(d2 / d1), A);
    coppt(B, M2);
    return 0;
}

// Legs of the corner for bezlis1: equal legs, shortened until the arc
// passes within sqrt(dev2) of P.
int jambes(const float* M1, const float* P, const float* M2, float dev2, float* A, float* B) {
    const float d1 = d3c(P, M1), d2 = d3c(P, M2);
    int kind;
    if (d2 >= d1) {
        kind = 1;
        coppt(A, M1);
        if (d2 > 0.0f)
            lerp(P, M2, std::sqrt(d1 / d2), B);
        else
            coppt(B, P);
    } else {
        kind = 0;
        lerp(M1, P, 1.0f - std::sqrt(d2 / d1), A);
        coppt(B, M2);
    }
    // Squared distance from P to the arc's point at t = 1/2 (equal legs).
    const float e = (4.0f * d3c(P, A) - d3c(B, A)) / 16.0f;
    // For a right angle with legs of 4, e = (4 * 16 - 32) / 16 = 2. The gap to P scales with the
    // legs, so dev2 = 0.5 gives s = sqrt(0.5 / 2) = 0.5 and legs of 2. When the three points
    // coincide e is 0, and a dev2 of 0 or more skips the division.
    if (!(dev2 >= e)) {
        const float s = std::sqrt(dev2 / e);
        float a2[3], b2[3];
        lerp(A, P, 1.0f - s, a2);
        lerp(P, B, s, b2);
        coppt(A, a2);
        coppt(B, b2);
        kind = 2;
    }
    return kind;
}

// Appends the flattened corner arc (A, P, B): M1 first for kind 0, M2 last
// for kind 1.
void flatcoin_out(int kind, const float* M1, const float* P, const float* M2, const float* A, const float* B, float tol,
                  float* out, int& nout, int cap) {
    // For kind 2 neither midpoint is added: both lie on the straight stretches joining this arc to
    // its neighbours, so leaving them out does not alter the shape.
    if (kind == 0) append(out, nout, cap, M1);
    flatten_quad_rec(A, P, B, tol, out, nout, cap);
    if (kind == 1) append(out, nout, cap, M2);
}

void flatcoinl(const float* M1, const float* P, const float* M2, float tol, float leg2, float* out, int& nout,
               int cap) {
    float A[3], B[3];
    const int kind = jambesl(M1, P, M2, leg2, A, B);
    flatcoin_out(kind, M1, P, M2, A, B, tol, out, nout, cap);
}

void flatcoin(const float* M1, const float* P, const float* M2, float tol, float dev2, float* out, int& nout, int cap) {
    float A[3], B[3];
    const int kind = jambes(M1, P, M2, dev2, A, B);
    flatcoin_out(kind, M1, P, M2, A, B, tol, out, nout, cap);
}

// Shared frame of bezlis2 and bezlis1: the start, every corner, the end.
template <typename Corner>
void smooth(const float* pts, int n, float* out, int& nout, int cap, Corner corner) {
    nout = 0;
    if (n <= 0) return;
    // One or two points have no corner and are copied as they are.
    if (n <= 2) {
        for (int i = 1; i <= n; ++i) append(out, nout, cap, pt(pts, i));
        return;
    }
    // A closed polyline repeats its first point as point n. The loop then covers corners 2 to n -
    // 1, and the corner at point 1 is added afterwards. The output starts and ends at m12 instead
    // of at point 1, which gets rounded like the others.
    const bool closed = is_closed(pts, n);
    float m12[3];
    milieu(m12, pt(pts, 1), pt(pts, 2));
    if (!closed) append(out, nout, cap, pt(pts, 1));
    append(out, nout, cap, m12);
    for (int k = 1; k <= n - 2; ++k) {
        float m1[3], m2[3];
        milieu(m1, pt(pts, k), pt(pts, k + 1));
        milieu(m2, pt(pts, k + 1), pt(pts, k + 2));
        corner(m1, pt(pts, k + 1), m2, out, nout);
    }
    if (closed) {
        float m1[3];
        milieu(m1, pt(pts, n - 1), pt(pts, 1));
        corner(m1, pt(pts, 1), m12, out, nout);
        append(out, nout, cap, m12);
    } else {
        append(out, nout, cap, pt(pts, n));
    }
}

// Samples of the arc at t = 1/nseg .. 1.
void samples(const float* a, const float* b, const float* c, int nseg, float* out, int& nout, int cap) {
    // t = 0 is left out because consecutive arcs share their joint, which would otherwise appear
    // twice. The last t is exactly 1, so the samples reach the arc's end.
    for (int k = 1; k <= nseg; ++k) {
        float Q[3];
        bezval(a, b, c, static_cast<float>(k) / static_cast<float>(nseg), Q);
        append(out, nout, cap, Q);
    }
}

// A straight piece is stored as an arc with a zero quadratic term, so users of the table need no
// separate case for it.
void store_seg(const float* P0, const float* P1, float* table, int& narcs, int tabcap) {
    float a[3], b[3], c[3];
    segcoef(P0, P1, a, b, c);
    stoarc(table, narcs, tabcap, a, b, c);
}

// Table and output of a corner whose legs were shortened to (A, B).
void shortened(const float* M1, const float* A, const float* P, const float* B, const float* M2, float* out, int& nout,
               int nseg, float* table, int& narcs, int cap, int tabcap) {
    float a[3], b[3], c[3];
    // A shortened corner takes three table entries, in order of travel: the straight piece M1-A,
    // the arc, and the straight piece B-M2. arccoin takes one, so narcs cannot be derived from the
    // number of corners.
    store_seg(M1, A, table, narcs, tabcap);
    bezcoef(A, P, B, a, b, c);
    stoarc(table, narcs, tabcap, a, b, c);
    store_seg(B, M2, table, narcs, tabcap);
    append(out, nout, cap, M1);
    samples(a, b, c, nseg, out, nout, cap);
    append(out, nout, cap, M2);
}

}  // namespace

// Coefficients of a t^2 + b t + c, which is P0 at t = 0 and a + b + c = P2 at t = 1. Coordinates
// 0, 1, 4 give a = 2, b = 2, c = 0, and so 1.5 at t = 0.5.
void bezcoef(const float* P0, const float* P1, const float* P2, float* a, float* b, float* c) {
    for (int k = 0; k < 3; ++k) {
        a[k] = P0[k] - 2.0f * P1[k] + P2[k];
        b[k] = 2.0f * (P1[k] - P0[k]);
        c[k] = P0[k];
    }
}

void segcoef(const float* P0, const float* P1, float* a, float* b, float* c) {
    for (int k = 0; k < 3; ++k) {
        a[k] = 0.0f;
        b[k] = P1[k] - P0[k];
        c[k] = P0[k];
    }
}

// The arc stays at P for any t.
void ptcoef(const float* P, float* a, float* b, float* c) {
    for (int k = 0; k < 3; ++k) {
        a[k] = 0.0f;
        b[k] = 0.0f;
        c[k] = P[k];
    }
}

void bezval(const float* a, const float* b, const float* c, float t, float* Q) {
    for (int k = 0; k < 3; ++k) Q[k] = ((a[k] * t) + b[k]) * t + c[k];
}

void cubval(float A3, float A2, float A1, float A0, float t, float& v) { v = ((A3 * t + A2) * t + A1) * t + A0; }

void stoarc(float* table, int& narcs, int tabcap, const float* a, const float* b, const float* c) {
    ++narcs;
    // Entries beyond tabcap are counted but not stored.
    if (narcs < 1 || narcs > tabcap) return;
    float* e = table + kArcEntry * (narcs - 1);
    // The layout is a, then b, then c, three floats apiece; getarc reads the same offsets, so the
    // two must change together.
    for (int k = 0; k < 3; ++k) {
        e[k] = a[k];
        e[3 + k] = b[k];
        e[6 + k] = c[k];
    }
}

// k counts from 1 and is not checked; it must be an entry that was really stored, not merely
// counted.
void getarc(const float* table, int k, float* a, float* b, float* c) {
    const float* e = table + kArcEntry * (k - 1);
    for (int m = 0; m < 3; ++m) {
        a[m] = e[m];
        b[m] = e[3 + m];
        c[m] = e[6 + m];
    }
}

void bezdist(const float* a, const float* b, const float* c, const float* P, float* Q, float& d2) {
    float w[3];
    vecdif(w, P, c);  // w = c - P
    // Derivative of |B(t) - P|^2 / 2.
    float aa, ab, bb, aw, wb;
    prosca(a, a, aa);
    prosca(a, b, ab);
    prosca(b, b, bb);
    prosca(a, w, aw);
    prosca(w, b, wb);
    // With B(t) - P = a t^2 + b t + w, the half derivative is (a t^2 + b t + w) . (2 a t + b),
    // whose terms by power of t are these four. For a segment from x = 0 to 10 and P at x = 3, A3
    // = A2 = 0, A1 = 100 and A0 = -30, so the root is t = 0.3.
    const float A3 = 2.0f * aa, A2 = 3.0f * ab, A1 = bb + 2.0f * aw, A0 = wb;
    float r[3] = {0.0f, 0.0f, 0.0f};
    int n = 0;
    cubique(A3, A2, A1, A0, r, n);
    int count = 0;
    if (n == 3) {
        // Minima only: the derivative goes from negative to positive.
        for (int k = 0; k < 3; ++k) {
            if (r[k] < 0.0f || r[k] > 1.0f) continue;
            float lo, hi;
            cubval(A3, A2, A1, A0, r[k] - 0.05f, lo);
            cubval(A3, A2, A1, A0, r[k] + 0.05f, hi);
            // Accepted roots are packed to the front of r. count never exceeds k, so no root is
            // overwritten before it has been tested.
            if (lo < 0.0f && hi > 0.0f) r[count++] = r[k];
        }
    } else if (n >= 1 && r[0] >= 0.0f && r[0] <= 1.0f) {
        count = 1;
    }
    if (count > 0) {
        bezval(a, b, c, r[0], Q);
        d2 = d3c(Q, P);
        return;
    }
    // Without an accepted root in 0 to 1 the nearer end of the arc is taken; on a tie it is the
    // end at t = 1.
    float q0[3], q1[3];
    bezval(a, b, c, 0.0f, q0);
    bezval(a, b, c, 1.0f, q1);
    const float e0 = d3c(q0, P), e1 = d3c(q1, P);
    if (e1 > e0) {
        coppt(Q, q0);
        d2 = e0;
    } else {
        coppt(Q, q1);
        d2 = e1;
    }
}

void bezproche(const float* table, int narcs, const float* P, float* Q, float& dmin) {
    // dmin is a squared distance. An empty table leaves it at 1e38 and Q untouched, so the caller
    // should test narcs first. On a tie the earlier arc stays.
    dmin = 1e38f;
    for (int k = 1; k <= narcs; ++k) {
        float a[3], b[3], c[3], q[3], d2;
        getarc(table, k, a, b, c);
        bezdist(a, b, c, P, q, d2);
        if (d2 < dmin) {
            dmin = d2;
            coppt(Q, q);
        }
    }
}

void alignes(const float* A, const float* P, const float* B, float& v) {
    float u[3], w[3], uw, uu, ww;
    vecdif(u, A, P);
    vecdif(w, P, B);
    prosca(u, w, uw);
    // A turn of 90 degrees or more is never aligned. Leaving here also covers coinciding points,
    // whose zero length would make the division below fail.
    if (uw <= 0.0f) {
        v = 99999.0f;
        return;
    }
    prosca(u, u, uu);
    prosca(w, w, ww);
    // The quotient is the squared cosine of the turning angle, so the limit 0.95 accepts turns of
    // up to about 12.9 degrees. v is a flag with two possible values, not a measure.
    v = (uw * uw) / (ww * uu) > 0.95f ? 0.01f : 99999.0f;
}

void bezlis2(const float* pts, int n, float* out, int& nout, float tol, float leg2, int cap) {
    // flatcoinl and flatcoin differ in how they limit the legs; the walk along the polyline is the
    // same for both routines.
    smooth(pts, n, out, nout, cap, [&](const float* m1, const float* p, const float* m2, float* o, int& no) {
        flatcoinl(m1, p, m2, tol, leg2, o, no, cap);
    });
}

void bezlis1(const float* pts, int n, float* out, int& nout, float tol, float dev2, int cap) {
    smooth(pts, n, out, nout, cap, [&](const float* m1, const float* p, const float* m2, float* o, int& no) {
        flatcoin(m1, p, m2, tol, dev2, o, no, cap);
    });
}

// Adds nseg points and one table entry. M1 itself is not output, so it must already be the last
// point there.
void arccoin(const float* M1, const float* P, const float* M2, float* out, int& nout, int nseg, float* table,
             int& narcs, int cap, int tabcap) {
    float a[3], b[3], c[3];
    bezcoef(M1, P, M2, a, b, c);
    stoarc(table, narcs, tabcap, a, b, c);
    samples(a, b, c, nseg, out, nout, cap);
}

// An open polyline of n >= 3 points gives n table entries and 3 + (n - 2) * nseg output points: n
// = 4 and nseg = 5 make 4 and 13. A closed one gives n - 1 entries and 1 + (n - 1) * nseg points.
// Both counters restart from zero.
void bezlis(const float* pts, int n, float* out, int& nout, int nseg, float* table, int& narcs, int cap, int tabcap) {
    support::ident_set(kIdent);
    nout = 0;
    narcs = 0;
    if (n <= 0) return;
    if (n == 1) {
        append(out, nout, cap, pt(pts, 1));
        return;
    }
    if (n == 2) {
        append(out, nout, cap, pt(pts, 1));
        append(out, nout, cap, pt(pts, 2));
        store_seg(pt(pts, 1), pt(pts, 2), table, narcs, tabcap);
        return;
    }
    const bool closed = is_closed(pts, n);
    float m12[3];
    milieu(m12, pt(pts, 1), pt(pts, 2));
    if (!closed) {
        append(out, nout, cap, pt(pts, 1));
        append(out, nout, cap, m12);
        store_seg(pt(pts, 1), m12, table, narcs, tabcap);
    } else {
        append(out, nout, cap, m12);
    }
    for (int k = 1; k <= n - 2; ++k) {
        float m1[3], m2[3];
        milieu(m1, pt(pts, k), pt(pts, k + 1));
        milieu(m2, pt(pts, k + 1), pt(pts, k + 2));
        arccoin(m1, pt(pts, k + 1), m2, out, nout, nseg, table, narcs, cap, tabcap);
    }
    if (closed) {
        float m1[3];
        // Point 1 stands in for its repeat, point n, so the last arc ends exactly on the m12 where
        // the output began.
        milieu(m1, pt(pts, n - 1), pt(pts, 1));
        arccoin(m1, pt(pts, 1), m12, out, nout, nseg, table, narcs, cap, tabcap);
    } else {
        // m1 is needed for the table alone; the last arc has already put it in the output.
        float m1[3];
        milieu(m1, pt(pts, n - 1), pt(pts, n));
        append(out, nout, cap, pt(pts, n));
        store_seg(m1, pt(pts, n), table, narcs, tabcap);
    }
}

void arccoinr(const float* M1, const float* P, const float* M2, float* out, int& nout, int nseg, float* table,
              int& narcs, float tol, float& d2, int cap, int tabcap) {
    float A[3], B[3], a[3], b[3], c[3], Q[3];
    coppt(A, M1);
    coppt(B, M2);
    bool shorter = false;
    for (int k = 0;; ++k) {
        bezcoef(A, P, B, a, b, c);
        bezdist(a, b, c, P, Q, d2);
        // tol is compared with a squared distance. Halving both legs shrinks the arc towards P by
        // half and so divides d2 by 4: from d2 = 2 with tol = 0.2 the values are 2, 0.5, 0.125,
        // two halvings. The bound on k ends the loop when tol cannot be reached, and d2 describes
        // the arc finally used.
        if (!(d2 > tol) || k >= kMaxHalvings) break;
        milieu(A, A, P);
        milieu(B, B, P);
        shorter = true;
    }
    if (shorter)
        shortened(M1, A, P, B, M2, out, nout, nseg, table, narcs, cap, tabcap);
    else
        arccoin(M1, P, M2, out, nout, nseg, table, narcs, cap, tabcap);
}

void arccoinl(const float* M1, const float* P, const float* M2, float* out, int& nout, int nseg, float* table,
              int& narcs, float tol, float& d2, int cap, int tabcap) {
    float a[3], b[3], c[3], Q[3], v;
    alignes(M1, P, M2, v);
    bezcoef(M1, P, M2, a, b, c);
    bezdist(a, b, c, P, Q, d2);
    // The exact comparison works because alignes assigns this same constant. A nearly straight
    // corner keeps its full legs even when d2 exceeds tol, and d2 then returns the measured value.
    if (v == 0.01f || !(d2 > tol)) {
        arccoin(M1, P, M2, out, nout, nseg, table, narcs, cap, tabcap);
        return;
    }
    d2 = tol;
    // raccourcit: legs scaled by s so that the arc's middle passes at
    // sqrt(tol) from P.
    const float s2 = 16.0f * tol / (4.0f * d3c(P, M1) - d3c(M2, M1));
    if (s2 > 1.0f) console_text_real("long: ", s2);
    // This is the deviation formula of jambes solved for the scale, and it takes the legs as
    // equal. For a right angle with legs of 4 and tol = 0.5, s2 = 8 / (64 - 32) = 0.25, so s = 0.5
    // and the legs become 2.
    const float s = std::sqrt(s2);
    float A[3], B[3];
    // lerp starts from M1, hence 1 - s; both new ends lie at s times their leg from P.
    lerp(M1, P, 1.0f - s, A);
    lerp(P, M2, s, B);
    shortened(M1, A, P, B, M2, out, nout, nseg, table, narcs, cap, tabcap);
}

}  // namespace curvelib
