// The tool's shape and the height arithmetic every facet query shares: a
// torus of corner radius r whose corner centres lie at R from the axis (a
// ball: R = 0), taken from the tool parameters; the height of its reference
// point touching one point of the part; the cut of the crossings of a
// section plane into chords, and a chord's height. No state.
#pragma once

#include <algorithm>
#include <cmath>
#include <utility>

namespace partmodel {

struct ToolShape {
    float r = 0;  // corner radius
    float R = 0;  // distance of the corner centres from the axis
};

// PAR(3) the corner radius, PAR(4) the tool radius, PAR(10) the allowance,
// which widens the corner. The corner centres lie at PAR(4) - PAR(3); a
// ball when PAR(4) is 0.
inline ToolShape tool_offset(const float* par) { return {par[2] + par[9], par[3] != 0.0f ? par[3] - par[2] : 0.0f}; }

// The same corner, its centres at PAR(4) less the widened corner: a ball
// where that distance is not positive.
inline ToolShape tool_widened(const float* par) {
    ToolShape t;
    t.r = par[2] + par[9];
    t.R = par[3] <= 0.0f ? par[3] : par[3] - t.r;
    if (!(t.R > 0.0f)) t.R = 0.0f;
    return t;
}

// The tool radius: PAR(4), or PAR(3) for a ball given by its corner alone.
inline float tool_radius(const float* par) { return par[3] != 0.0f ? par[3] : par[2]; }

// The height h of the reference point of the tool touching a point at
// height z, at distance d >= 0 along the section line and w2 the square of
// its distance across it. A torus (R > 0) reaches it while sqrt(d^2 + w2)
// stays 0.002 inside R + r: its flat first, then the corner. A ball (R not
// positive) is the circle of radius r that it leaves in the section plane
// (w2 unused), reaching the point while d < r, or d <= r when rim is set;
// 0.000004 under the root keeps it off zero at the rim. False when the point
// is out of reach.
inline bool point_contact(ToolShape t, float d, float w2, float z, bool rim, float& h) {
    if (t.R > 0.0f) {
        const float reach = t.R + t.r - 0.002f;
        if (reach < d) return false;
        const float p = std::sqrt(d * d + w2);
        if (p >= reach) return false;
        h = p <= t.R ? z + t.r : z + std::sqrt(t.r * t.r - (p - t.R) * (p - t.R));
        return true;
    }
    if (rim ? t.r < d : t.r <= d) return false;
    h = z + std::sqrt(t.r * t.r - d * d + 0.000004f);
    return true;
}

// A crossing (v, z) of a section plane; v beyond CROSSING_UNDEFINED marks
// one dropped.
struct Crossing {
    float v, z;
};
constexpr float CROSSING_UNDEFINED = 90000.0f;

// Near-duplicate crossings (an edge or a curve touching the plane) drop in
// pairs: each defined crossing with the first later one that near(a, b)
// finds, both set to 99999. Then an exchange sort on v puts the dropped
// last; it keeps the order of ties that this sort gives.
template <class Near>
void drop_pairs(Crossing* c, int n, Near near) {
    for (int i = 0; i + 1 < n; ++i) {
        if (c[i].v > CROSSING_UNDEFINED) continue;
        for (int j = i + 1; j < n; ++j) {
            if (near(c[i], c[j])) {
                c[i].v = 99999.0f;
                c[j].v = 99999.0f;
                break;
            }
        }
    }
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            if (c[i].v > c[j].v) std::swap(c[i], c[j]);
}

// Crossings within 0.002 in v.
inline bool near_in_v(const Crossing& a, const Crossing& b) { return std::fabs(a.v - b.v) <= 0.002f; }

// The crossings cut into chords, (0, 1), (2, 3) and so on: drop_pairs with
// near_in_v, then the count of the defined ones when it is even, else 0
// (an odd count has no inside to cut).
inline int cut_chords(Crossing* c, int n) {
    drop_pairs(c, n, near_in_v);
    int defined = 0;
    for (int i = 0; i < n; ++i)
        if (c[i].v < CROSSING_UNDEFINED) ++defined;
    return defined % 2 == 0 ? defined : 0;
}

// Height of the chord (a, b), a.v <= b.v, at v: a chord shorter than 0.001
// takes its higher end. False outside the chord.
inline bool chord_height(const Crossing& a, const Crossing& b, float v, float& h) {
    if (!(a.v <= v && v <= b.v)) return false;
    if (b.v - a.v < 0.001f)
        h = std::max(a.z, b.z);
    else
        h = a.z + (v - a.v) / (b.v - a.v) * (b.z - a.z);
    return true;
}

}  // namespace partmodel
