// Links between two passes: the lead arcs joined by a Bezier arc or by the
// link decision (direct move, a move along a section of the part checked
// against the tool heights, or the retract link over the part).
#pragma once

#include "programs/passlink/geometry.h"
#include "programs/passlink/leadarcs.h"

namespace passlink {

constexpr int PROFILE_MAX = 10000;
constexpr int BEZIER_MAX = 5000;

// The whole link from the exit point X of the pass that came from V to the
// start S of the next pass toward N.
void JTzd_min_rayon(const V3& V, const V3& X, const V3& S, const V3& N, float o, float safety, float R, float check,
                    float tol, float margin);
void longueur_bezier(const V3& A, const V3& C1, const V3& C2, const V3& G, float& L);
// Flattens the Bezier A C1 C2 G (error 100 past 5000 points).
void flatten_link(const V3& A, const V3& C1, const V3& C2, const V3& G, float tol, PointBuf& pts);
void bezier_valide(const V3& C1, const V3& C2, const PointBuf& pts, float L, float R, float check, int& ok);
// Link from A to B; mode 0 both arcs, 1 lead-out only, 2 lead-in only, 3 none.
void liaison(V3 A, V3 B, float o, float safety, float d, float tol, float margin, int mode);
// The earlier revision's link decision (no mode, no lift).
void liaison32(V3 A, V3 B, float o, float safety, float d, float tol, float margin);
void liaison_directe(const V3& A, const V3& B);
// The moves of the direct link from A to B into moves (returns their
// count): the midpoint lifted by a tenth of the XY length, then B; or, with
// over set or when A and B stand within 0.05 in XY, up to 0.1 above the
// higher end, across and down to B.
int direct_moves(const V3& A, const V3& B, bool over, V3 moves[3]);
// Whether the moves from A keep above the tool heights over the facet
// model, sampled every DIRECT_STEP along each move (within DIRECT_TOL;
// the pass ends A and B judged as they stand).
bool direct_clears(const V3& A, const V3* moves, int n);
constexpr float DIRECT_STEP = 0.05f;
constexpr float DIRECT_TOL = 0.001f;
void liaison_voisine(const V3& A, const V3& B, int& mode, int& flag);
void liaison_courte(const V3& A, const V3& B, float o, int& flag);
void points_lateraux(const V3& A, const V3& B, V3& P1, V3& P2, float tol, int& flag);
void calzseg2_verif(const V3& A, const V3& B, PointBuf& prof, int& ok, float ceiling, int capacity);
void calzseg30(const V3& A, const V3& X, const V3& B, PointBuf& prof, int& ok, float ceiling);
void section_valide(float ceiling, PointBuf& prof, int& ok);
void releve_section(PointBuf& prof, float e);
void ecrliaison(const V3& A, const V3& B, const PointBuf& prof, float h, int mode);

}  // namespace passlink
