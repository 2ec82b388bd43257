/*
 * Samples the tool height along one section and reduces the samples to a short profile. palp_walk
 * asks for one height per turn of its loop, and its state tells whether the answer is the first
 * point, the far end of a span or its middle; a bent span is halved, a straight one is appended to
 * the output. elimprof drops the points a chord can replace, during a long walk and in the two
 * final passes of palpsec. A walk uses up the section's segment list through the palpwin windows,
 * so that list must be filled anew before the next walk.
 */
#include "partmodel/palpsec.h"

#include <cmath>

#include "partmodel/palpwin.h"
#include "partmodel/projcontext.h"
#include "partmodel/projstores.h"
#include "support/freeform.h"
#include "support/runmarker.h"

namespace partmodel {

float cosang(float av, float az, float bv, float bz, float cv, float cz) {
    float abv = bv - av, abz = bz - az;
    float bcv = cv - bv, bcz = cz - bz;
    float dab = std::sqrt(abv * abv + abz * abz);
    float dbc = std::sqrt(bcv * bcv + bcz * bcz);
    float p = dab * dbc;
    if (p < 0.0001f) return 1.0f;
    return (bcv * abv + bcz * abz) / p;
}

float devcorde(float av, float az, float cv, float cz, float pv, float pz) {
    if (std::fabs(cz - az) < 0.001f) return (pz - az) * (pz - az);
    // The foot of the perpendicular from P on the line of slope m through A
    // (IEEE arithmetic: a vertical chord gives an infinite slope).
    float m = (cz - az) / (cv - av);
    float k = 1.0f / m;
    // On a vertical chord k is 0 and the foot comes out as NaN, which elimprof takes as a refusal.
    float vf = (k * pv + m * av - az + pz) / (m + k);
    float zf = az + (vf - av) * m;
    return (pz - zf) * (pz - zf) + (pv - vf) * (pv - vf);
}

// Greedy search: from the kept point ia the chord is stretched to j until a test fails, then j - 1
// is kept and becomes the next ia. As j starts at ia + 2, each round advances by at least one
// point. The first and last points stay; palp_walk relies on it, since P0 must still be the last
// record after a compaction.
void elimprof(SecProfile& p, float t, float lmax) {
    const int n = p.n;
    if (n <= 1) return;
    // 1-based views.
    const float* V = p.v.data() - 1;
    const float* Z = p.z.data() - 1;
    const std::int16_t* G = p.tag.data() - 1;
    // The buffer outlives the call, so two calls must not run at the same time.
    static std::vector<char> keep;
    keep.assign(static_cast<std::size_t>(n) + 1, 0);
    keep[1] = 1;
    const float t2 = t * t;
    // Tolerance once the run is longer than lmax: 0.001 squared, or zero for lmax under 2.1, when
    // only records exactly on the chord can be dropped.
    const float tb = lmax >= 2.1f ? 0.000001f : 0.0f;
    int ia = 1;
    while (ia + 1 < n) {
        const float Av = V[ia], Az = Z[ia];
        float L = std::fabs(Az - Z[ia + 1]) + std::fabs(Av - V[ia + 1]);
        int f = ia + 1;
        float sa = 0.0f, sb = 0.0f, ca = 0.0f, cb = 0.0f;
        int refused = 0;
        for (int j = ia + 2; j <= n; ++j) {
            L += std::fabs(Z[j] - Z[j - 1]) + std::fabs(V[j] - V[j - 1]);
            if (j - f > 20 && sa < 0.000001f && sb < 0.000016f) {
                // The records before j - 2 lay on the chord: not scanned again.
                f = j - 2;
                // The sums of the skipped records are carried on, so small deviations still add up
                // against the limits of the next skip.
                ca = sa;
                cb = sb;
            }
            bool ok = !(V[j] > 90000.0f) && !(Av > 90000.0f) && j - f <= 100;
            if (ok) {
                float s1 = (Z[j - 1] - Z[j - 2]) / (V[j - 1] - V[j - 2]);
                float s2 = (Z[j] - Z[j - 1]) / (V[j] - V[j - 1]);
                // Slopes are compared as angles: a turn above 0.15 rad (about 8.6 degrees) ends
                // the chord and keeps the corner. Two equal neighbours give 0/0, and the NaN fails
                // the test too.
                ok = std::fabs(std::atan(s1) - std::atan(s2)) <= 0.15f;
            }
            if (ok) {
                const float thr = L <= lmax ? t2 : tb;
                sa = ca;
                sb = cb;
                for (int k = f; k < j; ++k) {
                    float d = devcorde(Av, Az, V[j], Z[j], V[k], Z[k]);
                    if (G[k] == 4)
                        sa += d;
                    else
                        sb += d;
                    // Written as a negation so that a NaN distance refuses the chord.
                    if (!(d <= thr)) {
                        ok = false;
                        break;
                    }
                }
            }
            if (!ok) {
                refused = j - 1;
                break;
            }
        }
        if (!refused) break;
        keep[static_cast<std::size_t>(refused)] = 1;
        ia = refused;
    }
    keep[static_cast<std::size_t>(n)] = 1;
    int m = 0;
    // Compacts in place: m never exceeds i - 1, so no record is overwritten before it is read.
    for (int i = 1; i <= n; ++i) {
        if (!keep[static_cast<std::size_t>(i)]) continue;
        p.v[static_cast<std::size_t>(m)] = p.v[static_cast<std::size_t>(i) - 1];
        p.z[static_cast<std::size_t>(m)] = p.z[static_cast<std::size_t>(i) - 1];
        p.tag[static_cast<std::size_t>(m)] = p.tag[static_cast<std::size_t>(i) - 1];
        ++m;
    }
    p.n = m;
    p.v.resize(static_cast<std::size_t>(m));
    p.z.resize(static_cast<std::size_t>(m));
    p.tag.resize(static_cast<std::size_t>(m));
}

namespace {

struct Pt {
    float v = 0, z = 0;
    std::int16_t tag = 0;
};

constexpr float STEP_MAX = 0.5f;
// Held against the squared distance of devcorde: 0.005 squared.
constexpr float DEV_MAX = 0.000025f;

void append(SecProfile& out, const Pt& p) {
    if (out.n >= PROFILE_MAX) {
        support::console_free(support::FreeLine().text("ngt").i(out.n + 1).text("to many points call your support"));
        support::trtmsg("ngt to many points call your support");
        support::trtmsg("try to reduce the window");
        support::trterr(100, "sortie");
    }
    out.v.push_back(p.v);
    out.z.push_back(p.z);
    out.tag.push_back(p.tag);
    ++out.n;
}

}  // namespace

void palp_walk(float u0, float va, float vb, float vlim, float H, float a, SecProfile& out) {
    const ProjContext& ctx = projctx();
    static PalpWindows w;
    inipalp(w);
    if (ctx.debug) support::console_free(support::FreeLine().text(" ki nkk").i(w.nseg_total).i(w.npts_total).r(u0));
    out.clear();
    out.u0 = u0;
    // 0: first point; 1: far end P1 of the span; 2: its middle Pm. The height found at v goes to
    // the point the state names.
    int state = 0;
    bool reserved = false;
    float step = STEP_MAX;
    float v = va;
    Pt P0, P1, Pm, res;
    while (v <= vlim + 1.0f) {
        palp_refresh(w, a, v);
        float z = -99999.0f;
        std::int16_t tag = 0;
        // hautlr sets z afresh and hautpts only raises it, so the order cannot be swapped.
        hautlr(w, v, z, tag);
        hautpts(w, v, a, z, tag);
        // hautfin
        if (z < -90000.0f)
            z = ctx.floor ? H : 99999.0f;
        else if (z < H)
            z = H;
        const Pt cur{v, z, tag};
        if (state == 0) {
            append(out, cur);
            P0 = cur;
            v = v + step;
            if (v > vb) {
                if (vb - 0.01f <= P0.v) break;
                v = vb;
            }
            state = 1;
            continue;
        }
        if (state == 1) {
            P1 = cur;
            v = (P0.v + P1.v) / 2.0f;
            state = 2;
            continue;
        }
        Pm = cur;
        if (out.n > PROFILE_COMPACT) elimprof(out, 0.001f, 2.0f);
        float d0 = std::fabs(P0.z - Pm.z);
        float d1 = std::fabs(P1.z - Pm.z);
        const float S = std::fabs(Pm.v - P0.v) + std::fabs(P1.v - Pm.v) + d1 + d0;
        const float dev = devcorde(P0.v, P0.z, P1.v, P1.z, Pm.v, Pm.z);
        float c0 = 0.991f;
        // The turn at P0 is judged from the record before it, P0 being the last one. Otherwise
        // 0.991 stands, which passes the 0.99 test.
        if (out.n > 2 && S > 0.1f) {
            const std::size_t q = static_cast<std::size_t>(out.n) - 2;
            c0 = cosang(out.v[q], out.z[q], P0.v, P0.z, Pm.v, Pm.z);
        }
        const float cm = cosang(P0.v, P0.z, Pm.v, Pm.z, P1.v, P1.z);
        if (d1 > d0) std::swap(d0, d1);
        // Smaller over larger rise of the two halves: 0.1 and 0.4 give 0.25, below 0.8, hence a
        // bend. Rises under 0.02 are ignored, and a path S above 1 forces a split through ratio 0.
        float ratio = d0 < 0.02f ? 1.0f : d1 / d0;
        if (S > 1.0f) ratio = 0.0f;
        const bool bends = dev > DEV_MAX || cm < 0.99f || ratio < 0.8f || c0 < 0.99f;
        // The width test ends the halving at a vertical wall: a span of 0.5 shrinks to about
        // 0.0078 in six cuts and is then accepted.
        if (bends && std::fabs(P0.v - P1.v) > 0.01f) {
            // Only the latest far end is held: halving 0 to 0.5 twice leaves P1 = 0.125 and res =
            // 0.25, and the point at 0.5 is dropped.
            res = P1;
            reserved = true;
            P1 = Pm;
            v = (P0.v + Pm.v) / 2.0f;
            continue;
        }
        append(out, Pm);
        append(out, P1);
        if (reserved) {
            P0 = P1;
            P1 = res;
            reserved = false;
            v = (P0.v + P1.v) / 2.0f;
            continue;
        }
        // After a narrow span the next step stays small: a width of 0.125 gives 0.26, while 0.25
        // already reaches the cap of 0.5.
        step = 2.0f * std::fabs(P0.v - P1.v) + 0.01f;
        if (step > STEP_MAX) step = STEP_MAX;
        P0 = P1;
        v = P0.v + step;
        // The last step is cut to land on vb, unless P0 is already within 0.01 of it.
        if (v > vb) {
            if (vb - 0.01f <= P0.v) break;
            v = vb;
        }
        state = 1;
    }
    if (ctx.debug) support::console_free(support::FreeLine().text(" sortie : ").i(out.n));
}

void palpsec(float u0, float va, float vb, float vlim, float tol, float H, float lmax, float a, SecProfile& out) {
    palp_walk(u0, va, vb, vlim, H, a, out);
    // finpalp
    elimprof(out, 0.001f, 2.0f);
    // The two forms meet at tol = 0.004; above it the tolerance grows half as fast, 0.01 giving
    // 0.007.
    elimprof(out, tol < 0.004f ? tol : tol * 0.5f + 0.002f, lmax);
    out.u0 = u0;
}

void palpsec0(float u0, float va, float vb, float vlim, float tol, float H, float lmax, float a, SecProfile& out) {
    palpsec(u0, va, vb, vlim, tol, H, lmax, a, out);
}

}  // namespace partmodel
