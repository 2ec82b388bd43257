// Curve table of the early linking programs, read from the curve list file
// $TMP/qrlcon.tab (three integers a line: first record, last record, level).
// Consecutive lines of one level form a level group. A curve is processed
// once its first record equals its last. A line whose first record is 0 is
// a separator, kept as (0, 0). passlink30 keeps only the lines its filter
// finds worth machining (courbe_valide).
#pragma once

#include <cstdint>
#include <vector>

#include "programs/passlink/early/nearest.h"
#include "programs/passlink/early/pointfile.h"

namespace earlylink {

struct CurveTable {
  // Curves 1 to count (element 0 unused).
  std::vector<int> first{0}, last{0}, level{0};
  // levels[k]: first curve of group k (1 to groups); levels[groups + 1] is
  // the curve count + 1.
  std::vector<int> levels{0};
  int groups = 0;
  // Start index of the group being searched.
  StartIndex starts;
  int count() const { return static_cast<int>(first.size()) - 1; }
  bool separator(int c) const { return first[static_cast<std::size_t>(c)] == 0; }
  bool processed(int c) const { return first[static_cast<std::size_t>(c)] == last[static_cast<std::size_t>(c)]; }
};

// Most curves (and level groups) the table holds: 100000, 50000 in passlink30.
int curve_capacity();

// Reads the curve list file (a missing file reads as empty): pairs stored
// reversed when a = d. A line that is not three integers, or a curve naming
// a record the point file does not hold or one that is not a point (a
// coordinate not finite or 1e6 or more in magnitude), is error 11; too many
// lines error
// 100 "procedure lecture variable tab" (groups: "... variable niveau").
// debug (passlink30): dropped lines go to $TMP/qrlmin.dat.
void lecture(int a, CurveTable& table, int d, bool debug);

// passlink30's filter: keep is 0 for a nearly straight curve (largest
// deviation from its chord below 0.3) whose extent is at most L.
void courbe_valide(int i, int j, float L, int& keep, bool debug);
// Largest deviation of the points from their chord and the extent (the
// deviations' sum plus the 3-D length); the debug picture in $TMP/ascii.res.
void ecart_courbe(const std::vector<P3>& pts, float& deviation, float& extent, bool debug);
// Distance from P to the segment A-B (3-D) and the foot on it.
void dist_seg(const P3& A, const P3& B, const P3& P, float& d, P3& foot);
void distpt(const P3& A, const P3& B, float& d);

}  // namespace earlylink
