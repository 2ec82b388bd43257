#include "partmodel/profilesegs.h"

#include <cmath>

#include "partmodel/projstores.h"

namespace partmodel {

void secgri(int n1, int n2, std::int16_t kind, float u0, const NodeArrays& nodes) {
    const float* U = nodes.u.data();
    const float* V = nodes.v.data();
    const float* Z = nodes.z.data();
    for (int j = 0; j + 1 < n2; ++j) {
        for (int i = 0; i + 1 < n1; ++i) {
            const int c[4] = {j * n1 + i, j * n1 + i + 1, (j + 1) * n1 + i + 1, (j + 1) * n1 + i};
            if (Z[c[0]] > 90000.0f || Z[c[1]] > 90000.0f || Z[c[2]] > 90000.0f || Z[c[3]] > 90000.0f) continue;
            // A corner within 0.001 of the plane counts as just beyond it.
            bool below[4];
            for (int k = 0; k < 4; ++k) {
                float u = U[c[k]];
                if (std::fabs(u - u0) < 0.001f) u = u0 + 0.001f;
                below[k] = u < u0;
            }
            float pv[8], pz[8];
            int np = 0;
            for (int k = 0; k < 4; ++k) {
                int a = c[k], b = c[(k + 1) % 4];
                if (below[k] == below[(k + 1) % 4]) continue;
                float du = U[b] - U[a];
                if (std::fabs(du) < 0.001f) {
                    pv[np] = V[a];
                    pz[np++] = Z[a];
                    pv[np] = V[b];
                    pz[np++] = Z[b];
                } else {
                    float t = (u0 - U[a]) / du;
                    pv[np] = V[a] + t * (V[b] - V[a]);
                    pz[np++] = Z[a] + t * (Z[b] - Z[a]);
                }
            }
            if (np < 2) continue;
            if (np == 2) {
                add_profseg(pv[0], pz[0], pv[1], pz[1], kind);
                continue;
            }
            int lo = 0, hi = 0;
            for (int k = 1; k < np; ++k) {
                if (pv[k] < pv[lo]) lo = k;
                if (pv[k] > pv[hi]) hi = k;
            }
            add_profseg(pv[lo], pz[lo], pv[hi], pz[hi], kind);
        }
    }
}

void repcyl(const float* P, const float* Q, float* B, float* N, int& ok) {
    float d[3] = {Q[0] - P[0], Q[1] - P[1], Q[2] - P[2]};
    float h2 = d[0] * d[0] + d[1] * d[1];
    if (h2 < 0.0001f) {
        ok = 0;
        return;
    }
    float L = std::sqrt(h2 + d[2] * d[2]);
    float e[3] = {d[0] / L, d[1] / L, d[2] / L};
    float h = std::sqrt(h2);
    N[0] = -d[1] / h;
    N[1] = d[0] / h;
    N[2] = 0.0f;
    B[0] = -N[1] * e[2];
    B[1] = N[0] * e[2];
    B[2] = N[1] * e[0] - N[0] * e[1];
    ok = 1;
}

namespace {

// The arc's angles as sines and cosines: the tables' up to the first one
// past 90 degrees, and for a torus more between two of them where the
// horizontal direction of w turns by more than the tables' step (the axis
// offset follows that direction, so a larger turn would cut a chord into
// the circle it sweeps: along a sloping segment this happens next to 0
// degrees). With b the horizontal length of B, w's horizontal part is
// b cos(t) along the segment and sin(t) across it: its direction
// p = atan2(sin t, b cos t), and back t = atan2(b sin p, cos p); the added
// angles are even steps of p.
void ring_angles(const AngleTables& t, float a12, const float* B, std::vector<float>& hs, std::vector<float>& hc) {
    hs.clear();
    hc.clear();
    const int n = t.n();
    const double b = std::sqrt(static_cast<double>(B[0]) * B[0] + static_cast<double>(B[1]) * B[1]);
    // The tables' step (their second angle); an angle gives no direction
    // where w's horizontal part is too short (the torus node then takes no
    // axis offset).
    const double step = n > 1 ? std::atan2(static_cast<double>(t.sin[1]), static_cast<double>(t.cos[1])) : 0.0;
    const double cstep = std::cos(step);
    const bool refine = a12 != 0.0f && step > 0.0;
    double ps = 0.0, pc = 0.0, pg = 0.0;
    for (int k = 0; k < n; ++k) {
        // The direction of angle k is (sin t, b cos t) across and along.
        const double sk = t.sin[k], ck = b * t.cos[k];
        const double g = refine ? std::sqrt(sk * sk + ck * ck) : 0.0;
        // Turned by more than the step from the angle before.
        if (g >= 0.0001 && pg >= 0.0001 && sk * ps + ck * pc < cstep * g * pg) {
            const double p0 = std::atan2(ps, pc), p1 = std::atan2(sk, ck);
            const int m = static_cast<int>(std::ceil(std::fabs(p1 - p0) / step));
            for (int i = 1; i < m; ++i) {
                // Back from the direction: (sin t, cos t) along (b sin p, cos p).
                const double q = p0 + (p1 - p0) * i / m;
                const double ys = b * std::sin(q), xc = std::cos(q), h = std::hypot(ys, xc);
                hs.push_back(static_cast<float>(ys / h));
                hc.push_back(static_cast<float>(xc / h));
            }
        }
        hs.push_back(t.sin[k]);
        hc.push_back(t.cos[k]);
        if (t.cos[k] <= 0.0f) break;  // past N: the rest faces down
        ps = sk;
        pc = ck;
        pg = g;
    }
}

}  // namespace

void tubeseg(const AngleTables& t, float a12, NodeArrays& nodes, const float* P, const float* Q, float rad0, int& ok,
             int& count, float& umin, float& umax, float& vmin, float& vmax) {
    count = 0;
    float B[3], N[3];
    repcyl(P, Q, B, N, ok);
    if (!ok) return;
    static std::vector<float> hs, hc;
    ring_angles(t, a12, B, hs, hc);
    const int n = static_cast<int>(hs.size());
    // The angles run from B (0 degrees) to the first one past N (90): that
    // quarter and its mirror past -N make the upper arc of the ring, one
    // chain from the -N side over B to the N side, so the tube holds the
    // tool on both sides of the segment. The tube is convex and its
    // outward normal at a node is w: where a vertical plane cuts it, the top
    // lies on this arc (w.z >= 0); the lower arc never gives the height.
    const int ring = n > 0 ? 2 * n - 1 : 0;
    count = ring;
    nodes.resize(static_cast<std::size_t>(2 * ring));
    const float dq[3] = {Q[0] - P[0], Q[1] - P[1], Q[2] - P[2]};
    umin = vmin = 999999.0f;
    umax = vmax = -999999.0f;
    for (int j = 0; j < ring; ++j) {
        const int k = j < n - 1 ? n - 1 - j : j - (n - 1);
        const float sk = j < n - 1 ? -hs[k] : hs[k], ck = hc[k];
        const float w[3] = {ck * B[0] + sk * N[0], ck * B[1] + sk * N[1], ck * B[2] + sk * N[2]};
        float nu, nv, nz;
        if (a12 == 0.0f) {
            nu = P[0] + rad0 * w[0];
            nv = P[1] + rad0 * w[1];
            nz = P[2] + rad0 * w[2] - 0.01f;
        } else {
            float g = std::sqrt(w[0] * w[0] + w[1] * w[1]);
            float kk = g < 0.0001f ? 0.0f : 1.0f / g;
            float c = rad0 < 0.05f ? rad0 : 0.0f;
            nu = P[0] + rad0 * w[0] + a12 * kk * w[0];
            nv = P[1] + rad0 * w[1] + a12 * kk * w[1];
            nz = P[2] + rad0 * w[2] + c;
        }
        nodes.u[j] = nu;
        nodes.v[j] = nv;
        nodes.z[j] = nz;
        nodes.u[ring + j] = nu + dq[0];
        nodes.v[ring + j] = nv + dq[1];
        nodes.z[ring + j] = nz + dq[2];
        for (float uu : {nu, nu + dq[0]}) {
            if (uu < umin) umin = uu;
            if (uu > umax) umax = uu;
        }
        for (float vv : {nv, nv + dq[1]}) {
            if (vv < vmin) vmin = vv;
            if (vv > vmax) vmax = vv;
        }
    }
    umin -= 0.1f;
    umax += 0.1f;
    vmin -= 0.1f;
    vmax += 0.1f;
}

}  // namespace partmodel
