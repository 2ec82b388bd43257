// Settings, neighbour search, cleaning steps and the steep samples of one
// pass.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "programs/steepzone/steepscan.h"

namespace {

using namespace steepzone;

std::vector<float> par_with(std::initializer_list<std::pair<int, float>> values) {
  std::vector<float> par(140, 0.0f);
  for (auto [i, v] : values) par[static_cast<std::size_t>(i - 1)] = v;
  return par;
}

TEST(ScanSettings, FromParameters) {
  const struct {
    std::vector<float> par;
    float safety;
    bool found;
    float lmin, angle, zlim;
    bool neighbours;
  } cases[] = {
      // lmin: PAR(4), else PAR(3), within 2 to 5.
      {par_with({{3, 1}, {18, 40}, {45, 30}}), 0, false, 2, 30, 40, true},
      {par_with({{3, 1}, {4, 8}, {18, 40}, {45, 30}}), 0, false, 5, 30, 40, true},
      {par_with({{3, 3.5f}, {18, 40}, {45, 30}}), 0, false, 3.5f, 30, 40, true},
      // Type 601: angle 45 and no neighbour check; an angle below 1 is 45.
      {par_with({{28, 601}, {45, 30}}), 0, false, 2, 45, 0, false},
      {par_with({{45, 0.5f}}), 0, false, 2, 45, 0, true},
      // A safety value found: zlim = 2 PAR(20) + the value.
      {par_with({{18, 40}, {20, 3}}), 25, true, 2, 45, 31, true},
      {par_with({{18, 40}, {20, 3}}), 25, false, 2, 45, 40, true},
  };
  for (const auto& c : cases) {
    ScanSettings s = scan_settings(c.par.data(), c.safety, c.found);
    EXPECT_FLOAT_EQ(s.lmin, c.lmin);
    EXPECT_FLOAT_EQ(s.angle, c.angle);
    EXPECT_FLOAT_EQ(s.zlim, c.zlim);
    EXPECT_EQ(s.neighbours, c.neighbours);
  }
}

TEST(ScanSettings, TangentBandAndMark) {
  std::vector<float> par = par_with({{45, 45}});
  ScanSettings s = scan_settings(par.data(), 0, false);
  finish_settings(s, 0.5f);
  EXPECT_NEAR(s.pval, 0.9992f, 1e-4);
  EXPECT_NEAR(s.plim, 0.9892f, 1e-4);
  EXPECT_FLOAT_EQ(s.dmin, 0.1f);
  EXPECT_FLOAT_EQ(s.mark, 2.0f);
  finish_settings(s, 0.02f);  // h1 + allowance below 0.1
  EXPECT_FLOAT_EQ(s.dmin, 0.02f);
  // From about 63.47 degrees on, 2.0 is no longer above the tangent: the
  // mark moves above it.
  for (float angle : {63.5f, 63.6f, 70.0f, 85.0f}) {
    par = par_with({{45, angle}});
    s = scan_settings(par.data(), 0, false);
    finish_settings(s, 0);
    EXPECT_GT(s.mark, s.pval) << angle;
  }
}

TEST(Interx, CrossingAndNoCrossing) {
  const struct {
    float z0, x0, z1, x1, z, expect;
  } cases[] = {
      {0, 0, 10, 5, 5, 2.5f},       // halfway
      {10, 5, 0, 0, 10, 5},         // at an end
      {0, 0, 10, 5, 11, 99999},     // above the segment
      {0, 0, 0.005f, 5, 0, 99999},  // nearly level
  };
  for (const auto& c : cases) {
    float x = 99999;
    interx(c.z0, c.x0, c.z1, c.x1, c.z, x);
    EXPECT_FLOAT_EQ(x, c.expect);
  }
}

Pass pass_of(std::initializer_list<std::pair<float, float>> pts, float coord = 0) {
  Pass p;
  p.coord = coord;
  for (auto [x, z] : pts) p.add(x, z);
  return p;
}

TEST(Distvois, NearestCrossingAndSearchPosition) {
  Pass nb = pass_of({{0, 0}, {10, 0}, {15, 10}, {20, 10}, {25, 0}});
  int pos = 1;
  float d = 0;
  distvois(nb, pos, 12.0f, 5.0f, d, 1.0f, 1000.0f);
  EXPECT_NEAR(d, 0.5f, 1e-5);  // the ramp reaches 5 at x = 12.5
  EXPECT_EQ(pos, 2);           // segments ending before x - step skipped
  // Too far from the only crossing near x.
  pos = 1;
  distvois(nb, pos, 5.0f, 5.0f, d, 1.0f, 1000.0f);
  EXPECT_GT(d, 1.0f);
  // Segments touching the height limit do not count.
  pos = 1;
  distvois(nb, pos, 12.0f, 5.0f, d, 1.0f, 8.0f);
  EXPECT_FLOAT_EQ(d, 99999.0f);
  // Past the neighbour's end.
  pos = 1;
  distvois(nb, pos, 40.0f, 5.0f, d, 1.0f, 1000.0f);
  EXPECT_FLOAT_EQ(d, 99999.0f);
}

// The widening as repeated sweeps, a sweep counting as a change only when
// a value changes.
void widen_by_sweeps(const ScanSettings& s, std::vector<float>& S, int n) {
  bool changed = true;
  while (changed) {
    changed = false;
    for (int i = 2; i <= n - 1; ++i) {
      if (s.plim <= S[i] && S[i] <= s.pval && (S[i - 1] > s.pval || S[i + 1] > s.pval) && S[i] != s.mark) {
        S[i] = s.mark;
        changed = true;
      }
    }
  }
}

TEST(Widen, SameAsRepeatedSweeps) {
  std::mt19937 gen(7);
  for (float angle : {45.0f, 63.5f, 75.0f}) {
    std::vector<float> par = par_with({{45, angle}});
    ScanSettings s = scan_settings(par.data(), 0, false);
    finish_settings(s, 1);
    const float values[] = {0.0f, s.plim, (s.plim + s.pval) / 2, s.pval, s.pval * 1.5f, 2.0f};
    std::uniform_int_distribution<int> pick(0, 5);
    for (int trial = 0; trial < 300; ++trial) {
      const int n = 2 + trial % 40;
      std::vector<float> S(static_cast<std::size_t>(n) + 2, 0.0f);
      for (int i = 1; i <= n - 1; ++i) S[static_cast<std::size_t>(i)] = values[pick(gen)];
      std::vector<float> ref = S;
      widen_by_sweeps(s, ref, n);
      widen(s, S, n);
      ASSERT_EQ(S, ref) << angle << " " << trial;
    }
  }
}

TEST(Widen, BandRunNextToSteepBecomesSteep) {
  std::vector<float> par = par_with({{45, 63.5f}});  // 2.0 lies in the band
  ScanSettings s = scan_settings(par.data(), 0, false);
  finish_settings(s, 1);
  ASSERT_LE(s.plim, 2.0f);
  ASSERT_GE(s.pval, 2.0f);
  std::vector<float> S = {0, 0, 2.0f, 2.0f, 2.0f, 5.0f, 0, 0};
  widen(s, S, 7);
  for (int i = 2; i <= 4; ++i) EXPECT_GT(S[static_cast<std::size_t>(i)], s.pval);
  EXPECT_EQ(S[6], 0.0f);
}

ScanSettings plain_settings() {
  std::vector<float> par = par_with({{7, 1}, {18, 1000}, {45, 45}});
  ScanSettings s = scan_settings(par.data(), 0, false);
  finish_settings(s, 1);
  return s;
}

// Samples every 0.05 along x at height 0 (heights given where they matter).
ScanWork samples(int n, float spacing = 0.05f) {
  ScanWork w;
  w.xs.assign(static_cast<std::size_t>(n) + 1, 0.0f);
  w.zs.assign(static_cast<std::size_t>(n) + 1, 0.0f);
  w.flag.assign(static_cast<std::size_t>(n) + 1, 0);
  for (int i = 1; i <= n; ++i) w.xs[static_cast<std::size_t>(i)] = static_cast<float>(i) * spacing;
  w.s.assign(static_cast<std::size_t>(n) + 2, 0.0f);
  return w;
}

TEST(ExtendGaps, GrowsOverShortLengthBelowHeightLimitOnly) {
  ScanSettings s = plain_settings();
  ScanWork w = samples(12, 0.04f);
  w.s[3] = 5.0f;  // steep segment 3; 0.04 a segment
  extend_gaps(s, w, 12);
  // Forward from 4: 0.04 + 0.04 <= 0.1, the third would pass it.
  EXPECT_EQ(w.s[4], s.mark);
  EXPECT_EQ(w.s[5], s.mark);
  EXPECT_EQ(w.s[6], 0.0f);
  // Backward before it: segments 2 and 1.
  EXPECT_EQ(w.s[2], s.mark);
  EXPECT_EQ(w.s[1], s.mark);

  // The height, not the slope, is compared with the height limit: a sample
  // at the limit is not grown over, whatever the slope values.
  s.zlim = 1.0f;
  ScanWork v = samples(12);
  v.s[3] = 5.0f;
  v.zs[4] = 1.0f;
  v.zs[2] = 1.0f;
  extend_gaps(s, v, 12);
  EXPECT_EQ(v.s[4], 0.0f);
  EXPECT_EQ(v.s[2], 0.0f);
  // A slope value above zlim does not stop a segment below it.
  s.zlim = 0.5f;
  ScanWork u = samples(12);
  u.s[3] = 5.0f;
  u.s[4] = 0.9f;  // below the band, above zlim
  extend_gaps(s, u, 12);
  EXPECT_EQ(u.s[4], s.mark);
}

TEST(FillGaps, ShortGapsOnly) {
  ScanSettings s = plain_settings();
  s.lmin = 2.0f;
  {
    ScanWork w = samples(60);  // 0.05 a segment
    for (int i = 5; i <= 10; ++i) w.s[static_cast<std::size_t>(i)] = 5.0f;
    for (int i = 30; i <= 35; ++i) w.s[static_cast<std::size_t>(i)] = 5.0f;
    fill_gaps(s, w, 60);  // gap of 19 segments: 0.95
    for (int i = 10; i <= 30; ++i) EXPECT_GT(w.s[static_cast<std::size_t>(i)], s.pval) << i;
  }
  {
    ScanWork w = samples(60, 0.2f);
    for (int i = 5; i <= 10; ++i) w.s[static_cast<std::size_t>(i)] = 5.0f;
    for (int i = 30; i <= 35; ++i) w.s[static_cast<std::size_t>(i)] = 5.0f;
    fill_gaps(s, w, 60);  // gap of 19 segments: 3.8
    EXPECT_EQ(w.s[20], 0.0f);
  }
  {
    ScanWork w = samples(20);
    for (int i = 5; i <= 10; ++i) w.s[static_cast<std::size_t>(i)] = 5.0f;
    fill_gaps(s, w, 20);  // the pass ends first
    EXPECT_EQ(w.s[15], 0.0f);
  }
}

TEST(DropShort, TinyZonesGoLongerOnesGrowByOne) {
  ScanSettings s = plain_settings();
  s.dmin = 0.1f;
  ScanWork w = samples(40);  // 0.05 a segment
  w.s[5] = 5.0f;             // one segment: with the added one 0.1, dropped
  for (int i = 20; i <= 24; ++i) w.s[static_cast<std::size_t>(i)] = 5.0f;
  drop_short(s, w, 40);
  EXPECT_EQ(w.s[5], 0.0f);
  EXPECT_EQ(w.s[6], 0.0f);
  for (int i = 20; i <= 25; ++i) EXPECT_GT(w.s[static_cast<std::size_t>(i)], s.pval) << i;
  EXPECT_EQ(w.s[26], 0.0f);
}

// A flat, a ramp rising 10 over 5 in x (slope 2), a flat.
Pass ramp_pass(float coord, float shift = 0) {
  return pass_of({{0, 0}, {10 + shift, 0}, {15 + shift, 10}, {25, 10}}, coord);
}

TEST(SteepPass, NeighbourConfirmsTheSteepStretch) {
  ScanSettings s = plain_settings();
  ScanWork w;
  std::vector<OutPoint> out;
  const struct {
    float prev_shift, next_shift;
    bool steep;
  } cases[] = {
      {0, 0, true},  // both neighbours cross the same heights
      {0, 4, true},  // one does
      {4, 0, true},
      {3, -3, false},  // neither within the step
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(steep_pass(s, ramp_pass(0, c.prev_shift), ramp_pass(1), ramp_pass(2, c.next_shift), w, out));
    if (c.steep) {
      ASSERT_EQ(out.size(), 2u);
      EXPECT_FLOAT_EQ(out[0].x, 10);
      EXPECT_FLOAT_EQ(out[0].z, 0);
      EXPECT_FLOAT_EQ(out[1].x, 15);
      EXPECT_FLOAT_EQ(out[1].z, 10);
    } else {
      EXPECT_TRUE(out.empty());
    }
  }
  // Type 601 asks no neighbour.
  s.neighbours = false;
  ASSERT_TRUE(steep_pass(s, ramp_pass(0, 3), ramp_pass(1), ramp_pass(2, -3), w, out));
  EXPECT_EQ(out.size(), 2u);
}

TEST(SteepPass, TwoPointPassHasNoSamples) {
  ScanSettings s = plain_settings();
  ScanWork w;
  std::vector<OutPoint> out;
  Pass two = pass_of({{0, 0}, {1, 50}});
  ASSERT_TRUE(steep_pass(s, two, two, two, w, out));
  EXPECT_TRUE(out.empty());
  Pass none;
  ASSERT_TRUE(steep_pass(s, none, none, none, w, out));
  EXPECT_TRUE(out.empty());
}

TEST(SteepPass, HeightLimitAndGapRecord) {
  ScanSettings s = plain_settings();
  ScanWork w;
  std::vector<OutPoint> out;
  // Two ramps 20 apart (gap longer than lmin): a (x, 99999) record between.
  Pass two_ramps = pass_of({{0, 0}, {10, 0}, {15, 10}, {35, 10}, {40, 20}, {50, 20}});
  ASSERT_TRUE(steep_pass(s, two_ramps, two_ramps, two_ramps, w, out));
  ASSERT_EQ(out.size(), 5u);
  EXPECT_FLOAT_EQ(out[1].x, 15);
  EXPECT_FLOAT_EQ(out[2].z, 99999.0f);
  EXPECT_FLOAT_EQ(out[3].x, 35);
  EXPECT_FLOAT_EQ(out[4].x, 40);
  // Samples at or above the height limit are never steep.
  s.zlim = 12;
  ASSERT_TRUE(steep_pass(s, two_ramps, two_ramps, two_ramps, w, out));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_FLOAT_EQ(out[1].x, 15);
}

TEST(SteepPass, TooManySamplesRefused) {
  ScanSettings s = plain_settings();
  ScanWork w;
  std::vector<OutPoint> out;
  Pass far = pass_of({{0, 0}, {1e7f, 0}, {1e7f + 1, 0}});
  EXPECT_FALSE(steep_pass(s, far, far, far, w, out));
  Pass bad = pass_of({{0, 0}, {NAN, 0}, {3, 0}});
  EXPECT_FALSE(steep_pass(s, bad, bad, bad, w, out));
  // Past the old 50000 samples, the arrays grow.
  Pass longp = pass_of({{0, 0}, {60000, 0}, {60001, 0}});
  EXPECT_TRUE(steep_pass(s, longp, longp, longp, w, out));
}

}  // namespace
