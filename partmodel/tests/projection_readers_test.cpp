// The part model readers of the projection and projinit's inputs: grid and
// polyline blocks, curve groups, the offsets by the tool, the stock flag,
// the configuration value, and the stop on damaged part databases.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "partmodel/modelreaders.h"
#include "partmodel/projcontext.h"
#include "partmodel/projinit.h"
#include "partmodel/projstores.h"
#include "projtest_env.h"
#include "testing/projection_fixture.h"

using namespace partmodel;
using qrltesting::CurveItem;
using qrltesting::GridItem;
using qrltesting::Point;
using qrltesting::ProjEntity;

namespace {

// Fixture for the reader tests. Its two helpers read what a stopped run leaves in the temporary
// directory. The stop ends a child process started by EXPECT_EXIT, so these files on disk are how
// its outcome gets back to the test.
class ProjReaders : public projtest::ProjEnv {
protected:
    // Returns the whole log as one string. A log that doesn't exist gives an empty string, so a
    // check that some text is absent would pass on it; the tests therefore also require the error
    // number and a file name.
    std::string error_log() {
        std::ifstream f(zone.tmp_path("qrlerror.prg"));
        return std::string((std::istreambuf_iterator<char>(f)), {});
    }
    // Tells only whether erreur.tmp can be opened; its content plays no part.
    bool marker() { return std::ifstream(zone.tmp_path("erreur.tmp")).good(); }
};

// Builds n points, so n - 1 steps: line_points(2, -30, 60, 0, 0) runs from x = -30 to x = 30 in
// one segment. A negative dx lists the points towards smaller x.
std::vector<Point> line_points(int n, float x0, float dx, float y, float z) {
    std::vector<Point> v;
    for (int i = 0; i < n; ++i) v.push_back({x0 + dx * i, y, z});
    return v;
}

// One item holding a single curve of n points, 0.01 apart along x from 0, with normals straight
// up. An offset along such normals leaves x and y as they are, so box limits in x can be
// predicted.
CurveItem one_curve(int n, float y) {
    CurveItem c;
    c.curves.emplace_back();
    for (int i = 0; i < n; ++i) c.curves.back().push_back({{0.01f * i, y, 0.0f}, {0, 0, 1}});
    return c;
}

}  // namespace

TEST_F(ProjReaders, GridBlocks) {
    // Neighbouring blocks share their border nodes: 21 nodes give two runs of 11 (1 to 11 and 11
    // to 21), hence 4 blocks for 21 x 21. With 25 nodes, nodes 21 to 25 are left over and form one
    // strip of 21 x 5, the fifth block. The largest case adds up as 24 x 2 full blocks and two
    // strips, 50 in all.
    struct Case {
        int np, nq;
        int blocks;
        int last_n1, last_n2;
    } cases[] = {
        {21, 21, 4, 11, 11},   {25, 21, 5, 21, 5},  // the rest in p: 5 runs of 21
        {21, 25, 5, 21, 5},                         // the rest in q: p inner
        {5, 21, 1, 21, 5},                          // np <= 10: one block of all nodes
        {250, 25, 50, 250, 5},                      // beyond the 200 x 200 table of the offset grid
    };
    for (const Case& c : cases) {
        reset();
        write_tool(1.0f, 0.0f, 0.0f, 0.0f);
        ProjEntity e;
        e.grids.push_back(qrltesting::plane_grid(0, 0, 10, 10, c.np, c.nq, 1.0f));
        qrltesting::write_projection_part(zone, {e});
        projinit1();
        const ProjContext& x = projctx();
        EXPECT_EQ(x.nblk, c.blocks) << c.np << "x" << c.nq;
        // Blocks are numbered from 1, grids first and polylines after them. Without polylines,
        // first_poly stands one past the last block.
        EXPECT_EQ(x.first_poly, c.blocks + 1);
        BlockBox b;
        // Reads the last block, which is the strip of left-over nodes when there is one.
        libloc(c.blocks, b);
        EXPECT_EQ(b.n1, c.last_n1) << c.np << "x" << c.nq;
        EXPECT_EQ(b.n2, c.last_n2) << c.np << "x" << c.nq;
        EXPECT_EQ(b.kind, 0);
        EXPECT_EQ(b.rad, 0.0f);
        // The smallest xmin is taken over all blocks, so the check doesn't depend on which of them
        // holds the grid's edge at x = 0.
        float xmin = 1e9f;
        for (int k = 1; k <= c.blocks; ++k) {
            libloc(k, b);
            xmin = std::min(xmin, b.xmin);
        }
        EXPECT_FLOAT_EQ(xmin, -1.0f);  // widened by 1
    }
}

