// Facet-base reader of drapeline and the early linking programs: the whole
// facet model of the work zone (base.dim, base.res) with the first 10000
// surface records and 1,500,000 words held in memory and the rest read from
// the files when a query needs them, and the tool-height queries on it: the
// height of the tool at a point (calvalz) and sampled along a segment
// (profseg, zsegmax), the correction of a link profile (corprof2) and the
// frame of a 2-D segment (repseg, versloc, versglob).
//
// A query cuts the facets, taken into the calculation frame and then the
// query's frame, with a vertical plane: face contacts become chords (stretches
// of the offset facets in the plane), edge contacts samples (points on the
// edges, a margin of 0.06 beyond the tool's reach); the height is the highest
// contact. The tool is a torus of corner radius r and corner-centre distance
// R (a sphere when R is 0). -99999 means that nothing was touched. Edges
// whose samples within the tool's reach fall beyond the sampling window are
// met exactly where the samples would leave the tool more than 0.005 low.
//
// The point queries of the calculation frame run over blocks prepared once
// (taken into the frame, offset, their edges' sample points placed) and pass
// over the blocks that cannot raise the height; they give the walk's heights
// bit for bit, and a height once answered is kept until the model, the tool,
// the margin or the frame change.
//
// Reals are single precision as in the files; profiles are point arrays of
// three reals a point (point i from 1 at positions 3i - 3 to 3i - 1).
#pragma once

#include <cstdint>
#include <vector>

