// Machining of one curve of the curve table: the approach to the first
// curve, open curves streamed from the point file, closed curves with their
// entry point, the ramp entry and the level climb, the overlap past the
// entry, and the final lead-out and retract.
#pragma once

#include <vector>

#include "programs/passlink/geometry.h"

namespace passlink {

// The last machined curve: where it ended for choosing the next start, the
// point before it (direction of the lead-out), and where the tool is.
struct PointState {
  V3 end{}, prev{}, exit{};
};

// Values the curve routines take from the main routine.
struct CurveArgs {
  float margin = 0;     // retract margin
  float safety = 0;     // safety height
  float approach = 0;   // approach offset
  float clearance = 0;  // clearance distance
  float radius = 0;     // lead arc radius
  float check = 0;      // check length of the links
  float tol = 0;        // link tolerance
};

void premier_point(int s, int t, const CurveArgs& g, PointState& st, PointBuf& buf);
void courbe_ouverte(int first, int last, int start, const CurveArgs& g, PointState& st);

void entree_ferme(const V3& P, const PointBuf& buf, int n, int& i, float acc, V3& E, float& dist);
void entree_angle(const V3& P, const PointBuf& buf, int n, int& i, float acc, V3& E, float& dist);
void entree_segment(const V3& P, const PointBuf& buf, int n, V3& E, int& i);
void milieu_long(const PointBuf& buf, int n, V3& E, int& i);

// Rows of the fallback entry search: distance key, length key, segment.
struct SegRow {
  int dist, len, seg;
};
// The segment of the first row, in the order the selection sort by distance
// key gives, whose length key is above the threshold; 0 when none. The
// sort is carried only as far as that row.
// Kept on purpose: the keys are whole units (the length in tenths) and rows
// of equal distance key come in the order the sort's exchanges leave them,
// not in the curve's order; the entries of the tool paths made before were
// chosen so.
int first_selected(const std::vector<SegRow>& rows, int threshold);
// The same by the whole selection sort (reference for the tests).
int first_selected_full(std::vector<SegRow> rows, int threshold);

void courbe_fermee(const PointBuf& buf, int n, int i, const V3& E, const CurveArgs& g, PointState& st);
void courbe_fermee_angle(const PointBuf& buf, int n, int i, V3 E, const CurveArgs& g, PointState& st, float slope);
void liaison_arcs(const V3& V, V3& X, const V3& E, const V3& N, const CurveArgs& g, int& done);
void entree_rampe(V3& X, V3& E, float slope, const PointBuf& buf, int n, int& i, const CurveArgs& g);
void JTzd_minZ(const V3& P, const V3& Q, float& h, const CurveArgs& g);
void remontee_niveau(const V3& P, const V3& Q, V3& W, const CurveArgs& g, float& h, int& done);
void liaison_haute(const V3& P, const V3& Q, float safety, float o, float margin, float& h, int mode);
void section_basse(const PointBuf& sec, float ref, int& flag);
void indice_suivant(int n, int& i);
void indice_precedent(int n, int i, int& prev);
void dernier_point(float safety, float radius, const V3& X, const V3& V);

// Forgets the start heights of the curves kept by the level climb.
void curves_reset();

}  // namespace passlink
