// Draped curves over steep parts: the rows that the merge and the writing
// drop leave chords between the points written; every chord must stand at
// or above the tool height the facet-base reader gives (with the extra
// radius) within 0.01, and curves where nothing was dropped are unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "partmodel/partbase.h"
#include "partmodel/units.h"
#include "programs/drapeline/facetreader.h"
#include "testing/drape_fixture.h"
#include "testing/dropcutter.h"
#include "testing/facet_fixture.h"
#include "testing/linking_fixture.h"
#include "testing/zone_fixture.h"

namespace {

using namespace qrltesting;

const std::string kDrape = DRAPELINE_PROGRAM;

// Heights from the facet base alone: grid lines every step over
// [-20, 20] whose points lie far away, so they bracket no crossing.
struct Steep {
  ZoneFixture zone;
  float corner = 3.0f, radius = 3.0f;
  float step = 1.0f;
  std::vector<Surface> surfaces;
  std::vector<std::vector<Point>> polylines;

  void write() {
    std::vector<GridLineSpec> gx, gy;
    for (float v = -20; v <= 20; v += step) {
      gx.push_back({v, {{1000, 0}, {1001, 0}}});
      gy.push_back({v, {{1000, 0}, {1001, 0}}});
    }
    write_drape_par(zone, 0, corner, radius, 0.0f);
    zone.write_facet_model(surfaces);
    write_grid(zone.tmp_path("usi.x"), gx);
    write_grid(zone.tmp_path("usi.y"), gy);
    write_orient(zone.tmp_path("orient.tmp"), polylines);
    write_pasgri(zone.tmp_path("pasgri.tmp"), step);
  }
  // Writes the zone, drapes its polylines as a process and reads the result.
  void drape(PointFileData& p, CurveListData& cl) {
    write();
    const ProgramRun r = run_in_zone(zone, kDrape);
    ASSERT_EQ(r.status, 0) << r.out;
    p = read_point_file(zone.tmp_path("qrlcon.res"));
    cl = read_curve_list(zone.tmp_path("qrlcon.tab"));
    ASSERT_TRUE(p.ok);
  }
};

// The reader on the zone's model with the run's tool.
struct ZoneReader {
  float extra = 0.02f;
  ZoneReader(const Steep& s) {
    partmodel::partbase_reset_for_tests();
    partmodel::units_reset_for_tests();
    int st = 0;
    facetreader::inibase(10, 11, st);
    EXPECT_EQ(st, 0);
    const float r = s.corner;
    facetreader::inioutb(r, s.radius > r ? s.radius - r : 0.0f, 0);
  }
  ~ZoneReader() {
    facetreader::facetreader_reset_for_tests();
    partmodel::partbase_reset_for_tests();
  }
  float z(float x, float y) const {
    float v = 0;
    int st = 0;
    facetreader::calvalz(x, y, extra, v, st);
    return v;
  }
};

// Whether q lies on a grid line (integer x or y with the step 1) or on a
// vertex of the polylines: where a draped point stands unless it is a
// point of the part put in a chord.
bool on_line(float v) { return std::fabs(v - std::round(v)) < 0.03f; }
bool grid_or_vertex(const Point& q, const std::vector<std::vector<Point>>& polylines) {
  if (on_line(q.x) || on_line(q.y)) return true;
  for (const auto& pl : polylines)
    for (const Point& v : pl)
      if (std::fabs(v.x - q.x) < 0.001f && std::fabs(v.y - q.y) < 0.001f) return true;
  return false;
}

// Deepest cut below the reader's tool height of the chords of the curves
// that span a grid crossing (a row the merge or the writing dropped),
// sampled every 0.05 along the chord's 3-D length. Chords between
// neighbouring crossings are the grid's own resolution and not looked at.
struct Cut {
  double depth = -1e30;
  Point a, b, at;
  int chords = 0;  // chords that spanned a crossing
};
Cut deepest_chord_cut(const ZoneReader& rd, const PointFileData& p, const CurveListData& c) {
  Cut worst;
  for (const auto& l : c.lines)
    for (long long i = l[0]; i < l[1]; ++i) {
      const Point& a = p.points[static_cast<std::size_t>(i - 2)];
      const Point& b = p.points[static_cast<std::size_t>(i - 1)];
      const double len = std::sqrt(double(b.x - a.x) * (b.x - a.x) + double(b.y - a.y) * (b.y - a.y) +
                                   double(b.z - a.z) * (b.z - a.z));
      auto spans = [](float u, float v) {
        const float lo = std::min(u, v) + 0.03f, hi = std::max(u, v) - 0.03f;
        return std::floor(hi) >= lo;
      };
      if (!spans(a.x, b.x) && !spans(a.y, b.y)) continue;
      ++worst.chords;
      const int n = static_cast<int>(len / 0.05) + 1;
      for (int k = 0; k <= n; ++k) {
        const double f = static_cast<double>(k) / n;
        const Point q{static_cast<float>(a.x + f * (b.x - a.x)), static_cast<float>(a.y + f * (b.y - a.y)),
                      static_cast<float>(a.z + f * (b.z - a.z))};
        const float zt = rd.z(q.x, q.y);
        if (zt < -90000.0f) continue;
        const double d = static_cast<double>(zt) - q.z;
        if (d > worst.depth) {
          const int keep = worst.chords;
          worst = {d, a, b, q, keep};
        }
      }
    }
  return worst;
}

// A hemisphere of radius 12 on a plate at its base.
std::vector<Surface> hemisphere_on_plate() {
  Surface plate;
  plate.facets.push_back(Facet::polygon({{-30, -30, 0}, {30, -30, 0}, {30, 30, 0}, {-30, 30, 0}}));
  return {sphere_cap(0, 0, 0, 12, 48, 96), plate};
}

// A box of width w and height hgt standing on a floor, its walls vertical.
std::vector<Surface> pocket_walls(float hgt) {
  Surface floor, top, walls;
  floor.facets.push_back(Facet::polygon({{-30, -30, 0}, {30, -30, 0}, {30, 30, 0}, {-30, 30, 0}}));
  top.facets.push_back(Facet::polygon({{-6, -6, hgt}, {6, -6, hgt}, {6, 6, hgt}, {-6, 6, hgt}}));
  walls.facets.push_back(Facet::polygon({{-6, -6, 0}, {6, -6, 0}, {6, -6, hgt}, {-6, -6, hgt}}));
  walls.facets.push_back(Facet::polygon({{6, -6, 0}, {6, 6, 0}, {6, 6, hgt}, {6, -6, hgt}}));
  walls.facets.push_back(Facet::polygon({{6, 6, 0}, {-6, 6, 0}, {-6, 6, hgt}, {6, 6, hgt}}));
  walls.facets.push_back(Facet::polygon({{-6, 6, 0}, {-6, -6, 0}, {-6, -6, hgt}, {-6, 6, hgt}}));
  return {floor, top, walls};
}

TEST(DrapelineChords, ChordsAcrossDroppedRowsStayAboveTheTool) {
  const struct {
    const char* name;
    std::vector<Surface> part;
    float corner, radius;
  } cases[] = {
      {"hemisphere r12, ball r3", hemisphere_on_plate(), 3.0f, 3.0f},
      {"hemisphere r12, bull-nose r1 R3", hemisphere_on_plate(), 1.0f, 4.0f},
      {"vertical walls 15 high, ball r2", pocket_walls(15), 2.0f, 2.0f},
      {"vertical walls 15 high, bull-nose r1 R2", pocket_walls(15), 1.0f, 3.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Steep s;
    s.surfaces = c.part;
    s.corner = c.corner;
    s.radius = c.radius;
    // Rasters along x both ways, one along a diagonal and one closed
    // around the top.
    for (int k = 0; k < 9; ++k) {
      const float y = -9.63f + 2.4f * static_cast<float>(k);
      std::vector<Point> pl = {{-17.7f, y, 0}, {-3.1f, y, 0}, {17.3f, y, 0}};
      if (k % 2 == 1) std::reverse(pl.begin(), pl.end());
      s.polylines.push_back(pl);
    }
    s.polylines.push_back({{-16.1f, -15.2f, 0}, {15.8f, 16.3f, 0}});
    s.polylines.push_back({{-9, -9, 0}, {9, -9, 0}, {9, 9, 0}, {-9, 9, 0}, {-9, -9, 0}});
    PointFileData p;
    CurveListData cl;
    ASSERT_NO_FATAL_FAILURE(s.drape(p, cl));
    ASSERT_TRUE(cl.ok);
    ASSERT_GE(cl.lines.size(), 11u);
    const ZoneReader rd(s);
    const Cut w = deepest_chord_cut(rd, p, cl);
    EXPECT_GT(w.chords, 0);
    EXPECT_LE(w.depth, 0.01) << "chord (" << w.a.x << ", " << w.a.y << ", " << w.a.z << ") - (" << w.b.x << ", "
                             << w.b.y << ", " << w.b.z << ") at " << w.at.x << " " << w.at.y << " " << w.at.z;
    // The points themselves are the tool's heights or above.
    for (const Point& q : p.points) EXPECT_GE(q.z, rd.z(q.x, q.y) - 0.001f) << q.x << " " << q.y;
  }
}

// A block of height hgt on a floor whose walls are vertical, a ramp of
// slope 2 and a ramp of slope 0.8 (x from -12 to 12, y from -12 to 12).
std::vector<Surface> block_with_ramps(float hgt) {
  Surface floor, top, sides;
  floor.facets.push_back(Facet::polygon({{-30, -30, 0}, {30, -30, 0}, {30, 30, 0}, {-30, 30, 0}}));
  top.facets.push_back(Facet::polygon({{-6, -12, hgt}, {6, -12, hgt}, {6, 12, hgt}, {-6, 12, hgt}}));
  const float rx = 6 + hgt / 0.8f;
  sides.facets.push_back(Facet::polygon({{-6, -12, hgt}, {-6, 12, hgt}, {-6, 12, 0}, {-6, -12, 0}}));
  sides.facets.push_back(Facet::polygon({{6, -12, hgt}, {rx, -12, 0}, {rx, 12, 0}, {6, 12, hgt}}));
  sides.facets.push_back(Facet::polygon({{-6, -12, 0}, {rx, -12, 0}, {6, -12, hgt}, {-6, -12, hgt}}));
  sides.facets.push_back(Facet::polygon({{-6, 12, 0}, {-6, 12, hgt}, {6, 12, hgt}, {rx, 12, 0}}));
  return {floor, top, sides};
}

TEST(DrapelineChords, EveryChordOfACurveWithADroppedRowClearsThePart) {
  // The rows beside the wall are dropped; the chords between neighbouring
  // crossings where the tool rolls over an edge (the wall's top, the top of
  // a ramp, its foot) must clear the part as well, by the shrunk-tool check
  // with the reader's edge-sampling margin.
  const struct {
    const char* name;
    std::vector<Surface> part;
    float corner, radius;
  } cases[] = {
      {"block 9 high, ball r3", block_with_ramps(9), 3.0f, 3.0f},
      {"block 9 high, bull-nose r1 R5", block_with_ramps(9), 1.0f, 5.0f},
      {"vertical walls 15 high, ball r2", pocket_walls(15), 2.0f, 2.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Steep s;
    s.surfaces = c.part;
    s.corner = c.corner;
    s.radius = c.radius;
    for (int k = 0; k < 7; ++k) {
      const float y = -8.5f + 2.83f * static_cast<float>(k);
      std::vector<Point> pl = {{-19.5f, y, 0}, {19.5f, y, 0}};
      if (k % 2 == 1) std::reverse(pl.begin(), pl.end());
      s.polylines.push_back(pl);
    }
    PointFileData p;
    CurveListData cl;
    ASSERT_NO_FATAL_FAILURE(s.drape(p, cl));
    ASSERT_TRUE(cl.ok);
    ASSERT_GE(cl.lines.size(), 7u);
    const DropCutter part(c.part);
    const Cutter tool{c.radius - c.corner, c.corner};
    const double rr = c.corner + 0.02, t = rr + 0.06;
    const double sag = edge_sag_bound(2 * std::sqrt(t * t - rr * rr), rr);
    PathGouge worst;
    for (const auto& l : cl.lines) {
      std::vector<V3> curve;
      for (long long k = l[0]; k <= l[1]; ++k) {
        const Point& q = p.points[static_cast<std::size_t>(k - 2)];
        curve.push_back({q.x, q.y, q.z});
      }
      const PathGouge g = deepest_gouge(part, tool, curve, sag);
      if (g.depth > worst.depth) worst = g;
    }
    EXPECT_LE(worst.depth, 0.0) << "at " << worst.x << " " << worst.y << " " << worst.z;
  }
}

TEST(DrapelineChords, NothingDroppedNothingAdded) {
  // A gentle part (slopes below 1): no row is dropped, and every point
  // written is a grid crossing or a polyline vertex, as before.
  Steep s;
  s.surfaces = {sphere_cap(0, 0, -30, 40, 48, 96)};
  for (int k = 0; k < 5; ++k) {
    const float y = -7.63f + 3.4f * static_cast<float>(k);
    s.polylines.push_back({{-17.7f, y, 0}, {-3.1f, y, 0}, {17.3f, y, 0}});
  }
  s.polylines.push_back({{-12.1f, -11.2f, 0}, {11.8f, 12.3f, 0}});
  PointFileData p;
  CurveListData cl;
  ASSERT_NO_FATAL_FAILURE(s.drape(p, cl));
  ASSERT_GE(p.points.size(), 100u);
  for (const Point& q : p.points) EXPECT_TRUE(grid_or_vertex(q, s.polylines)) << q.x << " " << q.y << " " << q.z;
}

}  // namespace
