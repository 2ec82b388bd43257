// steepscan: the steep stretches of a tool path of parallel passes. Each
// pass is resampled about once a unit of length, the slope of every sample
// segment is taken, a steep segment is kept only when a neighbouring pass
// reaches the same height within the step, and the result is cleaned
// (widening into the band just below the angle, short gaps bridged, tiny
// zones dropped). The steep samples of every pass but the first and the
// last go to $TMP/outil.usi for steepchain.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace steepzone {

// Settings of a run, from the tool-path parameters (calculation units).
struct ScanSettings {
  int n = 0;          // tool path whose .usi and safety value are read
  float r0 = 0.0f;    // default of lmin
  float step = 0.0f;  // neighbour search half-width
  float allowance = 0.0f;
  float zlim = 0.0f;  // height limit: samples at or above it are never steep
  float lmin = 0.0f;  // longest gap filled between two zones
  int type = 0;       // operation type; 601: angle 45, no neighbour check
  float angle = 45.0f;
  float pval = 0.0f;  // tangent of the angle
  float plim = 0.0f;  // lower end of the band below pval
  float dmin = 0.1f;  // zones not longer than this are dropped
  // Value given to a segment made steep by the cleaning steps: above pval
  // whatever the angle, so it never falls into the band or below it.
  float mark = 2.0f;
  bool neighbours = true;
};

// Settings from PAR (PAR(i) is par[i - 1]); the safety value counts when
// found. dmin and plim wait for the header (finish_settings).
ScanSettings scan_settings(const float* par, float safety, bool found);
// dmin lowered to h1 + allowance when smaller; plim; the steep mark.
void finish_settings(ScanSettings& s, float h1);

// One pass: its coordinate and points (x, z), 1-based (element 0 unused).
struct Pass {
  float coord = 0.0f;
  std::vector<float> x{0.0f}, z{0.0f};
  int count() const { return static_cast<int>(x.size()) - 1; }
  void clear() {
    x.resize(1);
    z.resize(1);
  }
  void add(float px, float pz) {
    x.push_back(px);
    z.push_back(pz);
  }
};

// Abscissa where the segment (x0, z0)-(x1, z1) reaches height z; xout is
// left as it is when the segment is nearly level or does not reach z.
void interx(float z0, float x0, float z1, float x1, float z, float& xout);

// Horizontal distance from x to the nearest place near x where the
// neighbour pass reaches height z (99999 when none). pos is the
// neighbour's search position, kept from call to call: the neighbour is
// expected to run in increasing x.
void distvois(const Pass& nb, int& pos, float x, float z, float& dist, float step, float zlim);

// Working arrays of one pass, reused from pass to pass (1-based).
struct ScanWork {
  std::vector<float> xs, zs, s;
  std::vector<unsigned char> flag;
};

// Most samples a pass may have; a pass needing more is refused.
constexpr std::int64_t MAX_SAMPLES = 5000000;

// A point record of the output: (x, z), (x, 99999) between two zones.
struct OutPoint {
  float x, z;
};

// Samples of the segment (x0, z0)-(x1, z1) of a pass: about one a unit of
// length, one when either end is at or above the height limit; 0 when it
// would need more than MAX_SAMPLES.
std::int64_t segment_samples(const ScanSettings& set, float x0, float z0, float x1, float z1);

// The steep samples of pass cur, whose neighbours are prev and next.
// Returns false when the pass would need more than MAX_SAMPLES samples (or
// a segment has no finite length), with out empty.
bool steep_pass(const ScanSettings& set, const Pass& prev, const Pass& cur, const Pass& next, ScanWork& w,
                std::vector<OutPoint>& out);

// The cleaning steps on the slope values s[1..n] of samples xs, zs (the
// steps are exposed for tests).
void widen(const ScanSettings& set, std::vector<float>& s, int n);
void extend_gaps(const ScanSettings& set, ScanWork& w, int n);
void fill_gaps(const ScanSettings& set, ScanWork& w, int n);
void drop_short(const ScanSettings& set, ScanWork& w, int n);

// The whole run; the exit status.
int run_steepscan();

}  // namespace steepzone
