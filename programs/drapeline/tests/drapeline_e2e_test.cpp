// End-to-end runs of drapeline on small work zones.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "partmodel/partbase.h"
#include "partmodel/units.h"
#include "programs/drapeline/facetreader.h"
#include "testing/drape_fixture.h"
#include "testing/facet_fixture.h"
#include "testing/linking_fixture.h"
#include "testing/machined_part.h"
#include "testing/zone_fixture.h"

namespace {

using namespace qrltesting;

const std::string kDrape = DRAPELINE_PROGRAM;

float flat5(float, float) { return 5.0f; }

struct Drape {
  ZoneFixture zone;
  float r = 2.0f, rt = 2.0f;  // ball end of radius 2
  float step = 1.0f;
  std::vector<Surface> surfaces;
  std::vector<GridLineSpec> gx, gy;
  std::vector<std::vector<Point>> polylines;

  Drape() { surfaces.push_back(tilted_plane(0, 0, -50, 100, 2)); }
  // Both grids over [-20, 20]^2 with the heights f.
  void grids(const std::function<float(float, float)>& f, float lo = -20, float hi = 20) {
    gx = grid_lines(true, lo, hi, lo, hi, step, f);
    gy = grid_lines(false, lo, hi, lo, hi, step, f);
  }
  void write() {
    write_drape_par(zone, 0, r, rt, 0.0f);
    zone.write_facet_model(surfaces);
    write_grid(zone.tmp_path("usi.x"), gx);
    write_grid(zone.tmp_path("usi.y"), gy);
    write_orient(zone.tmp_path("orient.tmp"), polylines);
    write_pasgri(zone.tmp_path("pasgri.tmp"), step);
  }
  ProgramRun run() { return run_in_zone(zone, kDrape); }
  bool exists(const std::string& name) {
    std::FILE* f = std::fopen(zone.tmp_path(name).c_str(), "rb");
    if (f) std::fclose(f);
    return f != nullptr;
  }
  PointFileData points() { return read_point_file(zone.tmp_path("qrlcon.res")); }
  CurveListData curves() { return read_curve_list(zone.tmp_path("qrlcon.tab")); }
};

// Every curve line names points of the file, in order, with no gap and no
// overlap, from record 2 to the last record.
void expect_contiguous(const CurveListData& c, const PointFileData& p) {
  long long next = 2;
  for (const auto& l : c.lines) {
    EXPECT_EQ(l[0], next);
    EXPECT_GE(l[1], l[0]) << "a curve line that names no point";
    next = l[1] + 1;
  }
  EXPECT_EQ(next, static_cast<long long>(p.points.size()) + 2);
}

TEST(DrapelineRun, EmptyPolylineFile) {
  Drape d;
  d.grids(flat5);
  d.write();
  const ProgramRun r = d.run();
  EXPECT_EQ(r.status, 0) << r.out;
  const PointFileData p = d.points();
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.header, 0.0f);
  EXPECT_FALSE(p.nonzero_pad);
  EXPECT_TRUE(p.points.empty());
  const CurveListData c = d.curves();
  ASSERT_TRUE(c.ok);
  EXPECT_TRUE(c.text.empty());
  EXPECT_FALSE(d.exists("erreur.tmp"));
  const std::string tail = " //  --->            0\n  \n";
  ASSERT_GE(r.out.size(), tail.size());
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << r.out;
  EXPECT_NE(r.out.find("  \n  \n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Stop - Program terminated."), std::string::npos);
}