TEST_F(ProjReaders, PolylineBlocks) {
    std::vector<Point> whole = line_points(250, 0, 0.1f, 0, 0);
    std::vector<Point> split = whole;
    // The separator goes in front of the point with index 210, so 210 points lie before it and 40
    // after it.
    split.insert(split.begin() + 210, {99999.0f, 99999.0f, 99999.0f});
    std::vector<Point> lead = whole;
    // A separator at the head of the list must not open an empty block: one block of 250 points is
    // still expected. Here x alone carries the separator's value.
    lead.insert(lead.begin(), {99999.0f, 0, 0});
    struct Case {
        std::vector<Point> list;
        float offset;
        int blocks;
        int kind;
    } cases[] = {{whole, 0.0f, 1, 0}, {split, 0.0f, 2, 0}, {lead, 0.5f, 1, 10}};
    for (const Case& c : cases) {
        reset();
        write_tool(1.0f, 0.0f, 0.0f, 0.0f);
        ProjEntity e;
        e.polyline = c.list;
        e.offset = c.offset;
        qrltesting::write_projection_part(zone, {e});
        projinit1();
        const ProjContext& x = projctx();
        EXPECT_EQ(x.first_poly, 1);
        EXPECT_EQ(x.nblk, c.blocks);
        BlockBox b;
        libloc(1, b);
        EXPECT_EQ(b.kind, c.kind);
        // The tool's corner radius of 1 plus the entity's offset. For an offset of 0.5 that is
        // 1.5, and the box then starts at 0 - 1.5 - 1 = -2.5.
        EXPECT_FLOAT_EQ(b.rad, 1.0f + c.offset);
        // A polyline has one direction of points, held in n1; n2 = 0 sets it apart from a grid
        // block, where both counts are set.
        EXPECT_EQ(b.n2, 0);
        // Box widened by rc + a and by 1.
        EXPECT_FLOAT_EQ(b.xmin, -(1.0f + c.offset) - 1.0f);
        if (c.blocks == 2) {
            EXPECT_EQ(b.n1, 210);  // closed at the separator
            libloc(2, b);
            EXPECT_EQ(b.n1, 40);
        } else {
            EXPECT_EQ(b.n1, 250);
        }
    }
}

TEST_F(ProjReaders, EntitiesLeftOut) {
    // Every entity below carries both a polyline and a grid, so the two block counts show which of
    // them was taken and which was left out.
    struct Case {
        int type, state, kind;
        bool stockfile;
        int polyline_blocks;
        int grid_blocks;
    } cases[] = {
        {2, 1, 0, false, 0, 0},  // type 2: not projected
        {1, 2, 0, false, 0, 0},  // inactive
        {1, 1, 3, false, 0, 0},  // stock without usibrut.tmp
        {1, 1, 3, true, 1, 0},   // stock with it: polylines only
        {1, 1, 0, true, 0, 1},   // not stock, with usibrut.tmp: grids only
    };
    for (const Case& c : cases) {
        reset();
        write_tool(1.0f, 0.0f, 0.0f, 0.0f);
        // An empty file is enough, since its presence is what counts. It is written or removed in
        // each case, so that the result doesn't hang on the order of the cases.
        if (c.stockfile)
            zone.write_file(zone.tmp_path("usibrut.tmp"), "");
        else
            std::remove(zone.tmp_path("usibrut.tmp").c_str());
        ProjEntity e;
        e.type = c.type;
        e.state = c.state;
        e.kind = c.kind;
        e.polyline = line_points(20, 0, 0.5f, 0, 0);
        e.grids.push_back(qrltesting::plane_grid(0, 0, 5, 5, 6, 6, 0.0f));
        qrltesting::write_projection_part(zone, {e});
        projinit1();
        const ProjContext& x = projctx();
        // The flag follows the file alone, whatever the entity's type, state or kind.
        EXPECT_EQ(x.stock, c.stockfile);
        EXPECT_EQ(x.first_poly - 1, c.grid_blocks) << c.type << c.state << c.kind;
        // Both counts come from first_poly. One grid block gives first_poly 2 and nblk 1, so 1 - 2
        // + 1 = 0 polyline blocks; one polyline block gives first_poly 1 and nblk 1, so 1.
        EXPECT_EQ(x.nblk - x.first_poly + 1, c.polyline_blocks) << c.type << c.state << c.kind;
    }
}

