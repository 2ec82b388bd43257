// Test support for the windowed facet base: a block with steep sides, the
// edge sampling step of a tool, and how far a tool position cuts into the
// part sideways by the exact drop cutter.
#pragma once

#include "testing/dropcutter.h"
#include "testing/zone_fixture.h"

namespace qrltesting {

// A block standing on the floor z = foot: its top [x0, x1] x [y0, y1] at
// z = top, its four sides sloped by the given angles (degrees from the
// horizontal; -x, +x, -y, +y sides in that order), each side one facet.
Surface steep_block(double x0, double y0, double x1, double y1, double top, double foot, const double slopes[4]);

// The step of the facet base's edge samples for a tool on a surface with
// no allowance: 0.5 sqrt(t^2 - (t - 0.5)^2), t = R + r at least 2.
double facet_edge_step(const Cutter& t);

// How far the tool at (x, y, z) cuts into the part sideways: the smallest
// cut s of its corner radius with which the exact height, the highest over
// the section of length `along` from (x, y) along +y, comes down to z
// (0 when z is at or above the exact height).
double lateral_cut(const DropCutter& part, const Cutter& t, double x, double y, double z, double along = 0.02);

}  // namespace qrltesting
