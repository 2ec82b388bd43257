// Geometric properties of passlink31 run as a process on generated parts:
// every move of the result, cutting moves included, sampled every 0.05
// along its length, passes the shrunk-tool check against the exact drop
// cutter, and every curve of the list is cut once, in order (each curve is
// a level group of its own, so the order is the file's).
#include <gtest/gtest.h>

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

// The facet-base reader samples facet edges with a contact radius t larger
// by its margin 0.06 at steps of 2 sqrt(t^2 - r^2); within reach of an edge
// the check allows that method's sag, (h/2)^2 / (2 r).
double reader_sag(const TestTool& tool) {
  const double r = tool.corner, t = r + 0.06;
  return edge_sag_bound(2 * std::sqrt(t * t - r * r), r);
}

struct Case {
  TestPartKind part;
  const TestTool* tool;
  float step;  // passes of the curves this far apart
};

// Each part and each tool at least once.
const Case kCases[] = {
    {TestPartKind::hemisphere, &kBallR3, 1.0f},    {TestPartKind::wedge, &kBullR5r1, 1.5f},
    {TestPartKind::boss_wall, &kBallR1, 1.0f},     {TestPartKind::slot_pocket, &kBallR3, 1.5f},
    {TestPartKind::slot_pocket, &kBullR5r1, 1.0f}, {TestPartKind::saddle, &kBallR1, 1.5f},
};

class EarlylinkProperty : public ::testing::TestWithParam<int> {};

TEST_P(EarlylinkProperty, EveryMoveClearsThePartAndEveryCurveIsCutOnceInOrder) {
  const Case& c = kCases[GetParam()];
  const TestPart part = test_part(c.part);
  char text[200];
  std::snprintf(text, sizeof text, "passlink31 on %s, %s, passes %.1f apart", part.name, c.tool->name, c.step);
  const std::string what = text;
  SCOPED_TRACE(what);
  const PartOracle oracle(part.surfaces);
  const Cutter tool = c.tool->cutter();
  const CurveSet curves = test_curves(oracle.drop, tool, test_paths(part, tool, c.step));
  ZoneFixture zone;
  LinkOptions opt;
  opt.step = c.step;
  write_test_linking_zone(zone, part, *c.tool, opt, curves);
  const ProgramRun r = run_in_zone(zone, PASSLINK31_PROGRAM);
  ASSERT_EQ(r.status, 0) << r.out;
  ASSERT_EQ(r.out.find("Error number"), std::string::npos) << r.out;
  const ResFile res = read_result(zone.tmp_path("qrlcon.sup"));
  ASSERT_TRUE(res.ok) << r.out;
  ASSERT_GT(res.records.size(), curves.points.size());

  const double sag = reader_sag(*c.tool);
  double deepest = 0;
  EXPECT_EQ(gouge_report(oracle, tool, res, sag, &deepest), "") << what << " (edge margin " << sag << ")";
  EXPECT_EQ(curves_cut_in_order(curves, res.records), "") << what;
  const LinkKinds links = link_kinds(res);
  std::printf(
      "%s: %zu moves; links: %d direct, %d along the part, %d over a retract; deepest %.4f (edge margin %.4f)\n",
      what.c_str(), res.records.size(), links.direct, links.profile, links.retract, deepest, sag);
}

INSTANTIATE_TEST_SUITE_P(Zones, EarlylinkProperty, ::testing::Range(0, static_cast<int>(std::size(kCases))));

}  // namespace