TEST_F(ProjReaders, EntitiesOutsideTheWindowAreSkipped) {
    // The last four values are the window, 0 to 10 in x and y. With the reach of 100 around it, x
    // goes up to 110: the grid from 105 to 110 is taken, the one from 200 is not. The near grid
    // also keeps the part from being refused as lying wholly outside.
    write_tool(1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 10.0f, 0.0f, 10.0f);
    ProjEntity near, far;
    near.grids.push_back(qrltesting::plane_grid(105, 0, 110, 5, 6, 6, 0.0f));
    far.grids.push_back(qrltesting::plane_grid(200, 0, 205, 5, 6, 6, 0.0f));
    qrltesting::write_projection_part(zone, {near, far});
    projinit1();
    EXPECT_EQ(projctx().nblk, 1);
}

TEST_F(ProjReaders, OffsetAlongTheNormal) {
    // A point at (1, 2, 3) moves by r plus the offset along its normal, and by a along the
    // normal's horizontal direction. The first case gives 3 + 2 + 0.5 = 5.5. The torus case gives
    // y = 2 + 0.6 + 4 = 6.6 and z = 3 + 0.8. In the last one the horizontal part of 0.001 is too
    // small to give a direction, so a is left out and y is 2.001.
    struct Case {
        float n[3];
        float r, a, offset;
        float expect[3];
    } cases[] = {
        {{0, 0, -1}, 2.0f, 0.0f, 0.5f, {1, 2, 5.5f}},                 // turned upward
        {{1, 0, 0.0005f}, 2.0f, 0.0f, 0.0f, {1, 2, 3}},               // zeroed
        {{-0.6f, 0, 0.0005f}, 1.0f, 0.0f, 0.0f, {1.6f, 2, 3.0005f}},  // sign changed
        {{0, 0.6f, 0.8f}, 1.0f, 4.0f, 0.0f, {1, 6.6f, 3.8f}},         // torus: a across
        {{0, 0.001f, 1}, 1.0f, 4.0f, 0.0f, {1, 2.001f, 4}},           // too steep for a
    };
    for (const Case& c : cases) {
        // decalpt moves the point in place, so each case needs its own fresh copies.
        float x = 1, y = 2, z = 3, nx = c.n[0], ny = c.n[1], nz = c.n[2];
        decalpt(1.0f, x, y, z, nx, ny, nz, c.r, c.a, c.offset);
        EXPECT_NEAR(x, c.expect[0], 1e-4) << c.n[0] << c.n[1] << c.n[2];
        EXPECT_NEAR(y, c.expect[1], 1e-4) << c.n[0] << c.n[1] << c.n[2];
        EXPECT_NEAR(z, c.expect[2], 1e-4) << c.n[0] << c.n[1] << c.n[2];
    }
    // A point this far out is left where it is; moved by the radius of 1 it would come to z = 4.
    float x = 95000, y = 2, z = 3, nx = 0, ny = 0, nz = 1;
    decalpt(1.0f, x, y, z, nx, ny, nz, 1.0f, 0.0f, 0.0f);
    EXPECT_EQ(z, 3.0f);
}

