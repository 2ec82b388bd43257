// End-to-end runs of passlink33 and passlink32 on small work zones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "partmodel/facetbase.h"
#include "partmodel/partbase.h"
#include "partmodel/projcontext.h"
#include "partmodel/projinit.h"
#include "partmodel/units.h"
#include "testing/linking_fixture.h"
#include "testing/machined_part.h"
#include "testing/projection_fixture.h"
#include "testing/test_parts.h"
#include "testing/zone_fixture.h"

namespace {

using namespace qrltesting;

const std::string kP33 = PASSLINK33_PROGRAM;
const std::string kP32 = PASSLINK32_PROGRAM;

struct Zone {
  ZoneFixture zone;
  ParFile par = linking_parameters(3.0f, 0.0f);
  std::vector<Point> points;
  std::vector<std::array<int, 3>> lines;

  // A curve of points; returns its (first, last) records.
  void curve(const std::vector<Point>& pts, bool reversed = false) {
    const int first = static_cast<int>(points.size()) + 2;
    points.insert(points.end(), pts.begin(), pts.end());
    const int last = static_cast<int>(points.size()) + 1;
    lines.push_back(reversed ? std::array<int, 3>{last, first, 1} : std::array<int, 3>{first, last, 1});
  }
  void separator() { lines.push_back({0, 0, 0}); }
  void write(float safety = 10.0f) {
    write_linking_zone(zone, par, safety);
    ASSERT_TRUE(write_point_file(zone.tmp_path("qrlcon.res"), points));
    ASSERT_TRUE(write_curve_list(zone.tmp_path("qrlcon.tab"), lines));
  }
  ProgramRun run(const std::string& prog = kP33, const std::map<std::string, std::optional<std::string>>& env = {}) {
    return run_in_zone(zone, prog, env);
  }
  ResFile result() { return read_result(zone.tmp_path("qrlcon.sup")); }
  bool marker() { return std::fopen(zone.tmp_path("erreur.tmp").c_str(), "rb") != nullptr; }
};

std::vector<Point> line_pts(float x0, float y0, float x1, float y1, float z, int n) {
  std::vector<Point> p;
  for (int k = 0; k < n; ++k) {
    const float t = static_cast<float>(k) / static_cast<float>(n - 1);
    p.push_back({x0 + t * (x1 - x0), y0 + t * (y1 - y0), z});
  }
  return p;
}

TEST(PasslinkRun, FlatFloorOneOpenCurve) {
  Zone z;
  z.curve(line_pts(0, 0, 10, 0, 3, 11));
  z.write();
  ProgramRun r = z.run();
  ASSERT_EQ(r.status, 0) << r.out;
  ResFile res = z.result();
  ASSERT_TRUE(res.ok) << r.out;
  std::vector<ResRecord> want = {{0, 0, 15, -1001}, {0, 0, 5, -1001}, {0, 0, 3, -1002}};
  for (int k = 1; k <= 10; ++k) want.push_back({static_cast<float>(k), 0, 3, -1003});
  want.push_back({10, 0, 15, -1001});
  EXPECT_EQ(res.header, "      3.00         0");
  ASSERT_EQ(res.records.size(), want.size());
  for (std::size_t k = 0; k < want.size(); ++k) {
    EXPECT_FLOAT_EQ(res.records[k].x, want[k].x) << k;
    EXPECT_FLOAT_EQ(res.records[k].y, want[k].y) << k;
    EXPECT_FLOAT_EQ(res.records[k].z, want[k].z) << k;
    EXPECT_EQ(res.records[k].code, want[k].code) << k;
  }
  EXPECT_NE(r.out.find("NB_C  :           1"), std::string::npos);
  EXPECT_FALSE(z.marker());
}

std::vector<ResRecord> approach_and_cut(const std::vector<Point>& pts, float safety) {
  std::vector<ResRecord> w = {{pts[0].x, pts[0].y, safety, -1001},
                              {pts[0].x, pts[0].y, pts[0].z + 2, -1001},
                              {pts[0].x, pts[0].y, pts[0].z, -1002}};
  for (std::size_t k = 1; k < pts.size(); ++k) w.push_back({pts[k].x, pts[k].y, pts[k].z, -1003});
  return w;
}

void expect_records(const std::vector<ResRecord>& got, const std::vector<ResRecord>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t k = 0; k < want.size(); ++k) {
    EXPECT_NEAR(got[k].x, want[k].x, 0.0005) << "record " << k + 1;
    EXPECT_NEAR(got[k].y, want[k].y, 0.0005) << "record " << k + 1;
    EXPECT_NEAR(got[k].z, want[k].z, 0.0005) << "record " << k + 1;
    EXPECT_EQ(got[k].code, want[k].code) << "record " << k + 1;
  }
}

