// End-to-end runs of passlink33 and passlink32 on small work zones.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "partmodel/facetbase.h"
#include "partmodel/projinit.h"
#include "testing/linking_fixture.h"
#include "testing/machined_part.h"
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
  ProgramRun run(const std::string& prog = kP33,
                 const std::map<std::string, std::optional<std::string>>& env = {}) {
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

// ---- the machined pocket with two islands ------------------------------------

struct PocketRun {
  ZoneFixture zone;
  CurveSet curves;
};

// The zone of a level tool path over the pocket for a tool (corner radius,
// radius, lead arc radius).
void write_pocket(PocketRun& p, float corner, float radius, float arc) {
  ParFile par = linking_parameters(corner, radius);
  par.numbers[13] = static_cast<float>(MachinedPart::xmin);
  par.numbers[14] = static_cast<float>(MachinedPart::xmax);
  par.numbers[15] = static_cast<float>(MachinedPart::ymin);
  par.numbers[16] = static_cast<float>(MachinedPart::ymax);
  par.numbers[17] = -10000.0f;
  par.numbers[36] = arc;
  const std::vector<double> tips = {-4, -9, -15, -21, -27};
  const std::vector<Surface> surfaces = machined_part_surfaces();
  write_linking_zone(p.zone, par, 10.0f, &surfaces);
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

// Every curve of the list, in order, as one unbroken run of cutting moves:
// an open curve from one end to the other, a closed one once round.
void expect_every_curve_once(const CurveSet& set, const std::vector<ResRecord>& recs) {
  std::size_t pos = 0;
  int curve = 0;
  for (const auto& line : set.lines) {
    if (line[0] == 0) continue;
    ++curve;
    std::vector<Point> pts;
    const int step = line[1] >= line[0] ? 1 : -1;
    for (int r = line[0];; r += step) {
      pts.push_back(set.points[static_cast<std::size_t>(r - 2)]);
      if (r == line[1]) break;
    }
    const bool closed = std::fabs(pts.front().x - pts.back().x) + std::fabs(pts.front().y - pts.back().y) +
                            std::fabs(pts.front().z - pts.back().z) <= 0.001f;
    // The cutting run: all points but the first (open), or n - 1 distinct
    // points of the loop (closed).
    const std::size_t m = pts.size() - 1;
    bool found = false;
    for (; pos < recs.size() && !found; ++pos) {
      if (recs[pos].code != -1003) continue;
      if (closed) {
        for (std::size_t j = 1; j < pts.size(); ++j) {
          if (!same(recs[pos], pts[j])) continue;
          bool ok = pos + m <= recs.size();
          for (std::size_t k = 0; ok && k < m; ++k) {
            const Point& q = pts[1 + (j - 1 + k) % m];
            ok = recs[pos + k].code == -1003 && same(recs[pos + k], q);
          }
          if (ok) {
            found = true;
            pos += m - 1;
          }
          break;
        }
      } else {
        for (int dir : {1, -1}) {
          bool ok = pos + m <= recs.size();
          for (std::size_t k = 0; ok && k < m; ++k) {
            const Point& q = dir == 1 ? pts[1 + k] : pts[m - 1 - k];
            ok = recs[pos + k].code == -1003 && same(recs[pos + k], q);
          }
          if (ok) {
            found = true;
            pos += m - 1;
            break;
          }
        }
      }
    }
    EXPECT_TRUE(found) << "curve " << curve << " (records " << line[0] << " to " << line[1] << ")";
    if (!found) return;
  }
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

class PocketTest : public ::testing::TestWithParam<std::tuple<std::string, int>> {};

TEST_P(PocketTest, LinksClearOfThePartAndEveryCurveOnce) {
  const auto& [prog, tool] = GetParam();
  PocketRun p;
  // Ball of radius 5 with lead arcs of radius 2; bull-nose R 5, r 1, no arcs.
  if (tool == 0)
    write_pocket(p, 5.0f, 5.0f, 2.0f);
  else
    write_pocket(p, 1.0f, 5.0f, 0.0f);
  const ProgramRun r = run_in_zone(p.zone, prog == "33" ? kP33 : kP32);
  ASSERT_EQ(r.status, 0) << r.out;
  ResFile res = read_result(p.zone.tmp_path("qrlcon.sup"));
  ASSERT_TRUE(res.ok);
  ASSERT_FALSE(res.records.empty());
  expect_every_curve_once(p.curves, res.records);
  int separators = 0;
  for (const auto& rec : res.records) separators += rec.code == -1004 ? 1 : 0;
  EXPECT_EQ(separators, 1);

  // Tool heights as the run takes them.
  partmodel::projinit(2);
  float worst = -1e9f;
  std::size_t at = 0;
  for (std::size_t k = 0; k < res.records.size(); ++k) {
    const ResRecord& rec = res.records[k];
    if (rec.code == -1004) continue;
    // The cutting curves themselves are the input's.
    if (rec.code == -1003 && is_curve_point(p.curves, rec)) continue;
    float h = 0;
    partmodel::zoutpt(rec.x, rec.y, 0.0f, h);
    if (h - rec.z > worst) {
      worst = h - rec.z;
      at = k;
    }
  }
  EXPECT_LE(worst, 0.001f) << "record " << at + 1 << " at " << res.records[at].x << " "
                           << res.records[at].y << " " << res.records[at].z << " code "
                           << res.records[at].code;
  std::printf("worst deficit %g at record %zu of %zu\n", worst, at + 1, res.records.size());
}

INSTANTIATE_TEST_SUITE_P(Tools, PocketTest,
                         ::testing::Combine(::testing::Values("33", "32"), ::testing::Values(0, 1)));

}  // namespace
