// Test support for the facet model: generated tessellations (tilted plane,
// pyramid, spherical cap, a machined part with a pocket, bosses and fillets,
// a large wavy terrain) as surfaces for ZoneFixture::write_facet_model, and
// a writer of raw base.dim / base.res records for damaged-file tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "testing/zone_fixture.h"

namespace qrltesting {

// Triangles of the height field z = f(x, y) on an nx x ny grid of cells
// over [x0, x1] x [y0, y1]; each triangle a closed polygon (4 points).
Surface heightfield_surface(double x0, double y0, double x1, double y1, int nx, int ny,
                            const std::function<double(double, double)>& f);
// z = a x + b y + c over the square [-half, half]^2, n x n cells.
Surface tilted_plane(double a, double b, double c, double half, int n);
// Four triangular faces from the square base of half-width half at z = 0
// to the apex (cx, cy, height).
Surface pyramid(double cx, double cy, double half, double height);
// Upper half of a sphere, nlat bands and nlon sectors, as triangles.
Surface sphere_cap(double cx, double cy, double cz, double radius, int nlat, int nlon);
// A block 100 x 80 (top at z = 20) with a rectangular pocket (floor at 8,
// filleted walls of radius 3), two cylindrical bosses in the pocket and a
// filleted outer edge; about target facets.
Surface machined_part(int target);
// A wavy terrain of about target facets over [0, size]^2.
Surface terrain(int target, double size);

// Height of machined_part's field at (x, y).
double machined_height(double x, double y);

// base.dim from raw 15-real records (record 1 included) and base.res from
// raw words, written into the zone.
void write_raw_facet_files(const ZoneFixture& zone, const std::vector<float>& dim_records,
                           const std::vector<float>& words);

}  // namespace qrltesting
