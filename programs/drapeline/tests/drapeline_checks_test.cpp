// Hostile and odd inputs run against the real drapeline, and the contract of
// its outputs: records contiguous from 2, every line naming points, nothing
// after the last curve, every point on its polyline and not below the tool.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "partmodel/partbase.h"
#include "partmodel/units.h"
#include "programs/drapeline/drapestate.h"
#include "programs/drapeline/drapseg.h"
#include "programs/drapeline/facetreader.h"
#include "testing/drape_fixture.h"
#include "testing/facet_fixture.h"
#include "testing/linking_fixture.h"
#include "testing/zone_fixture.h"

namespace {

using namespace qrltesting;

const std::string kDrape = DRAPELINE_PROGRAM;
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
const char* const kStop = "Stop - Program terminated.";

float flat5(float, float) { return 5.0f; }

// A flat part at z = 4 over [-30, 30]^2, a ball of radius 1 (tool height 5
// plus the extra radius 0.02), grids at the tool height 5 over [-20, 20]^2.
struct Zone {
  ZoneFixture zone;
  float r = 1.0f;
  float step = 1.0f;
  std::vector<Surface> surfaces;
  std::vector<GridLineSpec> gx, gy;
  std::vector<std::vector<Point>> polylines;

  Zone() {
    surfaces.push_back(tilted_plane(0, 0, 4, 30, 2));
    gx = grid_lines(true, -20, 20, -20, 20, step, flat5);
    gy = grid_lines(false, -20, 20, -20, 20, step, flat5);
    polylines = {{{-5, 0.5f, 0}, {5, 0.5f, 0}}};
  }
  void write() {
    write_drape_par(zone, 0, r, r, 0.0f);
    zone.write_facet_model(surfaces);
    write_grid(zone.tmp_path("usi.x"), gx);
    write_grid(zone.tmp_path("usi.y"), gy);
    write_orient(zone.tmp_path("orient.tmp"), polylines);
    write_pasgri(zone.tmp_path("pasgri.tmp"), step);
  }
  ProgramRun run() { return run_in_zone(zone, kDrape); }
  // The first polyline with the point q inserted after its first point.
  void insert_point(Point q) {
    polylines[0].insert(polylines[0].begin() + 1, q);
    write_orient(zone.tmp_path("orient.tmp"), polylines);
  }
  bool exists(const std::string& name) {
    std::FILE* f = std::fopen(zone.tmp_path(name).c_str(), "rb");
    if (f) std::fclose(f);
    return f != nullptr;
  }
  PointFileData points() { return read_point_file(zone.tmp_path("qrlcon.res")); }
  CurveListData curves() { return read_curve_list(zone.tmp_path("qrlcon.tab")); }
};

// The output contract: the header record, zero pads, every line three
// integers naming at least one point, the lines contiguous from record 2 to
// the last record, no line after the last point.
void expect_contract(const PointFileData& p, const CurveListData& c) {
  ASSERT_TRUE(p.ok);
  ASSERT_TRUE(c.ok) << c.text;
  EXPECT_EQ(p.header, 0.0f);
  EXPECT_FALSE(p.nonzero_pad);
  long long next = 2;
  for (const auto& l : c.lines) {
    EXPECT_EQ(l[0], next) << c.text;
    EXPECT_GE(l[1], l[0]) << "a line naming no point\n" << c.text;
    next = l[1] + 1;
  }
  EXPECT_EQ(next, static_cast<long long>(p.points.size()) + 2) << c.text;
}

// XY distance from q to the nearest segment of the polylines (projected
// from each end in turn, so that a huge segment keeps its precision near
// both ends).
double off_polyline(const Point& q, const std::vector<std::vector<Point>>& polylines) {
  auto from = [&](const Point& a, const Point& b) {
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y, l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? ((q.x - double(a.x)) * dx + (q.y - double(a.y)) * dy) / l2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(q.x - (a.x + t * dx), q.y - (a.y + t * dy));
  };
  double best = 1e300;
  for (const auto& pl : polylines)
    for (std::size_t i = 0; i + 1 < pl.size(); ++i)
      best = std::min({best, from(pl[i], pl[i + 1]), from(pl[i + 1], pl[i])});
  return best;
}

TEST(DrapelineChecks, HostileInputsStopInOrderOrKeepTheContract) {
  // stop: the error text of an orderly stop (status 0, run marker kept);
  // nullptr: a normal end whose outputs keep the contract, every point on
  // a polyline and at or above the tool height 5 (the grids' and the flat
  // part's with the extra radius), never more than the sampling margin.
  const struct {
    const char* name;
    std::function<void(Zone&)> spoil;
    const char* stop;
    int min_points;
  } cases[] = {
      {"a NaN x",
       [](Zone& d) {
         d.insert_point({kNaN, 0.5f, 0});
       },
       "Fichier orient.tmp", 0},
      {"a NaN y",
       [](Zone& d) {
         d.insert_point({0, kNaN, 0});
       },
       "Fichier orient.tmp", 0},
      {"an x of -inf",
       [](Zone& d) {
         d.insert_point({-kInf, 0.5f, 0});
       },
       "Fichier orient.tmp", 0},
      {"a y of +inf",
       [](Zone& d) {
         d.insert_point({0, kInf, 0});
       },
       "Fichier orient.tmp", 0},
      // Squared differences beyond single precision: the segment's frame
      // is still a frame, the points lie on the polyline.
      {"a y of 1e30",
       [](Zone& d) {
         d.insert_point({0, 1e30f, 0});
       },
       nullptr, 20},
      {"an x of -1e30",
       [](Zone& d) {
         d.insert_point({-1e30f, 0.5f, 0});
       },
       nullptr, 20},
      {"segments of no length",
       [](Zone& d) {
         d.polylines = {{{-5, 0.5f, 0}, {-5, 0.5f, 0}, {0, 0.5f, 0}, {0, 0.5f, 0}, {5, 0.5f, 0}, {5, 0.5f, 0}},
                        {{1, 1, 0}, {1, 1, 0}, {1, 1, 0}}};
         write_orient(d.zone.tmp_path("orient.tmp"), d.polylines);
       },
       nullptr, 11},
      {"outside the grids and the part",
       [](Zone& d) {
         d.polylines = {{{100, 100, 0}, {110, 105, 0}}};
         write_orient(d.zone.tmp_path("orient.tmp"), d.polylines);
       },
       nullptr, 0},
      {"points with no end record",
       [](Zone& d) {
         auto recs = orient_records(d.polylines);
         recs.push_back({1, 1, 0});
         recs.push_back({2, 1, 0});
         write_segmented(d.zone.tmp_path("orient.tmp"), recs);
       },
       "Fichier orient.tmp", 0},
      {"polyline file cut inside a record",
       [](Zone& d) {
         auto b = segmented_reals(orient_records(d.polylines));
         b.resize(b.size() - 6);
         write_bytes(d.zone.tmp_path("orient.tmp"), b);
       },
       "Fichier orient.tmp", 0},
      {"polyline file not segmented",
       [](Zone& d) {
         write_bytes(d.zone.tmp_path("orient.tmp"), {1, 2, 3, 4});
       },
       "Fichier orient.tmp", 0},
      {"grid file cut inside a record",
       [](Zone& d) {
         auto b = segmented_reals(grid_records(d.gx));
         b.resize(b.size() / 2);
         write_bytes(d.zone.tmp_path("usi.x"), b);
       },
       "Fichier $TMP/usi.x", 0},
      {"last grid line with no end record",
       [](Zone& d) {
         auto recs = grid_records(d.gy);
         recs.pop_back();
         write_segmented(d.zone.tmp_path("usi.y"), recs);
       },
       "Fichier usi.y", 0},
      // A grid value that is no number would drop its crossings unseen.
      {"a grid height NaN",
       [](Zone& d) {
         d.gx[20].pairs[20][1] = kNaN;
         write_grid(d.zone.tmp_path("usi.x"), d.gx);
       },
       "Fichier $TMP/usi.x", 0},
      {"a grid height -inf",
       [](Zone& d) {
         d.gy[3].pairs[7][1] = -kInf;
         write_grid(d.zone.tmp_path("usi.y"), d.gy);
       },
       "Fichier usi.y", 0},
      {"a grid line value NaN",
       [](Zone& d) {
         d.gy[20].value = kNaN;
         write_grid(d.zone.tmp_path("usi.y"), d.gy);
       },
       "Fichier usi.y", 0},
      {"a grid line value +inf (never inside a segment's box)",
       [](Zone& d) {
         d.gx[20].value = kInf;
         write_grid(d.zone.tmp_path("usi.x"), d.gx);
       },
       nullptr, 11},
      // No byte at all is damaged as a wrong lead byte is; a file of the
      // lead byte alone holds no record.
      {"orient.tmp of 0 bytes", [](Zone& d) { write_bytes(d.zone.tmp_path("orient.tmp"), {}); }, "Fichier orient.tmp",
       0},
      {"niv1.tmp of 0 bytes", [](Zone& d) { write_bytes(d.zone.tmp_path("niv1.tmp"), {}); }, "Fichier plan*.tmp", 0},
      {"niv2.tmp of 0 bytes",
       [](Zone& d) {
         write_levels(d.zone.tmp_path("niv1.tmp"), {{{0, -9, 7}, {0, 9, 7}}});
         write_bytes(d.zone.tmp_path("niv2.tmp"), {});
       },
       "Fichier plan*.tmp", 0},
      {"niv1.tmp of the lead byte alone", [](Zone& d) { write_bytes(d.zone.tmp_path("niv1.tmp"), {75}); }, nullptr, 11},
      // A tool of negative radius is refused; a negative allowance with a
      // positive radius is an ordinary tool.
      {"tool of radius -2", [](Zone& d) { write_drape_par(d.zone, 0, -2.0f, -2.0f, 0.0f); },
       "sub drapeline outil.par tool", 0},
      {"tool radius -2 with a corner radius 1", [](Zone& d) { write_drape_par(d.zone, 0, 1.0f, -2.0f, 0.0f); },
       "sub drapeline outil.par tool", 0},
      {"allowance -0.5 with radius 1", [](Zone& d) { write_drape_par(d.zone, 0, 1.0f, 1.0f, -0.5f); }, nullptr, 11},
      {"grid positions NaN",
       [](Zone& d) {
         for (auto& l : d.gx)
           for (auto& p : l.pairs) p[0] = kNaN;
         write_grid(d.zone.tmp_path("usi.x"), d.gx);
       },
       nullptr, 11},
      {"level file of one point",
       [](Zone& d) {
         write_levels(d.zone.tmp_path("niv1.tmp"), {{{0, 0, 7}}});
       },
       nullptr, 11},
      {"level points NaN",
       [](Zone& d) {
         write_levels(d.zone.tmp_path("niv1.tmp"), {{{kNaN, -9, 7}, {0, kNaN, 7}, {0, 9, 7}}});
       },
       nullptr, 11},
      {"level file cut inside a record",
       [](Zone& d) {
         auto b = segmented_reals({{0, -10, 7, 0}, {0, 10, 7, 0}});
         b.resize(b.size() - 5);
         write_bytes(d.zone.tmp_path("niv1.tmp"), b);
       },
       "Fichier plan*.tmp", 0},
      {"grid step 0", [](Zone& d) { write_pasgri(d.zone.tmp_path("pasgri.tmp"), 0.0f); }, "Fichier pasgri.tmp", 0},
      {"grid step -2.5", [](Zone& d) { write_pasgri(d.zone.tmp_path("pasgri.tmp"), -2.5f); }, "Fichier pasgri.tmp", 0},
      {"grid step beyond a real", [](Zone& d) { d.zone.write_file(d.zone.tmp_path("pasgri.tmp"), "1e39\r\n"); },
       "Fichier pasgri.tmp", 0},
      // A huge step keeps every crossing; the extension stays finite.
      {"grid step 1e30", [](Zone& d) { write_pasgri(d.zone.tmp_path("pasgri.tmp"), 1e30f); }, nullptr, 11},
      {"grid step 3e38", [](Zone& d) { write_pasgri(d.zone.tmp_path("pasgri.tmp"), 3e38f); }, nullptr, 2},
      {"more than 5000 grid crossings",
       [](Zone& d) {
         std::vector<GridLineSpec> lines;
         for (int i = 0; i < 6000; ++i) lines.push_back({-3.0f + 0.001f * static_cast<float>(i), {{-5, 5}, {5, 5}}});
         write_grid(d.zone.tmp_path("usi.x"), lines);
       },
       "TABLEAU resusi", 0},
      {"no base.dim", [](Zone& d) { std::remove(d.zone.zone_path("base.dim").c_str()); }, "PROBLEME AVEC inibase", 0},
      // A model that cannot be verified against is never taken for empty
      // ground: error 11 naming the file.
      {"no basepart.bas", [](Zone& d) { std::remove(d.zone.zone_path("basepart.bas").c_str()); }, "sub inibase", 0},
      {"a part 600 away from the machining window",
       [](Zone& d) {
         Surface far;
         far.facets.push_back(Facet::polygon({{600, 0, 4}, {640, 0, 4}, {640, 40, 4}, {600, 40, 4}}));
         d.zone.write_facet_model({far});
       },
       "sub inioutb", 0},
      {"no base.res", [](Zone& d) { std::remove(d.zone.zone_path("base.res").c_str()); }, "PROBLEME AVEC inibase", 0},
      {"no usi.y", [](Zone& d) { std::remove(d.zone.tmp_path("usi.y").c_str()); }, "Fichier usi.y", 0},
      {"no orient.tmp", [](Zone& d) { std::remove(d.zone.tmp_path("orient.tmp").c_str()); }, "Fichier orient.tmp", 0},
      {"no pasgri.tmp", [](Zone& d) { std::remove(d.zone.tmp_path("pasgri.tmp").c_str()); }, "Fichier pasgri.tmp", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Zone d;
    d.write();
    c.spoil(d);
    const ProgramRun r = d.run();
    EXPECT_EQ(r.status, 0) << r.out;
    if (c.stop) {
      EXPECT_NE(r.out.find(c.stop), std::string::npos) << r.out;
      EXPECT_NE(r.out.find(kStop), std::string::npos) << r.out;
      EXPECT_TRUE(d.exists("erreur.tmp"));
      continue;
    }
    EXPECT_EQ(r.out.find(kStop), std::string::npos) << r.out;
    EXPECT_FALSE(d.exists("erreur.tmp"));
    const PointFileData p = d.points();
    expect_contract(p, d.curves());
    EXPECT_GE(static_cast<int>(p.points.size()), c.min_points);
    for (const Point& q : p.points) {
      EXPECT_LE(off_polyline(q, d.polylines), 0.01) << q.x << " " << q.y;
      EXPECT_GE(q.z, 5.0f - 1e-4f) << q.x << " " << q.y;
      EXPECT_LE(q.z, 5.02f + 0.07f) << q.x << " " << q.y;
    }
  }
}

TEST(DrapelineChecks, StopInsideACurveKeepsItsPointsDrapedBeforeIt) {
  // The second polyline's second segment crosses 6,000 lines of usi.x (more
  // than a segment holds: error 100): the points of its first segment, draped
  // before the stop, stay in qrlcon.res after the first curve's, unlisted.
  Zone d;
  for (int i = 0; i < 6000; ++i) d.gx.push_back({10.0f + 0.001f * static_cast<float>(i), {{-20, 5}, {20, 5}}});
  std::sort(d.gx.begin(), d.gx.end(), [](const GridLineSpec& a, const GridLineSpec& b) { return a.value < b.value; });
  d.polylines.push_back({{-5, 1.5f, 0}, {5, 1.5f, 0}, {17, 1.5f, 0}});
  d.write();
  const ProgramRun r = d.run();
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("TABLEAU resusi"), std::string::npos) << r.out;
  EXPECT_TRUE(d.exists("erreur.tmp"));
  const PointFileData p = d.points();
  const CurveListData c = d.curves();
  ASSERT_TRUE(p.ok);
  ASSERT_EQ(c.lines.size(), 1u) << c.text;
  const long long listed = c.lines[0][1] - 1;
  int second = 0;
  for (std::size_t i = static_cast<std::size_t>(listed); i < p.points.size(); ++i) {
    EXPECT_NEAR(p.points[i].y, 1.5f, 1e-4f);
    EXPECT_LE(p.points[i].x, 5.0f + 1e-4f);
    ++second;
  }
  EXPECT_GE(second, 10);
}

TEST(DrapelineChecks, InputsThatExistButCannotBeOpened) {
  // The file service's open of an existing file that cannot be opened is
  // an unhandled file error: exit status 1 with its message, run marker
  // kept, nothing draped.
  for (const char* name : {"niv1.tmp", "usi.x", "orient.tmp"}) {
    SCOPED_TRACE(name);
    Zone d;
    d.write();
    std::remove(d.zone.tmp_path(name).c_str());
    ASSERT_EQ(::mkdir(d.zone.tmp_path(name).c_str(), 0755), 0);
    const ProgramRun r = d.run();
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("cannot open file"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(name), std::string::npos) << r.out;
    EXPECT_TRUE(d.exists("erreur.tmp"));
  }
}

TEST(DrapelineChecks, DrapedOverASphereNeverBelowTheTool) {
  // A sphere of radius 10 and grids whose lines give no height there: every
  // point from the facet base, for a ball and bull-nose tools (corner r,
  // corner centres at R from the axis). The corner centre stands at
  // sqrt((10 + r)^2 - (rho - R)^2), or 10 + r where the flat bottom (rho
  // within R) rests on the pole; at most the sampling margin above, times
  // the slope factor.
  const struct { float corner, radius; } tools[] = {{2.0f, 2.0f}, {1.0f, 3.0f}, {0.5f, 4.0f}};
  for (const auto& t : tools) {
    SCOPED_TRACE(t.radius);
    Zone d;
    d.surfaces = {sphere_cap(0, 0, 0, 10, 40, 80)};
    d.gx.clear();
    d.gy.clear();
    for (int i = -15; i <= 15; ++i) {
      d.gx.push_back({static_cast<float>(i), {{1000, 0}, {1001, 0}}});
      d.gy.push_back({static_cast<float>(i), {{1000, 0}, {1001, 0}}});
    }
    d.polylines = {{{-5.3f, -2.1f, 0}, {4.9f, 1.7f, 0}, {1.1f, 5.2f, 0}, {-3.7f, 0.4f, 0}},
                   {{-4.1f, 4.1f, 0}, {4.1f, -4.1f, 0}}};
    write_drape_par(d.zone, 0, t.corner, t.radius, 0.0f);
    d.zone.write_facet_model(d.surfaces);
    write_grid(d.zone.tmp_path("usi.x"), d.gx);
    write_grid(d.zone.tmp_path("usi.y"), d.gy);
    write_orient(d.zone.tmp_path("orient.tmp"), d.polylines);
    write_pasgri(d.zone.tmp_path("pasgri.tmp"), d.step);
    const ProgramRun r = d.run();
    ASSERT_EQ(r.status, 0) << r.out;
    const PointFileData p = d.points();
    expect_contract(p, d.curves());
    ASSERT_GE(p.points.size(), 30u);
    const double rr = t.corner + 0.02, R = t.radius - t.corner;
    for (const Point& q : p.points) {
      const double rho = std::hypot(q.x, q.y);
      const double e = rho <= R ? 10 + rr : std::sqrt((10 + rr) * (10 + rr) - (rho - R) * (rho - R));
      EXPECT_GE(q.z, e - 0.001) << q.x << " " << q.y;
      EXPECT_LE(q.z, e + 0.065 * (10 + rr) / std::max(e, 1.0)) << q.x << " " << q.y;
    }
  }
}

TEST(DrapelineChecks, GridLinesStrictlyInsideTheBox) {
  // Lines listed out of order, two of one value: those strictly between the
  // limits, in line order; a line on a limit is not crossed.
  drapeline::Grid g;
  for (float v : {3.0f, 1.0f, 2.0f, 2.5f, 2.0f, 4.0f}) {
    drapeline::GridLine l;
    l.value = v;
    g.lines.push_back(l);
    g.by_value.push_back(static_cast<int>(g.by_value.size()));
  }
  std::stable_sort(g.by_value.begin(), g.by_value.end(), [&](int a, int b) {
    return g.lines[static_cast<std::size_t>(a)].value < g.lines[static_cast<std::size_t>(b)].value;
  });
  const struct {
    float lo, hi;
    std::vector<int> want;
  } cases[] = {{1, 3, {2, 3, 4}},    {0.5f, 4.5f, {0, 1, 2, 3, 4, 5}},
               {2, 2.5f, {}},        {2.5f, 3.0f, {}},
               {1.9f, 2.1f, {2, 4}}, {5, 6, {}}};
  std::vector<int> got;
  for (const auto& c : cases) {
    g.lines_between(c.lo, c.hi, got);
    EXPECT_EQ(got, c.want) << c.lo << " " << c.hi;
  }
}

TEST(DrapelineChecks, SegmentFrameOfHugeCoordinates) {
  // Squared differences beyond single precision (and below it): still a
  // unit frame, and a point goes there and back.
  const struct {
    float x1, y1, x2, y2;
  } cases[] = {{-5, 0.5f, 0, 1e30f}, {-1e30f, 0.5f, 5, 0.5f}, {0, 0, 3e-30f, 4e-30f}, {1, 2, 4, 6}};
  for (const auto& c : cases) {
    float m[9];
    facetreader::repseg(c.x1, c.y1, c.x2, c.y2, m);
    EXPECT_NEAR(m[3] * m[3] + m[4] * m[4], 1.0f, 1e-6) << c.x2 << " " << c.y2;
    float a, b, z, x, y, w;
    facetreader::versloc(c.x1, c.y1, 2.0f, a, b, z, m);
    facetreader::versglob(a, b, z, x, y, w, m);
    EXPECT_NEAR(x, c.x1, 1e-3f * (1.0f + std::fabs(c.x1)));
    EXPECT_NEAR(y, c.y1, 1e-3f * (1.0f + std::fabs(c.y1)));
    EXPECT_FLOAT_EQ(w, 2.0f);
  }
}

TEST(DrapelineChecks, PolylineLeavingThePartEndsWhereItLeaves) {
  // The grid of constant x reaches x = 29, the part x = 30; the last
  // segment of the first polyline ends at x = 40 where nothing is touched,
  // so no closing point is written: the end of the segment before (x = 20)
  // would turn the curve back over x = 21 to 29.
  Zone d;
  d.gx = grid_lines(true, -20, 29, -20, 20, 1.0f, flat5);
  d.polylines = {{{-10, 0.5f, 0}, {20, 0.5f, 0}, {40, 0.5f, 0}}, {{-10, 2.5f, 0}, {40, 2.5f, 0}}};
  d.write();
  const ProgramRun r = d.run();
  ASSERT_EQ(r.status, 0) << r.out;
  const PointFileData p = d.points();
  const CurveListData c = d.curves();
  expect_contract(p, c);
  ASSERT_EQ(c.lines.size(), 2u) << c.text;
  for (const auto& l : c.lines) {
    // Each curve runs forward in x and ends over the last grid line.
    for (long long k = l[0] + 1; k <= l[1]; ++k)
      EXPECT_GE(p.points[static_cast<std::size_t>(k - 2)].x, p.points[static_cast<std::size_t>(k - 3)].x) << k;
    EXPECT_FLOAT_EQ(p.points[static_cast<std::size_t>(l[1] - 2)].x, 29.0f);
  }
}

TEST(DrapelineChecks, LastVertexKeptWithNoMergedCrossing) {
  // Grids of no line: no segment merges a crossing, every height is the
  // facet base's; each vertex is written once, the last one as the
  // closing point.
  Zone d;
  d.gx.clear();
  d.gy.clear();
  d.polylines = {{{-10, 0.5f, 0}, {-3, 4, 0}, {6, -2, 0}, {12, 7, 0}}};
  d.write();
  const ProgramRun r = d.run();
  ASSERT_EQ(r.status, 0) << r.out;
  const PointFileData p = d.points();
  const CurveListData c = d.curves();
  expect_contract(p, c);
  ASSERT_EQ(p.points.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(p.points[i].x, d.polylines[0][i].x);
    EXPECT_FLOAT_EQ(p.points[i].y, d.polylines[0][i].y);
    EXPECT_NEAR(p.points[i].z, 5.02f, 1e-4);
  }
  EXPECT_EQ(c.text, "           2           5           1\r\n");
}

TEST(DrapelineChecks, ReorderedInputsGiveTheSameCurves) {
  // Grid lines listed by descending value, a level file of one point, and
  // more than 20,000 lines in a grid: the same draped points as the plain
  // zone (the dense grid over another place).
  Zone plain;
  plain.polylines = {{{-5, 0.5f, 0}, {5, 0.5f, 0}, {5, 6.5f, 0}}};
  plain.write();
  ASSERT_EQ(plain.run().status, 0);
  const auto want = read_bytes(plain.zone.tmp_path("qrlcon.res"));
  ASSERT_GT(want.size(), 16u * 10);

  Zone reordered;
  reordered.polylines = plain.polylines;
  std::reverse(reordered.gx.begin(), reordered.gx.end());
  std::reverse(reordered.gy.begin(), reordered.gy.end());
  reordered.write();
  write_levels(reordered.zone.tmp_path("niv1.tmp"), {{{0, 0, 7}}});
  ASSERT_EQ(reordered.run().status, 0);
  EXPECT_EQ(read_bytes(reordered.zone.tmp_path("qrlcon.res")), want);
  EXPECT_EQ(reordered.curves().text, plain.curves().text);

  Zone dense;
  dense.polylines = plain.polylines;
  for (int i = 0; i < 25000; ++i) dense.gy.push_back({1000.0f + 0.01f * static_cast<float>(i), {{-20, 5}, {20, 5}}});
  dense.write();
  ASSERT_EQ(dense.run().status, 0);
  EXPECT_EQ(read_bytes(dense.zone.tmp_path("qrlcon.res")), want);
}

TEST(DrapelineChecks, BothGridsSpillAndAStopLeavesTheSpillFiles) {
  // 400 lines of 401 points in each grid: the lines after the 370th (whose
  // end leaves 148,370 points in memory) go to usi1.tmp and usi2.tmp, 30
  // lines of 401 records. A normal end deletes both; a stop (a polyline of
  // 5001 points, after the first) leaves them, records (x, y, z, 0).
  auto plane = [](float x, float y) { return 2.0f + 0.01f * x - 0.02f * y; };
  Zone big;
  big.gx = grid_lines(true, 0, 399, 0, 400, 1.0f, plane);
  big.gy = grid_lines(false, 0, 399, 0, 400, 1.0f, plane);
  // The part far below: the grids give every height.
  big.surfaces = {tilted_plane(0.01, -0.02, -50.0, 500, 1)};
  big.polylines = {{{380.2f, 375.3f, 0}, {390.7f, 386.1f, 0}, {384.4f, 389.8f, 0}}};
  big.write();
  ProgramRun r = big.run();
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_FALSE(big.exists("usi1.tmp"));
  EXPECT_FALSE(big.exists("usi2.tmp"));
  const PointFileData p = big.points();
  expect_contract(p, big.curves());
  ASSERT_GT(p.points.size(), 20u);
  for (const Point& q : p.points) EXPECT_NEAR(q.z, plane(q.x, q.y), 3e-4) << q.x << " " << q.y;

  Zone held;
  held.gx.assign(big.gx.begin() + 360, big.gx.end());
  held.gy.assign(big.gy.begin() + 360, big.gy.end());
  held.surfaces = big.surfaces;
  held.polylines = big.polylines;
  held.write();
  ASSERT_EQ(held.run().status, 0);
  EXPECT_EQ(read_bytes(held.zone.tmp_path("qrlcon.res")), read_bytes(big.zone.tmp_path("qrlcon.res")));

  std::vector<Point> many;
  for (int i = 0; i <= 5000; ++i) many.push_back({380.0f + 0.002f * static_cast<float>(i), 381.5f, 0});
  big.polylines.push_back(many);
  write_orient(big.zone.tmp_path("orient.tmp"), big.polylines);
  r = big.run();
  EXPECT_NE(r.out.find("TABLEAU points"), std::string::npos) << r.out;
  for (const char* name : {"usi1.tmp", "usi2.tmp"}) {
    SCOPED_TRACE(name);
    const auto b = read_bytes(big.zone.tmp_path(name));
    ASSERT_EQ(b.size(), 30u * 401u * 16u);
    auto real = [&](std::size_t at) {
      float v;
      std::memcpy(&v, &b[at], 4);
      return v;
    };
    const bool x_lines = std::string(name) == "usi1.tmp";
    // Record 1: the first point of line 371 (value 370), at 0 along it.
    EXPECT_EQ(real(x_lines ? 0 : 4), 370.0f);
    EXPECT_EQ(real(x_lines ? 4 : 0), 0.0f);
    EXPECT_FLOAT_EQ(real(8), x_lines ? plane(370, 0) : plane(0, 370));
    EXPECT_EQ(real(12), 0.0f);
  }
}

TEST(DrapelineChecks, LongLevelEdgesKeepTheIndexSmall) {
  // Level edges that run corner to corner across the contours' box, among
  // short ones: held apart from the cells, so the index stays within 64
  // cells an edge (it held 600 million entries for 40,000 such points),
  // and the crossings are those of the full scan, in its order.
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(-8e4f, 8e4f), s(-50, 50);
  drapeline::Levels lv;
  for (int i = 0; i < 20000; ++i)
    lv.points.push_back(i % 2 ? drapeline::Row{8e4f, 8e4f - static_cast<float>(i), 7}
                              : drapeline::Row{-8e4f, -8e4f + static_cast<float>(i), 7});
  for (int c = 0; c < 2000; ++c) {
    lv.points.push_back({99999, 99999, 0});
    float x = s(rng), y = s(rng);
    for (int k = 0; k < 10; ++k) {
      lv.points.push_back({x, y, 3});
      x += s(rng) * 0.05f;
      y += s(rng) * 0.05f;
    }
  }
  lv.total = static_cast<std::int64_t>(lv.points.size());
  std::vector<drapeline::Row> got;
  std::size_t crossings = 0;
  for (int k = 0; k < 60; ++k) {
    const float x = k < 30 ? s(rng) : u(rng), y = k < 30 ? s(rng) : u(rng);
    const float e1[2] = {x, y}, e2[2] = {x + s(rng) * 0.2f, y + s(rng) * 0.2f};
    drapeline::intniv(lv, e1, e2, got);
    std::vector<drapeline::Row> want;
    for (std::size_t i = 1; i < lv.points.size(); ++i) {
      const drapeline::Row& p = lv.points[i - 1];
      const drapeline::Row& q = lv.points[i];
      if (p.a > 90000 || p.b > 90000 || q.a > 90000 || q.b > 90000 || p.c != q.c) continue;
      const float c[2] = {p.a, p.b}, d[2] = {q.a, q.b};
      int found = 0;
      float cx = 0, cy = 0;
      drapeline::interseg(found, e1, e2, c, d, cx, cy);
      if (found) want.push_back({cx, cy, p.c});
    }
    ASSERT_EQ(got.size(), want.size()) << k;
    for (std::size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(got[i].a, want[i].a);
      EXPECT_EQ(got[i].b, want[i].b);
      EXPECT_EQ(got[i].c, want[i].c);
    }
    crossings += want.size();
  }
  EXPECT_GT(crossings, 10000u);
  EXPECT_LE(lv.grid.entries(), 64u * lv.points.size());
  EXPECT_GE(lv.grid.wide().size(), 19999u);
}

TEST(DrapelineChecks, LongFacetsThroughTheIndexGiveTheFullWalksHeights) {
  // A fan of 6000 long slivers from one corner over a sloped square (each
  // covers most of the model's box) beside a sphere: the long blocks are
  // offered to every query apart from the index cells; heights as the walk
  // over every block gives them.
  ZoneFixture zone;
  partmodel::partbase_reset_for_tests();
  partmodel::units_reset_for_tests();
  Surface fan;
  const int n = 6000;
  auto at = [](double t) {
    return t < 1 ? Point{float(-50 + 100 * t), 50, float(0.1 * (100 * t))}
                 : Point{50, float(50 - 100 * (t - 1)), float(10 + 0.05 * 100 * (t - 1))};
  };
  for (int i = 0; i < n; ++i) {
    const Point a = at(2.0 * i / n), b = at(2.0 * (i + 1) / n);
    fan.facets.push_back(Facet::polygon({{-50, -50, 0}, a, b}));
  }
  zone.write_facet_model({fan, sphere_cap(0, 0, 5, 8, 10, 20)});
  int st = 0;
  facetreader::inibase(10, 11, st);
  ASSERT_EQ(st, 0);
  facetreader::inioutb(1.5f, 1.0f, 0);
  std::vector<float> with, without;
  for (bool idx : {true, false}) {
    facetreader::use_block_index(idx);
    auto& out = idx ? with : without;
    for (int i = 0; i < 300; ++i) {
      const float x = -49.0f + 0.327f * static_cast<float>(i), y = 49.0f - 0.331f * static_cast<float>((i * 7) % 300);
      float z = 0;
      facetreader::calvalz(x, y, 0.02f, z, st);
      EXPECT_EQ(st, 0);
      out.push_back(z);
    }
  }
  facetreader::use_block_index(true);
  facetreader::facetreader_reset_for_tests();
  partmodel::partbase_reset_for_tests();
  ASSERT_EQ(with.size(), without.size());
  int touched = 0;
  for (std::size_t i = 0; i < with.size(); ++i) {
    EXPECT_EQ(with[i], without[i]) << i;
    touched += with[i] > -90000.0f ? 1 : 0;
  }
  EXPECT_GT(touched, 250);
}

}  // namespace
