// End-to-end runs of steepscan and steepchain on small work zones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "testing/linking_fixture.h"
#include "testing/steep_fixture.h"
#include "testing/zone_fixture.h"

namespace {

using namespace qrltesting;

struct SteepZone {
  ZoneFixture zone;
  std::string cwd = zone.tmp();  // where the programs run
  void par(std::map<int, float> values) {
    ParFile p;
    p.numbers = std::move(values);
    p.lines = 100;
    zone.write_par(0, p);
  }
  void usi(int n, const std::vector<PassData>& passes, float h1 = 0.0f) {
    write_bytes(zone.toolpath_file(n, ".usi"), pass_file(passes, h1, 77));
  }
  ProgramRun scan() { return run(STEEPSCAN_PROGRAM); }
  ProgramRun chain() { return run(STEEPCHAIN_PROGRAM); }
  ProgramRun run(const std::string& program) {
    return run_in_zone(zone, program, {{"QRLLANG", "fr"}, {"QRLUNITS", "mm"}});
  }
  std::vector<PassData> scanned(float* h1 = nullptr) {
    std::vector<PassData> p;
    float h = 0;
    EXPECT_TRUE(read_pass_file(zone.tmp_path("outil.usi"), p, h));
    if (h1) *h1 = h;
    return p;
  }
  std::string tmp(const std::string& name) const { return zone.tmp_path(name); }
  bool exists(const std::string& name) const { return std::filesystem::exists(tmp(name)); }
};

// Flat at 0, a ramp rising 10 over 5 in x from x = 10 + shift, flat at 10.
PassData ramp(float coord, float shift = 0) {
  PassData p;
  p.coord = coord;
  p.points = {{0, 0}, {10 + shift, 0}, {15 + shift, 10}, {25 + shift, 10}};
  return p;
}

std::vector<PassData> ramps(int count) {
  std::vector<PassData> out;
  for (int i = 0; i < count; ++i) out.push_back(ramp(static_cast<float>(i) * 2));
  return out;
}

const std::map<int, float> kScanPar = {{2, 1}, {3, 1}, {7, 1}, {18, 1000}, {45, 45}};

TEST(SteepscanRun, ThreeIdenticalPassesKeepTheMiddleOnesSteepStretch) {
  SteepZone z;
  z.par(kScanPar);
  z.usi(1, ramps(3), 0.5f);
  ProgramRun r = z.scan();
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find(" pval..plim..dmin..xnx.."), std::string::npos);
  float h1 = 0;
  std::vector<PassData> out = z.scanned(&h1);
  EXPECT_FLOAT_EQ(h1, 0.5f);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_FLOAT_EQ(out[0].coord, 2);
  ASSERT_EQ(out[0].points.size(), 2u);
  EXPECT_FLOAT_EQ(out[0].points[0].x, 10);
  EXPECT_FLOAT_EQ(out[0].points[0].z, 0);
  EXPECT_FLOAT_EQ(out[0].points[1].x, 15);
  EXPECT_FLOAT_EQ(out[0].points[1].z, 10);
  // The header's second value is carried unchanged.
  std::vector<unsigned char> b = read_bytes(z.tmp("outil.usi"));
  ASSERT_GE(b.size(), 10u);
  EXPECT_EQ(b[6], 77);
  // The scratch files stay: three passes, twelve points.
  EXPECT_EQ(read_bytes(z.tmp("opt1.tmp")).size(), 3u * 16);
  EXPECT_EQ(read_bytes(z.tmp("opt2.tmp")).size(), 12u * 8);
}

TEST(SteepscanRun, PassCounts) {
  for (int count : {0, 1, 2, 3, 7}) {
    SteepZone z;
    z.par(kScanPar);
    z.usi(1, ramps(count));
    ProgramRun r = z.scan();
    ASSERT_EQ(r.status, 0) << count << r.out;
    std::vector<PassData> out = z.scanned();
    ASSERT_EQ(out.size(), static_cast<std::size_t>(std::max(0, count - 2))) << count;
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_FLOAT_EQ(out[i].coord, static_cast<float>(i + 1) * 2);
  }
}

