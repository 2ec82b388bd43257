// End-to-end runs of passlink31 and passlink30 on small work zones.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "programs/drapeline/facetreader.h"
#include "support/revision.h"
#include "testing/linking_fixture.h"
#include "testing/machined_part.h"
#include "testing/zone_fixture.h"

namespace {

using namespace qrltesting;

const char* const kPrograms[] = {PASSLINK31_PROGRAM, PASSLINK30_PROGRAM};

struct Rec {
  float x, y, z;
  int code;
};

// A linking zone: ball of radius 1 (PAR(3) = 1, PAR(4) = 0), retract margin
// 5, approach offset 2, safety value 10 (safety height 15), forward
// machining; the facet model a flat floor at 0 unless told.
struct EarlyZone {
  ZoneFixture zone;
  ParFile par = linking_parameters(1.0f, 0.0f);
  explicit EarlyZone(const std::vector<Surface>* surfaces = nullptr, bool write = true) {
    if (write) write_linking_zone(zone, par, 10.0f, surfaces);
  }
  void curves(const std::vector<Point>& points, const std::vector<std::array<int, 3>>& lines, float header = 0.0f) {
    write_point_file(zone.tmp_path("qrlcon.res"), points, header);
    write_curve_list(zone.tmp_path("qrlcon.tab"), lines);
  }
  ProgramRun run(const std::string& program, const std::map<std::string, std::optional<std::string>>& extra = {}) {
    return run_in_zone(zone, program, extra);
  }
  ResFile result() { return read_result(zone.tmp_path("qrlcon.sup")); }
  bool marker() const { return std::filesystem::exists(zone.tmp_path("erreur.tmp")); }
};

void expect_records(const ResFile& r, const std::vector<Rec>& expect) {
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.records.size(), expect.size());
  for (std::size_t i = 0; i < expect.size(); ++i) {
    EXPECT_NEAR(r.records[i].x, expect[i].x, 1e-3) << i;
    EXPECT_NEAR(r.records[i].y, expect[i].y, 1e-3) << i;
    EXPECT_NEAR(r.records[i].z, expect[i].z, 1e-3) << i;
    EXPECT_EQ(r.records[i].code, expect[i].code) << i;
  }
}

// A model far from the curves: the links meet no facet.
std::vector<Surface> far_away() {
  Surface s;
  s.facets.push_back(Facet::polygon({{150, 150, 0}, {160, 150, 0}, {160, 160, 0}, {150, 160, 0}}));
  return {s};
}

TEST(EarlylinkRun, OneThreeRecordCurve) {
  for (const char* program : kPrograms) {
    EarlyZone z;
    z.curves({{10, 10, 0}, {20, 10, 0}, {30, 10, 0}}, {{2, 4, 1}}, 2.5f);
    ProgramRun r = z.run(program);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_FALSE(z.marker()) << r.out;
    ResFile res = z.result();
    expect_records(res, {{10, 10, 15, -1001},
                         {10, 10, 2, -1001},
                         {10, 10, 0, -1002},
                         {20, 10, 0, -1003},
                         {30, 10, 0, -1003},
                         {30, 10, 15, -1001}});
    // passlink31 writes PAR(3) into the header, passlink30 record 1 of the
    // point file.
    EXPECT_EQ(res.header.substr(0, 10), program == kPrograms[0] ? "      1.00" : "      2.50");
    EXPECT_NE(r.out.find("NB_C  : "), std::string::npos);
  }
}

// QRLCHGSENS defined (any value) turns PAR(34) = 2 into reverse machining
// in passlink31; passlink30 does not ask for it.
TEST(EarlylinkRun, QrlchgsensInPasslink31Only) {
  for (const char* program : kPrograms) {
    EarlyZone z;
    z.curves({{10, 10, 0}, {20, 10, 0}, {30, 10, 0}}, {{2, 4, 1}});
    ProgramRun r = z.run(program, {{"QRLCHGSENS", "yes"}});
    ASSERT_EQ(r.status, 0) << r.out;
    ResFile res = z.result();
    ASSERT_TRUE(res.ok);
    ASSERT_EQ(res.records.size(), 6u);
    EXPECT_NEAR(res.records[2].x, program == kPrograms[0] ? 30 : 10, 1e-3) << program;
  }
}

