// Geometric properties of drapeline run as a process on generated parts:
// every draped curve (the records of each line of qrlcon.tab, in order, as
// a polyline), sampled every 0.05 along its length, passes the shrunk-tool
// check against the exact drop cutter, so that the linking programs can cut
// along it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "testing/drape_fixture.h"
#include "testing/dropcutter.h"
#include "testing/linking_fixture.h"
#include "testing/test_parts.h"
#include "testing/zone_fixture.h"

namespace {

using namespace qrltesting;

// Every height comes from the facet-base reader with the corner radius
// r + 0.02, which samples facet edges with a contact radius t larger by its
// margin 0.06 at steps of 2 sqrt(t^2 - (r + 0.02)^2): within reach of an
// edge the check allows that method's sag, (h/2)^2 / (2 (r + 0.02)).
double reader_sag(const TestTool& tool) {
  const double r = tool.corner + 0.02, t = r + 0.06;
  return edge_sag_bound(2 * std::sqrt(t * t - r * r), r);
}

struct Case {
  TestPartKind part;
  const TestTool* tool;
  float step;  // the grid step h
};

// Each part and each tool at least once, two grid steps.
const Case kCases[] = {
    {TestPartKind::hemisphere, &kBallR3, 1.0f},  {TestPartKind::hemisphere, &kBullR5r1, 0.5f},
    {TestPartKind::wedge, &kBullR5r1, 1.0f},     {TestPartKind::boss_wall, &kBallR1, 0.5f},
    {TestPartKind::slot_pocket, &kBallR3, 1.0f}, {TestPartKind::saddle, &kBallR1, 1.0f},
};

// The flat polylines of the zone: the plane paths, a loop closed by its
// first point again.
std::vector<std::vector<Point>> polylines(const std::vector<PlanePath>& paths) {
  std::vector<std::vector<Point>> out;
  for (const PlanePath& p : paths) {
    std::vector<Point> l;
    for (const auto& q : p.xy) l.push_back({static_cast<float>(q[0]), static_cast<float>(q[1]), 0});
    if (p.closed) l.push_back(l.front());
    out.push_back(l);
  }
  return out;
}

class DrapelineProperty : public ::testing::TestWithParam<int> {};

TEST_P(DrapelineProperty, EveryDrapedCurveClearsThePart) {
  const Case& c = kCases[GetParam()];
  const TestPart part = test_part(c.part);
  char text[200];
  std::snprintf(text, sizeof text, "drapeline on %s, %s, grid step %.1f", part.name, c.tool->name, c.step);
  const std::string what = text;
  SCOPED_TRACE(what);
  const PartOracle oracle(part.surfaces);
  const Cutter tool = c.tool->cutter();
  ZoneFixture zone;
  write_test_drape_zone(zone, part, *c.tool, polylines(test_paths(part, tool, c.step)), c.step);
  const ProgramRun r = run_in_zone(zone, DRAPELINE_PROGRAM);
  ASSERT_EQ(r.status, 0) << r.out;
  ASSERT_EQ(r.out.find("Stop"), std::string::npos) << r.out;
  const PointFileData pts = read_point_file(zone.tmp_path("qrlcon.res"));
  const CurveListData lines = read_curve_list(zone.tmp_path("qrlcon.tab"));
  ASSERT_TRUE(pts.ok);
  ASSERT_TRUE(lines.ok) << lines.text;
  ASSERT_GE(lines.lines.size(), 8u) << lines.text;

  // Each curve line's records as one polyline; the deepest sample of all.
  const double sag = reader_sag(*c.tool);
  PathGouge worst;
  std::string where;
  for (std::size_t i = 0; i < lines.lines.size(); ++i) {
    const auto& l = lines.lines[i];
    ASSERT_GE(l[0], 2) << lines.text;
    ASSERT_LE(l[1], static_cast<long long>(pts.points.size()) + 1) << lines.text;
    std::vector<V3> curve;
    for (long long k = l[0]; k <= l[1]; ++k) {
      const Point& q = pts.points[static_cast<std::size_t>(k - 2)];
      curve.push_back({q.x, q.y, q.z});
    }
    if (curve.empty()) continue;
    const PathGouge g = deepest_gouge(oracle.drop, tool, curve, sag);
    if (g.depth > worst.depth) {
      worst = g;
      char at[300];
      std::snprintf(at, sizeof at,
                    "curve line %zu (records %lld to %lld) cuts in %.3f at (%.3f, %.3f, %.3f) between records %lld "
                    "and %lld, exact height %.3f",
                    i + 1, l[0], l[1], g.depth, g.x, g.y, g.z, l[0] + static_cast<long long>(g.segment),
                    l[0] + static_cast<long long>(g.segment) + (curve.size() > 1 ? 1 : 0),
                    oracle.drop.height(tool, g.x, g.y));
      where = at;
    }
  }
  EXPECT_LE(worst.depth, 0.0) << what << ": " << where << " (edge margin " << sag << ")";
  std::printf("%s: %zu points in %zu curves, deepest %.4f (edge margin %.4f)\n", what.c_str(), pts.points.size(),
              lines.lines.size(), worst.depth, sag);
}

INSTANTIATE_TEST_SUITE_P(Zones, DrapelineProperty, ::testing::Range(0, static_cast<int>(std::size(kCases))));

}  // namespace
