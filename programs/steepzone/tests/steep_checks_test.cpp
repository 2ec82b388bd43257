// Hostile inputs for steepscan and steepchain run as processes: damaged
// pass files, non-finite coordinates, degenerate passes. Each run ends with
// status 0 and a readable result, or status 1 and a run-time error.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "testing/linking_fixture.h"
#include "testing/steep_fixture.h"
#include "testing/zone_fixture.h"

namespace {

using namespace qrltesting;

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// One private work zone with its parameter file, used for one case. Number 2 = 1 points the scan
// at tool path 1, the file the tests write, and number 20 = 1 is the link offset that
// expect_sound_chain is given as 1.0f. A test that changes one of these must change its
// counterpart.
struct Zone {
  ZoneFixture zone;
  explicit Zone(std::map<int, float> par = {{2, 1}, {3, 1}, {7, 1}, {18, 1000}, {20, 1}, {45, 45}}) {
    ParFile p;
    p.numbers = std::move(par);
    p.lines = 100;
    zone.write_par(0, p);
  }
  ProgramRun run(const std::string& program) {
    return run_in_zone(zone, program, {{"QRLLANG", "fr"}, {"QRLUNITS", "mm"}});
  }
  std::string tmp(const std::string& name) const { return zone.tmp_path(name); }
};

// A ramp rising 10 over 5 from x = 10, flat at 0 before, at 10 after.
PassData ramp(float coord) { return PassData{coord, {{0, 0}, {10, 0}, {15, 10}, {25, 10}}, true}; }

// Checks a finished chaining: every record finite, codes of the file's
// grammar, each link above both ends it joins by the offset.
void expect_sound_chain(const Zone& z, float offset) {
  std::vector<FinRecord> recs;
  std::int32_t head[2];
  ASSERT_TRUE(read_fin_file(z.tmp("qrlfin.res"), recs, head));
  for (std::size_t i = 0; i < recs.size(); ++i) {
    const FinRecord& r = recs[i];
    EXPECT_TRUE(std::isfinite(r.z)) << i;
    // A link record is judged on its height alone, since it stands between two points and has no
    // position of its own to check.
    if (r.code == 9999) {
      // A link can be neither the first nor the last record. This also keeps the accesses to i - 1
      // and i + 1 below within the vector.
      ASSERT_TRUE(i > 0 && i + 1 < recs.size()) << i;
      EXPECT_EQ(recs[i + 1].code, -1002) << i;
      // With ends at 6 and 10 and an offset of 1 the link must reach at least 11. The 1e-4 allows
      // for float rounding.
      EXPECT_GE(r.z, std::max(recs[i - 1].z, recs[i + 1].z) + offset - 1e-4f) << i;
    } else {
      EXPECT_TRUE(std::isfinite(r.x) && std::isfinite(r.coord)) << i;
      EXPECT_TRUE(r.code == -1002 || r.code == -1003) << i << " " << r.code;
    }
  }
}

TEST(SteepChecks, ScanCutAtEveryByte) {
  const std::vector<unsigned char> whole = pass_file({ramp(0), ramp(2), ramp(4), ramp(6)});
  // Cut 0 is an empty file and the last cut lacks one byte; the complete file is not tried.
  for (std::size_t cut = 0; cut < whole.size(); ++cut) {
    // A new zone for each cut, so that an outil.usi left by an earlier run can't be taken for this
    // run's result.
    Zone z;
    write_bytes(z.zone.toolpath_file(1, ".usi"),
                std::vector<unsigned char>(whole.begin(), whole.begin() + static_cast<long>(cut)));
    ProgramRun r = z.run(STEEPSCAN_PROGRAM);
    ASSERT_TRUE(r.status == 0 || r.status == 1) << cut << r.out;
    if (r.status == 1) {
      EXPECT_NE(r.out.find("run-time error F"), std::string::npos) << cut << r.out;
      continue;
    }
    std::vector<PassData> out;
    float h1 = 0;
    EXPECT_TRUE(read_pass_file(z.tmp("outil.usi"), out, h1)) << cut;
    // Four whole passes give two output passes, because the first and last serve only as
    // neighbours. A cut file can't give more.
    EXPECT_LE(out.size(), 2u) << cut;
  }
}

TEST(SteepChecks, ChainCutAtEveryByte) {
  PassData a{1, {{10, 10}, {11, 8}, {12, 6}}, true};
  PassData b{2, {{13, 10}, {14, 8}, {15, 6}}, true};
  const std::vector<unsigned char> whole = pass_file({a, b});
  for (std::size_t cut = 0; cut < whole.size(); ++cut) {
    Zone z;
    write_bytes(z.tmp("outil.usi"), std::vector<unsigned char>(whole.begin(), whole.begin() + static_cast<long>(cut)));
    ProgramRun r = z.run(STEEPCHAIN_PROGRAM);
    ASSERT_TRUE(r.status == 0 || r.status == 1) << cut << r.out;
    // Status 1 ends the check here, as a refused input owes no result file. With status 0 the
    // result must be sound, however few points were loaded.
    if (r.status == 0) expect_sound_chain(z, 1.0f);
  }
}

// Damaged pass files for the scan: a value that is no number is error 11
// naming the file and its record, a pass too long to resample a run-time
// error; both before the output is touched. An infinity above the marks
// stands for a mark (an undefined height, the end of a pass).
TEST(SteepChecks, DamagedValuesInTheScan) {
  const struct {
    const char* name;
    XZ bad;
    float coord;  // of the middle pass
    const char* error;
    bool first_too = false;  // the first pass gets the bad point too
  } cases[] = {
      {"nan z", {12, kNaN}, 2, "Error number   11"},
      {"nan x", {kNaN, 5}, 2, "Error number   11"},
      {"nan both", {kNaN, kNaN}, 2, "Error number   11"},
      {"-inf z", {12, -kInf}, 2, "Error number   11"},
      {"-inf x", {-kInf, 5}, 2, "Error number   11"},
      {"nan pass coordinate", {12, 5}, kNaN, "Error number   11"},
      {"-inf pass coordinate", {12, 5}, -kInf, "Error number   11"},
      {"pass too long", {-1e7f, 5}, 2, "needs more than 5000000 samples"},
      {"first and second pass too long", {-1e7f, 5}, 2, "needs more than 5000000 samples", true},
      {"inf z", {12, kInf}, 2, nullptr},
      {"inf x", {kInf, 5}, 2, nullptr},
  };
  for (const auto& c : cases) {
    Zone z;
    std::vector<PassData> passes = {ramp(0), ramp(2), ramp(4)};
    passes[1].coord = c.coord;
    passes[1].points.insert(passes[1].points.begin() + 2, c.bad);
    if (c.first_too) passes[0].points.insert(passes[0].points.begin() + 2, c.bad);
    write_bytes(z.zone.toolpath_file(1, ".usi"), pass_file(passes));
    z.zone.write_file(z.tmp("outil.usi"), "previous");
    ProgramRun r = z.run(STEEPSCAN_PROGRAM);
    if (c.error != nullptr) {
      EXPECT_NE(r.out.find(c.error), std::string::npos) << c.name << r.out;
      EXPECT_EQ(z.zone.read_file(z.tmp("outil.usi")), "previous") << c.name;
      if (std::string(c.error).find("11") != std::string::npos) {
        EXPECT_EQ(r.status, 0) << c.name << r.out;
        EXPECT_NE(r.out.find("FILE " + z.zone.toolpath_file(1, ".usi")), std::string::npos) << c.name << r.out;
        // Record 1 the header, 2 to 7 the first pass, 8 the middle one's
        // start, 11 its third point.
        const bool coord = std::isnan(c.coord) || std::isinf(c.coord);
        EXPECT_NE(r.out.find(coord ? " RECORD 8 NOT FINITE" : " RECORD 11 NOT FINITE"), std::string::npos)
            << c.name << r.out;
        EXPECT_NE(r.out.find(" in program : steepscan"), std::string::npos) << c.name << r.out;
        EXPECT_TRUE(std::filesystem::exists(z.tmp("erreur.tmp"))) << c.name;
      } else {
        EXPECT_EQ(r.status, 1) << c.name << r.out;
      }
      continue;
    }
    ASSERT_EQ(r.status, 0) << c.name << r.out;
    std::vector<PassData> out;
    float h1 = 0;
    ASSERT_TRUE(read_pass_file(z.tmp("outil.usi"), out, h1)) << c.name;
    ASSERT_FALSE(out.empty()) << c.name;
    for (const PassData& p : out)
      for (const XZ& q : p.points) EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.z)) << c.name;
  }
}

