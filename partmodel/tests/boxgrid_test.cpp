// The XY grid of boxes: which boxes a query gives, in which order, and
// which boxes are kept apart as wide.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "partmodel/boxgrid.h"

using partmodel::BoxGrid;
using partmodel::GridBox;

namespace {

// Extent 0..100 both ways and 203 boxes with across = 10: cells of exactly
// 10, 11 x 11 of them. 200 point boxes (ids 100..299) fill the corner cell
// (10, 10).
//   0: [0, 2] x [0, 2]            cell (0, 0)
//   1: [15, 25] x [5, 5]          cells x 1..2 of row 0
//   2: [0, 79.9] x [20, 99.9]     8 x 8 = 64 cells: listed in the cells
//   3: [0, 80] x [20, 99.9]       9 x 8 = 72 cells: wide
BoxGrid fixture() {
    std::vector<GridBox> boxes = {{0, 2, 0, 2, 0}, {15, 25, 5, 5, 1}, {0, 79.9f, 20, 99.9f, 2}, {0, 80, 20, 99.9f, 3}};
    for (int id = 100; id < 300; ++id) boxes.push_back({100, 100, 100, 100, id});
    BoxGrid g;
    g.build(boxes, 10.0);
    return g;
}

std::vector<int> ids(int from, int to) {
    std::vector<int> v;
    for (int i = from; i < to; ++i) v.push_back(i);
    return v;
}

TEST(BoxGrid, CellsAndWideBoxes) {
    const BoxGrid g = fixture();
    EXPECT_EQ(g.nx(), 11);
    EXPECT_EQ(g.ny(), 11);
    EXPECT_EQ(g.wide(), std::vector<int>{3});
    // 1 + 2 + 64 cells and the 200 point boxes.
    EXPECT_EQ(g.entries(), 267u);
    EXPECT_EQ(g.col(9.99f), 0);
    EXPECT_EQ(g.col(10.0f), 1);
    EXPECT_EQ(g.col(-5.0f), 0);
    EXPECT_EQ(g.col(1e9f), 10);
    EXPECT_EQ(g.col(NAN), 0);
}

TEST(BoxGrid, QueriesGiveTheBoxesOfTheirCellsAndEveryWideBox) {
    struct Case {
        const char* what;
        float x0, x1, y0, y1;
        std::vector<int> want;
    } cases[] = {
        {"inside a cell", 1, 1.5f, 1, 1.5f, {0, 3}},
        {"just below a cell edge", 9.99f, 9.99f, 5, 5, {0, 3}},
        {"on a cell edge: the cell above", 10, 10, 5, 5, {1, 3}},
        {"box not met, its cell is", 3, 4, 8, 9, {0, 3}},
        {"under a listed large box", 50, 50, 50, 50, {2, 3}},
        {"beyond the grid: the edge cells", -1000, -900, -1000, -900, {0, 3}},
        {"no number: the first cell", NAN, NAN, NAN, NAN, {0, 3}},
        {"an empty cell: wide boxes only", 95, 95, 5, 5, {3}},
    };
    const BoxGrid g = fixture();
    for (const Case& c : cases) {
        std::vector<long long> got;
        g.collect(c.x0, c.x1, c.y0, c.y1, got, [](int) { return true; });
        EXPECT_EQ(got, std::vector<long long>(c.want.begin(), c.want.end())) << c.what;
    }
}

TEST(BoxGrid, VisitGoesByCellsThenWideCollectAscends) {
    const BoxGrid g = fixture();
    for (int round = 0; round < 2; ++round) {  // each box once, query after query
        std::vector<int> visited;
        g.visit(0, 100, 0, 100, [&](int id) { visited.push_back(id); });
        std::vector<int> want = {0, 1, 2};
        for (int id : ids(100, 300)) want.push_back(id);
        want.push_back(3);
        EXPECT_EQ(visited, want);
    }
    std::vector<int> got;
    g.collect(0, 100, 0, 100, got, [](int id) { return id < 100; });
    EXPECT_EQ(got, (std::vector<int>{0, 1, 2, 3}));
}

TEST(BoxGrid, NoBoxNoCandidate) {
    BoxGrid g;
    g.build({}, 1024.0);
    EXPECT_EQ(g.nx(), 0);
    std::vector<int> got = {7};
    g.collect(-1, 1, -1, 1, got, [](int) { return true; });
    EXPECT_TRUE(got.empty());
}

}  // namespace
