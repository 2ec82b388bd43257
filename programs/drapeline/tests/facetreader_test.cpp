// Facet-base reader: loading, on-demand reading, tool heights, profiles and
// their corrections, the segment frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "partmodel/partbase.h"
#include "partmodel/units.h"
#include "programs/drapeline/facetreader.h"
#include "support/files.h"
#include "testing/dropcutter.h"
#include "testing/facet_fixture.h"
#include "testing/zone_fixture.h"

namespace {

using namespace qrltesting;
namespace fr = facetreader;

struct Reader {
  ZoneFixture zone;
  Reader() {
    partmodel::partbase_reset_for_tests();
    partmodel::units_reset_for_tests();
  }
  ~Reader() {
    partmodel::partbase_reset_for_tests();
    fr::use_block_index(true);
    fr::facetreader_reset_for_tests();
  }
  int load(const std::vector<Surface>& s, float r = 1.0f, float R = 0.0f) {
    zone.write_facet_model(s);
    int st = 0;
    fr::inibase(10, 11, st);
    fr::inioutb(r, R, 0);
    return st;
  }
  float z(float x, float y, float extra = 0.0f) {
    float v = 0;
    int st = 0;
    fr::calvalz(x, y, extra, v, st);
    EXPECT_EQ(st, 0);
    return v;
  }
};

TEST(FacetReader, CorrectionOfLinkProfiles) {
  const struct {
    float zdef;
    std::vector<float> in, out;
    int status;
  } cases[] = {
      {30, {0, 1, 2}, {0, 1.1f, 2}, 1},
      {30, {0, 3, 2}, {0, 3, 2}, 0},  // a step above 2.0
      {1.5f, {0, 1, 2}, {0, 1, 2}, 0},
      {30, {-99999, 1, 2}, {30, 1, 2}, 0},  // the default is not below every height
      {30, {5}, {5}, 0},                    // too short to correct
  };
  for (const auto& c : cases) {
    std::vector<float> p;
    for (std::size_t i = 0; i < c.in.size(); ++i) p.insert(p.end(), {float(i), 10.0f + i, c.in[i]});
    int st = -1;
    fr::corprof2(c.zdef, p.data(), static_cast<int>(c.in.size()), st, 0);
    EXPECT_EQ(st, c.status);
    for (std::size_t i = 0; i < c.out.size(); ++i) EXPECT_FLOAT_EQ(p[3 * i + 2], c.out[i]) << i;
  }
  std::vector<float> p = {1, 2, 0, 3, 4, 1, 5, 6, 2};
  int st = 0;
  fr::corprof2(30, p.data(), 3, st, 1);
  EXPECT_EQ(st, 1);
  EXPECT_EQ(p[0], 2);
  EXPECT_EQ(p[1], 1);
  int st0 = -1;
  fr::corprof2(30, p.data(), 0, st0, 0);
  EXPECT_EQ(st0, 0);
}

TEST(FacetReader, SegmentFrame) {
  float m[9];
  fr::repseg(1, 1, 4, 5, m);
  float u, v, w, x, y, z;
  fr::versloc(4, 5, 2, u, v, w, m);
  float u1, v1, w1;
  fr::versloc(1, 1, 2, u1, v1, w1, m);
  EXPECT_NEAR(u, u1, 1e-5);  // across is constant along the segment
  EXPECT_NEAR(v - v1, 5.0f, 1e-5);
  fr::versglob(u, v, w, x, y, z, m);
  EXPECT_NEAR(x, 4, 1e-5);
  EXPECT_NEAR(y, 5, 1e-5);
  EXPECT_EQ(z, 2);
  float id[9] = {fr::IDENTITY_MARK};
  fr::versloc(7, 8, 9, u, v, w, id);
  EXPECT_EQ(u, 7);
  EXPECT_EQ(v, 8);
  EXPECT_EQ(w, 9);
  fr::versglob(7, 8, 9, u, v, w, id);
  EXPECT_EQ(u, 7);
  EXPECT_EQ(w, 9);
}

TEST(FacetReader, HeightsOnPlaneAndNothingTouched) {
  Reader t;
  Surface s;
  s.facets.push_back(Facet::polygon({{-20, -20, 4}, {20, -20, 4}, {20, 20, 4}, {-20, 20, 4}}));
  ASSERT_EQ(t.load({s}, 1.5f), 0);
  EXPECT_NEAR(t.z(0, 0), 5.5f, 1e-4);
  EXPECT_NEAR(t.z(3, -2, 0.02f), 5.52f, 1e-4);
  EXPECT_EQ(t.z(100, 100), fr::NO_CONTACT);
  // A torus: the same flat face at corner radius plus nothing.
  fr::inioutb(1.5f, 3.0f, 0);
  EXPECT_NEAR(t.z(0, 0), 5.5f, 1e-4);
  fr::inioutb(1.5f, -2.0f, 0);  // a negative corner-centre distance is a ball
  EXPECT_NEAR(t.z(0, 0), 5.5f, 1e-4);
}

TEST(FacetReader, IndexGivesTheHeightsOfTheFullWalk) {
  // The prepared queries (blocks taken into the frame once, those that
  // cannot raise the height passed over, heights kept) and the profiles
  // through the index give the full walk's heights bit for bit: over a
  // machined part with a sphere beside it, over steep faces (edges beyond
  // the sampling window), with surfaces of their own allowance, for balls
  // and bull-noses, each point asked twice.
  Surface lifted = tilted_plane(0.3, -0.2, 1, 12, 6);
  lifted.allowance = 0.4f;
  const auto steep = [] {
    Surface q;
    const float run = 25.19f / std::tan(82.5f * 3.14159265f / 180.0f);
    q.facets.push_back(Facet::polygon({{0, -10, 20.19f}, {run, -7, -5}, {run, 10, -5}, {0, 10, 20.19f}}));
    return q;
  }();
  const struct {
    const char* name;
    std::vector<Surface> model;
    float r, R;
  } cases[] = {
      {"machined part, bull-nose", {machined_part(6000), sphere_cap(200, 0, 0, 10, 12, 24)}, 2.0f, 3.0f},
      {"machined part, ball", {machined_part(6000), sphere_cap(200, 0, 0, 10, 12, 24)}, 3.0f, 0.0f},
      {"steep quad and allowance, small ball", {steep, lifted}, 0.05f, 0.0f},
      {"steep quad and allowance, bull-nose", {steep, lifted}, 0.5f, 1.5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reader t;
    ASSERT_EQ(t.load(c.model, c.r, c.R), 0);
    std::vector<float> pts;
    for (int i = 0; i < 200; ++i) {
      const float x = -10.0f + 0.61f * static_cast<float>(i % 20) * 6.0f;
      const float y = -5.0f + 0.47f * static_cast<float>(i / 20) * 10.0f;
      pts.insert(pts.end(), {x, y});
    }
    for (int i = 0; i < 120; ++i) pts.insert(pts.end(), {-2.0f + 0.05f * static_cast<float>(i), 0.37f});
    pts.insert(pts.end(), {200, 0, 205, 3});
    std::vector<float> with, without;
    for (bool idx : {true, false}) {
      fr::use_block_index(idx);
      auto& out = idx ? with : without;
      for (int pass = 0; pass < 2; ++pass)
        for (std::size_t i = 0; i < pts.size(); i += 2) out.push_back(t.z(pts[i], pts[i + 1], 0.02f));
      std::vector<float> prof;
      int n = 0;
      float step = 0.7f;
      fr::profseg(-20, -15, 95, 60, 0.02f, step, prof, n);
      out.insert(out.end(), prof.begin(), prof.begin() + 3 * n);
    }
    ASSERT_EQ(with.size(), without.size());
    for (std::size_t i = 0; i < with.size(); ++i) EXPECT_EQ(with[i], without[i]) << i;
  }
}

TEST(FacetReader, Profiles) {
  Reader t;
  ASSERT_EQ(t.load({tilted_plane(0.0, 0.1, 2.0, 200, 8)}, 1.0f), 0);
  std::vector<float> p;
  int n = 0;
  float step = 0;
  fr::profseg(0, 0, 10, 0, 0.0f, step, p, n);
  EXPECT_EQ(step, 1.0f);
  EXPECT_EQ(n, 12);
  // Two points 0.005 apart: two samples, the height at the first.
  fr::profseg(1, 2, 1.005f, 2, 0.0f, step, p, n);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(p[2], p[5]);
  EXPECT_EQ(p[3], 1.005f);
  // 250 long: three pieces, the boundary samples once.
  step = 1.0f;
  fr::profseg(-100, 5, 150, 5, 0.0f, step, p, n);
  EXPECT_EQ(n, 3 * 84 + 1);
  for (int i = 1; i < n; ++i) EXPECT_GT(p[3 * i], p[3 * (i - 1)]) << i;
  EXPECT_NEAR(p[0], -100, 1e-3);
  EXPECT_NEAR(p[3 * (n - 1)], 150, 1e-3);
  // Flat faces, and edges sampled with the margin of 0.06.
  for (int i = 0; i < n; ++i) {
    EXPECT_GE(p[3 * i + 2], 0.1f * 5 + 2 + std::sqrt(1.01f) - 2e-3);
    EXPECT_LE(p[3 * i + 2], 0.1f * 5 + 2 + std::sqrt(1.01f) + 0.065f);
  }
  float zmax = 0;
  fr::zsegmax(-100, 300, -90, 300, zmax, 7.0f, 0.0f, step, p);  // beyond the part
  EXPECT_EQ(zmax, 7.0f);
}

TEST(FacetReader, MissingAndInactiveSurfaces) {
  {
    Reader t;  // no files
    int st = 0;
    fr::inibase(10, 11, st);
    EXPECT_EQ(st, 1);
  }
  {
    Reader t;
    Surface on = tilted_plane(0, 0, 1, 10, 1), off = tilted_plane(0, 0, 9, 10, 1);
    off.active = false;
    ASSERT_EQ(t.load({on, off}), 0);
    EXPECT_NEAR(t.z(5, 2), 2.0f, 1e-4);
  }
}

// The reader in a child that must stop in order with error 11 naming the
// file: the error report, the run marker kept.
void expect_model_stop(const ZoneFixture& zone, const std::function<void()>& load, const std::string& file) {
  EXPECT_EXIT(
      {
        load();
        std::exit(3);
      },
      ::testing::ExitedWithCode(0), "");
  const std::string log = zone.read_file(zone.tmp_path("qrlerror.prg"));
  EXPECT_NE(log.find("Error number   11"), std::string::npos) << log;
  EXPECT_NE(log.find(file), std::string::npos) << log;
  EXPECT_TRUE(support::file_exists(zone.tmp_path("erreur.tmp")));
}

void load_model(int r = 1) {
  int st = 0;
  fr::inibase(10, 11, st);
  fr::inioutb(static_cast<float>(r), 0, 0);
}

TEST(FacetReader, EntityThePartDatabaseCannotGiveStops) {
  // No basepart.bas, and an entity beyond the part database: the surface
  // would be dropped unseen.
  for (bool part : {false, true}) {
    SCOPED_TRACE(part);
    Reader t;
    t.zone.write_facet_model({tilted_plane(0, 0, 9, 10, 1)}, false);
    if (part) t.zone.write_part({});
    expect_model_stop(
        t.zone, [] { load_model(); }, t.zone.zone_path("basepart.bas"));
  }
}

TEST(FacetReader, ValuesThatAreNoFiniteNumberStop) {
  // One active surface (entity 10) of one block of two points: every real
  // a query needs, spoilt in turn (no number, or beyond what a part holds).
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  std::vector<float> dim(30, 0.0f);
  dim[0] = 2;
  dim[15] = 1;
  dim[16] = 11;
  dim[17] = -10;
  dim[18] = 10;
  dim[19] = -10;
  dim[20] = 10;
  dim[25] = 10;
  const std::vector<float> words = {2, 0, 0, 1, -10, 0, 0, 10, 0, 0};
  const struct {
    const char* name;
    bool in_dim;
    int index;
    float value;
  } cases[] = {
      {"box x minimum NaN", true, 17, nan}, {"box z maximum inf", true, 22, inf},
      {"allowance NaN", true, 23, nan},     {"normal NaN", false, 2, nan},
      {"point x NaN", false, 4, nan},       {"point y -inf", false, 5, -inf},
      {"point z inf", false, 9, inf},       {"box y maximum 3e38", true, 20, 3e38f},
      {"allowance 1e30", true, 23, 1e30f},  {"normal 1e30", false, 3, 1e30f},
      {"point z 3e38", false, 6, 3e38f},    {"point x -1e6", false, 7, -1e6f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reader t;
    t.zone.write_part({Entity{}});
    std::vector<float> d = dim, w = words;
    (c.in_dim ? d : w)[static_cast<std::size_t>(c.index)] = c.value;
    write_raw_facet_files(t.zone, d, w);
    expect_model_stop(
        t.zone, [] { load_model(); }, t.zone.zone_path(c.in_dim ? "base.dim" : "base.res"));
  }
}

TEST(FacetReader, ModelThatMissesTheMachiningWindowStops) {
  // The window of outil.par (0..100 x 0..50) widened by 100 as the
  // projection loads its part: a model 500 away is another part's. One that
  // meets it gives heights, and nothing where nothing lies under the tool.
  auto zone_with = [](Reader& t, float x0, bool active = true) {
    ParFile par;
    par.lines = 100;
    par.numbers[13] = 0;
    par.numbers[14] = 100;
    par.numbers[15] = 0;
    par.numbers[16] = 50;
    t.zone.write_par(0, par);
    Surface s;
    s.facets.push_back(Facet::polygon({{x0, 0, 3}, {x0 + 20, 0, 3}, {x0 + 20, 20, 3}, {x0, 20, 3}}));
    s.active = active;
    t.zone.write_facet_model({s});
  };
  {
    Reader t;
    zone_with(t, 600);
    expect_model_stop(
        t.zone, [] { load_model(); }, t.zone.zone_path("base.dim"));
  }
  {
    Reader t;
    zone_with(t, 190);  // meets the widened window
    load_model();
    EXPECT_NEAR(t.z(200, 10), 4.0f, 1e-4);
    EXPECT_EQ(t.z(50, 10), fr::NO_CONTACT);
  }
  {
    // Every surface inactive: nothing of the model meets the window.
    Reader t;
    zone_with(t, 10, false);
    expect_model_stop(
        t.zone, [] { load_model(); }, t.zone.zone_path("base.dim"));
  }
}

TEST(FacetReader, EdgesWithinTheToolsReachAreNeverMissed) {
  // A quad sloped 82.5 degrees, its top edge at z = 20.19 over a floor at
  // -5, turned about z so that its edges cross the query planes obliquely:
  // near the top edge the offset face is not under the tool, and the
  // samples that reach the edge lie beyond the sampling window. Every
  // height passes the shrunk-tool check against the exact drop cutter;
  // small radii included, whose window is narrower than the sample step.
  const float run = 25.19f / std::tan(82.5f * 3.14159265f / 180.0f);
  for (float turn : {0.0f, 0.3f, 0.785f, 1.2f})
    for (float r : {1.0f, 0.3f, 0.05f})
      for (float R : {0.0f, 2.0f}) {
        SCOPED_TRACE(testing::Message() << "turn " << turn << " r " << r << " R " << R);
        Reader t;
        auto at = [&](float x, float y, float z) {
          return Point{x * std::cos(turn) - y * std::sin(turn), x * std::sin(turn) + y * std::cos(turn), z};
        };
        Surface quad, floor;
        quad.facets.push_back(
            Facet::polygon({at(0, -10, 20.19f), at(run, -10, -5), at(run, 10, -5), at(0, 10, 20.19f)}));
        floor.facets.push_back(Facet::polygon({{-30, -30, -5}, {30, -30, -5}, {30, 30, -5}, {-30, 30, -5}}));
        ASSERT_EQ(t.load({quad, floor}, r, R), 0);
        const DropCutter part({quad, floor});
        const Cutter tool{R, r};
        // The sampling's own sag bound, for its step 2 sqrt(t^2 - r^2).
        const double tr = std::max(0.2, r + 0.06), step = 2 * std::sqrt(tr * tr - double(r) * r);
        double worst = -INFINITY, least = INFINITY;
        for (int i = 0; i <= 600; ++i) {
          const float x = -4.0f + 0.01f * static_cast<float>(i);
          for (float y : {0.0f, 0.37f, 1.11f}) {
            const float z = t.z(x, y);
            worst = std::max(worst, part.penetration(tool, x, y, z));
            least = std::min(least, z - part.height(tool, x, y));
          }
        }
        EXPECT_LE(worst, 0.0);
        EXPECT_GE(least, -edge_sag_bound(step, r)) << "sag bound " << edge_sag_bound(step, r);
      }
}

TEST(FacetReader, RecordsAndWordsBeyondThoseHeld) {
  // 10001 surfaces (records 2 to 10002): the last two are read from
  // base.dim; and a terrain beyond 1,500,000 words read from base.res.
  Reader t;
  std::vector<Surface> s;
  for (int i = 0; i < 10001; ++i) {
    Surface one;
    const float x = static_cast<float>(i % 100) * 10, y = static_cast<float>(i / 100) * 10;
    const float z = static_cast<float>(i % 7);
    one.facets.push_back(Facet::polygon({{x, y, z}, {x + 10, y, z}, {x + 10, y + 10, z}, {x, y + 10, z}}));
    one.allowance = i == 10000 ? 0.5f : 0.0f;
    s.push_back(one);
  }
  s.push_back(heightfield_surface(2000, 0, 2224, 224, 224, 224,
                                  [](double x, double y) { return 0.01 * (x - 2000) + 0.02 * y; }));
  ASSERT_EQ(t.load(s, 1.0f), 0);
  EXPECT_GT(fr::word_count(), fr::WORDS_HELD);
  EXPECT_EQ(fr::surface_count(), 10003);
  // Record 10001 (surface index 9999) and 10002 (index 10000, allowance 0.5).
  EXPECT_NEAR(t.z(995, 995), 9999 % 7 + 1.0f, 1e-4);
  EXPECT_NEAR(t.z(5, 1005), 10000 % 7 + 1.5f, 1e-4);
  // The terrain's last facets lie beyond the words held.
  const float exact = 0.01f * 200.3f + 0.02f * 220.6f + std::sqrt(1.0f + 0.0001f + 0.0004f);
  const float held = t.z(2200.3f, 220.6f);
  EXPECT_GE(held, exact - 2e-3);
  EXPECT_LE(held, exact + 0.065f);  // edges sampled with the margin
  fr::use_block_index(false);
  EXPECT_EQ(t.z(2200.3f, 220.6f), held);
}

TEST(FacetReader, DamagedModelsFailToLoad) {
  // One surface record (entity 10, active) over words of one block.
  auto record = [](float start, float end) {
    std::vector<float> dim(30, 0.0f);
    dim[0] = 2;
    dim[15] = start;
    dim[16] = end;
    dim[17] = -10;
    dim[18] = 10;
    dim[19] = -10;
    dim[20] = 10;
    dim[25] = 10;
    return dim;
  };
  const std::vector<float> block = {2, 0, 0, 1, -10, 0, 0, 10, 0, 0};  // 2 points
  const struct {
    const char* name;
    std::vector<float> dim, words;
    int status;
  } cases[] = {
      {"sound", record(1, 11), block, 0},
      {"end index beyond base.res", record(1, 40), block, 1},
      {"start index beyond base.res", record(30, 31), block, 1},
      {"block count beyond base.res", record(1, 11), {9, 0, 0, 1, -10, 0, 0, 10, 0, 0}, 1},
      {"block count of no point", record(1, 11), {0, 0, 0, 1, -10, 0, 0, 10, 0, 0}, 1},
      {"one record", std::vector<float>(15, 0.0f), block, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reader t;
    t.zone.write_part({Entity{}});
    write_raw_facet_files(t.zone, c.dim, c.words);
    int st = -1;
    fr::inibase(10, 11, st);
    EXPECT_EQ(st, c.status);
    if (st == 0) {
      fr::inioutb(1, 0, 0);
      // The edge from (-10, 0) to (10, 0), sampled with the margin.
      const float z = t.z(0, 0);
      EXPECT_GE(z, 1.0f - 1e-4);
      EXPECT_LE(z, 1.06f);
    }
  }
}

TEST(FacetReader, NearestPointOfThePart) {
  Reader t;
  Surface s;
  s.facets.push_back(Facet::polygon({{-10, -10, 2}, {10, -10, 2}, {10, 10, 2}, {-10, 10, 2}}));
  ASSERT_EQ(t.load({s}), 0);
  float d = 0, p[3] = {};
  int e = 0;
  fr::ptpiece(1, 2, 5, 10, d, e, p);  // the foot on the face
  EXPECT_NEAR(d, 3, 1e-5);
  EXPECT_EQ(e, 10);
  EXPECT_NEAR(p[0], 1, 1e-5);
  EXPECT_NEAR(p[2], 2, 1e-5);
  fr::ptpiece(14, 0, 2, 10, d, e, p);  // the nearest edge
  EXPECT_NEAR(d, 4, 1e-5);
  EXPECT_NEAR(p[0], 10, 1e-5);
  fr::ptpiece(50, 50, 2, 10, d, e, p);  // nothing within the radius
  EXPECT_EQ(d, 999999.0f);
  EXPECT_EQ(e, 0);
}

TEST(FacetReader, MarginBoundsTheHeightAboveTheExact) {
  // A finely faceted sphere (radius 10) and a ball of radius 2: the edges
  // sampled with the margin m stand at most about m above the exact height,
  // and never below the faceted model.
  Reader t;
  ASSERT_EQ(t.load({sphere_cap(0, 0, 0, 10, 90, 360)}, 2.0f), 0);
  for (float m : {0.06f, 0.0005f}) {
    fr::fixmarge(m);
    float worst = -1, least = 1;
    for (int i = 0; i < 40; ++i) {
      const float x = -4.0f + 0.21f * static_cast<float>(i), y = 3.0f - 0.13f * static_cast<float>(i);
      const double exact = std::sqrt(12.0 * 12.0 - static_cast<double>(x) * x - static_cast<double>(y) * y);
      const double d = t.z(x, y) - exact;
      worst = std::max(worst, static_cast<float>(d));
      least = std::min(least, static_cast<float>(d));
    }
    EXPECT_GE(least, -0.001f) << m;
    EXPECT_LE(worst, 1.2f * m + 0.0005f) << m;
    if (m < 0.001f) {
      EXPECT_LE(worst, 0.001f);
    }
  }
}

}  // namespace