TEST(EarlylinkRun, TwoFarCurvesOverNoFacetsGiveTheRetractLink) {
  const std::vector<Surface> model = far_away();
  for (const char* program : kPrograms) {
    EarlyZone z(&model);
    z.curves({{-100, 10, 0}, {-60, 10, 0}, {-20, 10, 0}, {40, 10, 0}, {80, 10, 0}, {120, 10, 0}},
             {{2, 4, 1}, {5, 7, 1}});
    ProgramRun r = z.run(program);
    ASSERT_EQ(r.status, 0) << r.out;
    // Up to the safety height, across, down to the start + the approach
    // offset, the start.
    expect_records(z.result(), {{-100, 10, 15, -1001},
                                {-100, 10, 2, -1001},
                                {-100, 10, 0, -1002},
                                {-60, 10, 0, -1003},
                                {-20, 10, 0, -1003},
                                {-20, 10, 15, -1001},
                                {40, 10, 15, -1001},
                                {40, 10, 2, -1001},
                                {40, 10, 0, -1002},
                                {80, 10, 0, -1003},
                                {120, 10, 0, -1003},
                                {120, 10, 15, -1001}});
  }
}

TEST(EarlylinkRun, NearCurveFollowsTheProfile) {
  EarlyZone z;
  // The tool's reference point (the ball's centre) on the floor is at z = 1.
  z.curves({{10, 10, 1}, {20, 10, 1}, {30, 10, 1}, {33, 10, 1}, {40, 10, 1}}, {{2, 4, 1}, {5, 6, 1}});
  ProgramRun r = z.run(PASSLINK31_PROGRAM);
  ASSERT_EQ(r.status, 0) << r.out;
  ResFile res = z.result();
  ASSERT_TRUE(res.ok);
  // After the first curve, link points (-1002) to (33, 10, 0), then its cut.
  std::size_t i = 5;
  ASSERT_GT(res.records.size(), i + 2);
  float lastx = 30;
  for (; i < res.records.size() && res.records[i].code == -1002; ++i) {
    EXPECT_GT(res.records[i].x, lastx);
    EXPECT_GE(res.records[i].z, 1.0f);
    EXPECT_LT(res.records[i].z, 1.5f);  // along the floor, not over the safety height
    lastx = res.records[i].x;
  }
  EXPECT_NEAR(res.records[i - 1].x, 33, 1e-3);
  EXPECT_NEAR(res.records[i - 1].z, 1, 1e-3);
  EXPECT_EQ(res.records[i].code, -1003);
  EXPECT_NEAR(res.records[i].x, 40, 1e-3);
}