namespace facetreader {

constexpr int DIM_HELD = 10000;               // surface records held
constexpr std::int64_t WORDS_HELD = 1500000;  // words of base.res held
constexpr int MAX_SAMPLES = 150000;           // edge samples of one query
constexpr int CHORD_PAUSE = 19000;            // chords held before the pause
constexpr float NO_CONTACT = -99999.0f;
constexpr float IDENTITY_MARK = -9999.0f;  // first element of an identity frame

// One stretch of an offset facet in the query plane: from position ya along
// the query line at height za to yb at zb.
struct Chord {
  float ya, za, yb, zb;
};
// One edge sample: position along the query line, height, contact radius,
// and for a torus the squared distance across the plane (unused for a ball).
struct Sample {
  float y, z, radius, w2;
};

// ---- model -------------------------------------------------------------------

// Opens $QRLZONE/base.dim and base.res and loads the model. The units are
// the caller's names for the two files (the record files are opened on free
// record-file units). status 0, or 1 after the error lines and the pause:
// files missing or unreadable, fewer than 2 records, a record count, index or
// facet block that the files do not hold. An entity that basepart.bas cannot
// give, or a box, allowance, point or normal of an active surface that is no
// finite number, is error 11 naming the file (the orderly stop).
void inibase(int dim_unit, int res_unit, int& status);
// The sampling margin added to the tool's reach (0.06 after inibase).
void fixmarge(float margin);
// Surface record k (2 to n): start index (0 for an inactive surface), end
// index, box in frame 1 (xmin, xmax, ymin, ymax, zmin, zmax), allowance times
// the zone factor, fields 10 and 11 truncated.
void lisurf(int k, std::int64_t& start, std::int64_t& end, float* box, float& allowance, int& field10, int& field11);
// The facet block at word q: its count, normal and count points (x, y, z
// each, into block, which grows); q moves past the block. count is 0 and q
// is left when the block is not in the file.
void libres(std::vector<float>& block, int& count, std::int64_t& q, float* normal);
// Word q as a real / truncated to an integer (0 for a word not in the file).
void limotr(float& value, std::int64_t q);
void limoti(int& value, std::int64_t q);
// Number of surface records n and words of facet data W (0 before inibase).
int surface_count();
std::int64_t word_count();

// ---- tool and frames ---------------------------------------------------------

// Keeps the tool (r corner radius with allowance, R corner-centre distance,
// 0 for a ball end; a negative R is taken as 0), sets the tool-axis matrix to
// the identity and defines the calculation frame from tool path n. A loaded
// model none of whose active surfaces meets the machining window of
// $TMP/outil.par (or of tool path n's .mul), widened by 100, is another
// part's: error 11 naming base.dim (no check when outil.par cannot be read).
void inioutb(float r, float R, int n);
// The identity mark in matrix (9 reals); frame 3 from the .mul file of tool
// path n scaled by the zone factor.
void limulrep(int n, float* matrix);

// ---- queries -----------------------------------------------------------------

// Tool height at (x, y) for the corner radius r + extra. status 1 (z is then
// -99999) when more than 150000 edge samples were met or a word of the
// model could not be read.
void calvalz(float x, float y, float extra, float& z, int& status);
// Chords and edge samples of the plane x of the query frame (matrix: 9 reals,
// or the identity mark) between y minimum and y maximum; the tables grow.
void selfac(float rr, float R, float x, std::vector<Chord>& chords, int& nc, std::vector<Sample>& samples, int& ns,
            float ymin, float ymax, const float* matrix, int& status);
// Samples the edges of one block of k points (x, y, z each) inside the
// window (xmin, xmax, ymin, ymax); flag 1 when an edge lies in the window's x
// range. status 1 (and "ncermax ") beyond 150000 samples.
void echarete(const float* block, int k, float rr, float R, float x, std::vector<Sample>& samples, int& ns, int& flag,
              float a, const float* window, int& status);
// Offsets the points of a block by the tool (normal turned upward, stored
// back).
void decalfac(float* block, int k, float rr, float R, float a, float* normal);
// Cuts an offset block with the plane x into chords (ends within 0.001 of the
// plane are moved to x + 0.001 in the block).
void cordfac(float* block, int k, float x, std::vector<Chord>& chords, int& nc);
// Tool height at y over the chords and samples (-99999 when none reaches).
void zvaleur(float rr, float R, const Chord* chords, int nc, const Sample* samples, int ns, float x, float y, float& z);

// Tool-height profile along the segment, samples about step apart (step 0 or
// below becomes 1.0, in the caller's variable); profile grows to count
// points. count 0 when a query failed.
void profseg(float x1, float y1, float x2, float y2, float extra, float& step, std::vector<float>& profile, int& count);
// Moves the samples that can reach the window [vmin, vmax] to the front
// (nsel of them) and drops those left behind (ns shrinks).
void selech(float rr, float R, Sample* samples, int& nsel, float vmin, float vmax, int& ns);
// Highest height of the segment's profile; heights below -90000 and a failed
// profile give zdef. The profile is left in profile.
void zsegmax(float x1, float y1, float x2, float y2, float& z, float zdef, float extra, float& step,
             std::vector<float>& profile);
// Correction of a link profile of n points: heights below -90000 become zdef;
// when zdef lies above the profile and the profile is smooth (steps of at most
// 2.0, nothing above its high end + 5.0), the points between the ends are
// raised to the low end and by 0.1 (status 1); swap = 1 exchanges x and y.
// A profile of fewer than 2 points is left as it is (status 0).
void corprof2(float zdef, float* profile, int n, int& status, int swap);
// The older correction (raised to the last point, +0.1 at the ends, +0.2
// between), with the same smoothness test.
void corprof1(float zdef, float* profile, int n, int& status, int swap);

// ---- segment frame -----------------------------------------------------------

// Frame of the segment (across, along, height); the two points must differ.
void repseg(float x1, float y1, float x2, float y2, float* m);
void versloc(float x, float y, float z, float& xo, float& yo, float& zo, const float* m);
void versglob(float x, float y, float z, float& xo, float& yo, float& zo, const float* m);

// ---- routines no program calls -------------------------------------------------

// Dump of the model, offset by the tool (r, R), to "outil900.res" in the
// current directory; unit is the text-file unit to use (taken when 0).
void ecrbase(int& unit, float r, float R);
// Point of the model nearest to (x, y, z) within radius: distance (999999
// when none), the surface's entity number and the point (3 reals).
void ptpiece(float x, float y, float z, float radius, float& distance, int& entity, float* point);

// ---- for tests and benchmarks ------------------------------------------------

// Queries use the block index (default) or walk every block of every surface;
// the heights are the same.
void use_block_index(bool on);
// Forgets the model and the tool (closes the files).
void facetreader_reset_for_tests();

}  // namespace facetreader
