// End-to-end runs of passlink33 and passlink32 on small work zones.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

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

}  // namespace