std::vector<Point> reversed(std::vector<Point> p) {
  std::reverse(p.begin(), p.end());
  return p;
}

TEST(PasslinkRun, SecondCurveCloseByIsJoinedByTheDirectLink) {
  Zone z;
  z.curve(line_pts(0, 0, 10, 0, 3, 11));
  z.curve(line_pts(10, 1, 0, 1, 3, 11));
  z.write();
  ASSERT_EQ(z.run().status, 0);
  std::vector<ResRecord> want = approach_and_cut(line_pts(0, 0, 10, 0, 3, 11), 15);
  // The link of length 1: its midpoint raised by a tenth of its length, then
  // the start of the next curve.
  want.push_back({10, 0.5f, 3.1f, -1002});
  want.push_back({10, 1, 3, -1002});
  for (int k = 9; k >= 0; --k) want.push_back({static_cast<float>(k), 1, 3, -1003});
  want.push_back({0, 1, 15, -1001});
  expect_records(z.result().records, want);
}

TEST(PasslinkRun, NoCurve) {
  for (bool missing : {false, true}) {
    Zone z;
    z.write();
    if (missing) std::remove(z.zone.tmp_path("qrlcon.tab").c_str());
    ProgramRun r = z.run();
    EXPECT_EQ(r.status, 0) << r.out;
    ResFile res = z.result();
    ASSERT_TRUE(res.ok);
    EXPECT_EQ(res.header, "      3.00         0");
    EXPECT_TRUE(res.records.empty());
    EXPECT_FALSE(z.marker());
    EXPECT_EQ(r.out.find("###"), std::string::npos);
  }
}

TEST(PasslinkRun, NoSafetyValue) {
  for (const std::string& prog : {kP33, kP32}) {
    Zone z;
    z.curve(line_pts(0, 0, 10, 0, 3, 11));
    z.write();
    std::remove(z.zone.toolpath_file(1, ".zma").c_str());
    ProgramRun r = z.run(prog);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Error number   11 : FILE OUTIL.ZMA NOT FIND"), std::string::npos) << r.out;
    ASSERT_TRUE(z.marker());
    const std::string marker = z.zone.read_file(z.zone.tmp_path("erreur.tmp"));
    EXPECT_NE(marker.find(prog == kP33 ? "passlink33" : "passlink32"), std::string::npos) << marker;
    EXPECT_TRUE(z.result().records.empty());
  }
}