// The parameter file of the zone with PAR(i) written as the text v.
void set_par_text(const Zone& z, int i, const std::string& v) {
  std::string text = z.zone.read_file(z.tmp("outil.par"));
  std::size_t at = 0;
  for (int line = 1; line < i; ++line) at = text.find('\n', at) + 1;
  text.replace(at, text.find('\n', at) - at, std::string(14 - v.size(), ' ') + v + "   : " + std::to_string(i) + "\r");
  z.zone.write_file(z.tmp("outil.par"), text);
}

// Parameters that no int holds become 0: the tool path 0 is refused (it
// would be the output itself), PAR(8) gives a header of 0.
TEST(SteepChecks, HugeParameters) {
  {
    Zone z;
    set_par_text(z, 2, "1.0E10");
    set_par_text(z, 28, "-1.0E10");
    write_bytes(z.zone.toolpath_file(1, ".usi"), pass_file({ramp(0), ramp(2), ramp(4)}));
    z.zone.write_file(z.tmp("outil.usi"), "previous");
    ProgramRun r = z.run(STEEPSCAN_PROGRAM);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("the pass file to read is the one this run writes"), std::string::npos) << r.out;
    EXPECT_EQ(z.zone.read_file(z.tmp("outil.usi")), "previous");
  }
  {
    Zone z;
    set_par_text(z, 8, "1.0E10");
    write_bytes(z.tmp("outil.usi"), pass_file({PassData{1, {{10, 4}, {11, 2}, {12, 0}}, true}}));
    ProgramRun r = z.run(STEEPCHAIN_PROGRAM);
    ASSERT_EQ(r.status, 0) << r.out;
    std::vector<FinRecord> recs;
    std::int32_t head[2];
    ASSERT_TRUE(read_fin_file(z.tmp("qrlfin.res"), recs, head));
    EXPECT_EQ(head[1], 0);
    EXPECT_EQ(recs.size(), 3u);
  }
}