TEST(SteepscanRun, SafetyValueSetsTheHeightLimit) {
  SteepZone z;
  std::map<int, float> par = kScanPar;
  par[20] = 3;  // zlim = 2 x 3 + 2 = 8
  z.par(par);
  z.zone.write_zma(1, 2.0f);
  // The ramp with a point every unit: segments touching zlim are not
  // resampled, and their samples are never steep.
  std::vector<PassData> passes = profile_passes(3, 2.0f, 0, 25, 1.0f, [](int, float x) {
    return x <= 10 ? 0.0f : x <= 15 ? (x - 10) * 2 : 10.0f;
  });
  z.usi(1, passes);
  ProgramRun r = z.scan();
  ASSERT_EQ(r.status, 0) << r.out;
  std::vector<PassData> out = z.scanned();
  ASSERT_EQ(out.size(), 1u);
  ASSERT_FALSE(out[0].points.empty());
  for (const XZ& p : out[0].points) EXPECT_LT(p.z, 8.0f);
  EXPECT_FLOAT_EQ(out[0].points.front().x, 10);
}

// Two ramps 3 apart: a gap longer than lmin stays a gap, a shorter one is
// filled. PAR(4) = 0 with PAR(3) = 1 gives lmin 2; PAR(4) = 8 gives 5.
TEST(SteepscanRun, LminFillsShortGapsOnly) {
  auto two_ramps = [](int, float x) {
    if (x <= 10) return 0.0f;
    if (x <= 12) return (x - 10) * 2;
    if (x <= 15) return 4.0f;
    if (x <= 17) return 4 + (x - 15) * 2;
    return 8.0f;
  };
  for (float par4 : {0.0f, 8.0f}) {
    SteepZone z;
    std::map<int, float> par = kScanPar;
    par[4] = par4;
    z.par(par);
    z.usi(1, profile_passes(3, 2.0f, 0, 30, 1.0f, two_ramps));
    ProgramRun r = z.scan();
    ASSERT_EQ(r.status, 0) << r.out;
    std::vector<PassData> out = z.scanned();
    ASSERT_EQ(out.size(), 1u);
    int gaps = 0;
    for (const XZ& p : out[0].points) gaps += p.z > 90000.0f;
    EXPECT_EQ(gaps, par4 == 0 ? 1 : 0) << par4;
    EXPECT_FLOAT_EQ(out[0].points.front().x, 10);
  }
}

// From about 63.47 to 63.70 degrees 2.0 lies between plim and pval: the
// widening still ends, and takes the band next to a steeper stretch.
TEST(SteepscanRun, AngleWhoseBandHoldsTwoEnds) {
  auto profile = [](int, float x) {
    if (x <= 10) return 0.0f;
    if (x <= 15) return (x - 10) * 2;       // slope 2.0: in the band
    if (x <= 17) return 10 + (x - 15) * 4;  // slope 4: steep
    return 18.0f;
  };
  SteepZone z;
  std::map<int, float> par = kScanPar;
  par[45] = 63.5f;
  z.par(par);
  z.usi(1, profile_passes(3, 2.0f, 0, 30, 0.5f, profile));
  ProgramRun r = z.scan();
  ASSERT_EQ(r.status, 0) << r.out;
  std::vector<PassData> out = z.scanned();
  ASSERT_EQ(out.size(), 1u);
  ASSERT_FALSE(out[0].points.empty());
  EXPECT_FLOAT_EQ(out[0].points.front().x, 10);
  EXPECT_FLOAT_EQ(out[0].points.back().z, 18);
}

// Passes longer than 5000 points and 50000 samples are taken whole.
TEST(SteepscanRun, LongPassesGrow) {
  SteepZone z;
  z.par(kScanPar);
  // 6001 points, 60001 samples; one rise of 10 over 10 at x = 50000.
  auto profile = [](int, float x) { return x <= 50000 ? 0.0f : 10.0f; };
  z.usi(1, profile_passes(3, 2.0f, 0, 60000, 10.0f, profile));
  ProgramRun r = z.scan();
  ASSERT_EQ(r.status, 0) << r.out;
  std::vector<PassData> out = z.scanned();
  ASSERT_EQ(out.size(), 1u);
  ASSERT_EQ(out[0].points.size(), 2u);
  EXPECT_FLOAT_EQ(out[0].points[0].x, 50000);
  EXPECT_FLOAT_EQ(out[0].points[1].x, 50010);
}