// The machining direction of one open curve from (0, 0) to (10, 0).
TEST(PasslinkRun, DirectionTable) {
  struct Case {
    const char* name;
    std::string prog;
    std::optional<std::string> chgsens;
    float par34, type;
    bool forward;
    const char* line;  // console line expected, or empty
  };
  const Case cases[] = {
      {"unset, PAR(34) 1: reversed", kP33, std::nullopt, 1, 301, false, "QRLCHGSENS_off"},
      {"unset, PAR(34) 2: forward", kP33, std::nullopt, 2, 301, true, "QRLCHGSENS_off"},
      {"on, PAR(34) 1: forward", kP33, "on", 1, 301, true, "QRLCHGSENS_on"},
      {"on, PAR(34) 2: reversed", kP33, "on", 2, 301, false, "QRLCHGSENS_on"},
      {"other value counts as unset", kP33, "off", 1, 301, false, "QRLCHGSENS_off"},
      {"the value's case as written", kP33, "ON", 1, 301, false, "QRLCHGSENS_off"},
      {"type 306 turns reverse into forward", kP33, std::nullopt, 1, 306, true, ""},
      {"type 304 inverts", kP33, std::nullopt, 2, 304, false, ""},
      {"passlink32: defined counts as on", kP32, "off", 1, 301, true, ""},
      {"passlink32: unset, PAR(34) 1: reversed", kP32, std::nullopt, 1, 301, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Zone z;
    z.par.numbers[34] = c.par34;
    z.par.numbers[28] = c.type;
    z.curve(line_pts(0, 0, 10, 0, 3, 11));
    z.write();
    ProgramRun r = z.run(c.prog, {{"QRLCHGSENS", c.chgsens}});
    ASSERT_EQ(r.status, 0) << r.out;
    const auto pts = line_pts(0, 0, 10, 0, 3, 11);
    auto want = approach_and_cut(c.forward ? pts : reversed(pts), 15);
    want.push_back({c.forward ? 10.0f : 0.0f, 0, 15, -1001});
    expect_records(z.result().records, want);
    if (*c.line) {
      EXPECT_NE(r.out.find(std::string(c.line) + "\n"), std::string::npos);
    }
    if (c.prog == kP32) {
      EXPECT_EQ(r.out.find("QRLCHGSENS_"), std::string::npos);
    }
  }
}

TEST(PasslinkRun, Type308WithPar32Of3RetractsAndTakesEitherEnd) {
  Zone z;
  z.par.numbers[28] = 308;
  z.par.numbers[32] = 3;
  z.curve(line_pts(0, 0, 10, 0, 3, 11));
  z.curve(line_pts(0, 1, 10, 1, 3, 11));  // nearer end is its last record
  z.write();
  ASSERT_EQ(z.run().status, 0);
  const auto recs = z.result().records;
  ASSERT_GT(recs.size(), 14u);
  // After the first curve: the retract link (rapids) down to the second
  // curve's last record, then that curve cut backwards.
  std::size_t k = 13;
  ASSERT_EQ(recs[k].code, -1001);
  while (k < recs.size() && recs[k].code == -1001) ++k;
  ASSERT_LT(k + 11, recs.size());
  EXPECT_EQ(recs[k].code, -1002);
  EXPECT_FLOAT_EQ(recs[k].x, 10);
  EXPECT_FLOAT_EQ(recs[k].y, 1);
  for (int j = 1; j <= 10; ++j) {
    EXPECT_EQ(recs[k + j].code, -1003);
    EXPECT_FLOAT_EQ(recs[k + j].x, static_cast<float>(10 - j));
  }
  for (std::size_t j = 13; j < k; ++j) EXPECT_GE(recs[j].z, 3.0f);
}

TEST(PasslinkRun, Separators) {
  // A leading separator is passed over; one between curves gives one record.
  Zone z;
  z.separator();
  z.curve(line_pts(0, 0, 10, 0, 3, 11));
  z.separator();
  z.curve(line_pts(10, 1, 0, 1, 3, 11));
  z.write();
  ASSERT_EQ(z.run().status, 0);
  const auto recs = z.result().records;
  int seps = 0;
  std::size_t at = 0;
  for (std::size_t k = 0; k < recs.size(); ++k)
    if (recs[k].code == -1004) {
      ++seps;
      at = k;
      EXPECT_FLOAT_EQ(recs[k].x, 99999.0f);
      EXPECT_FLOAT_EQ(recs[k].y, 99999.0f);
      EXPECT_FLOAT_EQ(recs[k].z, 99999.0f);
    }
  EXPECT_EQ(seps, 1);
  EXPECT_EQ(at, 13u);  // after the approach and the first curve's cutting moves
  EXPECT_EQ(recs.front().code, -1001);
}

// Curves that give nothing to cut leave the run as if they were not there.
TEST(PasslinkRun, CurvesWithNothingToCutChangeNothing) {
  Zone plain;
  plain.curve(line_pts(0, 0, 10, 0, 3, 11));
  plain.curve(line_pts(10, 1, 0, 1, 3, 11));
  plain.write();
  ASSERT_EQ(plain.run().status, 0);
  const auto want = plain.result().records;

  struct Case {
    const char* name;
    std::vector<Point> extra;
  };
  const Case cases[] = {
      {"closed curve of coincident points", {{50, 50, 3}, {50.0004f, 50, 3}, {50, 50.0004f, 3}, {50, 50, 3}}},
      {"one-record curve", {{50, 50, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool first : {false, true}) {
      Zone z;
      if (first) z.curve(c.extra);
      z.curve(line_pts(0, 0, 10, 0, 3, 11));
      if (!first) z.curve(c.extra);
      z.curve(line_pts(10, 1, 0, 1, 3, 11));
      z.write();
      ProgramRun r = z.run();
      ASSERT_EQ(r.status, 0) << r.out;
      if (first && c.extra.size() > 1) continue;  // a first closed curve is cut as an open one
      expect_records(z.result().records, want);
    }
  }
}

TEST(PasslinkRun, EndsExactly0001ApartClosedInTheLoopOpenAsFirst) {
  std::vector<Point> loop = line_pts(0, 20, 10, 20, 3, 11);
  for (Point p : line_pts(10, 21, 10, 30, 3, 10)) loop.push_back(p);
  for (Point p : line_pts(9, 30, 0, 30, 3, 10)) loop.push_back(p);
  for (Point p : line_pts(0, 29, 0, 21, 3, 9)) loop.push_back(p);
  loop.push_back({0.001f, 20, 3});
  const std::size_t n = loop.size();
  for (bool first : {true, false}) {
    Zone z;
    if (!first) z.curve(line_pts(0, 0, 10, 0, 3, 11));
    z.curve(loop);
    z.write();
    ASSERT_EQ(z.run().status, 0);
    const auto recs = z.result().records;
    std::size_t cuts = 0;
    for (const auto& r : recs) cuts += r.code == -1003 ? 1 : 0;
    if (first) {
      // Open: every record after the first, in order.
      EXPECT_EQ(cuts, n - 1);
      EXPECT_FLOAT_EQ(recs[2].x, 0);
      EXPECT_FLOAT_EQ(recs[2].y, 20);
    } else {
      // Closed: the open curve, then once round the loop and the overlap.
      EXPECT_EQ(cuts, 10 + (n - 1) + 1);
    }
  }
}

TEST(PasslinkRun, BadInputsStopInOrder) {
  struct Case {
    const char* name;
    std::string tab;  // curve list text (CR LF added)
    int points;       // points in qrlcon.res (-1: no file, -2: 11 with a NaN third)
    bool empty_par;
    const char* message;
  };
  const Case cases[] = {
      {"point file shorter than a curve", "2 12 1", 5, false, "Error number   11 : FILE QRLCON.RES TOO SHORT"},
      {"reversed curve beyond the file", "30 2 1", 11, false, "Error number   11 : FILE QRLCON.RES TOO SHORT"},
      {"point file missing", "2 12 1", -1, false, "Error number   11 : FILE QRLCON.RES NOT FIND"},
      {"record 1 is the header", "1 5 1", 11, false, "Error number   11 : FILE QRLCON.TAB LINE 1 RECORD BELOW 2"},
      {"negative record", "2 5 1\r\n-3 5 1", 11, false, "Error number   11 : FILE QRLCON.TAB LINE 2 RECORD BELOW 2"},
      {"two values on a line", "2 5 1\r\n6 9", 11, false,
       "Error number   11 : FILE QRLCON.TAB LINE 2 NOT THREE INTEGERS"},
      {"a word for a number", "2 5 x", 11, false, "Error number   11 : FILE QRLCON.TAB LINE 1 NOT THREE INTEGERS"},
      {"a real for an integer", "2 5.5 1", 11, false, "Error number   11 : FILE QRLCON.TAB LINE 1 NOT THREE INTEGERS"},
      {"empty parameter file", "2 12 1", 11, true, "Error number   11 : sub lioutil"},
      {"a point that is no number", "2 12 1", -2, false, "Error number   11 : FILE QRLCON.RES RECORD 4 NOT A POINT"},
  };
  for (const std::string& prog : {kP33, kP32}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " " + prog);
      Zone z;
      z.write();
      auto pts = line_pts(0, 0, 10, 0, 3, c.points > 0 ? c.points : 11);
      if (c.points == -2) pts[2].y = std::nanf("");
      if (c.points != -1)
        ASSERT_TRUE(write_point_file(z.zone.tmp_path("qrlcon.res"), pts));
      else
        std::remove(z.zone.tmp_path("qrlcon.res").c_str());
      z.zone.write_file(z.zone.tmp_path("qrlcon.tab"), c.tab + "\r\n");
      if (c.empty_par) z.zone.write_file(z.zone.tmp_path("outil.par"), "");
      ProgramRun r = z.run(prog);
      EXPECT_EQ(r.status, 0);
      EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
      EXPECT_TRUE(z.marker());
      // Nothing written past what was checked: no result at all.
      EXPECT_FALSE(z.result().ok);
    }
  }
}

// Parameters given as the raw text of their number fields: values no field
// of the result holds, in a parameter written into it or taken as an
// integer, stop the run before qrlcon.sup is created.
TEST(PasslinkRun, ParametersNoFieldHoldsStopBeforeTheResult) {
  struct Case {
    const char* what;
    int par;
    const char* field;
    bool stops32;  // passlink32 stops too (it does not read PAR(105) to PAR(107))
  };
  const Case cases[] = {
      {"approach offset", 20, "1e38", true},
      {"retract margin", 18, "-1e38", true},
      {"tool radius of the header", 3, "1e7", true},
      {"approach offset at the bound", 20, "1000000", true},
      {"lead arc radius", 36, "-2e6", true},
      {"retract lift", 105, "1e6", false},
      {"machining direction", 34, "-1e38", true},
      {"operation type", 28, "3e9", true},
      {"tool-path number", 2, "-2e9", true},
      {"mode 99", 47, "1e10", true},
      {"fine check", 107, "1e20", false},
  };
  for (const std::string& prog : {kP33, kP32}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(prog.substr(prog.rfind('/') + 1) + ": " + c.what + " " + c.field);
      Zone z;
      z.curve(line_pts(0, 0, 10, 0, 3, 11));
      z.write();
      const std::string path = z.zone.tmp_path("outil.par");
      std::string text = z.zone.read_file(path);
      std::size_t at = 0;
      for (int line = 1; line < c.par; ++line) at = text.find('\n', at) + 1;
      text.replace(at, 14, std::string(14 - std::string(c.field).size(), ' ') + c.field);
      z.zone.write_file(path, text);
      const ProgramRun r = z.run(prog);
      EXPECT_EQ(r.status, 0) << r.out;
      const bool stops = prog == kP33 || c.stops32;
      const std::string message =
          "Error number   11 : FILE OUTIL.PAR PARAMETER " + std::to_string(c.par) + " OUT OF RANGE";
      EXPECT_EQ(r.out.find(message) != std::string::npos, stops) << r.out;
      EXPECT_EQ(z.marker(), stops);
      EXPECT_EQ(std::filesystem::exists(z.zone.tmp_path("qrlcon.sup")), !stops);
    }
  }
}

