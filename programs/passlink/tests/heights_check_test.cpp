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

Clearance check_clearance(const ToolShape& tool, const CurveSet& set, const ResFile& res, bool grid = true) {
  auto on_input = [&](const ResRecord& q) {
    for (const Point& p : set.points)
      if (std::fabs(q.x - p.x) < 0.002f && std::fabs(q.y - p.y) < 0.002f && std::fabs(q.z - p.z) < 0.002f) return true;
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
                           grid ? machined_part_model_loss(tool, s.x, s.y, 2.0) : 0.0);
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
    const char* file = "";  // the file named after it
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
      {"no facet model", [](ZoneFixture& z) { std::remove(z.zone_path("base.res").c_str()); }, "sub inibase"},
      {"the facet model 500 away",
       [](ZoneFixture& z) {
         std::vector<Surface> away = machined_part_surfaces(kFacetStep);
         for (Surface& s : away)
           for (Facet& f : s.facets)
             for (Point& q : f.points) q.x += 500.0f;
         z.write_facet_model(away);
       },
       "sub inibase", "base.dim"},
      {"the part database 500 away, the facet model right",
       [](ZoneFixture& z) {
         const std::vector<Surface> surfaces = machined_part_surfaces(kFacetStep);
         std::vector<ProjEntity> entities(surfaces.size());
         GridItem grid = machined_part_grid(2.0);
         for (Point& q : grid.points) q.x += 500.0f;
         entities[0].grids.push_back(grid);
         for (ProjEntity& e : entities)
           e.box = std::vector<float>{static_cast<float>(MachinedPart::xmin) + 500.0f,
                                      static_cast<float>(MachinedPart::xmax) + 500.0f,
                                      static_cast<float>(MachinedPart::ymin),
                                      static_cast<float>(MachinedPart::ymax),
                                      -100.0f,
                                      100.0f};
         write_projection_part(z, entities);
         z.write_facet_model(surfaces, false);
       },
       "Error number   11", "basepart.bas"},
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
      EXPECT_NE(r.out.find(c.file, r.out.find(c.message)), std::string::npos) << r.out;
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

namespace {

// Two floor passes 1 above the floor round island B's lower right corner
// (its outline, radius 5 round the corner centre (60, -10), offset by
// 3.88 + R + 0.5): the first
// comes down its right side and ends at -45 + alpha / 2 degrees, the second
// starts at -45 - alpha / 2 and leaves along its lower side. The chord
// between them (14.4 to 18.1 long for alpha 60 to 78) is shorter than the
// link distance and crosses the corner. No projection grid: only the facet model
// knows the part. The window (PAR(13-16) and the .mul) is the part's unless
// given; lead arcs of the given radius.
struct Window {
  float xmin, xmax, ymin, ymax;
};
constexpr Window kPartWindow{static_cast<float>(MachinedPart::xmin), static_cast<float>(MachinedPart::xmax),
                             static_cast<float>(MachinedPart::ymin), static_cast<float>(MachinedPart::ymax)};

void write_arc_corner_zone(ZoneFixture& zone, float corner, float radius, float alpha_deg, CurveSet& set,
                           const Window& w = kPartWindow, float lead_radius = 0.0f) {
  ParFile par = linking_parameters(corner, radius);
  par.numbers[13] = w.xmin;
  par.numbers[14] = w.xmax;
  par.numbers[15] = w.ymin;
  par.numbers[16] = w.ymax;
  par.numbers[17] = -10000.0f;
  par.numbers[36] = lead_radius;
  const std::vector<Surface> surfaces = machined_part_surfaces(kFacetStep);
  write_linking_zone(zone, par, 10.0f, &surfaces);
  zone.write_mul(1, w.xmin, w.xmax, w.ymin, w.ymax);
  const float z = static_cast<float>(MachinedPart::floor_z) + 1 + corner;
  const float d = 5 + 3.88f + radius + 0.5f;
  const float cx = 60, cy = -10, deg = 3.14159265f / 180;
  const float a1 = -45 + alpha_deg / 2, a2 = -45 - alpha_deg / 2;
  set = CurveSet{};
  auto curve = [&](const std::vector<Point>& pts) {
    const int first = static_cast<int>(set.points.size()) + 2;
    set.points.insert(set.points.end(), pts.begin(), pts.end());
    set.lines.push_back({first, first + static_cast<int>(pts.size()) - 1, 1});
  };
  std::vector<Point> p;
  for (int i = 0; i < 5; ++i) p.push_back({cx + d, cy + 20 - 5.0f * static_cast<float>(i), z});
  for (int i = 0; i <= 8; ++i) {
    const float a = a1 * static_cast<float>(i) / 8 * deg;
    p.push_back({cx + d * std::cos(a), cy + d * std::sin(a), z});
  }
  curve(p);
  p.clear();
  for (int i = 0; i <= 8; ++i) {
    const float a = (a2 + (-90 - a2) * static_cast<float>(i) / 8) * deg;
    p.push_back({cx + d * std::cos(a), cy + d * std::sin(a), z});
  }
  for (int i = 1; i <= 4; ++i) p.push_back({cx - 5.0f * static_cast<float>(i), cy - d, z});
  curve(p);
  ASSERT_TRUE(write_point_file(zone.tmp_path("qrlcon.res"), set.points));
  ASSERT_TRUE(write_curve_list(zone.tmp_path("qrlcon.tab"), set.lines));
}

// With no projection of the part the section of a link finds nothing; such
// a link is refused and the retract over the facet model is taken instead
// (a straight link went 9.4 deep into the corner with the bull-nose, 2.3
// with the ball).
TEST(HeightsCheck, LinkAcrossAnIslandCornerWithNoProjectionClearsThePart) {
  struct Case {
    const char* tool;
    float corner, radius, alpha, arc;
  } cases[] = {
      {"ball R5", 5.0f, 5.0f, 70.0f, 0.0f},
      {"ball R5", 5.0f, 5.0f, 60.0f, 0.0f},
      {"ball R5, lead arcs R2", 5.0f, 5.0f, 70.0f, 2.0f},
      {"bull-nose R5 r1", 1.0f, 5.0f, 78.0f, 0.0f},
      {"bull-nose R5 r1", 1.0f, 5.0f, 66.0f, 0.0f},
      {"bull-nose R5 r1, lead arcs R2", 1.0f, 5.0f, 78.0f, 2.0f},
  };
  for (const std::string& prog : programs()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(prog + ": " + c.tool + ", alpha " + std::to_string(c.alpha));
      ZoneFixture zone;
      CurveSet set;
      write_arc_corner_zone(zone, c.corner, c.radius, c.alpha, set, kPartWindow, c.arc);
      const ProgramRun r = run_in_zone(zone, prog);
      ASSERT_EQ(r.status, 0) << r.out;
      ASSERT_FALSE(exists(zone.tmp_path("erreur.tmp"))) << r.out;
      const ResFile res = read_result(zone.tmp_path("qrlcon.sup"));
      ASSERT_TRUE(res.ok);
      ASSERT_GT(res.records.size(), set.points.size());
      const Clearance cl = check_clearance(ToolShape{c.radius, c.corner}, set, res, false);
      EXPECT_GT(cl.checked, 5);
      std::printf("%s, %s, alpha %g: %d points checked, least margin %.4f at %s\n",
                  prog.substr(prog.rfind('/') + 1).c_str(), c.tool, c.alpha, cl.checked, cl.worst, cl.where.c_str());
    }
  }
}

// A cutting point outside the window widened by 100 lies where no part was
// loaded: the run stops before anything is written. Within the widening
// the run goes on.
TEST(HeightsCheck, CurvesOutsideTheMachiningWindowStopTheRun) {
  struct Case {
    const char* what;
    Window window;
    bool stops;
    const char* record;
  } cases[] = {
      {"window beside the part", {500, 600, 500, 600}, true, "RECORD 2 "},
      // The first curve's side runs at x 74.38, its arc down to y -12.5;
      // the second curve at y -24.2 and below.
      {"first curve 0.38 beyond the widening", {-130, -26, -100, 100}, true, "RECORD 2 "},
      {"second curve below the widening", {-130, 130, 82, 200}, true, "RECORD 16 "},
      {"curves within the widening", {-130, -25, -100, 100}, false, ""},
  };
  for (const std::string& prog : programs()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(prog + ": " + c.what);
      ZoneFixture zone;
      CurveSet set;
      write_arc_corner_zone(zone, 5.0f, 5.0f, 70.0f, set, c.window);
      const ProgramRun r = run_in_zone(zone, prog);
      EXPECT_EQ(r.status, 0) << r.out;
      const ResFile res = read_result(zone.tmp_path("qrlcon.sup"));
      if (c.stops) {
        EXPECT_NE(r.out.find("Error number   11"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(std::string("FILE QRLCON.RES ") + c.record + "OUTSIDE THE MACHINING WINDOW"),
                  std::string::npos)
            << r.out;
        EXPECT_TRUE(exists(zone.tmp_path("erreur.tmp")));
        EXPECT_FALSE(exists(zone.tmp_path("qrlcon.sup")));
      } else {
        EXPECT_FALSE(exists(zone.tmp_path("erreur.tmp"))) << r.out;
        ASSERT_TRUE(res.ok) << r.out;
        EXPECT_GT(res.records.size(), set.points.size());
      }
    }
  }
}

}  // namespace
