// Vertical lead-in and lead-out arcs of the passes: a quarter of 45 degrees
// in the plane of the pass direction and the part's local normal, checked
// against the tool heights and shortened or dropped where they would touch.
#pragma once

#include "programs/passlink/geometry.h"

namespace passlink {

constexpr int ARC_MAX = 10;

struct Arc {
  V3 p[ARC_MAX + 10];
  int n = 0;
};

// Local frame of a segment: U along it, V across it in the local tangent
// plane of the part, W = U x V; stored U, V, W.
using Frame = float[9];

void segment_angle2(const V3& p1, const V3& p2, Frame frame, float& length, int side);
void matvec(const Frame frame, const V3& local, V3& out);
void arc_entree(float R, const Frame frame, const V3& P, Arc& arc, float t, V3& C);
void arc_sortie(float R, const Frame frame, const V3& p1, float L, Arc& arc, float t, V3& C);
// Tool heights under the arc points: T.p[k] holds the height under point k.
void rayon_proj(const Arc& arc, Arc& T);
void verif_arc(Arc& arc, const Arc& T, int side, int& ok);
void tab_inverse(Arc& arc, int i, int j, int& m);
// Checked lead-in arc of the pass starting at S toward N (n = 0: none).
void JTenga_rayon(const V3& S, const V3& N, float R, Arc& arc, float t, V3& C);
// Checked lead-out arc of the pass ending at X coming from V.
void JTdega_rayon(const V3& V, const V3& X, float R, Arc& arc, float t, V3& C);

}  // namespace passlink
