// Test support: a machined part of realistic shape and its level-contour
// tool path. The part is a block whose top is z = 0 with a pocket 30 deep
// (rounded-rectangle outline, drafted walls, a fillet at the floor) holding
// two islands (a round one and a rounded-rectangle one, each drafted and
// filleted). Its height is known analytically, its facet model is the
// height field tessellated on a square grid, and its cutting curves are the
// closed level contours a tool of radius R follows around the walls and the
// islands, with one separator and open passes over the floor.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "testing/projection_fixture.h"
#include "testing/zone_fixture.h"

namespace qrltesting {

struct MachinedPart {
    // The domain of the part (the machining window) in the part frame.
    static constexpr double xmin = -130, xmax = 130, ymin = -100, ymax = 100;
    static constexpr double floor_z = -30;
};

// Height of the part's surface at (x, y): 0 outside the pocket.
double machined_part_height(double x, double y);

// Facet model of the part: the height field on a grid of the given step,
// two triangles a cell, grouped into tiles x tiles surfaces.
std::vector<Surface> machined_part_surfaces(double step = 2.5, int tiles = 4);

// The part as one grid of the projection engine: nodes `step` apart over
// the domain, the normals from the height's slopes.
GridItem machined_part_grid(double step = 2.0);

// Cutting curves of a level tool path: points (record 2 on) and curve lines
// (first record, last record, level counter; first record 0: separator).
struct CurveSet {
    std::vector<Point> points;
    std::vector<std::array<int, 3>> lines;
};

// Level contours for a tool of total radius R and corner radius r, at the
// tool-tip levels given (heights written are tip + r, the tool's reference
// point), points about `spacing` apart; a separator line after the first
// half of the levels and two open passes over the floor at the end. The
// tool's axis keeps R + clearance from the wall at its tip level; the
// default clearance also covers the chords of the default facet model
// (a chord across a wall's top edge stands out from the wall by up to
// about 1.5 grid steps).
CurveSet machined_part_contours(double R, double r, const std::vector<double>& tips, double spacing = 1.0,
                                double clearance = 4.25);

// The point file qrlcon.res (records of 16 bytes, record 1 the header real)
// and the curve list file qrlcon.tab (three integers a line, CR LF).
bool write_point_file(const std::string& path, const std::vector<Point>& points, float header = 0.0f);
bool write_curve_list(const std::string& path, const std::vector<std::array<int, 3>>& lines);

}  // namespace qrltesting
