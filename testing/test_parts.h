// Test support for the geometric property tests of the linking and draping
// programs: five generated parts unlike the sample pocket (a hemisphere on a
// plate, a wedge, a boss beside a vertical wall, a pocket with vertical walls
// and a narrow slot, a saddle) as facet models with real vertical facets,
// the cutting curves of each part and tool at the tool's exact height
// (raster passes and level loops laid out so that every kind of link occurs),
// the zones of a linking or draping run over them, and the checks of a run:
// every move against the exact drop cutter, every curve cut once in order.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "testing/dropcutter.h"
#include "testing/linking_fixture.h"
#include "testing/machined_part.h"
#include "testing/projection_fixture.h"
#include "testing/zone_fixture.h"

namespace qrltesting {

enum class TestPartKind { hemisphere, wedge, boss_wall, slot_pocket, saddle };

// A tool as the parameter file gives it: corner radius PAR(3) and tool
// radius PAR(4); as a cutter its corner centres stand radius - corner out.
struct TestTool {
    const char* name;
    float corner;
    float radius;
    Cutter cutter() const { return {static_cast<double>(radius) - corner, corner}; }
};

inline const TestTool kBallR1{"ball r1", 1.0f, 1.0f};
inline const TestTool kBallR3{"ball r3", 3.0f, 3.0f};
inline const TestTool kBullR5r1{"bull-nose R5 r1", 1.0f, 5.0f};

// One plane path in XY: an open pass or a closed loop (first point not
// repeated). A level loop is cut at one height, the highest the tool needs
// anywhere along it.
struct PlanePath {
    std::vector<std::array<double, 2>> xy;
    bool closed = false;
    // An open pass is cut at least this high (a waterline pass beside a
    // wall, where the tool touches the wall's face, not the ground).
    double level = -1e9;
};

struct TestPart {
    TestPartKind kind;
    const char* name;
    std::vector<Surface> surfaces;
    // The same part for the projection engine: every sloped or flat quad of
    // the facets as a grid of 2 x 2 nodes, the curved faces as grids on the
    // facets' own nodes, and the convex edges (wall tops, ridges, rims) as
    // polylines that the engine sweeps the tool along. Vertical faces need
    // nothing there: beside them the tool stands on their top edge.
    std::vector<GridItem> grids;
    std::vector<std::vector<Point>> edges;
    // The machining window.
    double xmin = -40, xmax = 40, ymin = -40, ymax = 40;
};

TestPart test_part(TestPartKind kind);
const std::vector<TestPartKind>& all_test_part_kinds();

// The plane paths of a zone over the part, in cutting order, for the tool
// and passes `spacing` apart: a zigzag block of passes whose ends lie on a
// feature (short links across it); beside a vertical wall, waterline passes
// stepping down its face from the roll over its top edge (short links that
// cut the edge when taken straight); two passes a few millimetres on (a link
// checked along its section, or the retract); an upper and a lower level
// loop (closed entries, ramps, links over an edge); one pass far off (the
// retract link).
std::vector<PlanePath> test_paths(const TestPart& part, const Cutter& tool, double spacing);

// The paths as cutting curves: points at the exact height of the tool over
// the part plus `lift`, refined until every chord between them stands at
// least lift / 3 above the exact height too (a vertical step where the
// height jumps); level loops at one height. One curve line a path, each
// with its own level (third value) so that programs grouping by level keep
// the file's order.
CurveSet test_curves(const DropCutter& part, const Cutter& tool, const std::vector<PlanePath>& paths,
                     double lift = 0.03);

// Options of a linking zone.
struct LinkOptions {
    float step = 1.0f;      // PAR(7): the short-link length is 1.5 x step within [0.5, 2.0]
    float lead_arc = 0.0f;  // PAR(36)
    float ramp = 0.0f;      // PAR(42) with operation type 506 when not 0
};

// A linking zone of tool path 1 over the part: parameters (safety value 20,
// the part's window), the facet model, the part database holding the part
// for the projection (its first entity; the facet model's surfaces keep
// active entities after it), the levels file, the point file and the curve
// list.
void write_test_linking_zone(ZoneFixture& zone, const TestPart& part, const TestTool& tool, const LinkOptions& opt,
                             const CurveSet& curves);

// A draping zone over the part: parameters and window as above, the facet
// model, grids of constant x and of constant y every `step` whose lines
// bracket no point (every height from the facet base), no level files, the
// polylines and the grid step.
void write_test_drape_zone(ZoneFixture& zone, const TestPart& part, const TestTool& tool,
                           const std::vector<std::vector<Point>>& polylines, float step);

// The moves of a result file as polylines, a separator record (-1004)
// ending one; each record keeps its number (from 1).
struct MovePath {
    std::vector<V3> points;
    std::vector<std::size_t> records;
};
std::vector<MovePath> move_paths(const ResFile& res);

// The exact drop cutter of a part and the top of its facets (no tool
// standing higher can touch it).
struct PartOracle {
    explicit PartOracle(const std::vector<Surface>& surfaces);
    DropCutter drop;
    double top = -INFINITY;
};

// The deepest place of all the result's moves under the shrunk-tool rule,
// every move sampled every 0.05 along its length, described for a failure
// message ("" when every sample passes).
std::string gouge_report(const PartOracle& part, const Cutter& tool, const ResFile& res, double edge_sag,
                         double* deepest = nullptr);

// The links of a result by kind: the moves between two runs of cutting
// moves with a rapid among them (over a retract), of at most three link
// moves (a direct link), or of more (along a profile of the part: a checked
// section, a ramp, a lead-in arc).
struct LinkKinds {
    int direct = 0, profile = 0, retract = 0;
};
LinkKinds link_kinds(const ResFile& res);

// Every curve of the set cut once, in the file's order, as one unbroken run
// of cutting moves (an open curve from either end, a closed one once round
// from any point), and no more cutting moves than that and what a curve may
// add (lead-out arc, overlap); "" when so, else which curve is missing or
// that one was cut twice.
std::string curves_cut_in_order(const CurveSet& set, const std::vector<ResRecord>& recs);

}  // namespace qrltesting