// The chaining reads all its inputs before it replaces its results.
TEST(SteepChecks, ChainInputsCheckedBeforeTheResults) {
  const struct {
    const char* name;
    bool par, usi;
    const char* text;
    int status;
  } cases[] = {
      {"no outil.par", false, true, "Error number   11", 0},
      {"no outil.usi", true, false, "run-time error F", 1},
  };
  for (const auto& c : cases) {
    ZoneFixture zone;
    if (c.par) {
      ParFile p;
      p.numbers = {{20, 1}};
      p.lines = 100;
      zone.write_par(0, p);
    }
    if (c.usi) write_bytes(zone.tmp_path("outil.usi"), pass_file({PassData{1, {{10, 4}, {11, 2}, {12, 0}}, true}}));
    for (const char* f : {"qrlfin.res", "qrlfin.tab"}) zone.write_file(zone.tmp_path(f), "previous");
    ProgramRun r = run_in_zone(zone, STEEPCHAIN_PROGRAM, {{"QRLLANG", "fr"}, {"QRLUNITS", "mm"}});
    EXPECT_EQ(r.status, c.status) << c.name << r.out;
    EXPECT_NE(r.out.find(c.text), std::string::npos) << c.name << r.out;
    for (const char* f : {"qrlfin.res", "qrlfin.tab"})
      EXPECT_EQ(zone.read_file(zone.tmp_path(f)), "previous") << c.name;
  }
}

// Points with no finite coordinate in the chaining input count as gaps:
// no record carries them and no link drops below the points it joins.
TEST(SteepChecks, NonFiniteCoordinatesInTheChain) {
  const XZ bad[] = {{11, kNaN}, {kNaN, 8}, {11, kInf}, {11, -kInf}, {-kInf, 8}, {kNaN, kNaN}};
  for (std::size_t i = 0; i < std::size(bad); ++i) {
    // Positions 0 to 3 run from before the first of the three points to after the last. The second
    // pass takes the mirrored position, so where = 3 puts a bad point last in a and first in b, on
    // both sides of the place where the link is made.
    for (int where = 0; where < 4; ++where) {
      Zone z;
      PassData a{1, {{10, 10}, {11, 8}, {12, 6}}, true};
      PassData b{2, {{13, 10}, {14, 8}, {15, 6}}, true};
      a.points.insert(a.points.begin() + where, bad[i]);
      b.points.insert(b.points.begin() + (3 - where), bad[i]);
      write_bytes(z.tmp("outil.usi"), pass_file({a, b}));
      ProgramRun r = z.run(STEEPCHAIN_PROGRAM);
      // Unlike the scan test, status 1 is not accepted here: a bad point must not stop the
      // chaining.
      ASSERT_EQ(r.status, 0) << i << " " << where << r.out;
      expect_sound_chain(z, 1.0f);
      std::vector<FinRecord> recs;
      std::int32_t head[2];
      ASSERT_TRUE(read_fin_file(z.tmp("qrlfin.res"), recs, head));
      // The soundness check alone would accept an empty result, so this makes sure that good
      // points survive: at least 3 of the 6.
      EXPECT_GE(recs.size(), 3u) << i << " " << where;
    }
  }
}