TEST(PasslinkRun, CurveRunningBackwardsThroughThePointFile) {
  Zone z;
  z.curve(line_pts(0, 0, 10, 0, 3, 11), true);
  z.write();
  ASSERT_EQ(z.run().status, 0);
  auto want = approach_and_cut(reversed(line_pts(0, 0, 10, 0, 3, 11)), 15);
  want.push_back({0, 0, 15, -1001});
  expect_records(z.result().records, want);
}

std::vector<Point> square_loop(float side, float z) {
  std::vector<Point> p;
  for (int k = 0; k < side; ++k) p.push_back({static_cast<float>(k), 0, z});
  for (int k = 0; k < side; ++k) p.push_back({side, static_cast<float>(k), z});
  for (int k = 0; k < side; ++k) p.push_back({side - k, side, z});
  for (int k = 0; k < side; ++k) p.push_back({0, side - k, z});
  p.push_back({0, 0, z});
  return p;
}

// A closed curve entered from a curve 10 above it, with the ramp angle of
// operation type 506.
TEST(PasslinkRun, RampEntryOfAClosedCurve) {
  struct Case {
    float angle;
    bool ramp;
  };
  std::vector<ResRecord> without;
  for (const Case c : {Case{30, true}, Case{-30, false}, Case{90, false}}) {
    SCOPED_TRACE(c.angle);
    Zone z;
    z.par.numbers[28] = 506;
    z.par.numbers[42] = c.angle;
    z.curve(line_pts(-10, 0, 0, 0, 13, 11));
    z.curve(square_loop(10, 3));
    z.write(30);
    ProgramRun r = z.run();
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(c.angle == 90 ? "ANGLE:    0.000000E+00" : "ANGLE: "), std::string::npos) << r.out;
    const auto recs = z.result().records;
    // After the approach and the open curve (3 + 10 records).
    std::size_t k = 13;
    if (c.ramp) {
      // Straight above the entry at the upper level, then down along the
      // loop to its level.
      ASSERT_EQ(recs[k].code, -1002);
      EXPECT_FLOAT_EQ(recs[k].z, 13.0f);
      std::size_t j = k + 1;
      for (; j < recs.size() && recs[j].code == -1002; ++j) {
        EXPECT_LT(recs[j].z, recs[j - 1].z);
        const ResRecord& q = recs[j];
        EXPECT_TRUE(q.y == 0.0f || q.x == 10.0f || q.y == 10.0f || q.x == 0.0f);
      }
      EXPECT_GE(j - k, 20u);
      EXPECT_NEAR(recs[j - 1].z, 3.0f, 1e-3);
      // The whole loop from there, the ramp's end again, and the overlap.
      std::size_t cuts = 0;
      for (; j < recs.size() && recs[j].code == -1003; ++j) ++cuts;
      EXPECT_EQ(cuts, 40u + 2u);
    } else if (without.empty()) {
      without = recs;
    } else {
      ASSERT_EQ(recs.size(), without.size());
      for (std::size_t j = 0; j < recs.size(); ++j) EXPECT_FLOAT_EQ(recs[j].z, without[j].z);
    }
    for (const auto& rec : recs) EXPECT_GE(rec.z, 2.999f);
  }
}

