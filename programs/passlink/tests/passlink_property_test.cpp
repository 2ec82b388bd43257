// Geometric properties of passlink33 and passlink32 run as processes on
// generated parts: every move of the result, cutting moves included,
// sampled every 0.05 along its length, passes the shrunk-tool check against
// the exact drop cutter, and every curve of the list is cut once, in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "testing/dropcutter.h"
#include "testing/linking_fixture.h"
#include "testing/test_parts.h"
#include "testing/zone_fixture.h"

namespace {

using namespace qrltesting;

const std::string kP33 = PASSLINK33_PROGRAM;

std::string program(int revision) {
  if (revision == 33) return kP33;
  return kP33.substr(0, kP33.rfind('/') + 1) + "passlink32";
}

// Heights come from the projection and from the windowed facet base, which
// samples facet edges every h = 0.5 sqrt(t^2 - (t - 0.5)^2), t = R + r at
// least 2: within reach of an edge a height may lie the sag (h/2)^2 / (2 r)
// of lateral penetration below exact. The check allows that margin there
// (an edge or vertex contact) and nowhere else.
double facetbase_sag(const TestTool& tool) {
  const Cutter c = tool.cutter();
  const double t = std::max(2.0, c.R + c.r);
  return edge_sag_bound(0.5 * std::sqrt(t * t - (t - 0.5) * (t - 0.5)), c.r);
}

struct Case {
  TestPartKind part;
  const TestTool* tool;
  LinkOptions opt;
};

std::string describe(const Case& c) {
  char text[200];
  std::snprintf(text, sizeof text, "%s, %s, step %.1f (short links below %.1f), lead arcs %.1f, ramp %.0f",
                test_part(c.part).name, c.tool->name, c.opt.step, std::clamp(1.5f * c.opt.step, 0.5f, 2.0f),
                c.opt.lead_arc, c.opt.ramp);
  return text;
}

// Each part, each tool, lead arcs and ramps with and without, both
// short-link lengths at least once.
const Case kCases[] = {
    {TestPartKind::hemisphere, &kBallR1, {1.0f, 0.0f, 0.0f}},
    {TestPartKind::hemisphere, &kBullR5r1, {1.5f, 0.0f, 30.0f}},
    {TestPartKind::wedge, &kBallR3, {1.5f, 0.0f, 0.0f}},
    {TestPartKind::wedge, &kBallR1, {1.0f, 2.0f, 0.0f}},
    {TestPartKind::boss_wall, &kBullR5r1, {1.0f, 0.0f, 30.0f}},
    {TestPartKind::boss_wall, &kBallR1, {1.5f, 0.0f, 0.0f}},
    {TestPartKind::slot_pocket, &kBallR1, {1.5f, 1.0f, 0.0f}},
    {TestPartKind::slot_pocket, &kBallR3, {1.0f, 0.0f, 30.0f}},
    {TestPartKind::saddle, &kBullR5r1, {1.5f, 2.0f, 30.0f}},
    {TestPartKind::saddle, &kBallR3, {1.0f, 0.0f, 0.0f}},
};

class PasslinkProperty : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(PasslinkProperty, EveryMoveClearsThePartAndEveryCurveIsCutOnceInOrder) {
  const auto [revision, index] = GetParam();
  const Case& c = kCases[index];
  const std::string what = "passlink" + std::to_string(revision) + " on " + describe(c);
  SCOPED_TRACE(what);
  const TestPart part = test_part(c.part);
  const PartOracle oracle(part.surfaces);
  const Cutter tool = c.tool->cutter();
  const CurveSet curves = test_curves(oracle.drop, tool, test_paths(part, tool, c.opt.step));
  ZoneFixture zone;
  write_test_linking_zone(zone, part, *c.tool, c.opt, curves);
  const ProgramRun r = run_in_zone(zone, program(revision));
  ASSERT_EQ(r.status, 0) << r.out;
  ASSERT_EQ(r.out.find("Error number"), std::string::npos) << r.out;
  const ResFile res = read_result(zone.tmp_path("qrlcon.sup"));
  ASSERT_TRUE(res.ok) << r.out;
  ASSERT_GT(res.records.size(), curves.points.size());

  const double sag = facetbase_sag(*c.tool);
  double deepest = 0;
  const std::string gouge = gouge_report(oracle, tool, res, sag, &deepest);
  EXPECT_EQ(gouge, "") << what << " (edge margin " << sag << ")";
  EXPECT_EQ(curves_cut_in_order(curves, res.records), "") << what;
  const LinkKinds links = link_kinds(res);
  std::printf(
      "%s: %zu moves; links: %d direct, %d along the part, %d over a retract; deepest %.4f (edge margin %.4f)\n",
      what.c_str(), res.records.size(), links.direct, links.profile, links.retract, deepest, sag);
}

INSTANTIATE_TEST_SUITE_P(Zones, PasslinkProperty,
                         ::testing::Combine(::testing::Values(33, 32),
                                            ::testing::Range(0, static_cast<int>(std::size(kCases)))));

}  // namespace