// Degenerate passes through both programs: one point, no point, all flat,
// all vertical (every point at one x).
TEST(SteepChecks, DegeneratePassesThroughBothPrograms) {
  // Four points straight above each other at x = 5, so the slope has no finite value, yet the
  // stretch must count as steep.
  auto vertical = [](float coord) { return PassData{coord, {{5, 0}, {5, 3}, {5, 6}, {5, 9}}, true}; };
  const struct {
    const char* name;
    std::vector<PassData> passes;
    bool steep;  // some steep stretch is expected
  } cases[] = {
      {"one point", {{0, {{1, 1}}, true}, {2, {{1, 1}}, true}, {4, {{1, 1}}, true}}, false},
      {"no point", {{0, {}, true}, {2, {}, true}, {4, {}, true}}, false},
      {"flat",
       {{0, {{0, 3}, {50, 3}}, true}, {2, {{0, 3}, {20, 3}, {50, 3}}, true}, {4, {{0, 3}, {50, 3}}, true}},
       false},
      {"vertical", {vertical(0), vertical(2), vertical(4), vertical(6)}, true},
  };
  for (const auto& c : cases) {
    Zone z;
    write_bytes(z.zone.toolpath_file(1, ".usi"), pass_file(c.passes));
    ProgramRun r = z.run(STEEPSCAN_PROGRAM);
    ASSERT_EQ(r.status, 0) << c.name << r.out;
    std::vector<PassData> out;
    float h1 = 0;
    ASSERT_TRUE(read_pass_file(z.tmp("outil.usi"), out, h1)) << c.name;
    // Passes without a steep stretch are still written, with no points. Each case has at least
    // three passes, so the unsigned subtraction can't wrap: 3 gives 1 and the vertical case's 4
    // gives 2.
    EXPECT_EQ(out.size(), c.passes.size() - 2) << c.name;
    std::size_t points = 0;
    for (const PassData& p : out) points += p.points.size();
    EXPECT_EQ(points > 0, c.steep) << c.name;
    // The chaining runs in the same zone and takes the outil.usi that the scan has just written,
    // so the order of the two runs matters.
    r = z.run(STEEPCHAIN_PROGRAM);
    ASSERT_EQ(r.status, 0) << c.name << r.out;
    expect_sound_chain(z, 1.0f);
  }
}

// A header record claiming a huge length, and framing of garbage bytes.
TEST(SteepChecks, GarbageFraming) {
  const std::vector<std::vector<unsigned char>> files = {
      {75, 0xff, 0xff, 0xff, 0x7f, 1, 2, 3},  {75, 130, 75, 130}, {130, 130, 130}, std::vector<unsigned char>(4096, 75),
      std::vector<unsigned char>(4096, 0xff),
  };
  for (std::size_t i = 0; i < files.size(); ++i) {
    Zone z;
    write_bytes(z.zone.toolpath_file(1, ".usi"), files[i]);
    ProgramRun r = z.run(STEEPSCAN_PROGRAM);
    EXPECT_TRUE(r.status == 0 || r.status == 1) << i << r.out;
    // Replaces whatever the scan left under this name, so the chaining meets the garbage itself,
    // whether or not the scan succeeded.
    write_bytes(z.tmp("outil.usi"), files[i]);
    r = z.run(STEEPCHAIN_PROGRAM);
    EXPECT_TRUE(r.status == 0 || r.status == 1) << i << r.out;
  }
}

// Inputs that are directories: a run-time error; an optbh.dat that is a
// directory leaves the option off.
TEST(SteepChecks, InputsThatAreDirectories) {
  {
    Zone z;
    // The path exists, so a test for existence alone would let it through; the failure has to be
    // noticed when the input is opened or read.
    std::filesystem::create_directories(z.zone.toolpath_file(1, ".usi"));
    ProgramRun r = z.run(STEEPSCAN_PROGRAM);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("run-time error F"), std::string::npos) << r.out;
  }
  {
    Zone z;
    std::filesystem::create_directories(z.tmp("outil.usi"));
    ProgramRun r = z.run(STEEPCHAIN_PROGRAM);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("run-time error F"), std::string::npos) << r.out;
  }
  {
    Zone z;
    std::filesystem::create_directories(z.zone.tmp() + "/optbh.dat");
    write_bytes(z.tmp("outil.usi"), pass_file({PassData{1, {{10, 0}, {11, 2}, {12, 4}}, true}}));
    ProgramRun r = z.run(STEEPCHAIN_PROGRAM);
    ASSERT_EQ(r.status, 0) << r.out;
    // The console line is printed when the option is on, so its absence shows that the directory
    // was not taken for an option file.
    EXPECT_EQ(r.out.find("option  bottom   to top"), std::string::npos) << r.out;
    expect_sound_chain(z, 1.0f);
  }
}

}  // namespace