// Mode 99: both lead arcs joined by a Bezier arc checked against the part.
TEST(PasslinkRun, BezierLinksOfMode99) {
  for (const std::string& prog : {kP33, kP32}) {
    SCOPED_TRACE(prog);
    Zone z;
    z.par.numbers[36] = 2.0f;
    z.par.numbers[47] = 99.0f;
    z.curve(line_pts(0, 0, 10, 0, 3, 11));
    z.curve(line_pts(16, 0, 26, 0, 3, 11));
    z.write();
    ProgramRun r = z.run(prog);
    ASSERT_EQ(r.status, 0) << r.out;
    const auto recs = z.result().records;
    // Approach with the lead-in arc: rapid, rapid, approach move, 9 arc points.
    ASSERT_GT(recs.size(), 40u);
    EXPECT_EQ(recs[0].code, -1001);
    EXPECT_EQ(recs[1].code, -1001);
    for (int k = 2; k < 12; ++k) EXPECT_EQ(recs[k].code, -1002) << k;
    std::size_t k = 12 + 10;  // the cutting moves of the first curve
    int outs = 0, links = 0;
    for (; k < recs.size() && recs[k].code == -1003; ++k) ++outs;
    for (; k < recs.size() && recs[k].code == -1002; ++k) ++links;
    EXPECT_EQ(outs, 9);
    EXPECT_GT(links, 9 + 3);  // the Bezier's points and the lead-in's
    for (const auto& rec : recs) EXPECT_GE(rec.z, 2.999f);
    EXPECT_FLOAT_EQ(recs.back().z, 15.0f);
  }
}