TEST_F(ProjReaders, CurveGroupsAndOffsets) {
    // A curve stays whole, even with 1500 points. Small curves share a group, as 400 + 400 do, but
    // 1200 + 10 need two.
    struct Case {
        std::vector<int> curves;
        int groups;
    } cases[] = {{{1500}, 1}, {{1200, 10}, 2}, {{400, 400}, 1}};
    for (const Case& c : cases) {
        reset();
        write_tool(1.0f, 0.0f, 0.0f, 0.0f);
        ProjEntity e;
        CurveItem item;
        for (std::size_t i = 0; i < c.curves.size(); ++i)
            item.curves.push_back(one_curve(c.curves[i], static_cast<float>(i)).curves[0]);
        e.curves.push_back(item);
        e.offset = -0.25f;
        // The second entity's short curve gets a group of its own, which is the + 1 in the
        // expected count. The two offsets, one negative and one positive, then give the extremes
        // over the part.
        ProjEntity f;
        f.curves.push_back(one_curve(10, 5.0f));
        f.offset = 0.75f;
        qrltesting::write_projection_part(zone, {e, f});
        projinit1();
        EXPECT_EQ(projctx().ngroups, c.groups + 1);
        EXPECT_FLOAT_EQ(projctx().offmin, -0.25f);
        EXPECT_FLOAT_EQ(projctx().offmax, 0.75f);
        CurveGroup g;
        ligroup(1, g);
        // The curves start at x = 0 and their upright normals don't shift them in x, so the whole
        // -0.2 is the margin of the group's box.
        EXPECT_FLOAT_EQ(g.xmin, -0.2f);
    }
}

TEST_F(ProjReaders, ConfigurationValue) {
    const std::string cfg = zone.zone_path("cfg");
    std::filesystem::create_directories(cfg);
    zone.set_env("CFGPATH", cfg);
    // The value is the first number on the second line of config.qrl: "2.25 7" gives 2.25. A
    // missing file, an empty one or one without a second line gives 0 and doesn't stop the run.
    struct Case {
        const char* text;  // nullptr: no file
        float par17;
        float expect;
    } cases[] = {{nullptr, -10000.0f, 0.0f},
                 {"1.5\r\n", -10000.0f, 0.0f},
                 {"1.5\r\n2.25 7\r\n", -10000.0f, 2.25f},
                 {"1.5\r\n2.25\r\n", 0.0f, 0.0f},  // floor flag 1: 0
                 {"", -10000.0f, 0.0f}};
    for (const Case& c : cases) {
        reset();
        write_tool(1.0f, 0.0f, 0.0f, c.par17);
        qrltesting::write_projection_part(zone, {});
        // Removed first, so that the case without text really runs without a file and not with the
        // one from the case before.
        std::remove((cfg + "/config.qrl").c_str());
        if (c.text) zone.write_file(cfg + "/config.qrl", c.text);
        projinit1();
        EXPECT_FLOAT_EQ(projctx().config, c.expect) << (c.text ? c.text : "none");
    }
}

TEST_F(ProjReaders, DamagedPartDatabasesStopTheRun) {
    write_tool(1.0f, 0.0f, 0.0f, 0.0f);
    GridItem big = qrltesting::plane_grid(0, 0, 5, 5, 6, 6, 0.0f);
    // The header announces 600000 nodes in one direction while the grid holds 36 in all; the
    // reader has to stop on the count itself or on the end of the file.
    big.header_np = 600000.0f;  // counts far beyond the file
    GridItem cut = qrltesting::plane_grid(0, 0, 5, 5, 6, 6, 0.0f);
    struct Case {
        const char* name;
        int damage;  // 0 missing base, 1 counts, 2 cut baseusis, 3 cut baseusib
        const char* file;
    } cases[] = {{"missing", 0, "basepart.bas"},
                 {"counts", 1, "baseusis.bas"},
                 {"cut grid", 2, "baseusis.bas"},
                 {"cut list", 3, "baseusib.bas"}};
    for (const Case& c : cases) {
        reset();
        // Marker and log outlive the child process that wrote them. Left in place, those of one
        // case would satisfy the checks of the next.
        std::remove(zone.tmp_path("erreur.tmp").c_str());
        std::remove(zone.tmp_path("qrlerror.prg").c_str());
        ProjEntity e;
        e.grids.push_back(c.damage == 1 ? big : cut);
        // The polyline gives baseusib.bas points to lose when it is cut.
        if (c.damage == 3) e.polyline = line_points(50, 0, 0.1f, 0, 0);
        qrltesting::write_projection_part(zone, {e});
        if (c.damage == 0) std::remove(zone.zone_path("basepart.bas").c_str());
        if (c.damage == 2 || c.damage == 3) {
            std::string path = zone.zone_path(c.damage == 2 ? "baseusis.bas" : "baseusib.bas");
            // Takes 240 bytes, the room of 60 reals, off the end, after the part has been written
            // whole. What announces the data is not adjusted to the shorter file.
            std::filesystem::resize_file(path, std::filesystem::file_size(path) - 12 * 20);
        }
        // The stop leaves with code 0, so the exit status alone doesn't tell an error from a
        // normal end; the marker and the log do. EXPECT_EXIT also fails if projinit1 simply
        // returns.
        EXPECT_EXIT(projinit1(), ::testing::ExitedWithCode(0), "") << c.name;
        EXPECT_TRUE(marker()) << c.name;
        std::string log = error_log();
        EXPECT_NE(log.find("Error number   11"), std::string::npos) << c.name << log;
        EXPECT_NE(log.find(c.file), std::string::npos) << c.name << log;
    }
}

