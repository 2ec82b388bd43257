// Test support for the short links of the linking programs: small parts on
// a plate, each with one convex edge that a short link between two passes
// may cross (the top edge of a block, the end of a wedge, the filleted rim
// of a round boss, the ridge of a 45-degree roof). Each edge crosses the
// line x = 0 at y = edge_y, running along x there.
#pragma once

#include <string>
#include <vector>

#include "testing/projection_fixture.h"
#include "testing/zone_fixture.h"

namespace qrltesting {

enum class ShortLinkPart { block, wedge, boss, roof };

struct EdgePart {
    std::string name;
    std::vector<Surface> surfaces;  // the plate z = 0 over [-60, 60]^2 first
    float edge_y = 0;               // where the edge crosses x = 0
};

// block: 40 x 16 x 7 high, x in [-20, 20], y in [-8, 8] (edge y = 8);
// wedge: x in [-20, 20], its top rising from z 0 at y = -10 to z 6 at
// y = 10, where it ends in a vertical face (edge y = 10); boss: a cylinder
// of radius 10 and height 6 about the origin, its rim rounded by a fillet
// of radius 2, 96 sides (edge y = 9, the fillet's middle); roof: x in
// [-20, 20], its ridge along y = 0 at z 5, slopes of 45 degrees down to
// y = -5 and y = 5 (edge y = 0).
EdgePart shortlink_part(ShortLinkPart kind);

// The roof's part database for the projection, one entity per surface of
// its EdgePart: the plate as a plane grid, the roof as a grid with nodes
// 0.25 apart across the ridge (a node row on it), so that the grid is the
// facet model's shape.
std::vector<ProjEntity> shortlink_roof_projection();

}  // namespace qrltesting