TEST(EarlylinkRun, TouchingAndNearCurves) {
  const std::vector<Point> pts = {{10, 10, 1}, {20, 10, 1}, {30, 10, 1}, {30, 10, 1}, {40, 10, 1}, {50, 10, 1}};
  // Starting where the last one ended: passlink31 cuts on with no link
  // move, passlink30 writes its three-point link.
  {
    EarlyZone z;
    z.curves(pts, {{2, 4, 1}, {5, 7, 1}});
    ProgramRun r = z.run(PASSLINK31_PROGRAM);
    ASSERT_EQ(r.status, 0) << r.out;
    expect_records(z.result(), {{10, 10, 15, -1001},
                                {10, 10, 3, -1001},
                                {10, 10, 1, -1002},
                                {20, 10, 1, -1003},
                                {30, 10, 1, -1003},
                                {40, 10, 1, -1003},
                                {50, 10, 1, -1003},
                                {50, 10, 15, -1001}});
  }
  {
    EarlyZone z;
    z.curves(pts, {{2, 4, 1}, {5, 7, 1}});
    ProgramRun r = z.run(PASSLINK30_PROGRAM);
    ASSERT_EQ(r.status, 0) << r.out;
    expect_records(z.result(), {{10, 10, 15, -1001},
                                {10, 10, 3, -1001},
                                {10, 10, 1, -1002},
                                {20, 10, 1, -1003},
                                {30, 10, 1, -1003},
                                {30, 10, 1, -1002},
                                {30, 10, 1, -1002},
                                {30, 10, 1, -1002},
                                {40, 10, 1, -1003},
                                {50, 10, 1, -1003},
                                {50, 10, 15, -1001}});
  }
  // Type 308 with PAR(32) = 3: no clearance, so a near curve is reached by
  // the retract link too.
  {
    EarlyZone z;
    z.par.numbers[28] = 308;
    z.par.numbers[32] = 3;
    z.zone.write_par(0, z.par);
    z.curves({{10, 10, 1}, {20, 10, 1}, {30, 10, 1}, {33, 10, 1}, {43, 10, 1}}, {{2, 4, 1}, {5, 6, 1}});
    ProgramRun r = z.run(PASSLINK31_PROGRAM);
    ASSERT_EQ(r.status, 0) << r.out;
    ResFile res = z.result();
    ASSERT_TRUE(res.ok);
    ASSERT_GE(res.records.size(), 9u);
    EXPECT_EQ(res.records[5].code, -1001);
    EXPECT_EQ(res.records[6].code, -1001);
    EXPECT_EQ(res.records[7].code, -1001);
    EXPECT_NEAR(res.records[7].x, 33, 1e-3);
  }
}

TEST(EarlylinkRun, EveryLevelGroupIsMachined) {
  for (const char* program : kPrograms) {
    EarlyZone z(nullptr);
    // Three groups (levels 1, 2, 1 again), one curve each, every curve long
    // enough for passlink30's filter.
    std::vector<Point> pts;
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 3; ++k) pts.push_back({static_cast<float>(k * 10), static_cast<float>(c * 3), 0});
    z.curves(pts, {{2, 4, 1}, {5, 7, 2}, {8, 10, 1}});
    ProgramRun r = z.run(program);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("NB_NIV:           3"), std::string::npos) << r.out;
    ResFile res = z.result();
    ASSERT_TRUE(res.ok);
    int cuts = 0;
    for (const ResRecord& rec : res.records) cuts += rec.code == -1003;
    EXPECT_EQ(cuts, 6) << program;
    EXPECT_NEAR(res.records.back().y, 6, 1e-3);
  }
}

TEST(EarlylinkRun, Separators) {
  std::vector<Point> pts = {{10, 10, 0}, {20, 10, 0}, {30, 10, 0}, {80, 10, 0}, {90, 10, 0}, {100, 10, 0}};
  for (const char* program : kPrograms) {
    EarlyZone z;
    // A leading separator, and one naming records in passlink30's way.
    z.curves(pts, {{0, 0, 1}, {2, 4, 1}, {0, 9, 1}, {5, 7, 1}});
    ProgramRun r = z.run(program);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_FALSE(z.marker()) << r.out;
    ResFile res = z.result();
    ASSERT_TRUE(res.ok);
    int seps = 0, cuts = 0;
    for (const ResRecord& rec : res.records) {
      seps += rec.code == -1004;
      cuts += rec.code == -1003;
    }
    EXPECT_EQ(cuts, 4);
    // passlink31 writes the separators of the group on each search of it
    // (two searches, two separators each); passlink30 skips them.
    EXPECT_EQ(seps, program == kPrograms[0] ? 4 : 0) << program;
    EXPECT_NEAR(res.records[0].x, 10, 1e-3);
  }
}

