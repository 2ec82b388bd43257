// Linking of the early linking programs: the nearest unprocessed curve of a
// level group, the link from the current position to its start (a
// three-point link, a link along the tool-height profile, or a retract
// link over the part) and its cutting moves, all written to the result
// file $TMP/qrlcon.sup on unit 2.
#pragma once

#include <vector>

#include "programs/passlink/early/curvelist.h"
#include "programs/passlink/early/pointfile.h"

namespace earlylink {

constexpr int RES_UNIT = 2;

struct LinkSettings {
  bool v30 = false;                // passlink30's forms
  int a = 0, c = 0, d = 0, e = 0;  // direction codes
  float clearance = 0;             // links shorter than this follow the profile
  float approach = 0;              // PAR(20)
  float margin = 0;                // retract margin PAR(18) (passlink31)
  float safety = 0;                // safety height
};

// Writes one record of the result file.
void put_move(const P3& p, int code);

// Keeps record rec when it is nearer to (x, y) in XY L1 (by more than 0.01
// in passlink31).
void point_xy(const LinkSettings& s, float x, float y, int rec, float& best, int& start, int c, int& bestc);
// The nearest unprocessed curve start of level group level; start 0 when
// none; the curve taken is marked processed. passlink31 writes a separator
// record for each separator of the group on every search. The search goes
// through the group's start index (built at its first search); the curves
// of the group are taken through it alone.
// Kept on purpose: the separators are written on every search, not once, so
// each one comes out again with every curve taken from its group; the tool
// paths of passlink31 have always held them so.
void courbe_proche(const LinkSettings& s, float x, float y, CurveTable& table, int level, int& start, int& first,
                   int& last);
// The same choice by visiting every candidate of the group in order.
void courbe_proche_plain(const LinkSettings& s, float x, float y, CurveTable& table, int level, int& start, int& first,
                         int& last);
// Links from P to the curve and machines it; P becomes its last point.
void enchaine(const LinkSettings& s, P3& P, int first, int last, int& start);
void liaison_proche(const LinkSettings& s, const P3& P, const P3& Q, float dist);
void liaison_simple(const P3& P, const P3& Q, int code);
void liaison_degagee(const LinkSettings& s, const P3& P, const P3& Q);

}  // namespace earlylink
