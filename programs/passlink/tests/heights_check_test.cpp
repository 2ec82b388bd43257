// End-to-end checks of the tool heights of passlink33 and passlink32 on the
// machined pocket: a zone whose part cannot be known stops the run before
// any move is written, and the moves the programs add between two floor
// passes around an island's corner keep clear of the analytic part.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "testing/linking_fixture.h"
#include "testing/machined_part.h"
#include "testing/projection_fixture.h"
#include "testing/toolheight_fixture.h"
#include "testing/zone_fixture.h"

namespace {

using namespace qrltesting;

const std::string kP33 = PASSLINK33_PROGRAM;

// Both programs: passlink32 is built beside passlink33.
std::vector<std::string> programs() {
  const std::string dir = kP33.substr(0, kP33.rfind('/') + 1);
  return {kP33, dir + "passlink32"};
}

bool exists(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f) std::fclose(f);
  return f != nullptr;
}

constexpr float kRadius = 5.0f;  // ball
constexpr double kFacetStep = 2.5;

// Two passes 1 above the floor beside island B, the first ending on its
// right, the second starting below it: the link between them is a chord
// of 20.4 across the island's lower right corner (outline corner centre
// (60, -10), radius 5), which a straight move would cut 5 deep.
void write_corner_zone(ZoneFixture& zone, bool projection, CurveSet& set, ParFile* par_out = nullptr) {
  ParFile par = linking_parameters(kRadius, kRadius);
  par.numbers[13] = static_cast<float>(MachinedPart::xmin);
  par.numbers[14] = static_cast<float>(MachinedPart::xmax);
  par.numbers[15] = static_cast<float>(MachinedPart::ymin);
  par.numbers[16] = static_cast<float>(MachinedPart::ymax);
  par.numbers[17] = -10000.0f;
  if (par_out) par = *par_out;
  const std::vector<Surface> surfaces = machined_part_surfaces(kFacetStep);
  write_linking_zone(zone, par, 10.0f, &surfaces);
  if (projection) {
    std::vector<ProjEntity> entities(surfaces.size());
    entities[0].grids.push_back(machined_part_grid(2.0));
    write_projection_part(zone, entities);
    zone.write_facet_model(surfaces, false);
  }
  zone.write_mul(1, static_cast<float>(MachinedPart::xmin), static_cast<float>(MachinedPart::xmax),
                 static_cast<float>(MachinedPart::ymin), static_cast<float>(MachinedPart::ymax));
  const float z = static_cast<float>(MachinedPart::floor_z + 1 + kRadius);
  const float d = 5 + 3.88f + kRadius + 0.5f;
  set = CurveSet{};
  auto pass = [&](float x0, float y0, float x1, float y1) {
    const int first = static_cast<int>(set.points.size()) + 2;
    for (int i = 0; i <= 10; ++i) {
      const float f = static_cast<float>(i) / 10.0f;
      set.points.push_back({x0 + f * (x1 - x0), y0 + f * (y1 - y0), z});
    }
    set.lines.push_back({first, first + 10, 1});
  };
  pass(60 + d, 20, 60 + d, -10);
  pass(60, -10 - d, 30, -10 - d);
  ASSERT_TRUE(write_point_file(zone.tmp_path("qrlcon.res"), set.points));
  ASSERT_TRUE(write_curve_list(zone.tmp_path("qrlcon.tab"), set.lines));
}

// Every record off the input curves, and points 0.5 apart along every move
// that starts or ends off them, at or above the exact height of the tool
// over the part, less 0.001 and what the part's models (facets 2.5 apart,
// the projection grid 2.0 apart) lose there. Returns the least margin.
struct Clearance {
  double worst = 1e30;
  std::string where;
  int checked = 0;
};

