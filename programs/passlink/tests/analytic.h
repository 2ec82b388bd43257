// Test support: tool heights over an analytic part (the tool reference
// height f(x, y), plus the extra allowance of the query), sections through
// the projection's function query, and the moves of a run captured from
// the result file.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "partmodel/heightquery.h"
#include "partmodel/resfile.h"
#include "programs/passlink/heights.h"
#include "programs/passlink/heightsource.h"
#include "programs/passlink/output.h"
#include "programs/passlink/settings.h"
#include "support/seqfile.h"
#include "testing/linking_fixture.h"
#include "testing/zone_fixture.h"

namespace passlink_test {

using Height = std::function<float(float, float)>;

// Answers the link routines' height queries from a plain function instead of part files, so a test
// can work out the expected heights by hand. Bench resets the global param, installs these heights
// and opens the result unit; a test then adjusts param, calls a link routine and reads its records
// back through moves(). Since param, the heights in force and the unit are global, only one Bench
// may live at a time.
class AnalyticHeights : public passlink::HeightSource {
 public:
  explicit AnalyticHeights(Height f) : f_(std::move(f)), query_(f_, 0.05f), section_(query_) {}
  void section(float x1, float y1, float x2, float y2, float lmax, passlink::PointBuf& out) override {
    section_.section(x1, y1, x2, y2, lmax, out);
  }
  float zoutpt(float x, float y, float z0) override { return f_(x, y) + z0; }
  float zoutsec(float x1, float y1, float x2, float y2, float zmax, float z0) override {
    float z = -99999.0f;
    // 201 samples, both ends included: a link of 10 is probed every 0.05, and a narrower peak can
    // fall between two probes.
    for (int k = 0; k <= 200; ++k) {
      const float t = static_cast<float>(k) / 200.0f;
      z = std::max(z, f_(x1 + t * (x2 - x1), y1 + t * (y2 - y1)) + z0);
    }
    return std::min(z, zmax);
  }
  int zoutprof_count(float x1, float y1, float x2, float y2, float step) override {
    // At least 2, even for a zero length, so zoutprof can divide by n - 1. Length 10 with step 1
    // gives 12 points, 10/11 apart.
    return static_cast<int>(std::hypot(x2 - x1, y2 - y1) / step) + 2;
  }
  float zoutprof(float x1, float y1, float x2, float y2, float zmax, float z0, float step,
                 passlink::PointBuf& prof) override {
    const int n = zoutprof_count(x1, y1, x2, y2, step);
    prof.n = 0;
    float z = -999999.0f;
    for (int j = 0; j < n; ++j) {
      const float t = static_cast<float>(j) / static_cast<float>(n - 1);
      const float x = x1 + t * (x2 - x1), y = y1 + t * (y2 - y1);
      // The profile keeps the uncapped heights; zmax limits only the returned maximum.
      prof.push(x, y, f_(x, y) + z0);
      z = std::max(z, f_(x, y) + z0);
    }
    return std::min(z, zmax);
  }

 private:
  // Declaration order matters: query_ is built from f_, and section_ from query_.
  Height f_;
  partmodel::FunctionQuery query_;
  passlink::PartHeights section_;
};

// A zone, the analytic part in force, and the moves written to unit 2.
struct Bench {
  qrltesting::ZoneFixture zone;
  AnalyticHeights part;
  explicit Bench(Height f) : part(std::move(f)) {
    passlink::param = passlink::Param{};
    passlink::param.link_distance = 25.0f;
    passlink::param.short_link = 1.5f;
    passlink::param.flag106 = 1;
    passlink::param.step = 1.0f;
    passlink::param.tool_offset = 3.0f;
    passlink::param.approach = 2.0f;
    passlink::set_heights(&part);
    partmodel::crfres(passlink::RES_UNIT, zone.tmp_path("moves.res"), 0.0f, 0);
  }
  ~Bench() {
    // Runs before the members are destroyed, so the global heights never point at a dead part.
    support::close_unit(passlink::RES_UNIT);
    passlink::set_heights(nullptr);
  }
  std::vector<qrltesting::ResRecord> moves() {
    support::close_unit(passlink::RES_UNIT);
    auto r = qrltesting::read_result(zone.tmp_path("moves.res")).records;
    partmodel::crfres(passlink::RES_UNIT, zone.tmp_path("moves.res"), 0.0f, 0);
    return r;
  }
};

}  // namespace passlink_test
