/*
 * Cuts the part's offset curves with the section plane u = u0 and turns the crossings into profile
 * segments of tag 4. intcourb picks the curve groups near the section, walks their cells in the
 * point pool and moves the points into the section frame. intseg tests each pair of neighbouring
 * points, and crossings_to_segments pairs off the crossings gathered from one curve. The routines
 * depend on the cell order licourb writes: a count, that many points, the next count, and a 0 at
 * the end.
 */
#include "partmodel/intseg.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "partmodel/projcontext.h"
#include "partmodel/projindex.h"
#include "partmodel/projstores.h"
#include "partmodel/secframe.h"
#include "partmodel/toolshape.h"
#include "support/pointpool.h"

namespace partmodel {

void intseg(float* P, float* Q, float u0, float& v, float& z, int& found) {
    found = 0;
    // An end on the plane is put on its high side, so a curve passing through a vertex there
    // crosses once. With u0 = 10 and vertices at 9, 10 and 11, the middle one becomes 10.001: the
    // first segment crosses, the second does not.
    if (std::fabs(P[0] - u0) < 0.001f) P[0] = u0 + 0.001f;
    if (std::fabs(Q[0] - u0) < 0.001f) Q[0] = u0 + 0.001f;
    if (!((P[0] < u0 && Q[0] > u0) || (P[0] > u0 && Q[0] < u0))) return;
    float du = Q[0] - P[0];
    if (std::fabs(du) < 0.0001f) return;
    // With P = (8, 0, 5), Q = (12, 4, 7) and u0 = 10, t is 0.5 and the crossing is v = 2, z = 6.
    float t = (u0 - P[0]) / du;
    v = P[1] + t * (Q[1] - P[1]);
    z = P[2] + t * (Q[2] - P[2]);
    found = 1;
}

namespace {

// The crossing list's capacity: up to it the routine is the described one.
constexpr std::size_t CROSSINGS_PLAIN = 500;

// Profile segments of the crossings of one curve.
void crossings_to_segments(std::vector<Crossing>& c) {
    const std::size_t n = c.size();
    if (n == 0) return;
    // Exactly two crossings form the segment as they stand, without the near-duplicate test or a
    // sort by v.
    if (n == 2) {
        add_profseg(c[0].v, c[0].z, c[1].v, c[1].z, 4);
        return;
    }
    // Near-duplicate crossings (a curve touching the plane) drop in pairs:
    // for each crossing, the first later one within 0.002 (|dz| + |dv|).
    auto near = [](const Crossing& a, const Crossing& b) {
        return std::fabs(a.z - b.z) + std::fabs(a.v - b.v) <= 0.002f;
    };
    if (n <= CROSSINGS_PLAIN) {
        drop_pairs(c.data(), static_cast<int>(n), near);
    } else {
        // Beyond the crossing list's capacity the same pairs are found
        // through an order by v (only crossings within 0.002 in v can
        // pair), and the sort is a stable one.
        for (Crossing& x : c)
            if (std::isnan(x.v)) x.v = 99999.0f;
        std::vector<std::size_t> byv(n);
        for (std::size_t i = 0; i < n; ++i) byv[i] = i;
        std::stable_sort(byv.begin(), byv.end(), [&](std::size_t x, std::size_t y) { return c[x].v < c[y].v; });
        std::vector<std::size_t> rank(n);
        for (std::size_t r = 0; r < n; ++r) rank[byv[r]] = r;
        // The search reads the untouched copy, because c receives 99999 marks on the way while byv
        // and rank still describe the old values.
        std::vector<Crossing> orig = c;
        std::vector<char> dropped(n, 0);
        for (std::size_t i = 0; i < n; ++i) {
            if (dropped[i] || !(orig[i].v <= 90000.0f)) continue;
            std::size_t best = n;
            auto scan = [&](std::size_t r) {
                const std::size_t j = byv[r];
                // The lowest later index wins, not the nearest v, to match the rule of the first
                // later crossing.
                if (j > i && j < best && !dropped[j] && near(orig[i], orig[j])) best = j;
            };
            for (std::size_t r = rank[i] + 1; r < n && orig[byv[r]].v - orig[i].v <= 0.002f; ++r) scan(r);
            // r-- tests before it decrements, so the walk ends after position 0 without wrapping
            // the unsigned index.
            for (std::size_t r = rank[i]; r-- > 0 && orig[i].v - orig[byv[r]].v <= 0.002f;) scan(r);
            if (best < n) {
                dropped[i] = dropped[best] = 1;
                c[i].v = c[best].v = 99999.0f;
            }
        }
        std::stable_sort(c.begin(), c.end(), [](const Crossing& x, const Crossing& y) { return x.v < y.v; });
    }
    // Dropped crossings carry 99999 and stand last, so h counts those left. An odd number cannot
    // be paired into segments and the curve adds nothing.
    std::size_t h = 0;
    while (h < n && c[h].v < 90000.0f) ++h;
    if (h % 2 != 0) return;
    // Crossings at v = 1, 3, 6 and 8 give the segments 1 to 3 and 6 to 8; the gap from 3 to 6
    // stays open.
    for (std::size_t k = 0; k + 1 < h; k += 2) add_profseg(c[k].v, c[k].z, c[k + 1].v, c[k + 1].z, 4);
}

}  // namespace

void intcourb(float u0, float va, float vb, const float* M, float x1, float y1, float x2, float y2) {
    const ProjContext& ctx = projctx();
    // Both lists are shared by all calls, so calls must not overlap.
    static std::vector<Crossing> list;  // grows with the crossings of one curve
    static std::vector<std::int32_t> cand;
    const bool indexed = projindex_in_use();
    if (indexed) group_index().query(x1, y1, x2, y2, cand);
    const int count = indexed ? static_cast<int>(cand.size()) : ctx.ngroups;
    for (int i = 0; i < count; ++i) {
        // Group numbers start at 1, in the candidate list as in the full walk.
        const int k = indexed ? cand[static_cast<std::size_t>(i)] : i + 1;
        CurveGroup g;
        ligroup(k, g);
        float umin, umax, vmin, vmax;
        boitsec(g.xmin, g.xmax, g.ymin, g.ymax, umin, umax, vmin, vmax, M);
        if (!(umin <= u0 && u0 <= umax && vmin <= vb && va <= vmax)) continue;
        support::CPoint* cell = cellptr(g.cell);
        if (!cell) continue;
        for (;;) {
            std::int32_t n = 0;
            support::CPoint* next = nullptr;
            support::cpoint_get1(cell, n, next);
            cell = next;
            // A count of 0 is the group's end mark.
            if (n <= 0 || !cell) break;
            list.clear();
            float P[3] = {0, 0, 0};
            bool have_p = false;
            for (std::int32_t i = 0; i < n && cell; ++i) {
                float Q[3];
                support::cpoint_get3(cell, Q[0], Q[1], Q[2], next);
                cell = next;
                // An undefined point breaks the curve: no crossing with it
                // on either side.
                bool defined = i == 0 ? Q[2] < 90000.0f : Q[2] <= 90000.0f;
                if (defined) ptvsecm(Q[0], Q[1], M);
                if (i > 0 && defined && have_p && P[2] <= 90000.0f) {
                    float v = 0, z = 0;
                    int found = 0;
                    intseg(P, Q, u0, v, z, found);
                    if (found) list.push_back({v, z});
                }
                // Q is copied after intseg, so an end moved off the plane keeps its moved u as the
                // start of the next segment; otherwise the two segments could disagree on its
                // side.
                P[0] = Q[0];
                P[1] = Q[1];
                P[2] = Q[2];
                have_p = true;
            }
            crossings_to_segments(list);
            if (!cell) break;
        }
    }
}

}  // namespace partmodel