Clearance check_clearance(const ToolShape& tool, const CurveSet& set, const ResFile& res) {
  auto on_input = [&](const ResRecord& q) {
    for (const Point& p : set.points)
      if (std::fabs(q.x - p.x) < 0.002f && std::fabs(q.y - p.y) < 0.002f && std::fabs(q.z - p.z) < 0.002f)
        return true;
    return false;
  };
  Clearance c;
  for (std::size_t i = 0; i < res.records.size(); ++i) {
    const ResRecord& q = res.records[i];
    if (q.code == -1004) continue;
    std::vector<ResRecord> at;
    const bool q_in = on_input(q);
    if (!q_in) at.push_back(q);
    if (i > 0 && res.records[i - 1].code != -1004 && !(q_in && on_input(res.records[i - 1]))) {
      const ResRecord& p = res.records[i - 1];
      const int n = static_cast<int>(std::ceil(std::hypot(q.x - p.x, q.y - p.y) / 0.5));
      for (int k = 1; k < n; ++k) {
        const float f = static_cast<float>(k) / static_cast<float>(n);
        at.push_back({p.x + f * (q.x - p.x), p.y + f * (q.y - p.y), p.z + f * (q.z - p.z), q.code});
      }
    }
    for (const ResRecord& s : at) {
      // Above any contact: the part is at or below 0.
      if (s.z > static_cast<float>(tool.corner) + 0.01f) continue;
      ++c.checked;
      const double exact = machined_part_tool_height(tool, s.x, s.y);
      double margin = s.z - exact + 0.001;
      if (margin < 0)
        margin += std::max(machined_part_model_loss(tool, s.x, s.y, kFacetStep),
                           machined_part_model_loss(tool, s.x, s.y, 2.0));
      EXPECT_GE(margin, 0.0) << "move to record " << i + 1 << " at " << s.x << " " << s.y << " z " << s.z
                             << ", the tool over the part " << exact;
      if (margin < c.worst) {
        c.worst = margin;
        c.where = std::to_string(s.x) + " " + std::to_string(s.y) + " " + std::to_string(s.z);
      }
    }
  }
  return c;
}

TEST(HeightsCheck, ZonesWhosePartCannotBeKnownStopTheRun) {
  struct Case {
    const char* what;
    std::function<void(ZoneFixture&)> spoil;
    const char* message;
  };
  const Case cases[] = {
      {"no part database", [](ZoneFixture& z) { std::remove(z.zone_path("basepart.bas").c_str()); },
       "sub lisurfs basepart.bas"},
      {"another part's database (one entity for sixteen surfaces)",
       [](ZoneFixture& z) {
         z.write_facet_model(machined_part_surfaces(kFacetStep), false);
         Entity off;
         off.state = 0;
         z.write_part({off});
       },
       "basepart.bas"},
      {"no facet model", [](ZoneFixture& z) { std::remove(z.zone_path("base.res").c_str()); },
       "sub inibase"},
      {"tool of no radius",
       [](ZoneFixture& z) {
         ParFile par = linking_parameters(0.0f, 0.0f);
         z.write_par(0, par);
       },
       "sub projinit outil.par tool"},
      {"corner radius beyond the tool's radius",
       [](ZoneFixture& z) {
         ParFile par = linking_parameters(5.0f, 3.0f);
         z.write_par(0, par);
       },
       "sub projinit outil.par tool"},
  };
  for (const std::string& prog : programs()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(prog + ": " + c.what);
      ZoneFixture zone;
      CurveSet set;
      write_corner_zone(zone, false, set);
      c.spoil(zone);
      const ProgramRun r = run_in_zone(zone, prog);
      EXPECT_EQ(r.status, 0) << r.out;
      EXPECT_NE(r.out.find("Error number   11"), std::string::npos) << r.out;
      EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
      EXPECT_TRUE(exists(zone.tmp_path("erreur.tmp")));
      const ResFile res = read_result(zone.tmp_path("qrlcon.sup"));
      EXPECT_TRUE(res.records.empty()) << res.records.size() << " moves written";
    }
  }
}

