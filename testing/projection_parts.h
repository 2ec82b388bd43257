// Test support for the projection engine: the exact height of a tool
// dropped on polylines, the part of a polyline entity (the polyline swept
// by the tool: every segment an edge, every point a vertex), and the
// shrunk-tool check against it.
#pragma once

#include <cmath>
#include <vector>

#include "testing/dropcutter.h"

namespace qrltesting {

// Exact height of the reference point of tool t at (x, y) resting on the
// 3-D segment a-b (its ends included); -inf when out of reach.
double segment_height(const Cutter& t, double x, double y, const V3& a, const V3& b);

class PolylinePart {
public:
    // Polylines of 3-D points; a polyline of one point is a lone vertex.
    explicit PolylinePart(std::vector<std::vector<V3>> lines) : lines_(std::move(lines)) {}

    // Exact height of the tool at (x, y) over every segment (-inf: none).
    double height(const Cutter& t, double x, double y) const;
    // As DropCutter::penetration: the exact height with the corner radius
    // 0.01 smaller minus z (positive: cuts in by more than 0.01).
    double penetration(const Cutter& t, double x, double y, double z) const {
        return height({t.R, std::max(1e-6, t.r - 0.01)}, x, y) - z;
    }

private:
    std::vector<std::vector<V3>> lines_;
};

}  // namespace qrltesting
