// Test support for the projection engine: a part database whose entities
// carry grids and curves with normals (baseusis.bas) and polyline lists
// (baseusib.bas), written byte by byte like the other zone files, and
// generators of analytic grids (plane, spherical cap).
#pragma once

#include <optional>
#include <vector>

#include "testing/zone_fixture.h"

namespace qrltesting {

// A grid item: np x nq nodes with their normals, in file order (p outer,
// q inner: node (p, q) at (p - 1) * nq + (q - 1)).
struct GridItem {
    int np = 0, nq = 0;
    std::vector<Point> points, normals;
    // Header values as written (np in the second value, nq in the first);
    // by default np and nq. For tests of damaged headers.
    std::optional<float> header_np, header_nq;
};

// A curve item: curves of (point, normal) pairs.
struct CurveItem {
    std::vector<std::vector<std::pair<Point, Point>>> curves;
};

struct ProjEntity {
    int type = 1;
    int state = 1;
    int kind = 0;                   // field 6 (3: stock)
    float offset = 0;               // field 7
    std::vector<GridItem> grids;    // items of baseusis.bas, grids first
    std::vector<CurveItem> curves;  // then curves
    // List of baseusib.bas (points, separators with x = 99999); none when empty.
    std::vector<Point> polyline;
    std::optional<std::vector<float>> box;  // basedim.bas; else from the points
};

// basepart.bas, basevisu.bas, baseusib.bas, baseusis.bas and basedim.bas.
void write_projection_part(const ZoneFixture& zone, const std::vector<ProjEntity>& entities);

// Grid of the plane z over [x0, x1] x [y0, y1], normals (0, 0, 1).
GridItem plane_grid(float x0, float y0, float x1, float y1, int np, int nq, float z);
// Grid of the upper half of the sphere of centre c and radius rs over the
// XY square [cx - half, cx + half] x [cy - half, cy + half] (half < rs),
// outward normals.
GridItem sphere_cap_grid(Point c, float rs, float half, int np, int nq);

}  // namespace qrltesting
