// End-to-end tests: the real splinecnc run as a process on files in a
// temporary directory.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "programs/splinecnc/tests/test_support.h"

namespace fs = std::filesystem;
using namespace splinecnc_test;

namespace {

// Compared character by character, including the bell at the start. The sizeof of this array also
// counts the closing NUL, so the tests take 1 off to get the text's length.
const char kBanner[] =
    "\a*******************************************************\n"
    "***   QUARLO CNC NURBS TRANSLATOR\n"
    "***   Version : METRIC 1.0\n"
    "***\n"
    "***   On line help: qrlbatch splinecnc help\n"
    "***\n"
    "*******************************************************\n";

// The full help text, expected right after the banner when the parameter file cannot be read.
const char kHelp[] =
    " Calling syntaxes :\n"
    "***************************************************************\n"
    "*** qrlbatch splinecnc                  (Interactive session)\n"
    "***************************************************************\n"
    "*** qrlbatch splinecnc help             (To get this help)\n"
    "***************************************************************\n"
    "*** qrlbatch splinecnc p1 p2 p3 p4 p5 p6 p7 p8\n"
    "\n"
    "    p1 : Nurbs_Format     (1..7, See below)\n"
    "    p2 : Input_Filename   (ISO G01-program)\n"
    "    p3 : Output_Filename  (Nurbs-program)\n"
    "    p4 : Feedrate         (Cutting speed)\n"
    "    p5 : Tolerance        (Chordal error in mm)\n"
    "    p6 : Numbering        (1=Yes, 0=No)\n"
    "    p7 : Visualisation    (1=Yes, 0=No)\n"
    "    p8 : Nb_decimals      (Number of output decimals 3..6)\n"
    "\n"
    " Nurbs Format (p1)\n"
    " =================\n"
    "    1 : FANUC (G06.2)\n"
    "    2 : TOSNUC (G06.2)\n"
    "    3 : SIEMENS (BSPLINE)\n"
    "    4 : SIEMENS (POLY)\n"
    "    5 : NUM (Extented G01)\n"
    "    6 : FIDIA (G125)\n"
    "    7 : RMS6 (SPLINE)\n"
    "\n"
    " Visualization (p7)\n"
    " ==================\n"
    "   If the visualization is selected, the output PLOVEN files\n"
    "   will be named X_in.res (for G01) and X_out.res (for Nurbs)\n"
    "   where X is the basename of the G01-program filename (X.std).\n"
    "\n"
    " Example\n"
    " =======\n"
    "    qrlbatch splinecnc 1 pn4827.std pn4827.fnc 2000 0.02 0 1 3\n"
    "***************************************************************\n"
    "*** qrlbatch splinecnc Parameter_Filename\n"
    "\n"
    "   The Parameter_Filename argument refers to an ascii file\n"
    "   that contains the eight parameters listed one per line,\n"
    "   and ordered as in the previous syntax.\n"
    "***************************************************************\n";

// The closing line of a completed conversion. Tests of failing runs check that it is absent.
const char kDone[] = "\a*** DONE\n";

// A rapid move, then a cutting run along a gentle curve, then a rapid.
std::string sampleProgram(int xLines = 40) {
  std::string s = "G00X0Y0Z50F5000\nG01X10Y0Z0F2000\n";
  char line[128];
  // With the default 40 lines the program has 43 points: the rapid, the G01 line, these 40 and the
  // last rapid. X runs from 10.5 to 30, where the last rapid takes over.
  for (int i = 1; i <= xLines; ++i) {
    double x = 10 + i * 0.5;
    std::snprintf(line, sizeof line, "X%.4fY%.4fZ%.4f\n", x, 2 * std::sin(x / 8), 0.5 * std::cos(x / 5));
    s += line;
  }
  s += "G00X30Y5Z50F5000\nM30\n";
  return s;
}

// Gives every test a temporary directory of its own and runs the program there, so that the plain
// file names in the arguments mean files in that directory.
class SplinecncProgram : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  RunResult run(const std::vector<std::string>& args, const std::string* input = nullptr) {
    return runProgram(dir_, args, input);
  }
  // Running without arguments starts the interactive session; the answers are its input, one line
  // per question, where an empty line takes the default.
  RunResult dialogue(const std::string& answers) { return runProgram(dir_, {}, &answers); }
  std::vector<std::string> listing() const {
    std::vector<std::string> names;
    // Directory entries come in no fixed order, so the names are sorted before a comparison.
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  qrltesting::TempDir tmp_{"splinecnc"};
  // Must stay declared after tmp_, since members are initialised in the order of their declaration
  // and this one reads tmp_.
  std::string dir_ = tmp_.path();
};

// A single argument that is neither "help" nor a readable file is answered with the help text and
// counts as success.
TEST_F(SplinecncProgram, UnreadableParameterFilePrintsBannerAndHelpAndCreatesNothing) {
  RunResult r = run({"nosuchfile"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string(kBanner) + kHelp);
  EXPECT_TRUE(listing().empty());
}

TEST_F(SplinecncProgram, ExampleRunStartsArcsAtTheLastPointWithNumbersWithoutGaps) {
  writeFile(path("p.std"), sampleProgram());
  RunResult r = run({"1", "p.std", "p.fnc", "2000", "0.02", "1", "0", "3"});
  ASSERT_EQ(r.status, 0) << r.out;
  // sizeof less 1 leaves out the closing NUL, so exactly the banner is compared.
  EXPECT_EQ(r.out.substr(0, sizeof kBanner - 1), kBanner);
  EXPECT_NE(r.out.find("*** Nurbs-format : FANUC (G06.2)\n"
                       "*** Input G01-program filename : p.std\n"
                       "*** Output Nurbs-program filename : p.fnc\n"
                       "*** Feedrate : 2000\n"
                       "*** Tolerance : 0.02\n"
                       "*** Number  of ouput decimals: 3\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("\n\n*********************************************************\n"
                       "*** Data points :      43 converted to\n"),
            std::string::npos);
  // The report must be the very last output, so the text is cut from the end by the length of
  // kDone without its NUL.
  EXPECT_EQ(r.out.substr(r.out.size() - sizeof kDone + 1), kDone);

  std::vector<std::string> lines = splitLines(readFile(path("p.fnc")));
  ASSERT_GE(lines.size(), 4u);
  // The rapid's feed of 5000 is not the cutting feed of 2000, so it is written as a plain move
  // with its own feed word; the change to 2000 then gets a line of its own.
  EXPECT_EQ(lines[0], "N100 G01 F5000 X0.000 Y0.000 Z50.000");
  EXPECT_EQ(lines[1], "N105 F2000");
  // The first arc starts at the rapid's point (0, 0, 50).
  EXPECT_TRUE(lines[2] == "N110 G01 X10.000 Y0.000 Z0.000" ||
              lines[2].rfind("N110 G06.2 P4 K0.000 X0.000 Y0.000 Z50.000", 0) == 0)
      << lines[2];
  // Line i carries the number 100 + 5 * i, so the third is N110. A number spent on a block that
  // was never written would show as a gap here.
  for (size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(lines[i].rfind("N" + std::to_string(100 + 5 * i) + " ", 0), 0u) << lines[i];
  EXPECT_EQ(lines.back(), "N" + std::to_string(100 + 5 * (lines.size() - 1)) + " G01 F5000 X30.000 Y5.000 Z50.000");
}

// The move to the first point is written as a straight move, then the run
// goes on from there; without it, a straight first arc would write only its
// end and the machine would never reach the first point.
TEST_F(SplinecncProgram, RunOnTheFirstLineStartsAtItsOwnPoint) {
  writeFile(path("p.std"), "G01X1Y0Z0F2000\nX2Y0Z0\nX3Y0.5Z0\n");
  // The middle point is about 0.24 off the line between the ends, far beyond the tolerance, so two
  // straight arcs are expected.
  RunResult r = run({"6", "p.std", "p.fid", "2000", "0.02", "0", "1", "3"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(readFile(path("p.fid")),
            "G01 F2000 X1.000 Y0.000 Z0.000\nF2000\n"
            "G125 ND2 X1.000 Y0.000 Z0.000\nX2.000 Y0.000 Z0.000\nG07\n"
            "G125 ND2 X2.000 Y0.000 Z0.000\nX3.000 Y0.500 Z0.000\nG07\n");
  // This format names only the axes that change: from (1, 0, 0) to (2, 0, 0) that is X alone, and
  // the next step adds Y.
  r = run({"4", "p.std", "p.ply", "2000", "0.02", "1", "0", "3"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(readFile(path("p.ply")),
            "N100 G01 F2000 X1.000 Y0.000 Z0.000 \nN105 F2000\n"
            "N110 POLY PO[X]=(2.000) \nN115 POLY PO[X]=(3.000) PO[Y]=(0.500) \n");
  // The trace is left from the first run, as the second one has the viewer switched off. Its five
  // lines are the header, three points and the end line.
  std::vector<std::string> in = splitLines(readFile(path("p_in.res")));
  ASSERT_EQ(in.size(), 5u);
  EXPECT_EQ(in[1], "    1.0000    0.0000    0.0000 -1003");
}

// A run longer than one batch must be cut without losing a point or leaving a gap. The input trace
// shows the batches, since each one closes with its own end line.
TEST_F(SplinecncProgram, LongRunIsFittedInBatchesOf500JoinedAtTheirEnds) {
  std::string s = "G00X0Y0Z5F5000\nG01X0.1Y0Z0F2000\n";
  char line[128];
  for (int i = 2; i <= 1200; ++i) {
    std::snprintf(line, sizeof line, "X%.4fY%.4fZ%.4f\n", i * 0.1, std::sin(i * 0.01), 0.0);
    s += line;
  }
  writeFile(path("long.std"), s);
  // The text mixes line ends, control characters and a last line without an end, so a copy made
  // line by line or as text would differ.
  const std::string transfo = "view 1\r\nline two\n\x01\x02 binary\xff no newline";
  writeFile(path("transfo.dat"), transfo);
  RunResult r = run({"3", "long.std", "long.bsp", "2000", "0.01", "0", "1", "4"});
  ASSERT_EQ(r.status, 0) << r.out;

  EXPECT_EQ(readFile(path("long_in.mul")), transfo);
  EXPECT_EQ(readFile(path("long_out.mul")), transfo);

  std::vector<std::string> in = splitLines(readFile(path("long_in.res")));
  ASSERT_FALSE(in.empty());
  EXPECT_EQ(in[0], "    0.0000         0         0     0");
  const std::string endLine = " 99999.000 99999.000 99999.000  9999";
  std::vector<int> batches;
  std::vector<std::string> firsts, lasts;
  int count = 0;
  // Starts after the header line. An end line closes a batch: its size and last point are stored
  // and the count starts again.
  for (size_t i = 1; i < in.size(); ++i) {
    if (in[i] == endLine) {
      batches.push_back(count);
      lasts.push_back(in[i - 1]);
      count = 0;
      continue;
    }
    if (count == 0) firsts.push_back(in[i]);
    ++count;
    EXPECT_EQ(in[i].substr(30), " -1003");
  }
  // A count left over would mean points after the last end line, that is, a batch that was not
  // closed.
  EXPECT_EQ(count, 0);
  // There are 1201 points, the rapid and 1200 more. A batch starts with the last point of the one
  // before, so the three hold 500 + 499 + 202 new points.
  EXPECT_EQ(batches, (std::vector<int>{500, 500, 203}));
  ASSERT_EQ(firsts.size(), 3u);
  EXPECT_EQ(firsts[0], "    0.0000    0.0000    5.0000 -1003");
  // The shared point is what joins the curves of two batches.
  EXPECT_EQ(firsts[1], lasts[0]);
  EXPECT_EQ(firsts[2], lasts[1]);

  std::vector<std::string> out = splitLines(readFile(path("long_out.res")));
  ASSERT_GE(out.size(), 4u);
  EXPECT_EQ(out[0], in[0]);
  EXPECT_EQ(out[1].substr(30), " -1011");  // the first arc drawn
  EXPECT_EQ(out.back(), endLine);
}

// A zigzag no curve follows: every arc is a straight one, a progress line
// every 100 arcs, then the counts of the end report.
TEST_F(SplinecncProgram, EndReportCountsArcsByDegree) {
  std::string s = "G00X0Y0Z0F5000\nG01X1Y0Z1F2000\n";
  // Z alternates between 0 and 1, so the middle one of three neighbours is 1 off the chord and no
  // stretch longer than two points fits.
  for (int i = 2; i <= 249; ++i) s += "X" + std::to_string(i) + "Y0Z" + std::to_string(i % 2) + "\n";
  s += "M30\n";
  writeFile(path("z.std"), s);
  RunResult r = run({"1", "z.std", "z.fnc", "2000", "0.02", "0", "0", "3"});
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string stars = "*********************************************************\n";
  // The progress text ends in a carriage return, so on a screen the next one overwrites it, but
  // both stay in the captured output. 249 arcs give two of them, at 100 and 200.
  EXPECT_NE(r.out.find("*** Number  of ouput decimals: 3\n*** Spline arc 100\r*** Spline arc 200\r"
                       "\n\n" +
                       stars +
                       "*** Data points :     250 converted to\n"
                       "*** Spline arcs :     249 (linear:249, cubic:0)\n" +
                       stars + kDone),
            std::string::npos)
      << r.out;
  std::vector<std::string> lines = splitLines(readFile(path("z.fnc")));
  // The rapid, the feed line and one line for each of the 249 straight arcs.
  ASSERT_EQ(lines.size(), 2u + 249u);
  EXPECT_EQ(lines[2], "G01 X1.000 Y0.000 Z1.000");
  EXPECT_EQ(lines.back(), "G01 X249.000 Y0.000 Z1.000");
}

TEST_F(SplinecncProgram, ViewFileIsNotCopiedWhenMissing) {
  writeFile(path("p.std"), sampleProgram());
  RunResult r = run({"1", "p.std", "p.fnc", "2000", "0.02", "0", "1", "3"});
  ASSERT_EQ(r.status, 0);
  // The two traces are made although there is no view file, and no .mul file appears.
  EXPECT_EQ(listing(), (std::vector<std::string>{"p.fnc", "p.std", "p_in.res", "p_out.res"}));
}

// Reads the arcs of a FANUC program: each as its Bezier control points.
struct WrittenArc {
  std::vector<std::array<double, 3>> q;
};

// Reads from the first X on, so any block number and knot word before it are passed over. True
// only if all three coordinates were read.
bool readXyz(const std::string& text, std::array<double, 3>& p) {
  size_t x = text.find('X');
  return x != std::string::npos && std::sscanf(text.c_str() + x, "X%lf Y%lf Z%lf", &p[0], &p[1], &p[2]) == 3;
}

// Point of an arc at t from 0 to 1. Two control points mean a straight line; otherwise there must
// be four, weighted by the cubic Bernstein polynomials, for t = 0.5 by 1/8, 3/8, 3/8 and 1/8.
std::array<double, 3> bezierPoint(const WrittenArc& arc, double t) {
  std::array<double, 3> r{};
  if (arc.q.size() == 2) {
    for (int k = 0; k < 3; ++k) r[k] = (1 - t) * arc.q[0][k] + t * arc.q[1][k];
    return r;
  }
  double u = 1 - t;
  double w[4] = {u * u * u, 3 * u * u * t, 3 * u * t * t, t * t * t};
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 3; ++k) r[k] += w[i] * arc.q[i][k];
  return r;
}

double distance(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Distance from a point to the nearest place on an arc. The distance along a cubic can have
// several minima, so a scan of 401 samples picks the right region first and a narrowing search
// then refines it between the neighbours of the best sample.
double distanceToArc(const WrittenArc& arc, const std::array<double, 3>& p) {
  const int samples = 400;
  int best = 0;
  double bestD = 1e300;
  for (int i = 0; i <= samples; ++i) {
    double d = distance(bezierPoint(arc, double(i) / samples), p);
    if (d < bestD) bestD = d, best = i;
  }
  // Clamped to 0..1, because the best sample may be an end of the arc and the curve beyond its
  // ends is not part of it.
  double lo = std::max(0.0, (best - 1.0) / samples), hi = std::min(1.0, (best + 1.0) / samples);
  // Each step keeps two thirds of the interval, so 60 steps shrink it by a factor of about 3e10.
  for (int it = 0; it < 60; ++it) {
    double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
    if (distance(bezierPoint(arc, m1), p) < distance(bezierPoint(arc, m2), p))
      hi = m2;
    else
      lo = m1;
  }
  // The sampled distance stays in the comparison, so the refinement can only improve the result.
  return std::min(bestD, distance(bezierPoint(arc, (lo + hi) / 2), p));
}

// Reads the written program back as curves and measures it against the input: the arcs must be
// few, must join at input points in order, and must pass every input point within the tolerance.
TEST_F(SplinecncProgram, HelixIsWrittenWithinToleranceByFewArcs) {
  std::vector<std::array<double, 3>> points;
  std::string s;
  char line[128];
  for (int i = 0; i < 3000; ++i) {
    // 300 points a turn, so the 3000 points make ten turns of radius 10 that climb 3 per turn.
    double a = i * 2 * M_PI / 300;
    std::snprintf(line, sizeof line, "%.4f %.4f %.4f", 10 * std::cos(a), 10 * std::sin(a), i * 0.01);
    std::array<double, 3> p;
    // The points are read back from the printed text, so the reference has the same four decimals
    // as the input program.
    std::sscanf(line, "%lf %lf %lf", &p[0], &p[1], &p[2]);
    points.push_back(p);
    if (i == 0)
      std::snprintf(line, sizeof line, "G00X%.4fY%.4fZ%.4fF5000\n", p[0], p[1], p[2]);
    else if (i == 1)
      std::snprintf(line, sizeof line, "G01X%.4fY%.4fZ%.4fF2000\n", p[0], p[1], p[2]);
    else
      std::snprintf(line, sizeof line, "X%.4fY%.4fZ%.4f\n", p[0], p[1], p[2]);
    s += line;
  }
  writeFile(path("helix.std"), s);
  RunResult r = run({"1", "helix.std", "helix.fnc", "2000", "0.01", "0", "0", "3"});
  ASSERT_EQ(r.status, 0) << r.out;

  std::vector<std::string> lines = splitLines(readFile(path("helix.fnc")));
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "G01 F5000 X10.000 Y0.000 Z0.000");
  EXPECT_EQ(lines[1], "F2000");
  std::vector<WrittenArc> arcs;
  // A straight arc is written with its end only, so its start has to be remembered from the arc
  // before; the first one starts at the rapid's point.
  std::array<double, 3> end = points[0];
  for (size_t i = 2; i < lines.size(); ++i) {
    std::array<double, 3> p;
    const std::string& l = lines[i];
    // A cubic opens with this line and its first control point; the next three lines with a K0.000
    // word bring the others, and the K1.000 lines after them carry no point.
    if (l.rfind("G06.2 P4 K0.000 ", 0) == 0) {
      ASSERT_TRUE(readXyz(l, p));
      arcs.push_back({{p}});
    } else if (l.rfind("K0.000 X", 0) == 0) {
      ASSERT_TRUE(readXyz(l, p));
      arcs.back().q.push_back(p);
      end = p;
    } else if (l.rfind("G01 X", 0) == 0) {
      ASSERT_TRUE(readXyz(l, p));
      arcs.push_back({{end, p}});
      end = p;
    } else {
      EXPECT_EQ(l, "K1.000") << i;
    }
  }
  ASSERT_FALSE(arcs.empty());
  // Fewer than 150 arcs for 3000 points; writing straight moves between neighbours would respect
  // the tolerance too, but would not pass here.
  EXPECT_LT(arcs.size(), points.size() / 20);

  // Arc ends are input points in increasing order.
  std::vector<size_t> endIndex;
  size_t at = 0;
  for (const WrittenArc& arc : arcs) {
    ASSERT_TRUE(arc.q.size() == 2 || arc.q.size() == 4);
    // Three decimals round a coordinate by up to 0.0005, which moves a point by at most about
    // 0.0009, so 0.001 still identifies it. Neighbouring points are about 0.2 apart.
    EXPECT_LT(distance(arc.q.front(), points[at]), 0.001);
    size_t k = at + 1;
    while (k < points.size() && distance(arc.q.back(), points[k]) > 0.001) ++k;
    ASSERT_LT(k, points.size()) << "arc end is not a later input point";
    endIndex.push_back(k);
    at = k;
  }
  // The last arc must end at the last input point, or the end of the path was lost.
  EXPECT_EQ(at, points.size() - 1);

  double worst = 0;
  size_t first = 0;
  for (size_t a = 0; a < arcs.size(); ++a) {
    // Only the points between an arc's own ends are measured against it; a point where two arcs
    // meet is measured against both.
    for (size_t i = first; i <= endIndex[a]; ++i) worst = std::max(worst, distanceToArc(arcs[a], points[i]));
    first = endIndex[a];
  }
  // The tolerance given to the program plus the allowance for rounding to three decimals.
  EXPECT_LE(worst, 0.01 + 0.001);
}

// No line has the feed 2000, so nothing is fitted and the moves are written one by one; the
// missing feed is reported, but the run still ends with status 0.
TEST_F(SplinecncProgram, PolyFormatWritesOnlyChangedAxes) {
  writeFile(path("p.std"), "G00X1Y2Z3F5000\nX1Y2Z7\nX1Y2Z7\nX4Y2Z7.00005\nM30\n");
  RunResult r = run({"4", "p.std", "p.ply", "2000", "0.02", "0", "0", "3"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("*** ERROR : feed_rate 2000 not found in the input G01-program.\n\a*** DONE\n"),
            std::string::npos);
  // The repeated point changes no axis and leaves an empty block. Z 7.00005 is still 7.000 at
  // three decimals, so the last block names X only.
  EXPECT_EQ(readFile(path("p.ply")), "G01 F5000 X1.000 Y2.000 Z3.000 \nZ7.000 \n\nX4.000 \n");
}

TEST_F(SplinecncProgram, ZeroDecimalsWriteNoDecimalPoint) {
  writeFile(path("p.std"), sampleProgram());
  // Formats 1 and 2 are left out, because their G06.2 word has a point of its own and the search
  // below would find it.
  for (const char* format : {"3", "4", "5", "6", "7"}) {
    RunResult r = run({format, "p.std", "p.out", "2000", "0.02", "1", "0", "0"});
    ASSERT_EQ(r.status, 0);
    std::string out = readFile(path("p.out"));
    // An empty file has no decimal point either, so the search alone would prove nothing.
    EXPECT_FALSE(out.empty());
    EXPECT_EQ(out.find('.'), std::string::npos) << format << "\n" << out;
  }
}

// One run and what it must show. When answers is set the dialogue is run and args is ignored. A
// case with neither done nor report must not print any counts.
struct FailureCase {
  const char* name;
  std::vector<std::string> args;
  const char* answers;  // dialogue when set
  int status;
  const char* expected;  // a text the console shows
  bool done;             // the end report's "DONE" is shown
  bool report = false;   // the end report's counts are shown without "DONE"
  bool quits = false;    // the banner is all the console shows and no file is made
};

// Runs the cases one after another, each in a freshly made directory. Parameters that can fall
// back to a default, such as tolerance, decimals and viewer, end with status 0, while a bad
// format, file or feed ends with 255.
TEST_F(SplinecncProgram, ExitStatusOfEveryFailure) {
  const std::string d = "\n";
  const FailureCase cases[] = {
      {"help", {"help"}, nullptr, 0, " Calling syntaxes :\n", false},
      // A format outside the list quits at once after the banner.
      {"format 0", {"0", "p.std", "p.fnc", "2000", "0.02", "0", "0", "3"}, nullptr, 0, kBanner, false, false, true},
      {"format 9", {"9", "p.std", "p.fnc", "2000", "0.02", "0", "0", "3"}, nullptr, 0, kBanner, false, false, true},
      {"dialogue quit", {}, "0\n", 0, "\t0 : Quit\n\n*** Nurbs-format [1] : ", false},
      {"format text",
       {"x", "p.std", "p.fnc", "2000", "0.02", "0", "0", "3"},
       nullptr,
       255,
       "\a*** Unexpected Nurbs format.\n",
       false},
      {"format text in file", {"bad.par"}, nullptr, 255, "\a*** Unexpected Nurbs format.\n", false},
      {"endless parameter file", {"/dev/zero"}, nullptr, 255, "\a*** Unexpected Nurbs format.\n", false},
      {"no input",
       {"1", "none.std", "p.fnc", "2000", "0.02", "0", "0", "3"},
       nullptr,
       255,
       "\a*** Invalid G01-program filename.\n",
       false},
      {"dialogue no input", {}, "1\nnone.std\n", 255, "\a*** Cannot open file none.std.\n", false},
      {"no output",
       {"1", "p.std", "nodir/p.fnc", "2000", "0.02", "0", "0", "3"},
       nullptr,
       255,
       "\a*** Invalid Nurbs-program filename.\n",
       false},
      {"dialogue no output", {}, "1\np.std\nnodir/p.fnc\n", 255, "\a*** Cannot open file nodir/p.fnc.\n", false},
      {"feed 0",
       {"1", "p.std", "p.fnc", "0", "0.02", "0", "0", "3"},
       nullptr,
       255,
       "\n*** Invalid st_feed_rate value.\n",
       false},
      {"feed text",
       {"1", "p.std", "p.fnc", "fast", "0.02", "0", "0", "3"},
       nullptr,
       255,
       "\n*** Invalid st_feed_rate value.\n",
       false},
      {"dialogue feed", {}, "1\np.std\n\n-5\n", 255, "\a*** Invalid feedrate value.\n", false},
      {"tolerance", {"1", "p.std", "p.fnc", "2000", "-1", "0", "0", "3"}, nullptr, 0, "*** Tolerance : 0.02\n", true},
      {"dialogue tolerance", {}, "1\np.std\n\n2000\n0\n", 0, "\a*** Tolerance set to 0.02mm\n", true},
      {"viewer",
       {"1", "p.std", "p.fnc", "2000", "0.02", "0", "1", "3"},
       nullptr,
       0,
       "\a*** Cannot create PLOVEN files.\n",
       true},
      {"dialogue viewer", {}, "1\np.std\n\n2000\n\n\ny\n", 0, "\a*** Cannot generate PLOVEN files.\n", true},
      {"decimals",
       {"1", "p.std", "p.fnc", "2000", "0.02", "0", "0", "7"},
       nullptr,
       0,
       "*** Number  of ouput decimals: 3\n",
       true},
      {"decimals in file", {"decimals.par"}, nullptr, 0, "\a*** Number of ouput decimals set to : 3\n", true},
      {"dialogue decimals",
       {},
       "1\np.std\n\n2000\n\n\n\n-1\n",
       0,
       "\a*** Number of output decimals set to : 3\n",
       true},
      {"feed not found",
       {"1", "p.std", "p.fnc", "1234", "0.02", "0", "0", "3"},
       nullptr,
       0,
       "*** ERROR : feed_rate 1234 not found in the input G01-program.\n",
       true},
      {"stray line",
       {"1", "stray.std", "p.fnc", "2000", "0.02", "0", "0", "3"},
       nullptr,
       255,
       "\a*** ERROR : line 4 of the input G01-program is not a G01 block, conversion stopped there.\n",
       false,
       true},
      {"input not readable",
       {"1", "/proc/self/mem", "p.fnc", "2000", "0.02", "0", "0", "3"},
       nullptr,
       255,
       "\a*** Cannot read file /proc/self/mem.\n",
       false},
      {"input is a directory",
       {"1", "p_in.res", "p.fnc", "2000", "0.02", "0", "0", "3"},
       nullptr,
       255,
       "\a*** Invalid G01-program filename.\n",
       false},
      {"output not written",
       {"1", "p.std", "/dev/full", "2000", "0.02", "0", "0", "3"},
       nullptr,
       255,
       "\a*** Cannot write file /dev/full.\n",
       false,
       true},
      {"same output",
       {"1", "p.std", "./p.std", "2000", "0.02", "0", "0", "3"},
       nullptr,
       255,
       "\a*** Invalid Nurbs-program filename.\n",
       false},
  };
  const std::string program = sampleProgram();
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, an output file left by one case could satisfy or upset the checks of the next.
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    writeFile(path("p.std"), program);
    // The fourth line is no motion line but a motion follows it, so points are lost and the line
    // must be reported.
    writeFile(path("stray.std"), "G00X0Y0Z5F5000\nG01X1Y0Z0F2000\nX2Y0Z0\n(comment)\nX3Y0Z0\n");
    writeFile(path("bad.par"), "x\np.std\np.fnc\n2000\n0.02\n0\n0\n3\n");
    // Nine decimals are outside the accepted range, so the run falls back to 3 and says so.
    writeFile(path("decimals.par"), "1\np.std\np.fnc\n2000\n0.02\n0\n0\n9\n");
    fs::create_directory(path("p_in.res"));  // the viewer files cannot be made
    std::string answers = c.answers ? c.answers : "";
    // The choice depends on the pointer and not on the text, so a case with an empty answer would
    // still run the dialogue.
    RunResult r = c.answers ? dialogue(answers) : run(c.args);
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_NE(r.out.find(c.expected), std::string::npos) << r.out;
    // Checked in both directions: a failing run must not print the closing line, and a completed
    // one must.
    EXPECT_EQ(r.out.find(kDone) != std::string::npos, c.done) << r.out;
    if (!c.done && !c.report) {
      EXPECT_EQ(r.out.find("Data points"), std::string::npos);
    }
    if (c.quits) {
      // Equality rather than a search, since a format outside the list must print nothing after
      // the banner.
      EXPECT_EQ(r.out, kBanner);
      EXPECT_FALSE(fs::exists(path("p.fnc")));
    }
    // Whatever the outcome, the input must be unchanged, also when it was named as the output.
    EXPECT_EQ(readFile(path("p.std")), program);
  }
}

TEST_F(SplinecncProgram, AnswerLineOverTheLimitEndsTheDialogue) {
  // A line over 1 MB: the rest of it and the answers after it are not taken: every
  // question takes its default, so the default input (absent) is refused
  // although p.std exists.
  writeFile(path("p.std"), sampleProgram());
  RunResult r = dialogue(std::string((std::size_t{1} << 20) + 10, '7') + "\n1\np.std\n\n2000\n0\n");
  EXPECT_EQ(r.status, 255) << r.out;
  EXPECT_NE(r.out.find("*** Nurbs-format : FANUC (G06.2)\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("*** Cannot open file outil1.std."), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(path("p.fnc")));
}

// Opening the output for writing would empty the input before it was read, so an output that is
// the same file must be refused, by whatever path it is named.
TEST_F(SplinecncProgram, OutputNamingTheInputIsRefusedAndTheInputKept) {
  const std::string program = sampleProgram();
  writeFile(path("p.fnc"), program);
  fs::create_directory(path("sub"));
  // The target of a symbolic link is taken from the link's own directory, so "../p.fnc" in sub is
  // the input file.
  fs::create_symlink("../p.fnc", path("sub/link.fnc"));
  // Same text, another path to it, and the dialogue's default output name.
  RunResult same = run({"1", "p.fnc", "p.fnc", "2000", "0.02", "0", "0", "3"});
  RunResult viaLink = run({"1", "p.fnc", "sub/link.fnc", "2000", "0.02", "0", "0", "3"});
  // The default output name is the input's base name with the format's extension, .fnc for format
  // 1, which here gives the input itself.
  RunResult byDefault = dialogue("1\np.fnc\n\n");
  EXPECT_EQ(same.status, 255);
  EXPECT_EQ(viaLink.status, 255);
  EXPECT_EQ(byDefault.status, 255);
  EXPECT_NE(byDefault.out.find("[p.fnc] : \a*** Cannot open file p.fnc.\n"), std::string::npos) << byDefault.out;
  EXPECT_EQ(readFile(path("p.fnc")), program);
}

TEST_F(SplinecncProgram, ViewerFilesNeverReplaceTheOutputProgram) {
  writeFile(path("p.std"), sampleProgram());
  // The input trace of p.std would be p_in.res, the very name given for the output. The viewer is
  // then given up and the conversion goes on with status 0.
  RunResult r = run({"1", "p.std", "p_in.res", "2000", "0.02", "0", "1", "3"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("\a*** Cannot create PLOVEN files.\n"), std::string::npos);
  // The file must hold the converted program and not a trace.
  EXPECT_EQ(readFile(path("p_in.res")).rfind("G01 F5000 X0.000", 0), 0u);
}

// A dot in a directory name is no extension: cutting "dir.v2/prog" at its last dot would put the
// files beside the directory under the name "dir".
TEST_F(SplinecncProgram, BaseNameIsCutInTheFileNamePartOnly) {
  fs::create_directory(path("dir.v2"));
  writeFile(path("dir.v2/prog"), sampleProgram());
  writeFile(path("dir.v2/part.x.std"), sampleProgram());
  // Format, input, default output, feed, default tolerance, default numbering, then y for the
  // viewer files; the decimals take their default at the end of the input.
  RunResult r1 = dialogue("1\ndir.v2/prog\n\n2000\n\n\ny\n");
  EXPECT_EQ(r1.status, 0) << r1.out;
  EXPECT_NE(r1.out.find("[dir.v2/prog.fnc] : "), std::string::npos);
  EXPECT_TRUE(fs::exists(path("dir.v2/prog.fnc")));
  EXPECT_TRUE(fs::exists(path("dir.v2/prog_in.res")));
  EXPECT_TRUE(fs::exists(path("dir.v2/prog_out.res")));
  RunResult r2 = run({"1", "dir.v2/part.x.std", "out.fnc", "2000", "0.02", "0", "1", "3"});
  EXPECT_EQ(r2.status, 0);
  // Only the last extension is cut, so part.x.std keeps its inner dot.
  EXPECT_TRUE(fs::exists(path("dir.v2/part.x_in.res")));
}

TEST_F(SplinecncProgram, InputNamesIgnoreLetterCase) {
  writeFile(path("prog.std"), sampleProgram());
  writeFile(path("TRANSFO.DAT"), "view\n");
  // The eight parameters stand on one line here; blanks separate them as line ends do in the other
  // tests.
  writeFile(path("run.par"), "1 PROG.STD out.fnc 2000 0.02 0 1 3\n");
  // The argument, the input name inside the parameter file and the view file all differ in case
  // from the names on disk or in the other tests.
  RunResult r = run({"RUN.PAR"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("*** Input G01-program filename : PROG.STD\n"), std::string::npos);
  EXPECT_TRUE(fs::exists(path("out.fnc")));
  // Viewer names follow the spelling given in the parameters, PROG, and not that of the file on
  // disk.
  EXPECT_EQ(readFile(path("PROG_in.mul")), "view\n");
  // The output is never the input, whatever the case of its name.
  RunResult same = run({"1", "prog.std", "prog.std", "2000", "0.02", "0", "0", "3"});
  EXPECT_EQ(same.status, 255);
}

TEST_F(SplinecncProgram, LongNamesAndLinesAreReadWhole) {
  const std::string name = std::string(200, 'n') + ".std";
  // A 300-character X line: a 128-character buffer would split it.
  std::string longX = "X" + std::string(150, '0') + "12.5Y" + std::string(140, '0') + "1Z0\n";
  writeFile(path(name), "G00X0Y0Z5F5000\nG01X10Y0Z0F2000\n" + longX + "X14Y1Z0\n");
  RunResult r = dialogue("1\n" + name + "\n\n2000\n\n\n\n\n");
  ASSERT_EQ(r.status, 0) << r.out;
  // The rapid, the G01 line, the long line and the last one. A split long line would stop the
  // conversion earlier or change the count.
  EXPECT_NE(r.out.find("*** Data points :       4 converted to\n"), std::string::npos) << r.out;
  std::string out = readFile(path(std::string(200, 'n') + ".fnc"));
  EXPECT_NE(out.find("12.500"), std::string::npos) << out;
}

// The three ways of passing parameters must lead to the same conversion, so the program files and
// both viewer traces are compared as whole texts.
TEST_F(SplinecncProgram, DialogueArgumentsAndParameterFileGiveTheSameOutput) {
  writeFile(path("p.std"), sampleProgram(300));
  writeFile(path("transfo.dat"), "view\n");
  for (const char* format : {"1", "4", "5"}) {
    SCOPED_TRACE(format);
    std::string f = format;
    RunResult a = run({f, "p.std", "a.out", "2000", "0.005", "1", "1", "4"});
    // Read before the next run, because all three runs take the same input and so write viewer
    // files of the same names.
    std::string byArgs = readFile(path("a.out")), inArgs = readFile(path("p_in.res")),
                outArgs = readFile(path("p_out.res"));
    writeFile(path("p.par"), f + "\np.std\nb.out\n2000\n0.005\n1\n1\n4\n");
    RunResult b = run({"p.par"});
    std::string byFile = readFile(path("b.out")), outFile = readFile(path("p_out.res"));
    // The two yes answers use both letter cases on purpose.
    RunResult c = dialogue(f + "\np.std\nc.out\n2000\n0.005\ny\nY\n4\n");
    std::string byDialogue = readFile(path("c.out")), outDialogue = readFile(path("p_out.res"));
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(b.status, 0);
    EXPECT_EQ(c.status, 0);
    // Guards the comparisons below, which three empty files would also pass.
    EXPECT_GT(byArgs.size(), 100u);
    EXPECT_EQ(byArgs, byFile);
    EXPECT_EQ(byArgs, byDialogue);
    EXPECT_EQ(outArgs, outFile);
    EXPECT_EQ(outArgs, outDialogue);
    EXPECT_EQ(readFile(path("p_in.res")), inArgs);
    // The dialogue's feed scan is not counted again.
    size_t at = a.out.find("*** Data points");
    ASSERT_NE(at, std::string::npos);
    // The 40 characters take in the count of points; it would be larger if the points read while
    // looking for the default feed were added to those of the conversion.
    EXPECT_NE(c.out.find(a.out.substr(at, 40)), std::string::npos);
  }
}

// The dialogue reads the input twice (the default feed, then the
// conversion); an input that is a pipe must still be converted whole.
TEST_F(SplinecncProgram, DialogueConvertsAPipedInputWhole) {
  const std::string program = sampleProgram(300);
  writeFile(path("p.std"), program);
  const std::string answers = "1\nfifo.std\nc.out\n2000\n0.01\nn\nn\n4\n";
  // The same answers on an ordinary file give the reference. Both runs write c.out, so the text
  // has to be read before the piped run replaces it.
  RunResult plain = dialogue("1\np.std\nc.out\n2000\n0.01\nn\nn\n4\n");
  const std::string expected = readFile(path("c.out"));
  ASSERT_EQ(plain.status, 0);
  ASSERT_EQ(::mkfifo(path("fifo.std").c_str(), 0600), 0);
  // Opening a pipe for writing waits until someone opens it for reading, so the writer must be a
  // separate process running beside the program.
  pid_t writer = ::fork();
  if (writer == 0) {
    int fd = ::open(path("fifo.std").c_str(), O_WRONLY);
    size_t at = 0;
    while (fd >= 0 && at < program.size()) {
      ssize_t n = ::write(fd, program.data() + at, program.size() - at);
      if (n <= 0) break;
      // A write to a pipe may take only part of the data, so the loop goes on from where the last
      // one stopped.
      at += static_cast<size_t>(n);
    }
    ::_exit(0);
  }
  RunResult piped = dialogue(answers);
  // A result of 0 means the writer is still running, for instance waiting for a reader that never
  // came; it is ended here so that no process outlives the test.
  if (::waitpid(writer, nullptr, WNOHANG) == 0) {
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
  }
  EXPECT_EQ(piped.status, 0) << piped.out;
  EXPECT_EQ(readFile(path("c.out")), expected);
}

// The input is empty, so every question meets the end of the input and must take its default
// instead of asking again.
TEST_F(SplinecncProgram, DialogueAtEndOfInputTakesEveryDefault) {
  // Feeds 5000, 2000, 800: the third one is the default.
  std::string s = "G00X0Y0Z5F5000\nG01X1Y0Z0F2000\nX2Y0Z0\nG01X3Y0Z0F2000\nG01X4Y0Z0F800\nX5Y1Z0\nX6Y2Z0\n";
  writeFile(path("outil1.std"), s);
  std::string none;
  RunResult r = dialogue(none);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("*** Supported Nurbs-formats :\n\t1 : FANUC (G06.2)\n"), std::string::npos);
  // The answers are not echoed, so in the captured output the questions follow each other without
  // line ends.
  EXPECT_NE(r.out.find("\t7 : RMS6 (SPLINE)\n\t0 : Quit\n\n"
                       "*** Nurbs-format [1] : *** Nurbs-format : FANUC (G06.2)\n"
                       "*** Input filename (G01-program) [outil1.std] : "
                       "*** Output filename (NURBS program) [outil1.fnc] : "
                       "*** Feedrate [800] : "
                       "*** Tolerance (mm) [0.02] : "
                       "*** Block numbering (y|n) ? [n] : "
                       "*** Generate PLOVEN files for G01 and Nurbs (y|n) ? [n] : "
                       "*** Number of output decimals [3] : \n"),
            std::string::npos)
      << r.out;
  // All seven motion lines count, whatever their feed.
  EXPECT_NE(r.out.find("*** Data points :       7 converted to\n"), std::string::npos) << r.out;
  EXPECT_EQ(readFile(path("outil1.fnc")).substr(0, 33), "G01 F5000 X0.000 Y0.000 Z5.000\nG0");
}

TEST_F(SplinecncProgram, DialogueAsksANumberAgainUntilOneIsGiven) {
  writeFile(path("p.std"), sampleProgram());
  // "abc" is no number, so the format is asked again and the 2 is taken. Each extra question uses
  // up one answer line, which shifts those that follow.
  RunResult r = dialogue("abc\n2\np.std\n\n2000\n\n\n\n\n");
  ASSERT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("*** Nurbs-format [1] : *** Nurbs-format [1] : *** Nurbs-format : TOSNUC (G06.2)\n"),
            std::string::npos);
  // The default output name takes the extension of the chosen format, .tnc for format 2.
  EXPECT_TRUE(fs::exists(path("p.tnc")));
}

// Only exactly eight arguments are taken as the parameters; with one less or one more the program
// asks instead of guessing. The exit status is left open here.
TEST_F(SplinecncProgram, SevenOrNineArgumentsGiveTheDialogue) {
  for (int n : {7, 9}) {
    std::vector<std::string> args(n, "1");
    RunResult r = run(args);
    EXPECT_NE(r.out.find("*** Supported Nurbs-formats :\n"), std::string::npos);
  }
}

// A motion line that does not read as a whole block is damaged: nothing is
// converted, the feed error and the line are reported.
TEST_F(SplinecncProgram, BlanksBetweenWordsEndTheConversionAtOnce) {
  // After G01 the next field takes a single character, which is the blank and not the X, so the X
  // then stands where a number is expected and the line does not parse.
  writeFile(path("p.std"), "G01 X1 Y2 Z3 F2000\n");
  RunResult r = run({"1", "p.std", "p.fnc", "2000", "0.02", "0", "0", "3"});
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.out.find("*** ERROR : feed_rate 2000 not found in the input G01-program.\n"
                       "\a*** ERROR : line 1 of the input G01-program is not a G01 block, conversion stopped there.\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find(kDone), std::string::npos);
  // The output file has been created by then, but nothing was converted into it.
  EXPECT_EQ(readFile(path("p.fnc")), "");
}

// The line that ends the conversion: the end lines of a post-processor's
// program are silent; a damaged motion line, or a motion line after the
// stop, is data lost and reported by the stopping line's number.
TEST_F(SplinecncProgram, OnlyLostDataAtTheEndOfTheConversionIsReported) {
  struct Case {
    const char* name;
    const char* tail;  // after three lines of a run
    long line;         // reported line, 0 when silent
  };
  const Case cases[] = {
      {"end lines", "M05\nM30\n%\n", 0},
      {"comment and blank lines", "(end)\n\n  \nM30", 0},
      {"end of the file", "", 0},
      {"coordinate not finite, last line", "XinfY0Z0\n", 4},
      {"missing coordinate, last line", "X3Y3", 4},
      {"damaged G line", "G01X4Y0Z0\nM30\n", 4},
      {"motion line after the stop", "(comment)\nX3Y0Z0\n", 4},
      {"rapid after the end lines", "M05\nM30\nG00X0Y0Z50F5000\n", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(path("p.std"), std::string("G00X0Y0Z5F5000\nG01X1Y0Z0F2000\nX2Y0Z0\n") + c.tail);
    RunResult r = run({"1", "p.std", "p.fnc", "2000", "0.02", "0", "0", "3"});
    // The counts are printed for both kinds of ending; only the closing line and the status
    // differ.
    EXPECT_NE(r.out.find("*** Spline arcs :"), std::string::npos) << r.out;
    if (c.line == 0) {
      EXPECT_EQ(r.status, 0) << r.out;
      EXPECT_NE(r.out.find(kDone), std::string::npos) << r.out;
      EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;
    } else {
      EXPECT_EQ(r.status, 255) << r.out;
      EXPECT_NE(r.out.find("\a*** ERROR : line " + std::to_string(c.line) +
                           " of the input G01-program is not a G01 block, conversion stopped there.\n"),
                std::string::npos)
          << r.out;
      EXPECT_EQ(r.out.find(kDone), std::string::npos) << r.out;
    }
    // What was read before the stop is kept: the run still reaches its last good point, X 2.
    EXPECT_EQ(splitLines(readFile(path("p.fnc"))).back(), "G01 X2.000 Y0.000 Z0.000");
  }
}

// A program that never ends a line is unreadable input: the reading stops
// at the 1 MB bound with the read error, never growing without limit.
TEST_F(SplinecncProgram, ALineWithoutEndIsUnreadableInput) {
  // The last line holds an X and 1048586 digits, more than the limit of 1048576 characters. The
  // device in the other case delivers zero bytes without end, so only the limit can stop the
  // reading.
  writeFile(path("long.std"), "G00X0Y0Z5F5000\nG01X1Y0Z0F2000\nX" + std::string((1 << 20) + 10, '1'));
  for (const char* input : {"long.std", "/dev/zero"}) {
    SCOPED_TRACE(input);
    RunResult r = run({"1", input, "p.fnc", "2000", "0.02", "0", "0", "3"});
    EXPECT_EQ(r.status, 255) << r.out;
    EXPECT_NE(r.out.find(std::string("\a*** Cannot read file ") + input + ".\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(kDone), std::string::npos);
  }
}

// Points more than the range of a double apart: the step cannot be written
// as a finite number, so the line is damaged like a coordinate that is not
// finite, in every format; no block carries inf or nan.
TEST_F(SplinecncProgram, StepsBeyondTheRangeOfADoubleAreNeverWritten) {
  // From -1e308 to 1e308 is a step of 2e308, while the largest double is about 1.8e308. The step
  // occurs between two G lines, inside a run, and between plain moves whose feed is not the
  // cutting feed.
  const char* programs[] = {
      "G01X-1e308Y0Z0F2000\nG01X1e308Y0Z0F2000\n",
      "G00X0Y0Z5F5000\nG01X-1e308Y0Z0F2000\nX1e308Y0Z0\nX0Y0Z0\n",
      "G01X-1e308Y0Z0F5000\nX1e308Y0Z0\n",
  };
  // The line holding the second end of the step, for each program in turn.
  const long lines[] = {2, 3, 2};
  for (int k = 0; k < 3; ++k) {
    writeFile(path("p.std"), programs[k]);
    for (int format = 1; format <= 7; ++format) {
      SCOPED_TRACE(std::to_string(k) + " format " + std::to_string(format));
      // The viewer is on, so that the two traces are searched for inf and nan as well as the
      // output program.
      RunResult r = run({std::to_string(format), "p.std", "p.out", "2000", "0.02", "0", "1", "3"});
      EXPECT_EQ(r.status, 255) << r.out;
      EXPECT_NE(r.out.find("\a*** ERROR : line " + std::to_string(lines[k]) + " of the input G01-program"),
                std::string::npos)
          << r.out;
      for (const char* name : {"p.out", "p_in.res", "p_out.res"}) {
        std::string text = readFile(path(name));
        EXPECT_EQ(text.find("inf"), std::string::npos) << name << "\n" << text;
        EXPECT_EQ(text.find("nan"), std::string::npos) << name << "\n" << text;
      }
    }
  }
}

// Each viewer file and each copy of the view file is checked when written
// and closed as the output program is: on a full device the run fails.
TEST_F(SplinecncProgram, ViewerFilesThatCannotBeWrittenFailTheRun) {
  for (const char* name : {"p_in.res", "p_out.res", "p_in.mul", "p_out.mul"}) {
    SCOPED_TRACE(name);
    // The directory is emptied for each name, so that only one of the four files is the failing
    // one.
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    writeFile(path("p.std"), sampleProgram());
    writeFile(path("transfo.dat"), "view\n");
    // The device can be opened but refuses written data as if the disk were full. The failure may
    // therefore show only when buffered text is written out, at the latest on closing.
    fs::create_symlink("/dev/full", path(name));
    RunResult r = run({"1", "p.std", "p.fnc", "2000", "0.02", "0", "1", "3"});
    EXPECT_EQ(r.status, 255) << r.out;
    EXPECT_NE(r.out.find(std::string("\a*** Cannot write file ") + name + ".\n"), std::string::npos) << r.out;
    // The output program was written properly, so the message must name the viewer file alone.
    EXPECT_EQ(r.out.find("Cannot write file p.fnc"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(kDone), std::string::npos) << r.out;
    // The failed viewer file does not cost the user the converted program.
    EXPECT_FALSE(readFile(path("p.fnc")).empty());
  }
}

}  // namespace
