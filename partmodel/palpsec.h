// The walk of the tool along a section: adaptive stepping that asks the
// height at chosen abscissas, refines where the profile bends, finishes
// each height (floor, markers) and thins the resulting (v, z) profile.
#pragma once

#include <cstdint>
#include <vector>

namespace partmodel {

// The profile of one section: (v, z) with the tag of the element that gave
// each height (0 when none did).
struct SecProfile {
    std::vector<float> v, z;
    std::vector<std::int16_t> tag;
    int n = 0;
    float u0 = 0;
    void clear() {
        v.clear();
        z.clear();
        tag.clear();
        n = 0;
    }
};

constexpr int PROFILE_MAX = 20000;
constexpr int PROFILE_COMPACT = 19900;

// The turn cosine at B of A -> B -> C in (v, z); 1 when a leg is too short.
float cosang(float av, float az, float bv, float bz, float cv, float cz);
// Squared distance of P from the line AC in (v, z).
float devcorde(float av, float az, float cv, float cz, float pv, float pz);
// Thins the profile by chords: tolerance t, run length lmax.
void elimprof(SecProfile& p, float t, float lmax);

// The stepping alone (before the two final thinnings): the profile as the
// walk accepted it.
void palp_walk(float u0, float va, float vb, float vlim, float H, float a, SecProfile& out);

// One section: the stepping over the current section's profile segments
// and section points from va to vb (loop bound vlim + 1), then the two
// thinnings (tol, lmax). H is the floor height, a the axis offset.
void palpsec(float u0, float va, float vb, float vlim, float tol, float H, float lmax, float a, SecProfile& out);
void palpsec0(float u0, float va, float vb, float vlim, float tol, float H, float lmax, float a, SecProfile& out);

}  // namespace partmodel
