// Hostile inputs for passlink31 and passlink30 run as processes: points
// with non-finite coordinates, reversed and one-record curves, curve lists
// with numbers out of range.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "testing/linking_fixture.h"
#include "testing/machined_part.h"
#include "testing/zone_fixture.h"

namespace {

using namespace qrltesting;

// Each test below repeats its cases for both programs, with a new Zone for each run.
const char* const kPrograms[] = {PASSLINK31_PROGRAM, PASSLINK30_PROGRAM};
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Ball of radius 1, safety height 15, a flat floor at 0.
struct Zone {
  ZoneFixture zone;
  ParFile par = linking_parameters(1.0f, 0.0f);
  Zone() { write_linking_zone(zone, par, 10.0f, nullptr); }
  ProgramRun run(const std::string& program) { return run_in_zone(zone, program, {}); }
  ResFile result() { return read_result(zone.tmp_path("qrlcon.sup")); }
  // Tells a failed run from a good one, since the exit status is 0 in both cases.
  bool marker() const { return std::filesystem::exists(zone.tmp_path("erreur.tmp")); }
};

// A record no field of the result can write: not finite, or 1e6 or more in
// magnitude. Error 11 before the result file is created.
TEST(EarlyChecks, RecordThatIsNotAPointIsError11) {
  const Point bad[] = {{kNaN, 10, 0},   {10, kNaN, 0},    {10, 10, kNaN},    {kInf, 10, 0},      {10, 10, -kInf},
                       {1.0e6f, 10, 0}, {10, -1.0e6f, 0}, {10, 10, 1.0e30f}, {10, 10, -3.0e38f}, {9999999, 10, 0}};
  for (const char* program : kPrograms) {
    for (std::size_t b = 0; b < std::size(bad); ++b) {
      for (int where = 0; where < 6; ++where) {
        Zone z;
        std::vector<Point> pts = {{10, 10, 0}, {20, 10, 0}, {30, 10, 0}, {10, 40, 0}, {20, 40, 0}, {30, 40, 0}};
        pts[static_cast<std::size_t>(where)] = bad[b];
        write_point_file(z.zone.tmp_path("qrlcon.res"), pts);
        write_curve_list(z.zone.tmp_path("qrlcon.tab"), {{2, 4, 1}, {5, 7, 1}});
        ProgramRun r = z.run(program);
        ASSERT_EQ(r.status, 0) << program << r.out;
        EXPECT_NE(
            r.out.find("Error number   11 : FILE QRLCON.RES RECORD " + std::to_string(where + 2) + " NOT A POINT"),
            std::string::npos)
            << program << " " << b << " " << where << r.out;
        EXPECT_TRUE(z.marker());
        EXPECT_FALSE(std::filesystem::exists(z.zone.tmp_path("qrlcon.sup"))) << program << " " << b << " " << where;
      }
    }
  }
}

// Parameter i of $TMP/outil.par given as the raw text of its number field.
void set_raw_parameter(ZoneFixture& zone, int i, const std::string& field) {
  const std::string path = zone.toolpath_file(0, ".par");
  std::string text = zone.read_file(path);
  std::size_t at = 0;
  for (int line = 1; line < i; ++line) at = text.find('\n', at) + 1;
  text.replace(at, 14, std::string(14 - field.size(), ' ') + field);
  zone.write_file(path, text);
}

// Values no field of the result can hold, in the parameters the result
// takes and in passlink30's header real: error 11 naming the file before
// the result file is created.
TEST(EarlyChecks, ValuesNoFieldHoldsStopBeforeTheResult) {
  const struct {
    const char* what;
    int par;            // parameter given raw, 0 none
    const char* field;  // its number field
    float header;       // record 1 of the point file
    const char* message31;
    const char* message30;  // nullptr: the run goes through
  } cases[] = {
      {"approach offset", 20, "1e38", 0, "FILE OUTIL.PAR PARAMETER 20 OUT OF RANGE",
       "FILE OUTIL.PAR PARAMETER 20 OUT OF RANGE"},
      {"retract margin", 18, "-1e38", 0, "FILE OUTIL.PAR PARAMETER 18 OUT OF RANGE",
       "FILE OUTIL.PAR PARAMETER 18 OUT OF RANGE"},
      {"tool radius", 3, "1e7", 0, "FILE OUTIL.PAR PARAMETER 3 OUT OF RANGE",
       "FILE OUTIL.PAR PARAMETER 3 OUT OF RANGE"},
      {"approach offset at the bound", 20, "-1000000", 0, "FILE OUTIL.PAR PARAMETER 20 OUT OF RANGE",
       "FILE OUTIL.PAR PARAMETER 20 OUT OF RANGE"},
      {"header real", 0, "", 1.0e30f, nullptr, "FILE QRLCON.RES RECORD 1 OUT OF RANGE"},
      {"header real", 0, "", -kInf, nullptr, "FILE QRLCON.RES RECORD 1 OUT OF RANGE"},
  };
  for (const auto& c : cases) {
    for (const char* program : kPrograms) {
      Zone z;
      if (c.par != 0) set_raw_parameter(z.zone, c.par, c.field);
      write_point_file(z.zone.tmp_path("qrlcon.res"), {{10, 10, 0}, {20, 10, 0}, {30, 10, 0}}, c.header);
      write_curve_list(z.zone.tmp_path("qrlcon.tab"), {{2, 4, 1}});
      ProgramRun r = z.run(program);
      const char* message = program == kPrograms[0] ? c.message31 : c.message30;
      ASSERT_EQ(r.status, 0) << program << " " << c.what << r.out;
      if (message == nullptr) {
        EXPECT_FALSE(z.marker()) << program << " " << c.what << r.out;
        EXPECT_TRUE(z.result().ok);
        continue;
      }
      EXPECT_NE(r.out.find(std::string("Error number   11 : ") + message), std::string::npos)
          << program << " " << c.what << r.out;
      EXPECT_TRUE(z.marker()) << program << " " << c.what;
      EXPECT_FALSE(std::filesystem::exists(z.zone.tmp_path("qrlcon.sup"))) << program << " " << c.what;
    }
  }
}

// Parameters that become integers hold values no int holds: they count as
// 0 and the run goes through (tool path 0 has no safety value).
TEST(EarlyChecks, IntegerParametersBeyondTheRange) {
  const struct {
    int par;
    const char* field;
    const char* message;  // nullptr: a complete result
  } cases[] = {
      {34, "-1e38", nullptr}, {34, "3e9", nullptr},  {28, "1e38", nullptr},
      {27, "-1e38", nullptr}, {32, "-3e9", nullptr}, {2, "1e38", "FILE OUTIL.ZMA NOT FIND"},
  };
  for (const auto& c : cases) {
    for (const char* program : kPrograms) {
      Zone z;
      set_raw_parameter(z.zone, c.par, c.field);
      write_point_file(z.zone.tmp_path("qrlcon.res"), {{10, 10, 0}, {20, 10, 0}, {30, 10, 0}});
      write_curve_list(z.zone.tmp_path("qrlcon.tab"), {{2, 4, 1}});
      ProgramRun r = z.run(program);
      ASSERT_EQ(r.status, 0) << program << " " << c.par << r.out;
      if (c.message != nullptr) {
        EXPECT_NE(r.out.find(c.message), std::string::npos) << program << " " << c.par << r.out;
        continue;
      }
      EXPECT_FALSE(z.marker()) << program << " " << c.par << r.out;
      ResFile res = z.result();
      ASSERT_TRUE(res.ok);
      int cuts = 0;
      for (const ResRecord& rec : res.records) cuts += rec.code == -1003;
      EXPECT_EQ(cuts, 2) << program << " " << c.par;
    }
  }
}

// Reversed lines (first record above the last) and a one-record line next
// to ordinary ones: every record of the curves is cut once, the links stay
// above the floor.
TEST(EarlyChecks, ReversedAndOneRecordCurves) {
  for (const char* program : kPrograms) {
    Zone z;
    std::vector<Point> pts;
    // Point k of curve c becomes record 2 + 3c + k, so the curves hold records 2-4, 5-7, 8-10 and
    // 11-13. The rows lie 30 apart, well beyond the clearance of 5 that a radius of 1 gives.
    for (int c = 0; c < 4; ++c)
      for (int k = 0; k < 3; ++k)
        pts.push_back({10.0f + 10.0f * static_cast<float>(k), 10.0f + 30.0f * static_cast<float>(c), 0.0f});
    write_point_file(z.zone.tmp_path("qrlcon.res"), pts);
    write_curve_list(z.zone.tmp_path("qrlcon.tab"), {{4, 2, 1}, {5, 7, 1}, {10, 8, 1}, {11, 13, 2}, {6, 6, 2}});
    ProgramRun r = z.run(program);
    ASSERT_EQ(r.status, 0) << program << r.out;
    EXPECT_FALSE(z.marker()) << program << r.out;
    ResFile res = z.result();
    ASSERT_TRUE(res.ok);
    int touched = 0;
    for (const ResRecord& rec : res.records) {
      EXPECT_GE(rec.z, -1e-4f) << program;
      // Each curve gives one -1002 at its start and two -1003 after it, so 4 x 3 = 12. The line
      // {6, 6, 2} repeats a record of the second curve and must add nothing.
      if (rec.code == -1002 || rec.code == -1003) ++touched;
    }
    EXPECT_EQ(touched, 12) << program;
  }
}

TEST(EarlyChecks, CurveListNumbersOutOfRange) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"2 99999999999 1\r\n", "FILE QRLCON.TAB LINE 1"},
      {"2 2147483647 1\r\n", "FILE QRLCON.RES TOO SHORT"},
      {"-5 4 1\r\n", "FILE QRLCON.RES TOO SHORT"},
      {"1 4 1\r\n", "FILE QRLCON.RES TOO SHORT"},
      {"4 -2147483648 1\r\n", "FILE QRLCON.RES TOO SHORT"},
      {"2 4\r\n", "FILE QRLCON.TAB LINE 1"},
      {"2.5 4 1\r\n", "FILE QRLCON.TAB LINE 1"},
  };
  for (const char* program : kPrograms) {
    for (const auto& c : cases) {
      Zone z;
      write_point_file(z.zone.tmp_path("qrlcon.res"), {{10, 10, 0}, {20, 10, 0}, {30, 10, 0}});
      z.zone.write_file(z.zone.tmp_path("qrlcon.tab"), c.text);
      ProgramRun r = z.run(program);
      EXPECT_EQ(r.status, 0) << program << c.text << r.out;
      EXPECT_NE(r.out.find(c.message), std::string::npos) << program << c.text << r.out;
      EXPECT_TRUE(z.marker()) << program << c.text;
      EXPECT_FALSE(std::filesystem::exists(z.zone.tmp_path("qrlcon.sup"))) << program << c.text;
    }
  }
}

