// Test support: the exact height of a tool over the analytic machined part
// (testing/machined_part.h), and how far a model of the part sampled on a
// square grid (its facet model, its projection grid) lies below the part
// within the tool's reach, so that heights from the models can be judged
// against the part itself.
#pragma once

namespace qrltesting {

// A ball (corner == radius) or bull-nose tool; heights are of its
// reference point, the tip plus the corner radius.
struct ToolShape {
    double radius, corner;
};

// Height of the reference point of the tool standing on the part at
// (x, y): the highest contact over the tool's disk, sampled then refined.
double machined_part_tool_height(const ToolShape& t, double x, double y);

// The most the part stands above a model of it interpolated on the grid of
// nodes `step` apart from the domain's corner (either diagonal of each cell),
// over the disk of the tool at (x, y): what such a model may lose.
double machined_part_model_loss(const ToolShape& t, double x, double y, double step);

}  // namespace qrltesting