TEST(SteepscanRun, BadToolPathNumbersLeaveTheOutputAlone) {
  const struct {
    float n;
    const char* text;
  } cases[] = {
      {0, "the pass file to read is the one this run writes"},
      {-3, "the pass file to read is the one this run writes"},
      {5, "file not found"},  // outil5.usi does not exist, outil1.usi does
  };
  for (const auto& c : cases) {
    SteepZone z;
    std::map<int, float> par = kScanPar;
    par[2] = c.n;
    z.par(par);
    z.usi(1, ramps(3));
    z.zone.write_file(z.tmp("outil.usi"), "previous");
    ProgramRun r = z.scan();
    EXPECT_EQ(r.status, 1) << c.n;
    EXPECT_NE(r.out.find("run-time error F"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.text), std::string::npos) << r.out;
    EXPECT_EQ(z.zone.read_file(z.tmp("outil.usi")), "previous");
  }
}

TEST(SteepscanRun, DamagedInputs) {
  // A file cut inside its fourth pass: the passes before it are processed
  // and the console says where reading stopped.
  {
    SteepZone z;
    z.par(kScanPar);
    std::vector<unsigned char> b = pass_file(ramps(5));
    b.resize(b.size() - 20);
    write_bytes(z.zone.toolpath_file(1, ".usi"), b);
    ProgramRun r = z.scan();
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("unreadable record"), std::string::npos) << r.out;
    EXPECT_EQ(z.scanned().size(), 3u);
  }
  // The last pass without its end record counts as a pass.
  {
    SteepZone z;
    z.par(kScanPar);
    std::vector<PassData> p = ramps(4);
    p.back().ended = false;
    z.usi(1, p);
    ProgramRun r = z.scan();
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(z.scanned().size(), 2u);
  }
  // No header: an error, the old output kept.
  {
    SteepZone z;
    z.par(kScanPar);
    write_bytes(z.zone.toolpath_file(1, ".usi"), segmented({}));
    z.zone.write_file(z.tmp("outil.usi"), "previous");
    ProgramRun r = z.scan();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(z.zone.read_file(z.tmp("outil.usi")), "previous");
  }
  // Not a pass file at all.
  {
    SteepZone z;
    z.par(kScanPar);
    z.zone.write_file(z.zone.toolpath_file(1, ".usi"), "garbage that is no pass file");
    ProgramRun r = z.scan();
    EXPECT_EQ(r.status, 1);
  }
}

// ---- steepchain -----------------------------------------------------------------

TEST(SteepchainRun, NoZones) {
  SteepZone z;
  z.par({{8, 3}});
  write_bytes(z.tmp("outil.usi"), pass_file({ramp(0), ramp(1)}));
  write_bytes(z.tmp("outil.usi"), pass_file({PassData{0, {}, true}}));
  ProgramRun r = z.chain();
  ASSERT_EQ(r.status, 0) << r.out;
  std::vector<unsigned char> res = read_bytes(z.tmp("qrlfin.res"));
  ASSERT_EQ(res.size(), 16u);
  const std::vector<unsigned char> head = {0, 0, 0, 0, 3, 0, 0, 0};
  EXPECT_TRUE(std::equal(head.begin(), head.end(), res.begin()));
  EXPECT_EQ(z.zone.read_file(z.tmp("qrlfin.tab")), "           2           1           0           0\r\n");
  EXPECT_TRUE(z.exists("journal"));
  EXPECT_FALSE(z.exists("qrlfin.new"));
  EXPECT_FALSE(z.exists("qrlfin.pen"));
  EXPECT_EQ(r.out.find("option  bottom"), std::string::npos);
}

