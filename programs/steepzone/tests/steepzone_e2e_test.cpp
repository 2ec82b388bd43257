// End-to-end runs of steepscan and steepchain on small work zones.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/steep_fixture.h"
#include "testing/zone_fixture.h"

namespace {

using namespace qrltesting;

struct SteepZone {
  ZoneFixture zone;
  std::string cwd;
  SteepZone() {
    cwd = zone.tmp_path("work");
    std::filesystem::create_directories(cwd);
  }
  void par(std::map<int, float> values) {
    ParFile p;
    p.numbers = std::move(values);
    p.lines = 100;
    zone.write_par(0, p);
  }
  void usi(int n, const std::vector<PassData>& passes, float h1 = 0.0f) {
    write_bytes(zone.toolpath_file(n, ".usi"), pass_file(passes, h1));
  }
  ProgramRun scan() { return run_in_zone(zone, STEEPSCAN_PROGRAM, cwd); }
  ProgramRun chain() { return run_in_zone(zone, STEEPCHAIN_PROGRAM, cwd); }
  std::vector<PassData> result() {
    std::vector<PassData> p;
    float h1 = 0;
    EXPECT_TRUE(read_pass_file(zone.tmp_path("outil.usi"), p, h1));
    return p;
  }
};

[[maybe_unused]] float step_profile(int, float x) {
  if (x <= 10) return 0;
  if (x <= 15) return (x - 10) * 2;
  return 10;
}

TEST(SteepscanRun, ThreeIdenticalPasses) {
  SteepZone z;
  z.par({{2, 1}, {3, 1}, {7, 1}, {18, 1000}, {45, 45}});
  std::vector<PassData> passes;
  for (int i = 0; i < 3; ++i) {
    PassData p;
    p.coord = static_cast<float>(i) * 2;
    p.points = {{0, 0}, {10, 0}, {15, 10}, {25, 10}};
    passes.push_back(p);
  }
  z.usi(1, passes);
  ProgramRun r = z.scan();
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::cout << r.out << r.err;
  auto out = z.result();
  ASSERT_EQ(out.size(), 1u);
  for (auto& q : out[0].points) std::cout << q.x << " " << q.z << "\n";
}

}  // namespace