TEST(PasslinkRun, DebugLineWithDbugDat) {
  Zone z;
  z.curve(line_pts(0, 0, 10, 0, 3, 11));
  z.separator();
  z.curve(line_pts(10, 1, 0, 1, 3, 11));
  z.write();
  z.zone.write_file(z.zone.tmp_path("dbug.dat"), "");
  ProgramRun r = z.run();
  ASSERT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("ndebut nfin niv:           2          12           2"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("ndebut nfin niv:           2          12           3"), std::string::npos);
}

TEST(PasslinkRun, CurvesLongerThanThePointBuffer) {
  // An open curve of any length is streamed, the first one too; a closed
  // one longer than the buffer stops the run before anything is written.
  std::vector<Point> open_pts, loop;
  for (int k = 0; k < 150000; ++k) open_pts.push_back({static_cast<float>(k) * 0.001f, 0, 3});
  for (int k = 0; k < 100000; ++k) {
    const double a = 2 * M_PI * k / 100000;
    loop.push_back({static_cast<float>(50 + 20 * std::cos(a)), static_cast<float>(50 + 20 * std::sin(a)), 3});
  }
  loop.push_back(loop.front());
  {
    Zone z;
    z.curve(open_pts);
    z.write();
    ASSERT_EQ(z.run().status, 0);
    EXPECT_EQ(z.result().records.size(), 3u + 149999u + 1u);
    EXPECT_FALSE(z.marker());
  }
  {
    Zone z;
    z.curve(line_pts(0, 0, 10, 0, 3, 11));
    z.curve(loop);
    z.write();
    ProgramRun r = z.run();
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Error number  100 : sub lecture_rec var sec"), std::string::npos) << r.out;
    EXPECT_TRUE(z.marker());
    EXPECT_FALSE(z.result().ok);
  }
}