namespace {

// Writes value into field (from 1) of record (from 1) of a direct record
// file of n reals per record written by the fixture.
void patch_real(const std::string& path, int n, int record, int field, float value) {
    // Opened for reading and writing, which keeps the file's content; opened for output alone it
    // would be emptied.
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    // Record 1 starts 294 bytes into the file and a real takes 4 bytes. Field 7 of record 10 with
    // 12 reals per record lies at 294 + (9 x 12 + 6) x 4 = 750.
    f.seekp(166 + 128 + (static_cast<long>(record - 1) * n + (field - 1)) * 4);
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    // The bytes are put in order by hand, lowest first, so the file is the same whatever the byte
    // order of the machine.
    const char le[4] = {static_cast<char>(bits & 0xFF), static_cast<char>((bits >> 8) & 0xFF),
                        static_cast<char>((bits >> 16) & 0xFF), static_cast<char>(bits >> 24)};
    f.write(le, 4);
}

// Returns a reference, so that a test can overwrite the coordinate. Every index other than 0 and 1
// means z, so callers reduce theirs modulo 3 first.
float& coord(Point& p, int i) { return i == 0 ? p.x : i == 1 ? p.y : p.z; }

}  // namespace

TEST_F(ProjReaders, DamagedValuesStopTheRun) {
    // Every value a reader takes from the part database is a number: a
    // non-finite one is error 11 naming the file it came from, never a hole
    // in the part or a part left out.
    const float nan = std::nanf(""), inf = INFINITY;
    // A case does its damage in one of two ways: node >= 0 puts a NaN into the point before the
    // part is written, record > 0 patches the finished file. The unused way stays off through node
    // = -1 or record = 0. Most patched values are not finite; the record count of 5 is an ordinary
    // number that is refused as well.
    struct Case {
        const char* name;
        int entity;  // 0 a plane grid (21 x 21), 1 a curve loop, 2 a polyline
        const char* file;
        int n, record, field;  // the value patched into file (record 0: none)
        float value;
        int node = -1;  // or the grid node / curve point / polyline point
        int which = 0;  // of it: 0 x, 2 z, 3 the normal's x, 5 its z
    } cases[] = {
        {"grid node z", 0, "baseusis.bas", 0, 0, 0, 0, 220, 2},
        {"grid node normal", 0, "baseusis.bas", 0, 0, 0, 0, 220, 5},
        {"curve point", 1, "baseusis.bas", 0, 0, 0, 0, 90, 0},
        {"curve normal", 1, "baseusis.bas", 0, 0, 0, 0, 90, 3},
        {"polyline point x", 2, "baseusib.bas", 0, 0, 0, 0, 5, 0},
        {"polyline point z", 2, "baseusib.bas", 0, 0, 0, 0, 5, 2},
        {"item type", 0, "baseusis.bas", 3, 2, 1, nan},
        {"grid header", 0, "baseusis.bas", 3, 3, 1, nan},
        {"curve count", 1, "baseusis.bas", 3, 3, 1, nan},
        {"entity type", 0, "basepart.bas", 12, 10, 1, nan},
        {"entity state", 2, "basepart.bas", 12, 10, 3, nan},
        {"entity kind", 0, "basepart.bas", 12, 10, 6, inf},
        {"grid offset", 0, "basepart.bas", 12, 10, 7, nan},
        {"polyline offset", 2, "basepart.bas", 12, 10, 7, inf},
        {"list start", 2, "basepart.bas", 12, 10, 9, nan},
        {"items start", 0, "basepart.bas", 12, 10, 10, nan},
        {"items start, second part", 0, "basepart.bas", 12, 10, 12, nan},
        {"record count", 0, "basepart.bas", 12, 1, 1, 5.0f},
        {"record count nan", 0, "basepart.bas", 12, 1, 1, nan},
        {"items last record", 0, "basepart.bas", 12, 1, 10, nan},
        {"entity box", 0, "basedim.bas", 6, 10, 2, nan},
    };
    for (const Case& c : cases) {
        reset();
        std::remove(zone.tmp_path("erreur.tmp").c_str());
        std::remove(zone.tmp_path("qrlerror.prg").c_str());
        write_tool(3.0f, 0.0f, 0.0f, 0.0f);
        ProjEntity e;
        if (c.entity == 0) {
            GridItem g = qrltesting::plane_grid(-10, -10, 10, 10, 21, 21, 5.0f);
            // which from 0 to 2 picks the point and from 3 to 5 the normal, so 5 means the
            // normal's z. Node 220 of the 21 x 21 grid is its middle one: 10 x 21 + 10, counted
            // from 0.
            if (c.node >= 0) coord(c.which < 3 ? g.points[c.node] : g.normals[c.node], c.which % 3) = nan;
            e.grids.push_back(g);
        } else if (c.entity == 1) {
            CurveItem item;
            item.curves.emplace_back();
            // 181 points, 2 degrees apart, so the last falls on the first and closes the loop.
            // Point 90 is at 180 degrees, on the far side from where it closes.
            for (int i = 0; i <= 180; ++i) {
                const double t = i * 3.14159265358979 / 90.0;
                Point p{static_cast<float>(5 * std::cos(t)), static_cast<float>(5 * std::sin(t)), 1.0f};
                Point n{0, 0, 1};
                if (i == c.node) coord(c.which < 3 ? p : n, c.which % 3) = nan;
                item.curves.back().push_back({p, n});
            }
            e.curves.push_back(item);
        } else {
            e.polyline = line_points(20, -5, 0.5f, 0, 5);
            if (c.node >= 0) coord(e.polyline[c.node], c.which) = nan;
        }
        qrltesting::write_projection_part(zone, {e});
        // The patch must follow the writing of the part, which would otherwise put the good value
        // back.
        if (c.record > 0) patch_real(zone.zone_path(c.file), c.n, c.record, c.field, c.value);
        EXPECT_EXIT(projinit1(), ::testing::ExitedWithCode(0), "") << c.name;
        EXPECT_TRUE(marker()) << c.name;
        const std::string log = error_log();
        EXPECT_NE(log.find("Error number   11"), std::string::npos) << c.name << log;
        EXPECT_NE(log.find(c.file), std::string::npos) << c.name << log;
        // The tool is valid here, so the message must not blame the tool file for a value that
        // came from the part.
        EXPECT_EQ(log.find("outil.par"), std::string::npos) << c.name << log;
    }
}

