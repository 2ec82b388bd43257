// The written programs of every dialect replayed as a controller would run
// them: the replayed path must pass within the tolerance of every input
// point, in order, and end at the last one.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "programs/splinecnc/tests/test_support.h"

namespace fs = std::filesystem;
using namespace splinecnc_test;

namespace {

using P3 = std::array<double, 3>;

// One axis of a block: absent (the axis holds), or its end value and the
// terms the dialect gives.
struct AxisWord {
  enum Kind { Absent, Linear, Power, Num } kind = Absent;
  double e = 0, b = 0, c = 0;  // Power: e, a2, a3; Num: e, a1, a2
  int terms = 0;               // values given after e
};

// Replays the blocks of an output program into a polyline of samples.
class Replayer {
 public:
  void replay(const std::string& text) {
    for (std::string line : splitLines(text)) {
      if (line.size() > 1 && line[0] == 'N') line = line.substr(line.find(' ') + 1);
      block(line);
    }
  }
  const std::vector<P3>& path() const { return path_; }
  const P3& position() const { return pos_; }
  bool known() const { return known_; }

 private:
  static bool xyz(const std::string& s, P3& p) {
    size_t x = s.find('X');
    return x != std::string::npos && std::sscanf(s.c_str() + x, "X%lf Y%lf Z%lf", &p[0], &p[1], &p[2]) == 3;
  }

  void block(const std::string& line) {
    P3 p{};
    if (expect_ > 0) {
      // Control points of a Bezier arc.
      if (line.rfind("G07", 0) == 0 || (line[0] == 'K' && line.find('X') == std::string::npos)) return;
      ASSERT_TRUE(xyz(line, p)) << line;
      control_.push_back(p);
      if (--expect_ == 0) bezier();
      return;
    }
    if (line.empty() || line[0] == 'F' || line.rfind("G07", 0) == 0 ||
        (line[0] == 'K' && line.find('X') == std::string::npos))
      return;
    if (line.rfind("G06.2 ", 0) == 0 || line.rfind("G125 ", 0) == 0) {
      ASSERT_TRUE(xyz(line, p)) << line;
      control_ = {p};
      expect_ = 3;
      if (line[1] == '1') expect_ = std::atoi(line.c_str() + 7) - 1;  // "G125 ND%d"
      return;
    }
    if (line.rfind("BSPLINE ", 0) == 0) {
      ASSERT_TRUE(xyz(line, p)) << line;
      control_ = {pos_, p};
      expect_ = 2;
      return;
    }
    words(line);
  }

  void bezier() {
    const size_t d = control_.size() - 1;
    for (int k = 1; k <= kSamples; ++k) {
      double t = double(k) / kSamples, u = 1 - t;
      P3 r{};
      for (size_t i = 0; i <= d; ++i) {
        double w = d == 1 ? (i == 0 ? u : t)
                          : (i == 0   ? u * u * u
                             : i == 1 ? 3 * u * u * t
                             : i == 2 ? 3 * u * t * t
                                      : t * t * t);
        for (int a = 0; a < 3; ++a) r[a] += w * control_[i][a];
      }
      path_.push_back(r);
    }
    pos_ = control_.back();
  }

  // A block of axis words: "X1.0", "PO[X]=(e,a2,a3)", "SPLINE[X]=(...)",
  // "X1.0/2.0/3.0/"; the words G01, F.., I.., POLY carry no axis.
  void words(const std::string& line) {
    AxisWord w[3];
    size_t at = 0;
    while (at < line.size()) {
      size_t end = line.find(' ', at);
      if (end == std::string::npos) end = line.size();
      std::string word = line.substr(at, end - at);
      at = end + 1;
      if (word.empty() || word == "POLY" || word == "G01" || word[0] == 'F' || word[0] == 'I') continue;
      int axis = -1;
      const char* values = nullptr;
      AxisWord::Kind kind = AxisWord::Linear;
      size_t open = word.find("]=(");
      if (open != std::string::npos) {
        axis = word[open - 1] - 'X';
        values = word.c_str() + open + 3;
        kind = AxisWord::Power;
      } else {
        axis = word[0] - 'X';
        values = word.c_str() + 1;
        if (word.find('/') != std::string::npos) kind = AxisWord::Num;
      }
      ASSERT_TRUE(axis >= 0 && axis < 3) << line;
      AxisWord& a = w[axis];
      a.kind = kind;
      double v[3] = {0, 0, 0};
      char* next = nullptr;
      int n = 0;
      for (const char* q = values; n < 3; q = next + 1) {
        v[n] = std::strtod(q, &next);
        if (next == q) break;
        ++n;
        if (*next != ',' && *next != '/') break;
      }
      ASSERT_GE(n, 1) << line;
      a.e = v[0];
      a.b = v[1];
      a.c = v[2];
      a.terms = n - 1;
      if (a.kind == AxisWord::Num && a.terms == 0) a.kind = AxisWord::Linear;
    }
    if (!known_) {
      // The first block of a program places every axis.
      for (int i = 0; i < 3; ++i) {
        ASSERT_NE(w[i].kind, AxisWord::Absent) << line;
        pos_[i] = w[i].e;
      }
      known_ = true;
      path_.push_back(pos_);
      return;
    }
    const P3 start = pos_;
    for (int k = 1; k <= kSamples; ++k) {
      double t = double(k) / kSamples;
      P3 r;
      for (int i = 0; i < 3; ++i) r[i] = axisAt(w[i], start[i], t);
      path_.push_back(r);
    }
    for (int i = 0; i < 3; ++i)
      if (w[i].kind != AxisWord::Absent) pos_[i] = w[i].e;
  }