TEST(SteepchainRun, TwoPassExample) {
  SteepZone z;
  z.par({{20, 1}});
  PassData a{1, {{10, 10}, {11, 8}, {12, 6}}, true};
  PassData b{2, {{13, 10}, {14, 8}, {15, 6}}, true};
  write_bytes(z.tmp("outil.usi"), pass_file({a, b}));
  ProgramRun r = z.chain();
  ASSERT_EQ(r.status, 0) << r.out;
  std::vector<FinRecord> recs;
  std::int32_t head[2];
  ASSERT_TRUE(read_fin_file(z.tmp("qrlfin.res"), recs, head));
  ASSERT_EQ(recs.size(), 7u);
  const int codes[] = {-1002, -1003, -1003, 9999, -1002, -1003, -1003};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(recs[static_cast<std::size_t>(i)].code, codes[i]);
  EXPECT_FLOAT_EQ(recs[3].z, 11);
  auto lines = read_int_lines(z.tmp("qrlfin.tab"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], (std::vector<long long>{2, 1, 0, 0}));
  EXPECT_EQ(lines[1], (std::vector<long long>{2, 8, 0, 0}));
  EXPECT_NE(r.out.find(" *"), std::string::npos);
}

TEST(SteepchainRun, BottomToTopOption) {
  const struct {
    std::string contents;
    bool on;
  } cases[] = {
      {"1\n2\n3\n", true},
      {std::string("\x01\xff\xfe garbage\0\x80", 14), true},  // contents are not read
      {"1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n", true},
      {"1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n", false},
  };
  for (const auto& c : cases) {
    SteepZone z;
    z.par({});
    z.zone.write_file(z.cwd + "/optbh.dat", c.contents);
    PassData rising{1, {{10, 0}, {11, 2}, {12, 4}}, true};
    write_bytes(z.tmp("outil.usi"), pass_file({rising}));
    ProgramRun r = z.chain();
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("option  bottom   to top \n") != std::string::npos, c.on);
    std::vector<FinRecord> recs;
    std::int32_t head[2];
    ASSERT_TRUE(read_fin_file(z.tmp("qrlfin.res"), recs, head));
    ASSERT_EQ(recs.size(), 3u);
    // With the option the rising zone is taken forward, from its bottom.
    EXPECT_FLOAT_EQ(recs[0].x, c.on ? 10 : 12);
  }
}

TEST(SteepchainRun, MissingOrDamagedInput) {
  {
    SteepZone z;
    z.par({});
    z.zone.write_file(z.tmp("qrlfin.tab"), "previous");
    ProgramRun r = z.chain();
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("outil.usi"), std::string::npos) << r.out;
    EXPECT_EQ(z.zone.read_file(z.tmp("qrlfin.tab")), "previous");
  }
  {
    SteepZone z;
    z.par({});
    z.zone.write_file(z.tmp("outil.usi"), "garbage");
    ProgramRun r = z.chain();
    EXPECT_EQ(r.status, 1);
  }
  {
    SteepZone z;
    z.par({});
    std::vector<unsigned char> b = pass_file({PassData{1, {{10, 4}, {11, 2}, {12, 0}}, true}});
    b.resize(b.size() - 3);
    write_bytes(z.tmp("outil.usi"), b);
    ProgramRun r = z.chain();
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("unreadable record"), std::string::npos);
    std::vector<FinRecord> recs;
    std::int32_t head[2];
    ASSERT_TRUE(read_fin_file(z.tmp("qrlfin.res"), recs, head));
    EXPECT_EQ(recs.size(), 3u);
  }
}

// Height of pass i of the generated ramp at x: a top at 30, a slope going
// down 2 a unit from x = 10 + 0.3 i, a floor at 0.
float down_ramp(int i, float x) {
  const float start = 10.0f + 0.3f * static_cast<float>(i);
  if (x <= start) return 30;
  if (x >= start + 15) return 0;
  return 30 - 2 * (x - start);
}