TEST_F(ProjReaders, OffsetsBeyondTheCornerRadiusNameThePartDatabase) {
    // An entity offset of -1 under a corner radius of 1 leaves the tool no
    // radius to sample: refused, naming basepart.bas and the offset; the
    // same tool over an offset of -0.5 runs.
    struct Case {
        // With a corner radius of 1 the offsets leave 0, -0.5 and 0.5. Zero is already refused, so
        // what remains must be strictly positive, for grids and polylines alike.
        bool polyline;
        float offset;
        bool refused;
    } cases[] = {{false, -1.0f, true}, {true, -1.5f, true}, {false, -0.5f, false}, {true, -0.5f, false}};
    for (const Case& c : cases) {
        reset();
        std::remove(zone.tmp_path("erreur.tmp").c_str());
        std::remove(zone.tmp_path("qrlerror.prg").c_str());
        write_tool(1.0f, 0.0f, 0.0f, 0.0f);
        ProjEntity e;
        if (c.polyline)
            e.polyline = line_points(20, -5, 0.5f, 0, 5);
        else
            e.grids.push_back(qrltesting::plane_grid(-10, -10, 10, 10, 21, 21, 5.0f));
        e.offset = c.offset;
        qrltesting::write_projection_part(zone, {e});
        if (!c.refused) {
            // This run takes place in the test's own process, so coming back from it is the whole
            // check.
            projinit1();
            continue;
        }
        EXPECT_EXIT(projinit1(), ::testing::ExitedWithCode(0), "") << c.polyline;
        const std::string log = error_log();
        EXPECT_NE(log.find("Error number   11"), std::string::npos) << log;
        EXPECT_NE(log.find("basepart.bas"), std::string::npos) << log;
        EXPECT_NE(log.find("offset"), std::string::npos) << log;
        EXPECT_EQ(log.find("outil.par"), std::string::npos) << log;
    }
}

