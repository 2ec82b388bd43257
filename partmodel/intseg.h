// Crossings with the section plane u = u0: of one segment (intseg, also
// used by the facet base), and of the part's offset curves (intcourb),
// which become profile segments of tag 4.
#pragma once

namespace partmodel {

// P and Q are points (u, v, z). found = 1 and (v, z) the crossing of PQ
// with the plane u = u0, else found = 0. An end closer than 0.001 to the
// plane is first moved to u0 + 0.001 (the caller's point changes).
void intseg(float* P, float* Q, float u0, float& v, float& z, int& found);

// Adds a profile segment of tag 4 per pair of crossings of each curve of
// every curve group meeting the section (plane u0, abscissas va..vb,
// frame M), in ascending group order. (x1, y1), (x2, y2): the section's
// ends, for the group index.
void intcourb(float u0, float va, float vb, const float* M, float x1, float y1, float x2, float y2);

}  // namespace partmodel