  // Value at t of one axis from its start a0.
  static double axisAt(const AxisWord& w, double a0, double t) {
    double a1 = 0, a2 = 0, a3 = 0;
    switch (w.kind) {
      case AxisWord::Absent: return a0;
      case AxisWord::Linear: return a0 + (w.e - a0) * t;
      case AxisWord::Power:  // E, a2 [, a3]
        a2 = w.b;
        a3 = w.terms >= 2 ? w.c : 0;
        a1 = w.e - a0 - a2 - a3;
        break;
      case AxisWord::Num:  // E, a1 [, a2]
        a1 = w.b;
        if (w.terms >= 2) {
          a2 = w.c;
          a3 = w.e - a0 - a1 - a2;
        } else {
          a2 = w.e - a0 - a1;
        }
        break;
    }
    return ((a3 * t + a2) * t + a1) * t + a0;
  }

  static constexpr int kSamples = 32;
  P3 pos_{0, 0, 0};
  bool known_ = false;
  std::vector<P3> path_;
  std::vector<P3> control_;
  int expect_ = 0;
};

double segmentDistance(const P3& p, const P3& a, const P3& b) {
  double ab2 = 0, ap_ab = 0;
  for (int i = 0; i < 3; ++i) {
    ab2 += (b[i] - a[i]) * (b[i] - a[i]);
    ap_ab += (p[i] - a[i]) * (b[i] - a[i]);
  }
  double t = ab2 > 0 ? std::min(1.0, std::max(0.0, ap_ab / ab2)) : 0;
  double d2 = 0;
  for (int i = 0; i < 3; ++i) {
    double q = a[i] + t * (b[i] - a[i]) - p[i];
    d2 += q * q;
  }
  return std::sqrt(d2);
}

struct Program {
  const char* name;
  std::string text;
  std::vector<P3> points;  // every point read, in order
};

void addLine(Program& p, const char* form, const P3& q, int feed = 0) {
  char line[160];
  if (feed)
    std::snprintf(line, sizeof line, form, q[0], q[1], q[2], feed);
  else
    std::snprintf(line, sizeof line, form, q[0], q[1], q[2]);
  p.text += line;
  P3 read;
  std::sscanf(line + (line[0] == 'G' ? 3 : 0), "X%lfY%lfZ%lf", &read[0], &read[1], &read[2]);
  p.points.push_back(read);
}

// Each block its own run, one axis creeping by less than the threshold.
Program creepingRuns() {
  Program p{"creeping runs", "", {}};
  for (int i = 0; i < 2000; ++i) addLine(p, "G01X%.5fY%.5fZ%.5fF%d\n", {i * 0.5, 0, i * 0.00005}, 2000);
  return p;
}

// Rapid moves, runs along curves with a creeping axis, single-block runs.
Program mixedProgram() {
  Program p{"mixed", "", {}};
  addLine(p, "G00X%.5fY%.5fZ%.5fF%d\n", {0, 0, 20}, 5000);
  for (int run = 0; run < 3; ++run) {
    double x0 = run * 40.0;
    addLine(p, "G01X%.5fY%.5fZ%.5fF%d\n", {x0, 0, 0.00003 * run}, 2000);
    for (int i = 1; i <= 300; ++i) {
      double x = x0 + i * 0.1;
      addLine(p, "X%.5fY%.5fZ%.5f\n", {x, 3 * std::sin(x / 4), 0.00003 * (i + run)});
    }
    for (int i = 1; i <= 20; ++i) addLine(p, "G01X%.5fY%.5fZ%.5fF%d\n", {x0 + 30 + i * 0.4, 0.00004 * i, 0.01}, 2000);
    addLine(p, "G00X%.5fY%.5fZ%.5fF%d\n", {x0 + 40, 0, 20}, 5000);
    addLine(p, "X%.5fY%.5fZ%.5f\n", {x0 + 40, 0.00007, 20.00007});
  }
  p.text += "M30\n";
  return p;
}

class SplinecncReplay : public ::testing::Test {
 protected:
  qrltesting::TempDir tmp_{"splinecnc"};
  std::string dir_ = tmp_.path();
};

TEST_F(SplinecncReplay, EveryDialectStaysWithinTheToleranceAtEveryInputPoint) {
  const double tolerance = 0.02;
  // Written with 4 decimals: rounding and the replay's sampling add a little.
  const double slack = 0.001;
  for (const Program& program : {creepingRuns(), mixedProgram()}) {
    writeFile(dir_ + "/p.std", program.text);
    for (int format = 1; format <= 7; ++format) {
      SCOPED_TRACE(std::string(program.name) + ", format " + std::to_string(format));
      RunResult r = runProgram(dir_, {std::to_string(format), "p.std", "p.out", "2000", "0.02", "1", "0", "4"});
      ASSERT_EQ(r.status, 0) << r.out;
      Replayer replay;
      replay.replay(readFile(dir_ + "/p.out"));
      ASSERT_TRUE(replay.known());
      const std::vector<P3>& path = replay.path();
      ASSERT_GE(path.size(), 2u);
      // Each input point in turn is met on the path at or after the last.
      size_t at = 0;
      for (size_t i = 0; i < program.points.size(); ++i) {
        const P3& q = program.points[i];
        size_t k = at;
        while (k + 1 < path.size() && segmentDistance(q, path[k], path[k + 1]) > tolerance + slack) ++k;
        ASSERT_LT(k + 1, path.size()) << "input point " << i << " (" << q[0] << ", " << q[1] << ", " << q[2]
                                      << ") is not reached; last reached near (" << path[at][0] << ", " << path[at][1]
                                      << ", " << path[at][2] << ")";
        at = k;
      }
      const P3& end = replay.position();
      const P3& last = program.points.back();
      for (int a = 0; a < 3; ++a) EXPECT_NEAR(end[a], last[a], tolerance) << "axis " << a;
    }
  }
}

}  // namespace