TEST_F(ProjReaders, PartDatabaseOutsideTheWindowIsAForeignPart) {
    // Window 0..10 (widened by 100 where the part is loaded); every entity
    // 500 away: error 11 naming basepart.bas. One entity within reach, or
    // no entity at all, runs.
    struct Case {
        const char* name;
        // Grids run 5 upward from their x and polylines 9.5 downward. The polyline from -100
        // therefore touches the widened window, -100 to 110, with its first point alone, and that
        // is enough. In both near cases a far grid is present too: one entity within reach carries
        // the part.
        std::vector<float> grid_x, polyline_x;  // where each entity starts
        bool foreign;
    } cases[] = {
        {"grid and polyline far", {505}, {510}, true},
        {"two grids far", {505, -500}, {}, true},
        {"one grid near", {505, 105}, {}, false},
        {"one polyline near", {505}, {-100}, false},
        {"no entity", {}, {}, false},
    };
    for (const Case& c : cases) {
        reset();
        std::remove(zone.tmp_path("erreur.tmp").c_str());
        std::remove(zone.tmp_path("qrlerror.prg").c_str());
        write_tool(1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 10.0f, 0.0f, 10.0f);
        std::vector<ProjEntity> part;
        for (float x : c.grid_x) {
            part.emplace_back();
            part.back().grids.push_back(qrltesting::plane_grid(x, 0, x + 5, 5, 6, 6, 0.0f));
        }
        for (float x : c.polyline_x) {
            part.emplace_back();
            part.back().polyline = line_points(20, x, -0.5f, 5, 0);
        }
        qrltesting::write_projection_part(zone, part);
        if (!c.foreign) {
            projinit1();
            EXPECT_FALSE(marker()) << c.name;
            continue;
        }
        // Compared with a part that has no entity, which runs, the stop needs entities that exist
        // and all lie out of reach.
        EXPECT_EXIT(projinit1(), ::testing::ExitedWithCode(0), "") << c.name;
        EXPECT_TRUE(marker()) << c.name;
        const std::string log = error_log();
        EXPECT_NE(log.find("Error number   11"), std::string::npos) << c.name << log;
        EXPECT_NE(log.find("basepart.bas"), std::string::npos) << c.name << log;
    }
}

TEST_F(ProjReaders, PolylineUnderBallAndTorus) {
    // A straight horizontal edge along x at y = 0, z = 0, as a polyline of
    // short segments (section points) and as one long segment (the tube);
    // the section runs across it along y.
    struct Case {
        float par3, par4;
        bool tube;
    } cases[] = {{2.0f, 0.0f, false}, {2.0f, 0.0f, true}, {1.0f, 4.0f, false}, {1.0f, 4.0f, true}};
    for (const Case& c : cases) {
        reset();
        // Without a floor, a section point that meets nothing keeps the value 99999, which the
        // checks below rely on.
        write_tool(c.par3, c.par4, 0.0f, -10000.0f);
        ProjEntity e;
        // Both forms describe the same edge from x = -30 to 30: two points 60 apart, or 601 points
        // 0.1 apart.
        e.polyline = c.tube ? line_points(2, -30, 60, 0, 0) : line_points(601, -30, 0.1f, 0, 0);
        qrltesting::write_projection_part(zone, {e});
        projinit1();
        const float r = projctx().r, a = projctx().a, tol = projctx().e;
        std::vector<float> pts;
        int n = 0;
        // x = 0.37 falls between two of the points 0.1 apart, so the section doesn't pass straight
        // over one of them.
        projsec(0.37f, -8.0f, 0.37f, 8.0f, 0.2f, pts, n);
        ASSERT_GE(n, 3);
        const char* what = c.tube ? " tube" : " points";
        for (int i = 0; i < n; ++i) {
            // The tube holds the tool on both sides of the segment.
            const double y = std::fabs(pts[3 * i + 1]);
            const double z = pts[3 * i + 2];
            // Beyond the reach of the enlarged radius: nothing.
            if (y - a > r + 0.02) {
                EXPECT_EQ(z, 99999.0f) << y;
                continue;
            }
            // Between r and r + 0.02 the enlarged radius may or may not still reach the edge, so
            // neither a height nor a miss is required there.
            if (y - a >= r) continue;
            // The height at which the corner circle touches the edge: r under the flat part, then
            // falling along the circle. With r = 2 and a = 0, y = 1 gives sqrt(4 - 1) = 1.732.
            double ref = y <= a ? r : std::sqrt(r * r - (y - a) * (y - a));
            // Points are met with the tool's enlarged radius r + 0.015: close
            // where the tool is not steep, above the exact height everywhere;
            // the tube's rings are chords within the chordal tolerance e.
            if (y - a <= 0.5 * r) {
                EXPECT_NEAR(z, ref, 0.01) << c.par4 << what << " y " << y;
            }
            EXPECT_GT(z, ref - (c.tube ? tol : 0.002)) << c.par4 << what << " y " << y;
        }
    }
}

