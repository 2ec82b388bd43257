// Windowed facet base of the linking programs: the surfaces of the zone's
// facet model (base.dim, base.res) whose box meets the machining window,
// taken into the calculation frame and kept in memory for the whole process,
// and the height queries of a tool on it. For a tool of corner radius r and
// corner-centre distance R (0 for a ball end), a query gives the height of
// the tool's reference point (the plane of the corner-circle centres) at
// which it touches no facet: at a point (zoutpt), the highest along a short
// vertical section (zoutsec), or sampled along a segment (zoutprof).
// -99999 means that no facet was touched. Edges are sampled; where the
// samples may leave the tool beside an edge short of it by more than their
// own sag, the edge's exact contact is taken.
//
// A facet model that is missing, holds fewer than 2 records, cannot be
// read, holds a value that is no number or beyond any part, or none of
// whose active surfaces meets the window (another part's model) is error
// 11 naming the file and the run stops in order: a base is never left
// empty for the queries to "pass" every link.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace partmodel {

// Builds the windowed facet base for the window (calculation frame), with
// the tool values r and R (inioutb2). Called once, after the calculation
// frame (frame 3) is defined.
void inibase(float r, float R, float xmin, float xmax, float ymin, float ymax);
// Keeps the tool values and reads the zone scale factor.
void inioutb2(float r, float R);

// Tool height at (x, y), z0 an extra allowance added to r; never below
// z0 + H, H the floor height of the projection context.
void zoutpt(float x, float y, float z0, float& z);
// Highest tool height along the section (x1, y1)-(x2, y2), capped at zmax.
void zoutsec(float x1, float y1, float x2, float y2, float& z, float zmax, float z0);
// Tool heights at int(L / step) + 2 samples along the segment, both ends
// included, written to profile as (x, y, z) triples (the caller's table must
// hold count triples); z is their highest value capped at zmax. step > 0.
void zoutprof(float x1, float y1, float x2, float y2, float& z, float zmax, float z0, float step, float* profile,
              int& count);
// The number of samples zoutprof writes for these arguments, so that the
// caller can size its table first.
int zoutprof_samples(float x1, float y1, float x2, float y2, float step);
// Correction of a link's height profile of n (x, y, z) points: heights
// below -90000 become zdef; when zdef lies above every height, the profile
// is raised (status 1) unless it rises more than 5 above its ends; swap = 1
// exchanges x and y. status 0 when only the first step applied.
void corprof(float zdef, float* profile, int n, int& status, int swap);

// Highest tool height along the section line u from vstart to vend, zr the
// corner radius with the query's extra allowance; frame is the section
// frame (9 reals, rows (s, -c, 0), (c, s, 0), (0, 0, 1)).
void secfac(float zr, float R, float u, float vstart, float vend, const float* frame, float& z);
// Tool height at each sample of a profile: profile holds count (x, y, z)
// triples whose x is the sample's abscissa v and z its height (raised in
// place); scratch is not used.
void secfacn(float zr, float R, float u, float vstart, float vend, const float* frame, float& scratch, float* profile,
             int count);
// Raises zio to the height of the tool standing on the section line at
// abscissa v and touching the point at abscissa y, height z, whose squared
// distance across the section is b; a is the corner radius (the sphere's
// radius when R <= 0, b then unused).
void zcontact(float R, float y, float z, float a, float b, float v, float& zio);
// Offsets the k points of a facet block (x, y, z each; x above 90000 left)
// by the tool: the normal turned upward (stored back), then every point
// moved by (nx o + R hx, ny o + R hy, nz o), o = a + zr, (hx, hy) the
// horizontal unit of the normal when R > 0.
void decalfac2(float* block, int k, float zr, float R, float a, float* normal);
// Debugging dump of the base, offset by the tool, to "outil900.res" in the
// current directory; unit is the text-file unit to use (taken when 0).
void ecrbase2(int& unit, float r, float R);
// Defines the calculation frame from the .mul file of tool path n, scaled
// by the zone factor.
void basemulrep(int n);

// ---- state, for the tests and the benchmark ---------------------------------

struct FacetSurface {
    std::int64_t start = 0, end = 0;  // words of the word table, 0-based, end excluded
    float box[6] = {};                // in the calculation frame
    float allowance = 0;              // times the zone scale factor
};

struct FacetBaseState {
    bool built = false;
    int status = 0;
    float r = 0, R = 0;
    float factor = 1;
    std::vector<FacetSurface> surfaces;
    std::vector<float> words;  // the kept blocks, points in the calculation frame
    int max_points = 0;        // the longest block (work buffer size)
};
const FacetBaseState& facetbase_state();
// Queries walk every facet of every surface and every sample of each edge
// and profile (the plain loop) when false; through the facet index, skipping
// what cannot raise a height, when true (the default). The results are the
// same.
void facetbase_use_index(bool on);
// Forgets the base (tests).
void facetbase_reset_for_tests();

}  // namespace partmodel