TEST(DrapelineRun, StraightPolylineOverFlatGrid) {
  Drape d;
  d.grids(flat5);
  d.polylines = {{{-5.0f, 0.3f, 0}, {5.0f, 0.3f, 0}}};
  d.write();
  const ProgramRun r = d.run();
  ASSERT_EQ(r.status, 0) << r.out;
  const PointFileData p = d.points();
  ASSERT_TRUE(p.ok);
  ASSERT_GE(p.points.size(), 3u);
  EXPECT_FALSE(p.nonzero_pad);
  for (const Point& q : p.points) {
    EXPECT_FLOAT_EQ(q.z, 5.0f);
    EXPECT_NEAR(q.y, 0.3f, 1e-4);
    EXPECT_GE(q.x, -5.0f - 1e-4);
    EXPECT_LE(q.x, 5.0f + 1e-4);
  }
  EXPECT_NEAR(p.points.front().x, -5.0f, 1e-4);
  EXPECT_NEAR(p.points.back().x, 5.0f, 1e-4);
  for (std::size_t i = 1; i < p.points.size(); ++i) EXPECT_GT(p.points[i].x, p.points[i - 1].x);
  const CurveListData c = d.curves();
  ASSERT_TRUE(c.ok);
  ASSERT_EQ(c.lines.size(), 1u) << c.text;
  EXPECT_EQ(c.lines[0][2], 1);
  expect_contiguous(c, p);
  // Free-form writing of three integers.
  char expect[64];
  std::snprintf(expect, sizeof expect, " %11d %11d %11d\r\n", 2, static_cast<int>(p.points.size()) + 1, 1);
  EXPECT_EQ(c.text, expect);
}

TEST(DrapelineRun, ClosedPolylineEndsWhereItBegan) {
  Drape d;
  d.grids([](float x, float y) { return 1.0f + 0.1f * x + 0.05f * y; });
  d.polylines = {{{-4, -4, 0}, {4, -4, 0}, {4, 4, 0}, {-4, 4, 0}, {-4, -4, 0}}, {{-3, 0.5f, 0}, {3, 0.5f, 0}}};
  d.write();
  const ProgramRun r = d.run();
  ASSERT_EQ(r.status, 0) << r.out;
  const PointFileData p = d.points();
  const CurveListData c = d.curves();
  ASSERT_EQ(c.lines.size(), 2u) << c.text;
  expect_contiguous(c, p);
  const Point a = p.points[static_cast<std::size_t>(c.lines[0][0] - 2)];
  const Point b = p.points[static_cast<std::size_t>(c.lines[0][1] - 2)];
  EXPECT_FLOAT_EQ(a.x, b.x);
  EXPECT_FLOAT_EQ(a.y, b.y);
  EXPECT_FLOAT_EQ(a.z, b.z);
  EXPECT_EQ(c.lines[1][2], 2);
  // The grid's heights: a plane, exact under linear interpolation.
  for (const Point& q : p.points) EXPECT_NEAR(q.z, 1.0f + 0.1f * q.x + 0.05f * q.y, 2e-4);
}

TEST(DrapelineRun, EmptyAndOnePointPolylinesGiveNoLine) {
  Drape d;
  d.grids(flat5);
  d.polylines = {{{-5, 0.5f, 0}, {5, 0.5f, 0}}, {}, {{1, 1, 0}}, {{2, 2, 0}, {2.0002f, 2, 0}}};
  d.write();
  const ProgramRun r = d.run();
  ASSERT_EQ(r.status, 0) << r.out;
  const CurveListData c = d.curves();
  // The empty polyline moves no counter; the one-point and the too-short
  // polylines count but name no point, so they give no line.
  ASSERT_EQ(c.lines.size(), 1u) << c.text;
  EXPECT_NE(r.out.find(" //  --->            3\n  \n"), std::string::npos) << r.out;
  expect_contiguous(c, d.points());
}

TEST(DrapelineRun, MissingGridIsErrorEleven) {
  Drape d;
  d.grids(flat5);
  d.write();
  std::remove(d.zone.tmp_path("usi.x").c_str());
  const ProgramRun r = d.run();
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Fichier $TMP/usi.x"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Stop - Program terminated."), std::string::npos);
  EXPECT_TRUE(d.exists("erreur.tmp"));
  const std::string log = d.zone.read_file(d.zone.tmp_path("qrlerror.prg"));
  EXPECT_NE(log.find("Fichier $TMP/usi.x"), std::string::npos) << log;
}

