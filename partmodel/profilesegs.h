// The profile segments of the part's grids and tubes: the cut of a grid of
// nodes by the section plane (secgri), and the tube swept by the tool along
// a long polyline segment (tubeseg, across the frame of repcyl).
#pragma once

#include <cstdint>
#include <vector>

#include "partmodel/projtables.h"

namespace partmodel {

// Node arrays in section coordinates (u, v, z), grown to what a block needs.
struct NodeArrays {
    std::vector<float> u, v, z;
    void resize(std::size_t n) {
        u.resize(n);
        v.resize(n);
        z.resize(n);
    }
};

// One profile segment of the given kind per cell of the n1 x n2 grid (n1
// the fast index, node (i, j) at j * n1 + i) that the plane u = u0 crosses.
// A cell with an undefined node (z above 90000) gives none.
void secgri(int n1, int n2, std::int16_t kind, float u0, const NodeArrays& nodes);

// The frame across the segment PQ: N horizontal, B in its vertical plane
// pointing up. ok = 0 when the segment is too steep (horizontal length²
// below 0.0001).
void repcyl(const float* P, const float* Q, float* B, float* N, int& ok);

// The upper arc of the tube's ring at P and its copy moved to Q: two rows
// of count nodes, and the box (u, v) of both rows widened by 0.1. The arc is
// the tables' angles from B (0 degrees) to the first one past N (90) and
// their mirror past -N, one chain over B; for a torus (a12 != 0) more nodes
// where its horizontal direction turns by more than the tables' step. ok =
// 0 when the segment is too steep.
void tubeseg(const AngleTables& t, float a12, NodeArrays& nodes, const float* P, const float* Q, float rad0, int& ok,
             int& count, float& umin, float& umax, float& vmin, float& vmax);

}  // namespace partmodel