TEST_F(ProjReaders, OffsetCurveLoopIsAFlatTop) {
    // A closed curve (circle of radius 5 at z = 1, normals up) offset by the
    // ball: the section through it is the loop's chord at z = 1 + r.
    write_tool(2.0f, 0.0f, 0.0f, 0.0f);
    ProjEntity e;
    CurveItem item;
    item.curves.emplace_back();
    // 361 points, 1 degree apart; the last repeats the first and so closes the loop.
    for (int i = 0; i <= 360; ++i) {
        double t = i * 3.14159265358979 / 180.0;
        item.curves.back().push_back(
            {{static_cast<float>(5 * std::cos(t)), static_cast<float>(5 * std::sin(t)), 1.0f}, {0, 0, 1}});
    }
    e.curves.push_back(item);
    qrltesting::write_projection_part(zone, {e});
    projinit1();
    std::vector<float> pts;
    int n = 0;
    projsec(-8.0f, 0.3f, 8.0f, 0.3f, 100.0f, pts, n);
    ASSERT_GE(n, 2);
    for (int i = 0; i < n; ++i) {
        float x = pts[3 * i], z = pts[3 * i + 2];
        // At y = 0.3 the chord ends at x = sqrt(25 - 0.09) = 4.991. The points between 4.9 and
        // 5.1, where the profile drops from 3 to the floor, are left unchecked.
        if (std::fabs(x) < 4.9f) {
            EXPECT_NEAR(z, 3.0f, 0.002f) << x;
        } else if (std::fabs(x) > 5.1f) {
            // The part's floor at 0 raised by the ball's radius of 2.
            EXPECT_EQ(z, 2.0f) << x;  // the floor H
        }
    }
}

TEST_F(ProjReaders, DebugFileGivesTheConsoleLines) {
    write_tool(1.0f, 0.0f, 0.0f, 0.0f);
    ProjEntity e;
    e.grids.push_back(qrltesting::plane_grid(0, 0, 20, 20, 21, 21, 0.0f));
    e.polyline = line_points(5, 0, 1, 0, 0);
    qrltesting::write_projection_part(zone, {e});
    const auto cwd = std::filesystem::current_path();
    // dbug.tmp is looked for in the current directory, so the test moves into the zone before
    // projinit1 runs and goes back afterwards.
    std::filesystem::current_path(zone.zone());
    zone.write_file(zone.zone_path("dbug.tmp"), "");
    // The capture spans both calls, because the expected lines come from the reading of the part
    // and from the section.
    testing::internal::CaptureStdout();
    projinit1();
    std::vector<float> pts;
    int n = 0;
    projsec(1, 1, 5, 5, 100.0f, pts, n);
    std::string out = testing::internal::GetCapturedStdout();
    // Restored before the checks, so that a failing one can't leave later tests in the zone's
    // directory.
    std::filesystem::current_path(cwd);
    EXPECT_TRUE(projctx().debug);
    EXPECT_NE(out.find("nb de el"), std::string::npos) << out;
    EXPECT_NE(out.find("nb de cy"), std::string::npos);
    EXPECT_NE(out.find("fin lecture des c p"), std::string::npos);
    EXPECT_NE(out.find("debut inter surface"), std::string::npos);
    EXPECT_NE(out.find(" ki nkk"), std::string::npos);
    EXPECT_NE(out.find(" sortie : "), std::string::npos);
}
