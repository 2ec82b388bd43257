// The test parts and the checks of a linking run: curves that clear each
// part (and fail when lowered), walls of real vertical facets, and the two
// checks naming what they find.
#include "testing/test_parts.h"

#include <cmath>

#include <gtest/gtest.h>

namespace qrltesting {
namespace {

ResFile result_of(const std::vector<ResRecord>& recs) {
    ResFile r;
    r.ok = true;
    r.records = recs;
    return r;
}

// The curves as one result: each curve's points as cutting moves, curves
// apart (no link between them).
ResFile curves_as_result(const CurveSet& set, double dz = 0) {
    ResFile r;
    r.ok = true;
    for (const auto& l : set.lines) {
        const int step = l[1] >= l[0] ? 1 : -1;
        for (int k = l[0];; k += step) {
            const Point& p = set.points[static_cast<std::size_t>(k - 2)];
            r.records.push_back({p.x, p.y, static_cast<float>(p.z + dz), -1003});
            if (k == l[1]) break;
        }
        r.records.push_back({99999, 99999, 99999, -1004});
    }
    return r;
}

TEST(TestParts, CurvesClearEveryPartAndFailWhenLowered) {
    for (TestPartKind kind : all_test_part_kinds()) {
        const TestPart part = test_part(kind);
        SCOPED_TRACE(part.name);
        const PartOracle oracle(part.surfaces);
        const Cutter tool = kBallR1.cutter();
        const CurveSet set = test_curves(oracle.drop, tool, test_paths(part, tool, 1.0));
        ASSERT_GE(set.lines.size(), 8u);
        double deepest = 0;
        EXPECT_EQ(gouge_report(oracle, tool, curves_as_result(set), 0.0, &deepest), "");
        EXPECT_LT(deepest, -0.015);
        // 0.1 lower the curves cut in by 0.06 at least (0.1 less the lift and
        // the 0.01 of the rule).
        EXPECT_NE(gouge_report(oracle, tool, curves_as_result(set, -0.1), 0.0, &deepest), "");
        EXPECT_GT(deepest, 0.055);
        // No two points of a curve close enough for a reader to drop one.
        for (const auto& l : set.lines)
            for (int k = l[0] + 1; k <= l[1]; ++k) {
                const Point& a = set.points[static_cast<std::size_t>(k - 3)];
                const Point& b = set.points[static_cast<std::size_t>(k - 2)];
                EXPECT_GT(std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + std::fabs(a.z - b.z), 0.002f) << k;
            }
    }
}

TEST(TestParts, WallsAreVerticalFacets) {
    for (TestPartKind kind : {TestPartKind::boss_wall, TestPartKind::slot_pocket, TestPartKind::wedge}) {
        const TestPart part = test_part(kind);
        int vertical = 0;
        for (const Surface& s : part.surfaces)
            for (const Facet& f : s.facets) vertical += std::fabs(f.normal.z) < 1e-6f ? 1 : 0;
        EXPECT_GE(vertical, 2) << part.name;
    }
    // Beside the wall the ball falls from the wall's top to the floor
    // within its radius.
    const PartOracle boss(test_part(TestPartKind::boss_wall).surfaces);
    EXPECT_NEAR(boss.drop.height({0, 1}, 7.5, 20), 15 + std::sqrt(0.75), 1e-9);
    EXPECT_NEAR(boss.drop.height({0, 1}, 6.9, 20), 1, 1e-9);
    EXPECT_NEAR(boss.top, 15, 1e-6);
}

TEST(TestParts, CurvesCutInOrderNamesTheMissingCurve) {
    // An open curve of three points and a closed one of five.
    CurveSet set;
    set.points = {{0, 0, 1}, {1, 0, 1}, {2, 0, 1}, {0, 5, 1}, {1, 5, 1}, {1, 6, 1}, {0, 6, 1}, {0, 5, 1}};
    set.lines = {{2, 4, 1}, {5, 9, 2}};
    auto cut = [](std::initializer_list<Point> pts) {
        std::vector<ResRecord> r;
        for (const Point& p : pts) r.push_back({p.x, p.y, p.z, -1003});
        return r;
    };
    auto join = [](std::vector<ResRecord> a, const std::vector<ResRecord>& b) {
        a.push_back({0.5f, 3, 9, -1001});
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const auto open = cut({{1, 0, 1}, {2, 0, 1}});
    const auto reversed = cut({{1, 0, 1}, {0, 0, 1}});
    const auto loop = cut({{1, 5, 1}, {1, 6, 1}, {0, 6, 1}, {0, 5, 1}});
    const auto loop_from_3 = cut({{0, 6, 1}, {0, 5, 1}, {1, 5, 1}, {1, 6, 1}});
    const auto half_loop = cut({{1, 5, 1}, {1, 6, 1}});
    std::vector<ResRecord> eight_loops = loop;
    for (int k = 1; k < 8; ++k) eight_loops = join(eight_loops, loop);
    const struct {
        const char* what;
        std::vector<ResRecord> recs;
        const char* want;  // start of the message, "" when all are cut
    } cases[] = {
        {"both in order", join(open, loop), ""},
        {"the open curve from its other end", join(reversed, loop), ""},
        {"the loop entered at another point", join(open, loop_from_3), ""},
        {"the loop half cut", join(open, half_loop), "curve 2 (records 5 to 9)"},
        {"the loop missing", open, "curve 2 (records 5 to 9)"},
        {"the curves swapped", join(loop, open), "curve 2 (records 5 to 9)"},
        {"the open curve as links", join(cut({}), loop), "curve 1 (records 2 to 4)"},
        {"the loop cut eight times", join(open, eight_loops), "34 cutting moves"},
    };
    for (const auto& c : cases) {
        const std::string got = curves_cut_in_order(set, c.recs);
        EXPECT_EQ(got.substr(0, std::string(c.want).size()), c.want) << c.what << ": " << got;
        EXPECT_EQ(got.empty(), *c.want == '\0') << c.what << ": " << got;
    }
}

TEST(TestParts, GougeReportNamesTheMoveAndStopsAtSeparators) {
    // A block 2 high between two points on the floor: the straight move
    // across it cuts in, the same points apart by a separator do not.
    Surface floor, block;
    floor.facets.push_back(Facet::polygon({{-10, -10, 0}, {10, -10, 0}, {10, 10, 0}, {-10, 10, 0}}));
    block.facets.push_back(Facet::polygon({{-1, -1, 2}, {1, -1, 2}, {1, 1, 2}, {-1, 1, 2}}));
    const PartOracle part({floor, block});
    const Cutter ball{0, 1};
    const ResRecord a{-5, 0, 1.03f, -1003}, b{5, 0, 1.03f, -1002};
    const ResRecord up{-5, 0, 20, -1001}, sep{99999, 99999, 99999, -1004};
    double deepest = 0;
    const std::string across = gouge_report(part, ball, result_of({up, a, b}), 0.0, &deepest);
    EXPECT_NEAR(deepest, 3 - 0.01 - 1.03, 1e-3);
    EXPECT_NE(across.find("from record 2 to record 3 (code -1002)"), std::string::npos) << across;
    EXPECT_EQ(gouge_report(part, ball, result_of({up, a, sep, b}), 0.0, &deepest), "");
    EXPECT_LT(deepest, 0);
    EXPECT_EQ(move_paths(result_of({up, a, sep, b})).size(), 2u);
}

}  // namespace
}  // namespace qrltesting
