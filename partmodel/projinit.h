// Projection engine: the set-up of a run (projinit) and the section query
// (projsec): the heights of the tool's reference point resting on the part
// along a vertical section from (x1, y1) to (x2, y2).
#pragma once

#include <vector>

namespace partmodel {

// Prepares the projection context and the stores: mode <= 2 reads the part
// database into the stores, mode >= 2 also loads the windowed facet base.
void projinit(int mode);
void projinit1();

// Heights along the section from (x1, y1) to (x2, y2) in the calculation
// frame. pts becomes a point array of n points (x, y, z), 3n floats, in
// order of increasing abscissa; z is 99999 where the tool finds nothing and
// the floor flag is 0. Two points closer than 0.01 give n = 1, the height
// at (x1, y1). lmax is the run length of the final thinning (0.2, 100.0).
// The array grows to what the profile needs (at most 20000 points). Ends
// that are not finite numbers give n = 0.
void projsec(float x1, float y1, float x2, float y2, float lmax, std::vector<float>& pts, int& n);

// The section driver behind projsec; tol is the final thinning tolerance.
void coupsec(float x1, float y1, float x2, float y2, float tol, float lmax, std::vector<float>& pts, int& n);

// Debug listing of the open file units.
void listunit();

}  // namespace partmodel