TEST(HeightsCheck, MovesAroundAnIslandCornerClearThePart) {
  const ToolShape ball{kRadius, kRadius};
  for (const std::string& prog : programs()) {
    for (bool projection : {false, true}) {
      SCOPED_TRACE(prog + (projection ? " with the projection grid" : " with the facet model alone"));
      ZoneFixture zone;
      CurveSet set;
      write_corner_zone(zone, projection, set);
      const ProgramRun r = run_in_zone(zone, prog);
      ASSERT_EQ(r.status, 0) << r.out;
      ASSERT_FALSE(exists(zone.tmp_path("erreur.tmp"))) << r.out;
      const ResFile res = read_result(zone.tmp_path("qrlcon.sup"));
      ASSERT_TRUE(res.ok);
      ASSERT_GT(res.records.size(), set.points.size());
      const Clearance c = check_clearance(ball, set, res);
      EXPECT_GT(c.checked, 10);
      std::printf("%s%s: %d points checked, least margin %.4f at %s\n", prog.substr(prog.rfind('/') + 1).c_str(),
                  projection ? " (projection grid)" : "", c.checked, c.worst, c.where.c_str());
    }
  }
}

}  // namespace

namespace {

TEST(HeightsCheck, SamplePocketAgainstTheAnalyticPart) {
  // The sample zone of the linking programs: level contours round the
  // pocket's wall and islands, both models of the part, a ball with lead
  // arcs and a bull-nose without.
  struct Tool {
    float corner, radius, arc;
  } tools[] = {{5.0f, 5.0f, 2.0f}, {1.0f, 5.0f, 0.0f}};
  const std::vector<double> tips = {-4, -9, -15, -21, -27};
  for (const std::string& prog : programs()) {
    for (const Tool& t : tools) {
      SCOPED_TRACE(prog + " corner " + std::to_string(t.corner));
      ZoneFixture zone;
      ParFile par = linking_parameters(t.corner, t.radius);
      par.numbers[13] = static_cast<float>(MachinedPart::xmin);
      par.numbers[14] = static_cast<float>(MachinedPart::xmax);
      par.numbers[15] = static_cast<float>(MachinedPart::ymin);
      par.numbers[16] = static_cast<float>(MachinedPart::ymax);
      par.numbers[17] = -10000.0f;
      par.numbers[36] = t.arc;
      const std::vector<Surface> surfaces = machined_part_surfaces(kFacetStep);
      write_linking_zone(zone, par, 10.0f, &surfaces);
      std::vector<ProjEntity> entities(surfaces.size());
      entities[0].grids.push_back(machined_part_grid(2.0));
      write_projection_part(zone, entities);
      zone.write_facet_model(surfaces, false);
      zone.write_mul(1, static_cast<float>(MachinedPart::xmin), static_cast<float>(MachinedPart::xmax),
                     static_cast<float>(MachinedPart::ymin), static_cast<float>(MachinedPart::ymax));
      std::string niv;
      for (double tip : tips) niv += "0. 0. " + std::to_string(tip + t.corner) + "\r\n";
      zone.write_file(zone.toolpath_file(1, ".niv"), niv);
      const CurveSet set = machined_part_contours(t.radius, t.corner, tips);
      ASSERT_TRUE(write_point_file(zone.tmp_path("qrlcon.res"), set.points));
      ASSERT_TRUE(write_curve_list(zone.tmp_path("qrlcon.tab"), set.lines));
      const ProgramRun r = run_in_zone(zone, prog);
      ASSERT_EQ(r.status, 0) << r.out;
      ASSERT_FALSE(exists(zone.tmp_path("erreur.tmp"))) << r.out;
      const ResFile res = read_result(zone.tmp_path("qrlcon.sup"));
      ASSERT_TRUE(res.ok);
      const Clearance c = check_clearance(ToolShape{t.radius, t.corner}, set, res);
      EXPECT_GT(c.checked, 40);
      std::printf("%s, corner %g: %d points checked, least margin %.4f at %s\n",
                  prog.substr(prog.rfind('/') + 1).c_str(), t.corner, c.checked, c.worst, c.where.c_str());
    }
  }
}

}  // namespace