TEST(SteepzoneRun, ScanThenChainTenPasses) {
  SteepZone z;
  std::map<int, float> par = kScanPar;
  par[20] = 2.5f;
  z.par(par);
  std::vector<PassData> passes = profile_passes(10, 1.0f, 0, 40, 0.5f, down_ramp);
  z.usi(1, passes);
  ProgramRun r = z.scan();
  ASSERT_EQ(r.status, 0) << r.out;
  r = z.chain();
  ASSERT_EQ(r.status, 0) << r.out;
  std::vector<FinRecord> recs;
  std::int32_t head[2];
  ASSERT_TRUE(read_fin_file(z.tmp("qrlfin.res"), recs, head));
  auto lines = read_int_lines(z.tmp("qrlfin.tab"));
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], (std::vector<long long>{2, 1, 0, 0}));
  // The groups cover records 2 to the last one after another.
  long long next = 2;
  for (std::size_t g = 1; g < lines.size(); ++g) {
    ASSERT_EQ(lines[g].size(), 4u);
    EXPECT_EQ(lines[g][0], next);
    next = lines[g][1] + 1;
  }
  EXPECT_EQ(next, static_cast<long long>(recs.size()) + 2);
  // One group over the eight inner passes: eight zones, seven links.
  ASSERT_EQ(lines.size(), 2u);
  int zones = 0, links = 0;
  for (std::size_t i = 0; i < recs.size(); ++i) {
    const FinRecord& rec = recs[i];
    if (i == 0) {
      EXPECT_EQ(rec.code, -1002);
    }
    if (rec.code == 9999) {
      ++links;
      ASSERT_TRUE(i > 0 && i + 1 < recs.size());
      EXPECT_EQ(recs[i + 1].code, -1002);
      const FinRecord& from = recs[i - 1];
      const FinRecord& to = recs[i + 1];
      // Both passes stay below the link by PAR(20) over its span.
      const float lo = std::min(from.x, to.x), hi = std::max(from.x, to.x);
      for (float x = lo; x <= hi; x += 0.01f) {
        EXPECT_LE(down_ramp(static_cast<int>(from.coord), x) + 2.5f, rec.z + 1e-3f);
        EXPECT_LE(down_ramp(static_cast<int>(to.coord), x) + 2.5f, rec.z + 1e-3f);
      }
    } else if (rec.code == -1002) {
      ++zones;
      EXPECT_TRUE(i == 0 || recs[i - 1].code == 9999);
    } else {
      EXPECT_EQ(rec.code, -1003);
      // Cutting moves go down the slope of their own pass.
      EXPECT_LE(rec.z, recs[i - 1].z);
      EXPECT_FLOAT_EQ(rec.coord, recs[i - 1].coord);
      EXPECT_NEAR(rec.z, down_ramp(static_cast<int>(rec.coord), rec.x), 1e-3);
    }
  }
  EXPECT_EQ(zones, 8);
  EXPECT_EQ(links, 7);
}

TEST(SteepzoneRun, SpillBeyondThreeHundredThousandPoints) {
  // 310000 points in 31 passes: the last points go to the spill files.
  SteepZone z;
  z.par({{20, 1}});
  std::vector<PassData> passes;
  for (int i = 0; i < 31; ++i) {
    PassData p;
    p.coord = static_cast<float>(i);
    for (int k = 0; k < 10000; ++k)
      p.points.push_back({static_cast<float>(k) * 0.01f, 200.0f - static_cast<float>(k) * 0.01f});
    passes.push_back(p);
  }
  write_bytes(z.tmp("outil.usi"), pass_file(passes));
  ProgramRun r = z.chain();
  ASSERT_EQ(r.status, 0) << r.out;
  std::vector<FinRecord> recs;
  std::int32_t head[2];
  ASSERT_TRUE(read_fin_file(z.tmp("qrlfin.res"), recs, head));
  // Every point machined once, one link between passes.
  EXPECT_EQ(recs.size(), 310000u + 30u);
  EXPECT_FLOAT_EQ(recs.back().coord, 30);
  EXPECT_FALSE(z.exists("qrlfin.new"));
  EXPECT_FALSE(z.exists("qrlfin.pen"));
}

// ---- every steep stretch machined once ---------------------------------------

// The chaining of what the scan wrote, checked against it.
void expect_machined_once(SteepZone& z, const std::string& name) {
  std::vector<PassData> zones;
  float h1 = 0;
  ASSERT_TRUE(read_pass_file(z.tmp("outil.usi"), zones, h1)) << name;
  ProgramRun r = z.chain();
  ASSERT_EQ(r.status, 0) << name << r.out;
  std::vector<FinRecord> recs;
  std::int32_t head[2];
  ASSERT_TRUE(read_fin_file(z.tmp("qrlfin.res"), recs, head)) << name;
  EXPECT_GT(steep_segments(zones), 0u) << name;
  EXPECT_EQ(machined_once(zones, recs), "") << name;
}