TEST(EarlylinkRun, EmptyListAndMissingInputs) {
  for (const char* program : kPrograms) {
    {
      EarlyZone z;
      z.curves({{10, 10, 0}}, {});
      ProgramRun r = z.run(program);
      EXPECT_EQ(r.status, 0);
      EXPECT_NE(r.out.find("PAS DE COURBE"), std::string::npos) << r.out;
      EXPECT_TRUE(z.marker());
      ResFile res = z.result();
      EXPECT_TRUE(res.ok);
      EXPECT_TRUE(res.records.empty());
      EXPECT_FALSE(res.header.empty());
    }
    {
      // No point file: error 11 naming it; none is created.
      EarlyZone z;
      write_curve_list(z.zone.tmp_path("qrlcon.tab"), {{2, 4, 1}});
      z.zone.write_file(z.zone.tmp_path("qrlcon.sup"), "old");
      ProgramRun r = z.run(program);
      EXPECT_EQ(r.status, 0);
      EXPECT_NE(r.out.find("Error number   11 : FILE QRLCON.RES NOT FIND"), std::string::npos) << r.out;
      EXPECT_TRUE(z.marker());
      EXPECT_FALSE(std::filesystem::exists(z.zone.tmp_path("qrlcon.res")));
      EXPECT_FALSE(std::filesystem::exists(z.zone.tmp_path("qrlcon.sup")));
    }
    {
      // A curve beyond the point file.
      EarlyZone z;
      z.curves({{10, 10, 0}, {20, 10, 0}}, {{2, 9, 1}});
      ProgramRun r = z.run(program);
      EXPECT_NE(r.out.find("FILE QRLCON.RES TOO SHORT"), std::string::npos) << r.out;
      EXPECT_TRUE(z.marker());
    }
    {
      // No facet model: the reader's error, the orderly stop.
      EarlyZone z(nullptr, false);
      z.zone.put_ec(1.0f);
      z.zone.write_par(0, z.par);
      z.zone.write_zma(1, 10.0f);
      z.curves({{10, 10, 0}, {20, 10, 0}, {30, 10, 0}}, {{2, 4, 1}});
      ProgramRun r = z.run(program);
      EXPECT_EQ(r.status, 0);
      EXPECT_NE(r.out.find("erreur dans inibase"), std::string::npos) << r.out;
      EXPECT_NE(r.out.find("Stop - Program terminated."), std::string::npos);
      EXPECT_TRUE(z.marker());
    }
    {
      // A facet model none of whose surfaces meets the machining window
      // (another part's, 500 beyond the window's widened edge): error 11
      // naming base.dim, no move; it used to be taken for empty ground.
      Surface s;
      s.facets.push_back(Facet::polygon({{800, 0, 0}, {820, 0, 0}, {820, 20, 0}, {800, 20, 0}}));
      const std::vector<Surface> foreign = {s};
      EarlyZone z(&foreign);
      z.curves({{10, 10, 0}, {20, 10, 0}, {30, 10, 0}}, {{2, 4, 1}});
      ProgramRun r = z.run(program);
      EXPECT_EQ(r.status, 0);
      EXPECT_NE(r.out.find("Error number   11"), std::string::npos) << r.out;
      EXPECT_NE(r.out.find(z.zone.zone_path("base.dim")), std::string::npos) << r.out;
      EXPECT_TRUE(z.marker());
      ResFile res = z.result();
      EXPECT_TRUE(!res.ok || res.records.empty());
    }
    {
      // No safety value.
      EarlyZone z;
      std::filesystem::remove(z.zone.toolpath_file(1, ".zma"));
      z.curves({{10, 10, 0}, {20, 10, 0}, {30, 10, 0}}, {{2, 4, 1}});
      ProgramRun r = z.run(program);
      EXPECT_NE(r.out.find("FILE OUTIL.ZMA NOT FIND"), std::string::npos) << r.out;
      EXPECT_TRUE(z.marker());
    }
    {
      // A line that is not three integers.
      EarlyZone z;
      write_point_file(z.zone.tmp_path("qrlcon.res"), {{10, 10, 0}, {20, 10, 0}, {30, 10, 0}});
      z.zone.write_file(z.zone.tmp_path("qrlcon.tab"), "2 4 1\r\n2 x 1\r\n");
      ProgramRun r = z.run(program);
      EXPECT_NE(r.out.find("FILE QRLCON.TAB LINE 2"), std::string::npos) << r.out;
      EXPECT_TRUE(z.marker());
    }
  }
}

