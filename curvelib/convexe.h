// Convex-chain filter: cuts the height profile of a link to its upper
// convex chain in the plane (cumulative XY length, z). Every point lying
// below the chord of its kept neighbours is dropped; the first and last
// points are always kept.
#pragma once

namespace curvelib {

constexpr int kConvexeMax = 10000;

// pts: n points in order; out receives the kept points in their input
// order (at most n), m their count. More than 10000 points: error 100
// "sub convexe var par" and the orderly stop. Names itself in the
// identification buffer on entry.
void convexe(const float* pts, int n, float* out, int& m);

}  // namespace curvelib