// ---- the machined pocket with two islands ------------------------------------

struct PocketRun {
  ZoneFixture zone;
  CurveSet curves;
};

// The zone of a level tool path over the pocket for a tool (corner radius,
// radius, lead arc radius).
void write_pocket(PocketRun& p, float corner, float radius, float arc, bool projection = false, float ramp = 0.0f) {
  ParFile par = linking_parameters(corner, radius);
  if (ramp != 0.0f) {
    par.numbers[28] = 506;
    par.numbers[42] = ramp;
  }
  par.numbers[13] = static_cast<float>(MachinedPart::xmin);
  par.numbers[14] = static_cast<float>(MachinedPart::xmax);
  par.numbers[15] = static_cast<float>(MachinedPart::ymin);
  par.numbers[16] = static_cast<float>(MachinedPart::ymax);
  par.numbers[17] = -10000.0f;
  par.numbers[36] = arc;
  const std::vector<double> tips = {-4, -9, -15, -21, -27};
  const std::vector<Surface> surfaces = machined_part_surfaces();
  write_linking_zone(p.zone, par, 10.0f, &surfaces);
  if (projection) {
    // The part also as one grid of the projection, its entity first; the
    // facet model's surfaces keep their active entities after it.
    GridItem g = machined_part_grid(2.0);
    std::vector<ProjEntity> entities(surfaces.size());
    entities[0].grids.push_back(g);
    write_projection_part(p.zone, entities);
    p.zone.write_facet_model(surfaces, false);
  }
  p.zone.write_mul(1, static_cast<float>(MachinedPart::xmin), static_cast<float>(MachinedPart::xmax),
                   static_cast<float>(MachinedPart::ymin), static_cast<float>(MachinedPart::ymax));
  std::string niv;
  for (double tip : tips) niv += "0. 0. " + std::to_string(tip + corner) + "\r\n";
  p.zone.write_file(p.zone.toolpath_file(1, ".niv"), niv);
  p.curves = machined_part_contours(radius, corner, tips);
  ASSERT_TRUE(write_point_file(p.zone.tmp_path("qrlcon.res"), p.curves.points));
  ASSERT_TRUE(write_curve_list(p.zone.tmp_path("qrlcon.tab"), p.curves.lines));
}

bool same(const ResRecord& r, const Point& p) {
  return std::fabs(r.x - p.x) < 0.002f && std::fabs(r.y - p.y) < 0.002f && std::fabs(r.z - p.z) < 0.002f;
}

// Whether the record is a point of the cutting curves, or on one of their
// segments (the overlap past a closed curve's entry).
bool is_curve_point(const CurveSet& set, const ResRecord& r) {
  for (std::size_t k = 0; k < set.points.size(); ++k) {
    const Point& a = set.points[k];
    if (same(r, a)) return true;
    if (k + 1 < set.points.size()) {
      const Point& b = set.points[k + 1];
      const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
      const float l2 = dx * dx + dy * dy + dz * dz;
      if (l2 <= 0 || l2 > 9.0f) continue;
      float t = ((r.x - a.x) * dx + (r.y - a.y) * dy + (r.z - a.z) * dz) / l2;
      if (t < 0 || t > 1) continue;
      const Point f{a.x + t * dx, a.y + t * dy, a.z + t * dz};
      if (same(r, f)) return true;
    }
  }
  return false;
}

class PocketTest : public ::testing::TestWithParam<std::tuple<std::string, int, bool, float>> {};