TEST(EarlylinkRun, TooManyLinesIsError100) {
  const struct {
    const char* program;
    int capacity;
  } cases[] = {{PASSLINK31_PROGRAM, 100000}, {PASSLINK30_PROGRAM, 50000}};
  for (const auto& c : cases) {
    EarlyZone z;
    std::string text;
    for (int i = 0; i <= c.capacity; ++i) text += "2 3 1\r\n";
    write_point_file(z.zone.tmp_path("qrlcon.res"), {{0, 0, 0}, {20, 0, 0}});
    z.zone.write_file(z.zone.tmp_path("qrlcon.tab"), text);
    ProgramRun r = z.run(c.program);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Error number  100 : procedure lecture variable tab"), std::string::npos)
        << r.out.substr(0, 400);
    EXPECT_TRUE(z.marker());
  }
}

TEST(EarlylinkRun, Passlink30DropsShortStraightLinesAndKeepsTheDebugFiles) {
  EarlyZone z;
  z.zone.write_file(z.zone.tmp_path("dbug.dat"), "");
  // Curve 1 long enough; curve 2 a straight stretch of 4: dropped.
  z.curves({{10, 10, 0}, {20, 10, 0}, {30, 10, 0}, {50, 10, 0}, {51, 10, 0}, {52, 10, 0}}, {{2, 4, 1}, {5, 7, 1}});
  ProgramRun r = z.run(PASSLINK30_PROGRAM);
  ASSERT_EQ(r.status, 0) << r.out;
  ResFile res = z.result();
  ASSERT_TRUE(res.ok);
  EXPECT_EQ(res.records.size(), 6u);
  EXPECT_EQ(z.zone.read_file(z.zone.tmp_path("qrlmin.dat")), "           5           7           1\r\n");
  const std::string ascii = z.zone.read_file(z.zone.tmp_path("ascii.res"));
  EXPECT_EQ(ascii.substr(0, 38), "      2.00         0         0     0\r\n");
  // When every line is dropped: no curve.
  EarlyZone y;
  y.curves({{50, 10, 0}, {51, 10, 0}, {52, 10, 0}}, {{2, 4, 1}});
  r = y.run(PASSLINK30_PROGRAM);
  EXPECT_NE(r.out.find("PAS DE COURBE"), std::string::npos) << r.out;
}

TEST(EarlylinkRun, EntryPoints) {
  // Either end (PAR(34) = 3: a = e): the second curve entered from its
  // nearer last record.
  {
    EarlyZone z;
    z.par.numbers[34] = 3;
    z.zone.write_par(0, z.par);
    z.curves({{10, 10, 0}, {20, 10, 0}, {30, 10, 0}, {90, 10, 0}, {60, 10, 0}, {31, 10, 0}}, {{2, 4, 1}, {5, 7, 1}});
    ProgramRun r = z.run(PASSLINK31_PROGRAM);
    ASSERT_EQ(r.status, 0) << r.out;
    ResFile res = z.result();
    ASSERT_TRUE(res.ok);
    ASSERT_GE(res.records.size(), 3u);
    const auto& recs = res.records;
    EXPECT_NEAR(recs[recs.size() - 2].x, 90, 1e-3);  // ends at the far end
  }
  // A closed curve entered at its nearest record, machined round to it.
  {
    EarlyZone z;
    z.curves({{10, 10, 0}, {20, 10, 0}, {30, 10, 0}, {50, 0, 0}, {60, 0, 0}, {60, 10, 0}, {50, 10, 0}, {50, 0, 0}},
             {{2, 4, 1}, {5, 9, 1}});
    ProgramRun r = z.run(PASSLINK31_PROGRAM);
    ASSERT_EQ(r.status, 0) << r.out;
    ResFile res = z.result();
    ASSERT_TRUE(res.ok);
    std::vector<std::array<float, 2>> cut;
    for (std::size_t i = 5; i < res.records.size(); ++i)
      if (res.records[i].code == -1003) cut.push_back({res.records[i].x, res.records[i].y});
    // Entered at (50, 10), the record nearest to (30, 10).
    const std::vector<std::array<float, 2>> expect = {{50, 0}, {60, 0}, {60, 10}, {50, 10}};
    ASSERT_EQ(cut.size(), expect.size());
    for (std::size_t i = 0; i < expect.size(); ++i) {
      EXPECT_NEAR(cut[i][0], expect[i][0], 1e-3);
      EXPECT_NEAR(cut[i][1], expect[i][1], 1e-3);
    }
  }
}

