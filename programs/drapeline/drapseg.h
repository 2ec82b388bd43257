// Draping of one segment: the segment, extended by 1.5 grid steps at both
// ends, is cut with the lines of the two height grids and with the level
// contours; each crossing gets a height (grid line, contour level, or the
// tool height over the part); the crossings are merged and thinned in the
// segment's frame and written as draped points, with a curve line wherever a
// crossing without height breaks the curve.
#pragma once

#include <vector>

#include "programs/drapeline/drapestate.h"

namespace drapeline {

// Drapes the segment (x1, y1)-(x2, y2); f is 0 when the segment gave at most
// one merged crossing and its first grid crossing had no height, else 1.
void drapseg(Run& run, float x1, float y1, float x2, float y2, int& f);

// Merges the grid crossings and the thinned level crossings (rows in the
// segment frame) into merged, sorted on along; rows far from both
// neighbours are dropped (those with a height also into dropped, when
// given).
void fusion(std::vector<Row>& merged, const std::vector<Row>& grid, const std::vector<Row>& levels, float h,
            std::vector<Row>* dropped = nullptr);
// Points of the part between the draped points a and b (x, y, z) where the
// chord from a to b passes below the tool: the tool heights along the chord
// (sampled at most 0.05 apart, closer where they climb) that the chord
// misses by more than 0.005, kept from the deepest down so that every
// chord of a, the points and b clears every sample. Appended to out in order
// from a; none when no tool height stands more than cut above the chord.
void chord_points(const Row& a, const Row& b, std::vector<Row>& out, std::vector<Row>& scratch, double cut = 0.005);
// Whether the chord from a to b (x, y, z) can pass below the tool by more
// than the check's tolerance: where the curve bends down at a (coming from
// p) or at b (going on to n); p or n null at the ends of a curve.
bool chord_may_cut(const Row* p, const Row& a, const Row& b, const Row* n);
// Crossings (x, y, level) of the segment E1E2 with the level contours, in
// the order of the level points (spilled points read again from their file).
void intniv(const Levels& levels, const float* e1, const float* e2, std::vector<Row>& out);
// Intersection of the segments AB and CD (points of 2 reals); found 0 or 1.
void interseg(int& found, const float* a, const float* b, const float* c, const float* d, float& x, float& y);
// The y of the line through (x1, y1), (x2, y2) at x = c; intgry the x at y = c.
float intgrx(float x1, float x2, float y1, float y2, float c);
float intgry(float x1, float x2, float y1, float y2, float c);
// Height at t on the stretch (a, za)-(b, zb).
float intzx(float a, float b, float za, float zb, float t);
float intzy(float a, float b, float za, float zb, float t);
// Sorts rows from..to (from 1) on column 1..3: ascending for direction 1,
// else descending (selection of the first extreme, exchanged into place).
void tri3col(Row* table, int from, int to, int direction, int column);
int extcol(const Row* table, int from, int to, int column, int direction);
float dist3p(float x1, float y1, float z1, float x2, float y2, float z2);

// The thinned level list of level rows sorted on along: each run of rows
// closer than 0.01 along becomes its two ends at the run's highest height.
void thin_levels(const std::vector<Row>& rows, std::vector<Row>& thinned);

}  // namespace drapeline
