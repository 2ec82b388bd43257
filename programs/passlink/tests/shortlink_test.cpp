// Short links of passlink33 and passlink32 next to a convex edge of the
// part: two passes close together on either side of the edge, joined by a
// link shorter than the short-link length. Every move of the result,
// sampled every 0.05, must pass the shrunk-tool check of the exact drop
// cutter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "testing/dropcutter.h"
#include "testing/linking_fixture.h"
#include "testing/machined_part.h"
#include "testing/shortlink_parts.h"
#include "testing/zone_fixture.h"

namespace {

using namespace qrltesting;

const std::string kP33 = PASSLINK33_PROGRAM;
const std::string kP32 = PASSLINK32_PROGRAM;

struct Tool {
  const char* name;
  float corner, radius;  // PAR(3), PAR(4)
  Cutter cutter() const { return {radius - corner, corner}; }
  // What the facet base's edge sampling may leave below exact near an edge.
  double edge_sag() const {
    const double t = std::max(2.0, static_cast<double>(radius));
    const double h = 0.5 * std::sqrt(t * t - (t - 0.5) * (t - 0.5));
    return edge_sag_bound(h, corner);
  }
};

const Tool kTools[] = {{"ball r1", 1, 1}, {"ball r3", 3, 3}, {"bull-nose R5 r1", 1, 5}};

// Two passes along x ending and starting at x = 0: the first ends at
// (0, ya), the second starts at (0, yb) and runs back; each point stands
// its lift above the exact tool height.
struct LinkZone {
  float ya = 0, lift_a = 0, yb = 0, lift_b = 0;
};

V3 on_part(const DropCutter& part, const Cutter& c, double x, double y, double lift) {
  return {x, y, part.height(c, x, y) + lift};
}

// The direct link's moves from A, unchecked: the midpoint lifted along
// (-dz dx, dz dy, h2) (passlink33), or up 0.1 above the higher end, across
// and down (passlink32, and passlink33 when A and B share an XY).
std::vector<V3> unchecked_direct(const V3& A, const V3& B, bool over) {
  const double dx = B.x - A.x, dy = B.y - A.y, dz = B.z - A.z, h2 = dx * dx + dy * dy;
  if (!over && h2 > 0.0025) {
    double nx = -dz * dx, ny = dz * dy, nz = h2;
    const double l = std::sqrt(nx * nx + ny * ny + nz * nz), k = 0.1 * std::sqrt(h2);
    return {A, {(A.x + B.x) / 2 + k * nx / l, (A.y + B.y) / 2 + k * ny / l, (A.z + B.z) / 2 + k * nz / l}, B};
  }
  const double zt = std::max(A.z, B.z) + 0.1;
  return {A, {A.x, A.y, zt}, {B.x, B.y, zt}, B};
}

std::vector<Point> pass(const DropCutter& part, const Cutter& c, float y, float lift, bool backwards) {
  std::vector<Point> pts;
  for (int k = 0; k <= 6; ++k) {
    const double x = backwards ? -0.25 * k : -1.5 + 0.25 * k;
    const V3 q = on_part(part, c, x, y, lift);
    pts.push_back({static_cast<float>(q.x), static_cast<float>(q.y), static_cast<float>(q.z)});
  }
  return pts;
}

struct Outcome {
  PathGouge gouge;
  std::vector<ResRecord> records;
};

// Runs the program on the zone and samples every move of its result.
Outcome run_zone(const std::string& prog, const EdgePart& p, const DropCutter& part, const Tool& t, float step,
                 const std::vector<Point>& first, const std::vector<Point>& second,
                 const std::vector<ProjEntity>* projection = nullptr) {
  ZoneFixture zone;
  ParFile par = linking_parameters(t.corner, t.radius);
  par.numbers[7] = step;
  // No floor plane under the part: the facet model alone gives its heights.
  par.numbers[17] = -10000.0f;
  write_linking_zone(zone, par, 10.0f, &p.surfaces);
  if (projection) {
    write_projection_part(zone, *projection);
    zone.write_facet_model(p.surfaces, false);
  }
  std::vector<Point> pts = first;
  pts.insert(pts.end(), second.begin(), second.end());
  const int n1 = static_cast<int>(first.size()), n2 = static_cast<int>(second.size());
  EXPECT_TRUE(write_point_file(zone.tmp_path("qrlcon.res"), pts));
  EXPECT_TRUE(write_curve_list(zone.tmp_path("qrlcon.tab"), {{2, n1 + 1, 1}, {n1 + 2, n1 + n2 + 1, 1}}));
  const ProgramRun r = run_in_zone(zone, prog);
  EXPECT_EQ(r.status, 0) << r.out;
  const ResFile res = read_result(zone.tmp_path("qrlcon.sup"));
  EXPECT_TRUE(res.ok);
  EXPECT_GT(res.records.size(), pts.size()) << r.out;
  std::vector<V3> path;
  for (const ResRecord& q : res.records) path.push_back({q.x, q.y, q.z});
  return {deepest_gouge(part, t.cutter(), path, t.edge_sag()), res.records};
}

TEST(ShortLinks, BlockEdgeOfTheMeasuredRun) {
  // Ball r1, step 1 (short links below 1.5): the first pass on the block's
  // top at z 7.85, 0.6 from its edge, the second beside it at z 6.5.
  const EdgePart p = shortlink_part(ShortLinkPart::block);
  const DropCutter part(p.surfaces);
  const Tool& t = kTools[0];
  std::vector<Point> first, second;
  for (int k = 0; k <= 6; ++k) {
    first.push_back({-1.5f + 0.25f * static_cast<float>(k), 8.6f, 7.85f});
    second.push_back({-0.25f * static_cast<float>(k), 9.1f, 6.5f});
  }
  for (const std::string& prog : {kP33, kP32}) {
    SCOPED_TRACE(prog);
    const Outcome o = run_zone(prog, p, part, t, 1.0f, first, second);
    const PathGouge& g = o.gouge;
    EXPECT_LE(g.depth, 0.0) << "cuts in " << g.depth << " at " << g.x << " " << g.y << " " << g.z << " (move "
                            << g.segment + 2 << ")";
  }
}

// Zones across each edge: where the unchecked direct link of the program
// cuts in deepest over a search of pass positions 0.125 apart (0.25 on the
// boss; the passes' lifts over the part among 0.002 to 3), or, where it cuts
// nowhere, comes closest to it.
struct Row {
  ShortLinkPart part;
  int tool;    // in kTools
  float step;  // 1.0 and 1.4: short links below 1.5 and 2.0
  bool p32;
  LinkZone zone;
  bool cuts_before;
};

using P = ShortLinkPart;
const Row kRows[] = {
    {P::block, 0, 1.0f, false, {8.0f, 0.002f, 9.0f, 0.002f}, true},
    {P::block, 0, 1.0f, true, {7.75f, 0.002f, 9.125f, 0.002f}, false},
    {P::block, 0, 1.4f, false, {7.375f, 0.002f, 9.0f, 0.002f}, true},
    {P::block, 0, 1.4f, true, {7.25f, 0.002f, 9.125f, 0.002f}, false},
    {P::block, 1, 1.0f, false, {10.5f, 0.002f, 11.0f, 0.25f}, true},
    {P::block, 1, 1.0f, true, {9.75f, 0.002f, 11.125f, 0.002f}, false},
    {P::block, 1, 1.4f, false, {10.375f, 0.002f, 11.0f, 0.002f}, true},
    {P::block, 1, 1.4f, true, {9.25f, 0.002f, 11.125f, 0.002f}, false},
    {P::block, 2, 1.0f, false, {12.0f, 0.002f, 13.0f, 0.002f}, true},
    {P::block, 2, 1.0f, true, {11.75f, 0.002f, 13.125f, 0.002f}, false},
    {P::block, 2, 1.4f, false, {11.375f, 0.002f, 13.0f, 0.002f}, true},
    {P::block, 2, 1.4f, true, {11.25f, 0.002f, 13.125f, 0.002f}, false},
    {P::wedge, 0, 1.0f, false, {10.0f, 0.002f, 11.0f, 0.002f}, true},
    {P::wedge, 0, 1.0f, true, {9.25f, 0.002f, 10.625f, 0.002f}, true},
    {P::wedge, 0, 1.4f, false, {9.25f, 0.002f, 11.0f, 0.002f}, true},
    {P::wedge, 0, 1.4f, true, {8.875f, 0.002f, 10.75f, 0.002f}, true},
    {P::wedge, 1, 1.0f, false, {12.5f, 0.002f, 13.0f, 0.25f}, true},
    {P::wedge, 1, 1.0f, true, {11.75f, 0.002f, 13.125f, 0.002f}, false},
    {P::wedge, 1, 1.4f, false, {12.375f, 0.002f, 13.0f, 0.002f}, true},
    {P::wedge, 1, 1.4f, true, {9.0f, 0.002f, 10.875f, 0.002f}, false},
    {P::wedge, 2, 1.0f, false, {14.0f, 0.002f, 15.0f, 0.002f}, true},
    {P::wedge, 2, 1.0f, true, {7.5f, 0.002f, 7.625f, 0.002f}, false},
    {P::wedge, 2, 1.4f, false, {13.375f, 0.002f, 15.0f, 0.002f}, true},
    {P::wedge, 2, 1.4f, true, {7.5f, 0.002f, 7.625f, 0.002f}, false},
    {P::boss, 0, 1.0f, false, {9.5f, 0.002f, 10.5f, 0.002f}, true},
    {P::boss, 0, 1.0f, true, {6.5f, 0.002f, 6.75f, 0.002f}, false},
    {P::boss, 0, 1.4f, false, {9.0f, 0.002f, 10.5f, 0.002f}, true},
    {P::boss, 0, 1.4f, true, {6.5f, 0.002f, 6.75f, 0.002f}, false},
    {P::boss, 1, 1.0f, false, {11.75f, 0.002f, 12.5f, 0.002f}, true},
    {P::boss, 1, 1.0f, true, {6.5f, 0.002f, 6.75f, 0.002f}, false},
    {P::boss, 1, 1.4f, false, {11.5f, 0.002f, 12.5f, 0.002f}, true},
    {P::boss, 1, 1.4f, true, {6.5f, 0.002f, 6.75f, 0.002f}, false},
    {P::boss, 2, 1.0f, false, {13.5f, 0.002f, 14.5f, 0.002f}, true},
    {P::boss, 2, 1.0f, true, {6.5f, 0.002f, 6.75f, 0.002f}, false},
    {P::boss, 2, 1.4f, false, {13.0f, 0.002f, 14.5f, 0.002f}, true},
    {P::boss, 2, 1.4f, true, {6.5f, 0.002f, 6.75f, 0.002f}, false},
    {P::roof, 0, 1.0f, false, {-1.125f, 0.002f, 0.125f, 0.002f}, true},
    {P::roof, 0, 1.0f, true, {-0.75f, 0.002f, 0.625f, 0.002f}, true},
    {P::roof, 0, 1.4f, false, {-1.0f, 0.002f, 0.875f, 0.002f}, true},
    {P::roof, 0, 1.4f, true, {-1.0f, 0.002f, 0.875f, 0.002f}, true},
    {P::roof, 1, 1.0f, false, {1.5f, 0.002f, 2.625f, 0.002f}, true},
    {P::roof, 1, 1.0f, true, {-1.375f, 0.002f, 0.0f, 0.002f}, false},
    {P::roof, 1, 1.4f, false, {-2.5f, 0.002f, -0.875f, 0.002f}, true},
    {P::roof, 1, 1.4f, true, {-1.0f, 0.002f, 0.875f, 0.002f}, false},
    {P::roof, 2, 1.0f, false, {3.875f, 0.002f, 5.125f, 0.002f}, true},
    {P::roof, 2, 1.0f, true, {-2.5f, 0.002f, -2.375f, 0.002f}, false},
    {P::roof, 2, 1.4f, false, {3.625f, 0.002f, 5.375f, 0.002f}, true},
    {P::roof, 2, 1.4f, true, {-2.5f, 0.002f, -2.375f, 0.002f}, false},
};

TEST(ShortLinks, OverAPlaneTheyStayDirect) {
  // Two passes 1 apart on the roof's slope, far from its ridge and foot.
  const EdgePart p = shortlink_part(ShortLinkPart::roof);
  const DropCutter part(p.surfaces);
  const Tool& t = kTools[0];
  const Cutter c = t.cutter();
  const std::vector<Point> first = pass(part, c, -3.5f, 0.002f, false), second = pass(part, c, -2.5f, 0.002f, true);
  const V3 A = {first.back().x, first.back().y, first.back().z}, B = {second[0].x, second[0].y, second[0].z};
  for (const std::string& prog : {kP33, kP32}) {
    SCOPED_TRACE(prog);
    const Outcome o = run_zone(prog, p, part, t, 1.0f, first, second);
    EXPECT_LE(o.gouge.depth, 0.0);
    // The approach down to the first point, the rest of the first pass,
    // then the direct link.
    const std::vector<V3> want = unchecked_direct(A, B, prog == kP32);
    ASSERT_GE(o.records.size(), 2 + first.size() + want.size());
    for (std::size_t k = 1; k < want.size(); ++k) {
      const ResRecord& r = o.records[1 + first.size() + k];
      EXPECT_NEAR(r.x, want[k].x, 0.0015) << k;
      EXPECT_NEAR(r.y, want[k].y, 0.0015) << k;
      EXPECT_NEAR(r.z, want[k].z, 0.0015) << k;
      EXPECT_EQ(r.code, -1002) << k;
    }
  }
}

// The rows of the roof again with its part database for the projection:
// a short link that would cut is then checked along the projected section.
TEST(ShortLinks, AcrossTheRoofWithTheProjection) {
  const std::vector<ProjEntity> projection = shortlink_roof_projection();
  for (const Row& row : kRows) {
    if (row.part != ShortLinkPart::roof) continue;
    const EdgePart p = shortlink_part(row.part);
    const DropCutter part(p.surfaces);
    const Tool& t = kTools[row.tool];
    const Cutter c = t.cutter();
    const std::string prog = row.p32 ? kP32 : kP33;
    const LinkZone& z = row.zone;
    SCOPED_TRACE(prog.substr(prog.rfind('/') + 1) + " " + t.name + ", step " + std::to_string(row.step));
    const Outcome o = run_zone(prog, p, part, t, row.step, pass(part, c, z.ya, z.lift_a, false),
                               pass(part, c, z.yb, z.lift_b, true), &projection);
    const PathGouge& g = o.gouge;
    EXPECT_LE(g.depth, 0.0) << "cuts in " << g.depth << " at " << g.x << " " << g.y << " " << g.z << " (move "
                            << g.segment + 2 << " of " << o.records.size() << ")";
  }
}

TEST(ShortLinks, AcrossConvexEdgesNoMoveCutsIn) {
  for (const Row& row : kRows) {
    const EdgePart p = shortlink_part(row.part);
    const DropCutter part(p.surfaces);
    const Tool& t = kTools[row.tool];
    const Cutter c = t.cutter();
    const std::string prog = row.p32 ? kP32 : kP33;
    const LinkZone& z = row.zone;
    const V3 A = on_part(part, c, 0, z.ya, z.lift_a), B = on_part(part, c, 0, z.yb, z.lift_b);
    const double before = deepest_gouge(part, c, unchecked_direct(A, B, row.p32), t.edge_sag()).depth;
    SCOPED_TRACE(prog.substr(prog.rfind('/') + 1) + " " + p.name + ", " + t.name + ", step " +
                 std::to_string(row.step) + ": passes at y " + std::to_string(z.ya) + " and " + std::to_string(z.yb) +
                 ", unchecked direct link " + std::to_string(before));
    // The zone shows the fault where the search found one.
    if (row.cuts_before) {
      EXPECT_GT(before, 0.0);
    }
    const Outcome o =
        run_zone(prog, p, part, t, row.step, pass(part, c, z.ya, z.lift_a, false), pass(part, c, z.yb, z.lift_b, true));
    const PathGouge& g = o.gouge;
    EXPECT_LE(g.depth, 0.0) << "cuts in " << g.depth << " at " << g.x << " " << g.y << " " << g.z << " (move "
                            << g.segment + 2 << " of " << o.records.size() << ")";
  }
}

}  // namespace