TEST_P(PocketTest, LinksClearOfThePartAndEveryCurveOnce) {
  const auto& [prog, tool, projection, ramp] = GetParam();
  PocketRun p;
  // Ball of radius 5 with lead arcs of radius 2; bull-nose R 5, r 1, no arcs.
  if (tool == 0)
    write_pocket(p, 5.0f, 5.0f, 2.0f, projection, ramp);
  else
    write_pocket(p, 1.0f, 5.0f, 0.0f, projection, ramp);
  const ProgramRun r = run_in_zone(p.zone, prog == "33" ? kP33 : kP32);
  ASSERT_EQ(r.status, 0) << r.out;
  ResFile res = read_result(p.zone.tmp_path("qrlcon.sup"));
  ASSERT_TRUE(res.ok);
  ASSERT_FALSE(res.records.empty());
  // Every curve of the list, in order, as one unbroken run of cutting moves.
  EXPECT_EQ(curves_cut_in_order(p.curves, res.records), "");
  if (tool == 1 && ramp == 0.0f) {
    // No lead arcs: the cutting moves on the curves are each curve's once
    // (a closed curve once round and its overlap); a checked link in a
    // lifted mode adds its upward move from the exit point.
    std::size_t want = 0;
    for (const auto& line : p.curves.lines) {
      if (line[0] == 0) continue;
      const Point& a = p.curves.points[static_cast<std::size_t>(line[0] - 2)];
      const Point& b = p.curves.points[static_cast<std::size_t>(line[1] - 2)];
      const bool closed = std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + std::fabs(a.z - b.z) <= 0.001f;
      want += static_cast<std::size_t>(std::abs(line[1] - line[0])) + (closed ? 1 : 0);
    }
    std::size_t cuts = 0;
    for (const auto& rec : res.records) cuts += rec.code == -1003 && is_curve_point(p.curves, rec) ? 1 : 0;
    EXPECT_EQ(cuts, want);
  }
  int separators = 0;
  for (const auto& rec : res.records) separators += rec.code == -1004 ? 1 : 0;
  EXPECT_EQ(separators, 1);

  // Tool heights as the run takes them: where the zone has a projection
  // part, every link is checked against the projection; without one, against
  // the facet base.
  partmodel::facetbase_reset_for_tests();
  partmodel::projctx_reset_for_tests();
  partmodel::partbase_reset_for_tests();
  partmodel::units_reset_for_tests();
  partmodel::projinit(2);
  float worst_facets = -1e9f, worst_proj = -1e9f;
  std::size_t at = 0, facet_at = 0;
  for (std::size_t k = 0; k < res.records.size(); ++k) {
    const ResRecord& rec = res.records[k];
    if (rec.code == -1004) continue;
    // Points on the cutting curves are the input's (cutting moves, the
    // overlap, the end of a ramp on the curve).
    if (is_curve_point(p.curves, rec)) continue;
    float h = 0;
    partmodel::zoutpt(rec.x, rec.y, 0.0f, h);
    if (h - rec.z > worst_facets) {
      worst_facets = h - rec.z;
      if (!projection) at = k;
      facet_at = k;
    }
    if (projection) {
      std::vector<float> sec;
      int n = 0;
      partmodel::projsec(rec.x, rec.y, rec.x, rec.y, 100.0f, sec, n);
      if (n >= 1 && sec[2] < 99998.0f && sec[2] - rec.z > worst_proj) {
        worst_proj = sec[2] - rec.z;
        at = k;
      }
    }
  }
  const ResRecord& w = res.records[at];
  const std::string where = "record " + std::to_string(at + 1) + " at " + std::to_string(w.x) + " " +
                            std::to_string(w.y) + " " + std::to_string(w.z) + " code " + std::to_string(w.code);
  if (projection) {
    EXPECT_LE(worst_proj, 0.001f) << where;
    // The facet model, a second model of the part, is shown beside it: in
    // the fillets it lies up to about 0.5 above the grid, and above the
    // bull-nose contours themselves.
    std::printf("facet base deepest at record %zu\n", facet_at + 1);
  } else {
    EXPECT_LE(worst_facets, 0.001f) << where;
  }
  std::printf("deepest: %g below the projection, %g below the facet base (of %zu records)\n", worst_proj, worst_facets,
              res.records.size());
}

INSTANTIATE_TEST_SUITE_P(Tools, PocketTest,
                         ::testing::Combine(::testing::Values("33", "32"), ::testing::Values(0, 1), ::testing::Bool(),
                                            ::testing::Values(0.0f)));
// Operation type 506: closed curves entered on a ramp of 30 degrees, with
// the climbs to earlier levels and the high links.
INSTANTIATE_TEST_SUITE_P(Ramps, PocketTest,
                         ::testing::Combine(::testing::Values("33", "32"), ::testing::Values(0, 1),
                                            ::testing::Values(true), ::testing::Values(30.0f)));

}  // namespace