// count passes 1 apart with the same points.
std::vector<PassData> copies(int count, const std::vector<XZ>& points) {
  std::vector<PassData> out;
  for (int i = 0; i < count; ++i) out.push_back(PassData{static_cast<float>(i), points, true});
  return out;
}

const std::vector<XZ> kV = {{0, 10}, {2, 0}, {4, 10}};
const std::vector<XZ> kM = {{0, 0}, {1, 10}, {2, 5}, {3, 10}, {4, 0}};
const std::vector<XZ> kFlatThenWall = {{-0.5f, 0}, {-0.4f, 0}, {-0.4f, 10}};
const std::vector<XZ> kMirrored = {{-0.5f, 10}, {-0.4f, 10}, {-0.4f, 0}};

// Passes chained as steepchain reads them, written directly.
TEST(SteepzoneRun, ChainMachinesEveryStretchOfAWrittenFile) {
  const struct {
    const char* name;
    std::vector<PassData> zones;
    bool option;
  } cases[] = {
      {"V", copies(1, kV), false},
      {"flat then wall", copies(1, kFlatThenWall), false},
      {"mirrored, option", copies(1, kMirrored), true},
      {"two M", copies(2, kM), false},
  };
  for (const auto& c : cases) {
    SteepZone z;
    z.par({{20, 1}});
    if (c.option) z.zone.write_file(z.cwd + "/optbh.dat", "1\n");
    write_bytes(z.tmp("outil.usi"), pass_file(c.zones));
    expect_machined_once(z, c.name);
  }
}

// Tool paths through the scan, then the chaining.
TEST(SteepzoneRun, ScanThenChainMachinesEveryStretch) {
  auto with_flats = [](std::vector<XZ> pts) {
    pts.insert(pts.begin(), {pts.front().x - 5, pts.front().z});
    pts.push_back({pts.back().x + 5, pts.back().z});
    return pts;
  };
  // A step up 10 high whose wall, inclined at the given angle, moves 0.3
  // a pass; points every 0.05, so that the zones start with a short flat.
  auto step_up = [](float degrees) {
    return [slope = std::tan(degrees * 0.017453292f)](int i, float x) {
      const float w = 10 + 0.3f * static_cast<float>(i);
      return x < w + 0.01f ? 0.0f : std::min((x - w) * slope, 10.0f);
    };
  };
  // Crests and troughs whose flanks reach slope 2.5, shifting along the
  // passes.
  auto wave = [](int i, float x) { return 5 * std::sin(x / 2 + 0.3f * static_cast<float>(i)); };
  const struct {
    const char* name;
    std::vector<PassData> passes;
    std::map<int, float> extra;
    bool option = false;
  } cases[] = {
      {"V", copies(3, kV), {}},
      {"flat then wall", copies(3, with_flats(kFlatThenWall)), {}},
      {"mirrored, option", copies(3, with_flats(kMirrored)), {}, true},
      {"two M", copies(4, kM), {}},
      {"step up, 45", profile_passes(39, 1, 0, 30, 0.05f, step_up(45.5f)), {}},
      {"step up, 75", profile_passes(39, 1, 0, 30, 0.05f, step_up(75)), {}},
      {"step up, 75, option", profile_passes(39, 1, 0, 30, 0.05f, step_up(75)), {}, true},
      {"wave, lmin 5", profile_passes(40, 1, 0, 60, 0.25f, wave), {{4, 5}}},
      {"wave, step 2", profile_passes(40, 1, 0, 60, 0.25f, wave), {{4, 5}, {7, 2}}},
  };
  for (const auto& c : cases) {
    SteepZone z;
    std::map<int, float> par = kScanPar;
    par[20] = 1;
    for (auto [k, x] : c.extra) par[k] = x;
    z.par(par);
    if (c.option) z.zone.write_file(z.cwd + "/optbh.dat", "1\n");
    z.usi(1, c.passes);
    ProgramRun r = z.scan();
    ASSERT_EQ(r.status, 0) << c.name << r.out;
    expect_machined_once(z, c.name);
  }
}

}  // namespace
