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

TEST(EarlyChecks, NonFinitePointIsError11) {
  // NaN is tried in each coordinate and infinity in both signs: a range test alone can miss NaN,
  // as every ordered comparison with it is false.
  const Point bad[] = {{kNaN, 10, 0}, {10, kNaN, 0}, {10, 10, kNaN}, {kInf, 10, 0}, {10, 10, -kInf}};
  for (const char* program : kPrograms) {
    for (std::size_t b = 0; b < std::size(bad); ++b) {
      // The six places are the first, middle and last record of both curves, so a bad point must
      // be found wherever it lies, not only at a start.
      for (int where = 0; where < 6; ++where) {
        Zone z;
        std::vector<Point> pts = {{10, 10, 0}, {20, 10, 0}, {30, 10, 0}, {10, 40, 0}, {20, 40, 0}, {30, 40, 0}};
        pts[static_cast<std::size_t>(where)] = bad[b];
        write_point_file(z.zone.tmp_path("qrlcon.res"), pts);
        write_curve_list(z.zone.tmp_path("qrlcon.tab"), {{2, 4, 1}, {5, 7, 1}});
        ProgramRun r = z.run(program);
        ASSERT_EQ(r.status, 0) << program << r.out;
        // Point index 0 is record 2, as record 1 is the header: where = 5 must report record 7.
        EXPECT_NE(r.out.find("Error number   11 : FILE QRLCON.RES RECORD " + std::to_string(where + 2) + " NOT FINITE"),
                  std::string::npos)
            << program << " " << b << " " << where << r.out;
        EXPECT_TRUE(z.marker());
        // res.ok is not asked for: with no records the loop passes, and it fails only when a
        // non-finite value was written.
        ResFile res = z.result();
        for (const ResRecord& rec : res.records)
          EXPECT_TRUE(std::isfinite(rec.x) && std::isfinite(rec.y) && std::isfinite(rec.z));
      }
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
  // Three points make 4 records, so valid numbers are 2 to 4. Text that is not three 32-bit
  // integers is refused by its line number; numbers that do fit, even 2147483647 and -2147483648,
  // must get as far as the record check.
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
