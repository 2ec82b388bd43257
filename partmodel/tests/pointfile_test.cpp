// The point file of the linking programs: points and header, the checks of
// the records asked for, and record 1 inside the span checked last.
#include "partmodel/pointfile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "testing/machined_part.h"
#include "testing/zone_fixture.h"

namespace {

using partmodel::PointFile;

class PointFileTest : public ::testing::Test {
protected:
    // A file of n points (records 2 to n + 1), point k at (k, 2k, -k).
    void points(int n, float header = 2.0f) {
        std::vector<qrltesting::Point> pts;
        for (int k = 2; k <= n + 1; ++k) pts.push_back({float(k), 2.0f * k, -float(k)});
        ASSERT_TRUE(qrltesting::write_point_file(zone.tmp_path("qrlcon.res"), pts, header));
        ASSERT_TRUE(f.open(zone.tmp_path("qrlcon.res")));
    }
    // Runs what in a child that must stop with error 11 and the text.
    void expect_error(const std::function<void()>& what, const std::string& text) {
        EXPECT_EXIT(
            {
                what();
                std::exit(3);
            },
            ::testing::ExitedWithCode(0), "");
        const std::string log = zone.read_file(zone.tmp_path("qrlerror.prg"));
        EXPECT_NE(log.find("Error number   11"), std::string::npos) << log;
        EXPECT_NE(log.find(text), std::string::npos) << log;
        std::remove(zone.tmp_path("qrlerror.prg").c_str());
        std::remove(zone.tmp_path("erreur.tmp").c_str());
    }
    qrltesting::ZoneFixture zone;
    PointFile f;
};

TEST_F(PointFileTest, PointsAcrossBlocksAndHeader) {
    points(10000);
    EXPECT_EQ(f.records(), 10001);
    EXPECT_EQ(f.header_real(), 2.0f);
    // Forward, far back, backward across a block boundary, ahead again.
    for (int rec : {2, 3, 9000, 4098, 4097, 4096, 4095, 10001, 2, 6000}) {
        const auto p = f.read(rec);
        EXPECT_EQ(p[0], float(rec));
        EXPECT_EQ(p[1], 2.0f * rec);
        EXPECT_EQ(p[2], -float(rec));
    }
    f.close();
    EXPECT_FALSE(f.is_open());
    EXPECT_EQ(f.records(), 0);
}

TEST_F(PointFileTest, RecordOneInsideTheSpanCheckedLast) {
    // Record 1 reads as a point (the header, then zeros) right after a record
    // whose span starts at record 1 was checked, and is refused otherwise.
    const struct {
        std::vector<int> before;  // records read first (0: header_real)
        bool readable;
    } cases[] = {
        {{2}, true},     {{2049}, true},    {{2050}, false},    {{0}, true},
        {{5000}, false}, {{5000, 3}, true}, {{3, 5000}, false},
    };
    points(6000, 7.5f);
    for (const auto& c : cases) {
        f.open(zone.tmp_path("qrlcon.res"));
        for (int rec : c.before) rec == 0 ? (void)f.header_real() : (void)f.read(rec);
        if (c.readable) {
            const auto p = f.read(1);
            EXPECT_EQ(p[0], 7.5f);
            EXPECT_EQ(p[1], 0.0f);
        } else {
            expect_error([&] { f.read(1); }, "FILE QRLCON.RES TOO SHORT");
        }
    }
}

TEST_F(PointFileTest, Errors) {
    points(3);
    expect_error([&] { f.read(5); }, "FILE QRLCON.RES TOO SHORT");
    expect_error([&] { f.check(1); }, "FILE QRLCON.RES TOO SHORT");
    std::vector<qrltesting::Point> pts = {{1, 2, 3}, {1.0e6f, 0, 0}, {0, std::nanf(""), 0}};
    ASSERT_TRUE(qrltesting::write_point_file(zone.tmp_path("qrlcon.res"), pts));
    ASSERT_TRUE(f.open(zone.tmp_path("qrlcon.res")));
    f.check_points(2, 2);
    expect_error([&] { f.check_points(2, 4); }, "FILE QRLCON.RES RECORD 3 NOT A POINT");
    expect_error([&] { f.check_points(4, 4); }, "FILE QRLCON.RES RECORD 4 NOT A POINT");
    // A file not there, or a directory in its place, is never open.
    EXPECT_FALSE(f.open(zone.tmp_path("nothing.res")));
    expect_error([&] { f.read(2); }, "FILE QRLCON.RES NOT FIND");
    expect_error([&] { f.header_real(); }, "FILE QRLCON.RES NOT FIND");
    EXPECT_FALSE(f.open(zone.tmp_path("")));
    // An empty file has no header.
    ASSERT_TRUE(qrltesting::write_bytes(zone.tmp_path("empty.res"), {}));
    ASSERT_TRUE(f.open(zone.tmp_path("empty.res")));
    expect_error([&] { f.header_real(); }, "FILE QRLCON.RES TOO SHORT");
}

}  // namespace
