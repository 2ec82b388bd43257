#include "curvelib/elimpts.h"

#include <cmath>
#include <cstdlib>

#include "curvelib/distance.h"
#include "curvelib/points.h"
#include "curvelib/sections.h"
#include "support/ident.h"

namespace curvelib {

namespace {

constexpr const char* kIdent = "@(#)elimpts.f\t1.5 05/06/02 QUARLO";

// Squared distance from point j to the line through a and i (unclamped
// foot), or to point i when the chord is degenerate.
float chord_d2(const float* pts, int a, int i, int j) {
    float d2, t;
    dpdrt3(pt(pts, a), pt(pts, i), pt(pts, j), d2, t);
    return d2;
}

// Shared scan of elimpts and elimpts2 (squared tests and the length limit).
void elim(float* pts, int& n, float tol, int kmax, bool squared, bool limit, float lmax) {
    if (kmax == 0 || n <= 1) return;
    // Kept points go to the front as they are found; the write position
    // never passes the anchor, so nothing still to be read is overwritten.
    int kept = 1;
    int a = 1;
    int i = a + 2;
    float len = 0.0f;  // polyline length a .. i
    bool fresh = true;
    while (i <= n) {
        if (fresh && limit) {
            sumlong(pts, a, i, len);
            fresh = false;
        }
        bool cut = (i - a > kmax) || (limit && len > lmax);
        if (!cut) {
            for (int j = a + 1; j <= i - 1 && !cut; ++j) {
                const float d2 = chord_d2(pts, a, i, j);
                cut = squared ? d2 > tol * tol : std::sqrt(d2) > tol;
            }
        }
        if (cut) {
            a = i - 1;
            coppti(pts, ++kept, pts, a);
            i = a + 2;
            fresh = true;
        } else {
            ++i;
            if (limit && i <= n) {
                float l;
                longseg(pts, i - 1, l);
                len += l;
            }
        }
    }
    coppti(pts, ++kept, pts, n);
    n = kept;
}

}  // namespace

void longseg(const float* pts, int i, float& len) { dist3(pt(pts, i), pt(pts, i + 1), len); }

void sumlong(const float* pts, int i, int j, float& len) {
    len = 0.0f;
    for (int k = i; k < j; ++k) {
        float l;
        longseg(pts, k, l);
        len += l;
    }
}

void elimpts(float* pts, int& n, float tol, int kmax) {
    support::ident_set(kIdent);
    elim(pts, n, tol, kmax, false, false, 0.0f);
}

void elimpts2(float* pts, int& n, float tol, int kmax, float lmax) {
    support::ident_set(kIdent);
    elim(pts, n, tol, kmax, true, true, lmax);
}

void elimpas(const float* pts, int i1, int i2, int step, float tol, int kmax, float* out, int& nout, int cap) {
    if (i1 == i2) return;
    if (kmax == 0) {
        copsec(pts, i1, i2, out, nout, cap);
        return;
    }
    auto put = [&](int k) {
        ++nout;
        if (nout >= 1 && nout <= cap) coppti(out, nout, pts, k);
    };
    put(i1);
    int a = i1;
    // The walk from i1 towards i2; a step of 0 or of the wrong sign never moves.
    auto within = [&](int i) { return step > 0 ? i <= i2 : (step < 0 && i >= i2); };
    int i = a + 2 * step;
    while (within(i)) {
        bool cut = false;
        for (int j = a + step; j != i && !cut; j += step) {
            const float d2 = chord_d2(pts, a, i, j);
            cut = std::sqrt(d2) > tol || std::abs(i - a) > kmax;
        }
        if (cut) {
            a = i - step;
            put(a);
            i = a + 2 * step;
        } else {
            i += step;
        }
    }
    put(i2);
}

}  // namespace curvelib