TEST(DrapelineRun, BadInputsStopInOrder) {
  const struct {
    const char* name;
    std::function<void(Drape&)> spoil;
    const char* text;
  } cases[] = {
      {"grid cut inside a line",
       [](Drape& d) {
         auto recs = grid_records(d.gx);
         recs.resize(recs.size() - 3);
         write_segmented(d.zone.tmp_path("usi.x"), recs);
       },
       "Fichier $TMP/usi.x"},
      {"grid line with no end record",
       [](Drape& d) {
         auto recs = grid_records(d.gy);
         recs.erase(recs.begin() + 1 + static_cast<long>(d.gy[0].pairs.size()) + 1);
         write_segmented(d.zone.tmp_path("usi.y"), recs);
       },
       "Fichier usi.y"},
      {"grid step 0", [](Drape& d) { write_pasgri(d.zone.tmp_path("pasgri.tmp"), 0.0f); }, "Fichier pasgri.tmp"},
      {"negative grid step", [](Drape& d) { write_pasgri(d.zone.tmp_path("pasgri.tmp"), -1.0f); },
       "Fichier pasgri.tmp"},
      {"polyline record too short",
       [](Drape& d) {
         write_segmented(d.zone.tmp_path("orient.tmp"), {{1, 1, 0}, {2, 2}, {99999, 99999, 99999}});
       },
       "Fichier orient.tmp"},
      {"facet model count beyond the file",
       [](Drape& d) {
         std::vector<float> dim(30, 0.0f);
         dim[0] = 5;  // five records named, two held
         dim[15] = 1;
         dim[16] = 2;
         write_raw_facet_files(d.zone, dim, {1, 0, 0, 1, 0, 0, 0});
       },
       "PROBLEME AVEC inibase"},
      {"level file damaged",
       [](Drape& d) {
         write_segmented(d.zone.tmp_path("niv1.tmp"), {{0, 0, 1, 0}, {1, 1, 1}});
       },
       "Fichier plan*.tmp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Drape d;
    d.grids(flat5);
    d.polylines = {{{-5, 0.5f, 0}, {5, 0.5f, 0}}};
    d.write();
    c.spoil(d);
    const ProgramRun r = d.run();
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(c.text), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Stop - Program terminated."), std::string::npos) << r.out;
    EXPECT_TRUE(d.exists("erreur.tmp"));
  }
}

TEST(DrapelineRun, LevelFilesFromTheFirstOnly) {
  // A contour at level 7 across the polyline's path.
  // Three contours across the polyline's path, levels 7 to 7.2 (a single
  // level crossing is thinned away with its neighbours).
  const std::vector<std::vector<Point>> contour = {
      {{0.3f, -10, 7}, {0.3f, 10, 7}}, {{0.8f, -10, 7.1f}, {0.8f, 10, 7.1f}}, {{1.3f, -10, 7.2f}, {1.3f, 10, 7.2f}}};
  Drape with2;
  with2.grids(flat5);
  with2.polylines = {{{-5, 0.5f, 0}, {5, 0.5f, 0}}};
  with2.write();
  write_levels(with2.zone.tmp_path("niv2.tmp"), contour);
  Drape none;
  none.grids(flat5);
  none.polylines = with2.polylines;
  none.write();
  ASSERT_EQ(with2.run().status, 0);
  ASSERT_EQ(none.run().status, 0);
  EXPECT_EQ(read_bytes(with2.zone.tmp_path("qrlcon.res")), read_bytes(none.zone.tmp_path("qrlcon.res")));

  Drape with1;
  with1.grids(flat5);
  with1.polylines = with2.polylines;
  with1.write();
  write_levels(with1.zone.tmp_path("niv1.tmp"), contour);
  ASSERT_EQ(with1.run().status, 0);
  bool level = false;
  for (const Point& q : with1.points().points) level = level || std::fabs(q.z - 7.0f) < 1e-4;
  EXPECT_TRUE(level);
}

TEST(DrapelineRun, LevelEdgeBetweenFilesIsNoContour) {
  // The last point of niv1 and the first of niv2 share a level: joined,
  // they would cross the polyline at x = 0.
  Drape d;
  d.grids(flat5);
  d.polylines = {{{-5, 0.5f, 0}, {5, 0.5f, 0}}};
  d.write();
  write_levels(d.zone.tmp_path("niv1.tmp"), {{{-15, -15, 9}, {0, -10, 9}}});
  write_levels(d.zone.tmp_path("niv2.tmp"), {{{0, 10, 9}, {15, 15, 9}}});
  ASSERT_EQ(d.run().status, 0);
  for (const Point& q : d.points().points) EXPECT_FLOAT_EQ(q.z, 5.0f);
}

TEST(DrapelineRun, SpilledGridGivesTheGridsHeights) {
  // 400 lines of constant x of 401 points: from line 370 on, usi1.tmp.
  auto plane = [](float x, float y) { return 2.0f + 0.01f * x - 0.02f * y; };
  Drape big;
  big.step = 1.0f;
  big.gx = grid_lines(true, 0, 399, -200, 200, 1.0f, plane);
  big.gy = grid_lines(false, -20, 20, 350, 399, 1.0f, plane);
  big.polylines = {{{380.2f, -5.3f, 0}, {390.7f, 6.1f, 0}, {384.4f, 9.8f, 0}}};
  big.write();
  ProgramRun r = big.run();
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_FALSE(big.exists("usi1.tmp"));
  EXPECT_FALSE(big.exists("usi2.tmp"));
  // The same lines held in memory.
  Drape small;
  small.gx.assign(big.gx.begin() + 360, big.gx.end());
  small.gy = big.gy;
  small.polylines = big.polylines;
  small.write();
  r = small.run();
  ASSERT_EQ(r.status, 0) << r.out;
  const PointFileData a = big.points(), b = small.points();
  ASSERT_GT(a.points.size(), 10u);
  EXPECT_EQ(read_bytes(big.zone.tmp_path("qrlcon.res")), read_bytes(small.zone.tmp_path("qrlcon.res")));
  EXPECT_EQ(big.curves().text, small.curves().text);
  for (const Point& q : a.points) EXPECT_NEAR(q.z, plane(q.x, q.y), 2e-4);
}

// z = 0.1 x - 0.2 y + 3 over [-30, 30]^2 as one facet.
Surface one_facet_plane() {
  Surface s;
  s.facets.push_back(Facet::polygon({{-30, -30, 6}, {30, -30, 12}, {30, 30, 0}, {-30, 30, -6}}));
  return s;
}

// Grids whose lines hold no pair near the polylines: every height comes
// from the facet base.
struct FacetOnly : Drape {
  FacetOnly() {
    surfaces.clear();
    step = 1.0f;
    gx.clear();
    gy.clear();
    for (int i = -15; i <= 15; ++i) {
      gx.push_back({static_cast<float>(i), {{1000, 0}, {1001, 0}}});
      gy.push_back({static_cast<float>(i), {{1000, 0}, {1001, 0}}});
    }
  }
};

TEST(DrapelineRun, HeightsFromTheFacetBaseWhereTheGridGivesNone) {
  // The edges are sampled with a margin of 0.06 on the tool's radius, so
  // near an edge the reader stands up to that much above the exact height:
  // the plane is one facet whose edges are far (within 0.001), the sphere's
  // are everywhere (within the margin, never below).
  const struct {
    const char* name;
    Surface surface;
    std::function<double(double, double, double)> height;  // x, y, tool radius
    double above;
  } cases[] = {
      {"plane", one_facet_plane(),
       [](double x, double y, double rr) { return 0.1 * x - 0.2 * y + 3.0 + rr * std::sqrt(1.0 + 0.01 + 0.04); },
       0.001},
      {"sphere", sphere_cap(0, 0, 0, 10, 90, 360),
       [](double x, double y, double rr) { return std::sqrt((10 + rr) * (10 + rr) - x * x - y * y); }, 0.07},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FacetOnly d;
    d.surfaces = {c.surface};
    d.polylines = {{{-4.3f, -2.1f, 0}, {3.9f, 1.7f, 0}, {1.1f, 4.2f, 0}}};
    d.write();
    const ProgramRun r = d.run();
    ASSERT_EQ(r.status, 0) << r.out;
    const PointFileData p = d.points();
    ASSERT_GE(p.points.size(), 8u);
    // The reader in this process, on the same zone and tool.
    int st = 0;
    facetreader::inibase(10, 11, st);
    ASSERT_EQ(st, 0);
    facetreader::inioutb(d.r, 0.0f, 0);
    int crossings = 0;
    for (const Point& q : p.points) {
      const double exact = c.height(q.x, q.y, d.r + 0.02);
      EXPECT_GE(q.z, exact - 0.001) << q.x << " " << q.y;
      EXPECT_LE(q.z, exact + c.above) << q.x << " " << q.y;
      // Grid crossings take the reader's height; the ends between two
      // crossings are interpolated.
      const bool crossing = std::fabs(q.x - std::round(q.x)) < 1e-4 || std::fabs(q.y - std::round(q.y)) < 1e-4;
      if (!crossing) continue;
      ++crossings;
      float z = 0;
      facetreader::calvalz(q.x, q.y, 0.02f, z, st);
      ASSERT_EQ(st, 0);
      EXPECT_NEAR(q.z, z, 0.001) << q.x << " " << q.y;
    }
    EXPECT_GE(crossings, 8);
    facetreader::facetreader_reset_for_tests();
  }
}

TEST(DrapelineRun, PointsOfOnePolylineStayInItsCurves) {
  // The part ends at x = 11. The first polyline's only segment leaves it:
  // its first grid crossing (x = 15, listed first) has no height and it
  // merges nothing, so it returns 0 after writing its start point.
  FacetOnly d;
  d.surfaces.clear();
  Surface s;
  s.facets.push_back(Facet::polygon({{-50, -50, 0}, {11, -50, 0}, {11, 50, 0}, {-50, 50, 0}}));
  d.surfaces.push_back(s);
  d.r = d.rt = 1.0f;
  d.gx = {{15, {{1000, 0}, {1001, 0}}}, {9, {{1000, 0}, {1001, 0}}}};
  d.gy.clear();
  d.polylines = {{{8, 0, 0}, {16, 0, 0}}, {{-5, 3, 0}, {5, 3, 0}}};
  d.write();
  const ProgramRun r = d.run();
  ASSERT_EQ(r.status, 0) << r.out;
  const CurveListData c = d.curves();
  ASSERT_EQ(c.lines.size(), 2u) << c.text;
  EXPECT_EQ(c.lines[0], (std::array<long long, 3>{2, 2, 1}));
  EXPECT_EQ(c.lines[1], (std::array<long long, 3>{3, 4, 2}));
  const PointFileData p = d.points();
  ASSERT_EQ(p.points.size(), 3u);
  EXPECT_FLOAT_EQ(p.points[0].x, 8);
  EXPECT_NEAR(p.points[0].z, 1.02f, 1e-4);
  EXPECT_FLOAT_EQ(p.points[2].x, 5);
}

TEST(DrapelineRun, LevelPointsBeyondThoseHeldAreReadAgain) {
  const std::vector<std::vector<Point>> contours = {
      {{0.3f, -10, 7}, {0.3f, 10, 7}}, {{0.8f, -10, 7.1f}, {0.8f, 10, 7.1f}}, {{1.3f, -10, 7.2f}, {1.3f, 10, 7.2f}}};
  Drape held, spilled;
  for (Drape* d : {&held, &spilled}) {
    d->grids(flat5);
    d->polylines = {{{-5, 0.5f, 0}, {5, 0.5f, 0}}, {{5, -0.5f, 0}, {-5, -0.5f, 0}}};
    d->write();
  }
  write_levels(held.zone.tmp_path("niv1.tmp"), contours);
  // 50,000 points that form no edge, then the contours.
  std::vector<std::vector<Point>> padded(1, std::vector<Point>(49999, Point{99999, 99999, 0}));
  padded.insert(padded.end(), contours.begin(), contours.end());
  write_levels(spilled.zone.tmp_path("niv1.tmp"), padded);
  ASSERT_EQ(held.run().status, 0);
  ASSERT_EQ(spilled.run().status, 0);
  EXPECT_FALSE(held.exists("cpniv.tmp"));
  EXPECT_TRUE(spilled.exists("cpniv.tmp"));
  EXPECT_EQ(read_bytes(held.zone.tmp_path("qrlcon.res")), read_bytes(spilled.zone.tmp_path("qrlcon.res")));
  bool level = false;
  for (const Point& q : spilled.points().points) level = level || std::fabs(q.z - 7.1f) < 1e-4;
  EXPECT_TRUE(level);
}

TEST(DrapelineRun, DrapedRasterLinkedByPasslink33) {
#ifndef PASSLINK33_PROGRAM
  GTEST_SKIP() << "passlink33 is not built";
#else
  // The sample pocket with two islands, a ball of radius 5 (tool path 1),
  // raster polylines over it; heights from the facet base at every grid
  // crossing and segment end.
  FacetOnly d;
  d.r = d.rt = 5.0f;
  d.step = 2.5f;
  d.gx.clear();
  d.gy.clear();
  for (float v = -130; v <= 130; v += 2.5f) d.gx.push_back({v, {{1000, 0}, {1001, 0}}});
  for (float v = -100; v <= 100; v += 2.5f) d.gy.push_back({v, {{1000, 0}, {1001, 0}}});
  for (int k = 0; k < 19; ++k) {
    std::vector<Point> pl;
    const float y = -90.0f + 10.0f * static_cast<float>(k) + 0.37f;
    for (int i = 0; i <= 50; ++i) {
      const float x = -125.0f + 5.0f * static_cast<float>(i) + 0.21f;
      pl.push_back({k % 2 == 0 ? x : -x, y, 0});
    }
    d.polylines.push_back(pl);
  }
  ParFile par = linking_parameters(5.0f, 5.0f);
  par.numbers[17] = -10000.0f;
  const std::vector<Surface> part = machined_part_surfaces();
  write_linking_zone(d.zone, par, 10.0f, &part);
  write_grid(d.zone.tmp_path("usi.x"), d.gx);
  write_grid(d.zone.tmp_path("usi.y"), d.gy);
  write_orient(d.zone.tmp_path("orient.tmp"), d.polylines);
  write_pasgri(d.zone.tmp_path("pasgri.tmp"), d.step);
  ProgramRun r = d.run();
  ASSERT_EQ(r.status, 0) << r.out;
  ASSERT_FALSE(d.exists("erreur.tmp")) << r.out;
  const PointFileData p = d.points();
  const CurveListData c = d.curves();
  ASSERT_EQ(c.lines.size(), 19u) << c.text;
  expect_contiguous(c, p);

  // The zone's own part database and units, not those of an earlier test.
  partmodel::partbase_reset_for_tests();
  partmodel::units_reset_for_tests();
  int st = 0;
  facetreader::inibase(10, 11, st);
  ASSERT_EQ(st, 0);
  facetreader::inioutb(5.0f, 0.0f, 1);
  auto tool = [&](float x, float y) {
    float z = 0;
    int s = 0;
    facetreader::calvalz(x, y, 0.0f, z, s);
    EXPECT_EQ(s, 0);
    return z;
  };
  for (const Point& q : p.points) EXPECT_GE(q.z, tool(q.x, q.y) - 0.001f) << q.x << " " << q.y;

  r = run_in_zone(d.zone, PASSLINK33_PROGRAM);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_FALSE(d.exists("erreur.tmp")) << r.out;
  const ResFile res = read_result(d.zone.tmp_path("qrlcon.sup"));
  ASSERT_TRUE(res.ok);
  ASSERT_GT(res.records.size(), p.points.size() / 2);
  int cuts = 0;
  for (const ResRecord& q : res.records) {
    if (q.z >= 90000.0f) continue;
    cuts += q.code == -1003 ? 1 : 0;
    EXPECT_GE(q.z, tool(q.x, q.y) - 0.001f) << q.x << " " << q.y << " code " << q.code;
  }
  EXPECT_GT(cuts, 0);
  facetreader::facetreader_reset_for_tests();
#endif
}

TEST(DrapelineRun, CrossingsWithoutHeightBreakTheCurve) {
  // Two flat faces at z = 0 with a gap from x = 0 to 6: the crossings over
  // the gap have no height from the grid nor from the facet base.
  FacetOnly d;
  d.surfaces.clear();
  Surface s;
  s.facets.push_back(Facet::polygon({{-50, -50, 0}, {0, -50, 0}, {0, 50, 0}, {-50, 50, 0}}));
  s.facets.push_back(Facet::polygon({{6, -50, 0}, {50, -50, 0}, {50, 50, 0}, {6, 50, 0}}));
  d.surfaces.push_back(s);
  d.r = d.rt = 0.5f;
  d.polylines = {{{-7.3f, 0.5f, 0}, {13.6f, 0.5f, 0}}};
  d.write();
  const ProgramRun r = d.run();
  ASSERT_EQ(r.status, 0) << r.out;
  const CurveListData c = d.curves();
  const PointFileData p = d.points();
  ASSERT_EQ(c.lines.size(), 2u) << c.text;
  EXPECT_EQ(c.lines[0][2], 1);
  EXPECT_EQ(c.lines[1][2], 1);
  expect_contiguous(c, p);
  for (const Point& q : p.points) {
    EXPECT_TRUE(q.x <= 0.6f || q.x >= 5.4f) << q.x;
    EXPECT_GE(q.z, 0.52f - 1e-4);
    EXPECT_LE(q.z, 0.52f + 0.07f);  // the margin near the faces' edges
  }
  EXPECT_LE(p.points[static_cast<std::size_t>(c.lines[0][1] - 2)].x, 0.6f);
  EXPECT_GE(p.points[static_cast<std::size_t>(c.lines[1][0] - 2)].x, 5.4f);
}

TEST(DrapelineRun, GridLineNotAscendingGivesNoHeight) {
  // Lines of constant x at the tool's height 4 over the plane z = 3, the one
  // at x = 1 listed downwards: it brackets nothing, so its crossing takes
  // the facet base's height (with the extra radius 0.02).
  Drape d;
  d.surfaces = {tilted_plane(0, 0, 3, 50, 1)};
  d.r = d.rt = 1.0f;
  for (int i = -5; i <= 5; ++i) {
    GridLineSpec l{static_cast<float>(i), {}};
    for (int j = -5; j <= 5; ++j) l.pairs.push_back({static_cast<float>(i == 1 ? -j : j), 4});
    d.gx.push_back(l);
  }
  d.polylines = {{{-2.5f, 0.5f, 0}, {3.5f, 0.5f, 0}}};
  d.write();
  ASSERT_EQ(d.run().status, 0);
  bool facet = false;
  for (const Point& q : d.points().points) {
    if (std::fabs(q.x - 1.0f) < 1e-4) {
      facet = true;
      EXPECT_GE(q.z, 4.02f - 1e-4);
      EXPECT_LE(q.z, 4.02f + 0.07f);
    } else if (std::fabs(q.x - std::round(q.x)) < 1e-4) {
      EXPECT_FLOAT_EQ(q.z, 4.0f);
    }
  }
  EXPECT_TRUE(facet);
}

TEST(DrapelineRun, StopKeepsWhatWasWritten) {
  // The second polyline holds 5001 points: error 100 at its last point,
  // after the first polyline was draped and listed.
  Drape d;
  d.grids(flat5);
  std::vector<Point> many;
  for (int i = 0; i <= 5000; ++i) many.push_back({-5.0f + 0.002f * static_cast<float>(i), 1.5f, 0});
  d.polylines = {{{-5, 0.5f, 0}, {5, 0.5f, 0}}, many};
  d.write();
  const ProgramRun r = d.run();
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("TABLEAU points"), std::string::npos) << r.out;
  EXPECT_TRUE(d.exists("erreur.tmp"));
  const PointFileData p = d.points();
  const CurveListData c = d.curves();
  ASSERT_EQ(c.lines.size(), 1u) << c.text;
  ASSERT_GE(p.points.size(), 3u);
  expect_contiguous(c, p);
}

}  // namespace