// The facet model damaged: no base.dim, or a base.dim of garbage. The
// reader's error and the orderly stop; no result file.
TEST(EarlyChecks, FacetModelWithoutItsDimensions) {
  for (const char* program : kPrograms) {
    for (int garbage = 0; garbage < 2; ++garbage) {
      Zone z;
      const std::string dim = z.zone.zone_path("base.dim");
      // Without this, a fixture that wrote no such file would make the removal test nothing.
      ASSERT_TRUE(std::filesystem::exists(dim));
      std::filesystem::remove(dim);
      if (garbage) z.zone.write_file(dim, "not a dimension file at all");
      write_point_file(z.zone.tmp_path("qrlcon.res"), {{10, 10, 0}, {20, 10, 0}, {30, 10, 0}});
      write_curve_list(z.zone.tmp_path("qrlcon.tab"), {{2, 4, 1}});
      ProgramRun r = z.run(program);
      EXPECT_EQ(r.status, 0) << program << r.out;
      EXPECT_NE(r.out.find("erreur dans inibase"), std::string::npos) << program << r.out;
      EXPECT_TRUE(z.marker()) << program;
      // inibase runs before crfres creates the result, so its failure must leave none behind.
      EXPECT_FALSE(std::filesystem::exists(z.zone.tmp_path("qrlcon.sup"))) << program;
    }
  }
}

}  // namespace