// The pocket with two islands, level contours of a ball of radius 5: every
// curve machined once, every link above the part.
TEST(EarlylinkRun, PocketLinksClearThePart) {
  const std::vector<double> tips = {-4, -9, -15, -21, -27};
  const std::vector<Surface> surfaces = machined_part_surfaces();
  for (const char* program : kPrograms) {
    EarlyZone z(&surfaces);
    z.par.numbers[3] = 5;
    z.par.numbers[4] = 5;
    z.par.numbers[13] = static_cast<float>(MachinedPart::xmin);
    z.par.numbers[14] = static_cast<float>(MachinedPart::xmax);
    z.par.numbers[15] = static_cast<float>(MachinedPart::ymin);
    z.par.numbers[16] = static_cast<float>(MachinedPart::ymax);
    z.zone.write_par(0, z.par);
    const CurveSet set = machined_part_contours(5, 5, tips);
    write_point_file(z.zone.tmp_path("qrlcon.res"), set.points);
    write_curve_list(z.zone.tmp_path("qrlcon.tab"), set.lines);
    ProgramRun r = z.run(program);
    ASSERT_EQ(r.status, 0) << r.out;
    ASSERT_FALSE(z.marker()) << r.out;
    ResFile res = z.result();
    ASSERT_TRUE(res.ok);
    // Each curve of n records gives n - 1 cutting moves.
    std::size_t want = 0;
    for (const auto& line : set.lines)
      if (line[0] != 0) want += static_cast<std::size_t>(std::abs(line[1] - line[0]));
    std::size_t cuts = 0;
    for (const ResRecord& rec : res.records) cuts += rec.code == -1003;
    EXPECT_EQ(cuts, want) << program;

    // The tool's height over the part, as the programs take it, along every
    // move that is not a cut.
    support::select_revision(program == kPrograms[0] ? support::Revision::passlink31 : support::Revision::passlink30);
    facetreader::facetreader_reset_for_tests();
    int st = 0;
    facetreader::inibase(51, 52, st);
    ASSERT_EQ(st, 0);
    facetreader::inioutb(5, 0, 1);
    float worst = 1e9f;
    for (std::size_t k = 1; k < res.records.size(); ++k) {
      const ResRecord& a = res.records[k - 1];
      const ResRecord& b = res.records[k];
      if (b.code == -1003 || b.code == -1004 || a.code == -1004) continue;
      const float len = std::hypot(b.x - a.x, b.y - a.y);
      const int steps = 1 + static_cast<int>(len / 0.5f);
      for (int i = 0; i <= steps; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(steps);
        const float x = a.x + t * (b.x - a.x), y = a.y + t * (b.y - a.y), zz = a.z + t * (b.z - a.z);
        float h = 0;
        facetreader::calvalz(x, y, 0, h, st);
        worst = std::min(worst, zz - h);
      }
    }
    EXPECT_GT(worst, -0.05f) << program;
    facetreader::facetreader_reset_for_tests();
    support::select_revision(support::Revision::passlink33);
  }
}

}  // namespace
