#include "programs/meshthin/mesh_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace meshthin {
namespace {

// Owns the temporary files: they are closed in TearDown, after the readers local to the test body
// are gone.
class ReaderTest : public ::testing::Test {
 protected:
  void SetUp() override { resetSettings(); }
  void TearDown() override {
    for (std::FILE* f : files_) std::fclose(f);
    resetSettings();
  }
  std::FILE* fileWith(const std::string& text) {
    std::FILE* f = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), f);
    // Needed between writing and reading the same stream, and it puts the reader at the start of
    // the text.
    std::rewind(f);
    files_.push_back(f);
    return f;
  }

 private:
  std::vector<std::FILE*> files_;
};

// Gives seven lines per facet, which the expected line numbers and triangle counts below depend
// on.
std::string facet(const char* a, const char* b, const char* c) {
  return std::string(" facet normal 0 0 1\n  outer loop\n   vertex ") + a + "\n   vertex " + b + "\n   vertex " + c +
         "\n  endloop\n endfacet\n";
}

TEST_F(ReaderTest, TriangleCheck) {
  // The cases lie on both sides of 0.01, once for an edge and once for the height over the longest
  // edge.
  const struct {
    Point a, b, c;
    int result;
  } cases[] = {
      {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, 1},
      {{0, 0, 0}, {0.01f, 0, 0}, {0, 10, 0}, -1},  // an edge of exactly 0.01
      {{0, 0, 0}, {0.0101f, 0, 0}, {0, 10, 0}, 1},
      {{0, 0, 0}, {5, 0, 0}, {10, 0, 0}, -1},       // collinear: height 0
      {{0, 0, 0}, {10, 0, 0}, {5, 0.009f, 0}, -1},  // height 0.009 over the longest edge
      {{0, 0, 0}, {10, 0, 0}, {5, 0.011f, 0}, 1},
  };
  for (const auto& c : cases) {
    Point n;
    EXPECT_EQ(checkTriangle(c.a, c.b, c.c, n), c.result) << c.b.x << " " << c.c.y;
  }
  // Clockwise seen from above: (0,10,0) x (10,0,0) = (0,0,-100), which scales to a z of -1. The 9s
  // show that the normal is overwritten.
  Point n{9, 9, 9};
  ASSERT_EQ(checkTriangle(Point{0, 0, 0}, Point{0, 10, 0}, Point{10, 0, 0}, n), 1);
  EXPECT_FLOAT_EQ(n.z, -1.0f);
  EXPECT_FLOAT_EQ(n.x, 0.0f);
}

// Edges whose squared cross product overflows a float: the check and the normal
// are computed in double; a corner that is not finite gives an invalid triangle.
TEST_F(ReaderTest, TriangleCheckOfHugeAndNonFiniteCoordinates) {
  const float inf = INFINITY;
  // Edges of 1e10 give a cross product of 1e20 and a square of 1e40, past the float maximum of
  // about 3.4e38. With the 1e30 case the square is about 3.6e121, still well within a double.
  const struct {
    const char* name;
    Point a, b, c;
    int result;
    Point normal;
  } cases[] = {
      {"edges 1e10", {0, 0, 0}, {1e10f, 0, 0}, {0, 1e10f, 0}, 1, {0, 0, 1}},
      {"edges 1e10, vertical", {0, 0, 0}, {1e10f, 0, 0}, {0, 0, 1e10f}, 1, {0, -1, 0}},
      {"edges 1e30", {-1e30f, 0, 0}, {1e30f, 0, 0}, {0, 0, 3e30f}, 1, {0, -1, 0}},
      {"collinear, edges 1e10", {0, 0, 0}, {1e10f, 0, 0}, {2e10f, 0, 0}, -1, {}},
      {"corner at infinity", {0, 0, 0}, {inf, 0, 0}, {0, 10, 0}, -1, {}},
      {"corners at infinity", {inf, 0, 0}, {inf, 10, 0}, {inf, 0, 10}, -1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Point n{9, 9, 9};
    ASSERT_EQ(checkTriangle(c.a, c.b, c.c, n), c.result);
    // Invalid cases carry an empty normal in the table, so there is nothing to compare for them.
    if (c.result == 1) {
      EXPECT_FLOAT_EQ(n.x, c.normal.x);
      EXPECT_FLOAT_EQ(n.y, c.normal.y);
      EXPECT_FLOAT_EQ(n.z, c.normal.z);
    }
  }
}

TEST_F(ReaderTest, StlFacetsOfSeveralSolids) {
  const std::string text = "solid a\r\n" + facet("0 0 0", "10 0 0", "0 10 0") + "endsolid a\n\nsolid b\n" +
                           facet("1e1 1E1 0", "+0 10 0", "10 0 0") + facet("0 0 0", "5 0 0", "9 0 0") +
                           "endsolid b\n\n";
  MeshReader reader(fileWith(text));
  EXPECT_EQ(reader.countStlTriangles(), 3);  // 23 lines / 7
  // Counting reads through the file, so the reader must go back and pass the solid line before the
  // first facet.
  ASSERT_TRUE(reader.rewind());
  ASSERT_TRUE(reader.skipLine());
  Point p[3], n;
  EXPECT_EQ(reader.readStlFacet(p, n), 1);
  // This one call has to get past endsolid, a blank line and the next solid line to reach its
  // facet.
  EXPECT_EQ(reader.readStlFacet(p, n), 1);
  EXPECT_EQ(p[0].x, 10.0f);
  EXPECT_EQ(p[0].y, 10.0f);
  EXPECT_EQ(reader.readStlFacet(p, n), -1);  // collinear
  // The 0 here comes with an error line of 0, which marks a normal end and not a failure.
  EXPECT_EQ(reader.readStlFacet(p, n), 0);
  EXPECT_EQ(reader.errorLine(), 0);
}

// CAD exports: CR LF, tabs, upper case, exponents, old Macintosh CR line ends, CR CR LF
// from a twice-converted file, and normals written by older Windows C libraries.
TEST_F(ReaderTest, StlOfCadExports) {
  // Both triangles are counter-clockwise seen from above, so their own normal is +z whatever the
  // replaced normal text says.
  const std::string lf =
      "solid a\n" + facet("0 0 0", "10 0 0", "0 10 0") + facet("0 0 0", "0 10 0", "-10 0 0") + "endsolid a\n";
  auto replaced = [](std::string s, const std::string& from, const std::string& to) {
    // The search resumes behind the inserted text; otherwise replacing LF with CR CR LF would find
    // its own LF again and not end.
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
      s.replace(at, from.size(), to);
    }
    return s;
  };
  const std::string upper =
      "SOLID PART\r\n\tFACET NORMAL 0.000000E+000 0.000000E+000 1.000000E+000\r\n\t\tOUTER LOOP\r\n"
      "\t\t\tVERTEX 0.000000E+000 0.000000E+000 0.000000E+000\r\n\t\t\tVERTEX 1.000000E+001 0.0E0 0\r\n"
      "\t\t\tVERTEX 0 1.000000e+001 0\r\n\t\tENDLOOP\r\n\tENDFACET\r\n";
  // Expected results of the first and second facet call. The upper-case text holds a single facet,
  // so its second call already meets the end.
  const struct {
    std::string text;
    int first, second;
  } cases[] = {
      {replaced(lf, "\n", "\r\n"), 1, 1},
      {replaced(lf, "\n", "\r"), 1, 1},
      {replaced(lf, "\n", "\r\r\n"), 1, 1},
      {replaced(lf, "solid a\n", "solid a\rb\n"), 1, 1},  // a stray CR in a file of LF lines
      {upper + "ENDSOLID\r\n", 1, 0},
      {replaced(lf, "normal 0 0 1", "normal 1.#QNAN0e+000 -1.#IND00e+000 1.#INF00e+000"), 1, 1},
      {replaced(lf, "normal 0 0 1", "normal -nan nan -1.#SNAN0"), 1, 1},
      {replaced(lf, "vertex 10 0 0", "vertex 1.#QNAN0e+000 0 0"), -1, 1},  // a NaN corner: invalid
  };
  for (const auto& c : cases) {
    MeshReader reader(fileWith(c.text));
    ASSERT_TRUE(reader.skipLine());
    Point p[3], n;
    EXPECT_EQ(reader.readStlFacet(p, n), c.first) << c.text;
    // Only valid first facets are compared; in the case with the NaN corner p[1].x is not 10.
    if (c.first == 1) {
      EXPECT_EQ(p[1].x, 10.0f) << c.text;
      EXPECT_EQ(n.z, 1.0f) << c.text;  // the normal is the triangle's own
    }
    EXPECT_EQ(reader.readStlFacet(p, n), c.second) << c.text;
    // Reading on after the end gives 0 again, as the upper-case case shows with its second and
    // third calls.
    EXPECT_EQ(reader.readStlFacet(p, n), 0) << c.text;
    EXPECT_EQ(reader.errorLine(), 0) << c.text;
  }
  // A CR-only file is counted by its lines too.
  MeshReader reader(fileWith(replaced(lf, "\n", "\r")));
  // Sixteen lines: two facets of seven, plus solid and endsolid.
  EXPECT_EQ(reader.countStlTriangles(), 2);
}

TEST_F(ReaderTest, StlInInchesIsScaled) {
  settings().unitFactor = 25.4;
  // The factor alone changes nothing while the plain setter is installed; both must be set. 2 and
  // 3 inches then become 50.8 and 76.2.
  settings().pointSetter = setScaledPoint;
  MeshReader reader(fileWith("solid\n" + facet("1 2 3", "2 2 3", "1 3 3") + "endsolid\n"));
  reader.skipLine();
  Point p[3], n;
  ASSERT_EQ(reader.readStlFacet(p, n), 1);
  EXPECT_FLOAT_EQ(p[0].x, 25.4f);
  EXPECT_FLOAT_EQ(p[0].y, 50.8f);
  EXPECT_FLOAT_EQ(p[0].z, 76.2f);
}

TEST_F(ReaderTest, StlThatStopsBeingReadableGivesItsLine) {
  const std::string good = facet("0 0 0", "10 0 0", "0 10 0");
  const struct {
    std::string text;
    long long line;
  } cases[] = {
      {"solid\n" + good + " facet normal 0 0 1\n  outer loop\n   vertex 1 2 zz\n", 11},  // bad reals
      {"solid\n" + good + " facet normal 0 0 1\n  outer loop\n   vertex 1 2 3\n", 12},   // cut inside a facet
      {"solid\n" + good + " facet nrm 0 0 1\n", 9},                                      // no 'l'
      {"solid\n" + good + "garbage\n" + good, 9},                                        // not a facet line
      {"solid\n" + std::string(" facet normal 0 0 1\n  outer loop\n   vertex ") + std::string(300, ' ') + "1 2\n",
       4},  // a long line, read whole
  };
  for (const auto& c : cases) {
    MeshReader reader(fileWith(c.text));
    reader.skipLine();
    Point p[3], n;
    int r;
    int count = 0;
    while ((r = reader.readStlFacet(p, n)) != 0) ++count;
    EXPECT_EQ(reader.errorLine(), c.line) << c.text;
  }
  // Ending without an endsolid line is a normal end.
  MeshReader reader(fileWith("solid\n" + good));
  reader.skipLine();
  Point p[3], n;
  EXPECT_EQ(reader.readStlFacet(p, n), 1);
  EXPECT_EQ(reader.readStlFacet(p, n), 0);
  EXPECT_EQ(reader.errorLine(), 0);
}

// The facets end at the endsolid line: another solid may follow, any other text
// after it is not read.
TEST_F(ReaderTest, TextAfterTheLastSolidIsNotRead) {
  const std::string good = facet("0 0 0", "10 0 0", "0 10 0");
  // The last tail holds a complete solid behind other text. Its facet must not be delivered, which
  // shows that reading has stopped for good and does not look for a later solid.
  const std::string tails[] = {
      "endsolid\nfacet\n",
      "endsolid a\n; exported by a CAD system\n",
      "endsolid a\n\n   \n" + std::string(500, ' ') + "\n",
      "ENDSOLID\r\nend of file\r\nsolid b\n" + good + "endsolid b\n",
  };
  for (const std::string& tail : tails) {
    SCOPED_TRACE(tail);
    MeshReader reader(fileWith("solid a\n" + good + tail));
    reader.skipLine();
    Point p[3], n;
    EXPECT_EQ(reader.readStlFacet(p, n), 1);
    EXPECT_EQ(reader.readStlFacet(p, n), 0);
    EXPECT_EQ(reader.errorLine(), 0);
  }
}

// A line longer than the limit is unreadable input: the reading ends at it with a
// read error, whether its end comes later or never.
TEST_F(ReaderTest, ALineBeyondTheLimitIsAReadError) {
  const struct {
    const char* name;
    std::string text;
    int lines;  // lines read before the end
    bool error;
  } cases[] = {
      {"at the limit", "a\n" + std::string(64, 'x') + "\r\nb", 3, false},
      {"at the limit, last line", "a\n" + std::string(64, 'x'), 2, false},
      {"past the limit", "a\n" + std::string(65, 'x') + "\nb\n", 1, true},
      {"past the limit, last line", "a\n" + std::string(65, 'x'), 1, true},
      {"never ends", "a\n" + std::string(5000, 'x'), 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LineReader lines(fileWith(c.text));
    lines.setLineLimit(64);
    std::string_view line;
    int n = 0;
    while (lines.next(line)) ++n;
    EXPECT_EQ(n, c.lines);
    EXPECT_EQ(lines.readError(), c.error);
    EXPECT_EQ(lines.lineNumber(), c.lines);
    // Counting stops where reading stops.
    LineReader counted(fileWith(c.text));
    counted.setLineLimit(64);
    EXPECT_EQ(counted.countLines(), c.lines);
    EXPECT_EQ(counted.readError(), c.error);
    EXPECT_EQ(counted.lineNumber(), c.lines);
  }
}

// Counting goes through the buffer a block at a time: it gives what reading line
// by line gives, for lines across the blocks and with the limit of a real run.
TEST_F(ReaderTest, CountingGivesTheLinesReadOneByOne) {
  std::string lf, crlf, cr;
  for (int i = 0; i < 150000; ++i) {
    const std::string line = "      vertex " + std::to_string(i * 7919 % 100003) + " 2.5 -3";
    lf += line + "\n";
    crlf += line + (i % 3 == 0 ? "\r\n" : "\n");
    cr += line + "\r";
  }
  const std::string tooLong = std::string(kLineLimit + 1, 'x');
  const std::string texts[] = {lf, lf + "last without end", crlf, cr, lf + tooLong + "\nafter\n", lf + tooLong};
  for (const std::string& text : texts) {
    LineReader lines(fileWith(text));
    std::string_view line;
    long long n = 0;
    while (lines.next(line)) ++n;
    LineReader counted(fileWith(text));
    EXPECT_EQ(counted.countLines(), n);
    EXPECT_EQ(counted.readError(), lines.readError());
    EXPECT_EQ(counted.lineNumber(), lines.lineNumber());
  }
}

TEST_F(ReaderTest, BinaryStlIsRecognised) {
  // Binary STL layout: an 80-byte header, a 4-byte count and 50 bytes per triangle, here 80 + 4 +
  // 2 * 50 = 184. The header begins with "solid", so that word alone cannot decide the format.
  std::string binary(80, ' ');
  binary.replace(0, 10, "solid fake");
  const std::uint32_t count = 2;
  binary.append(reinterpret_cast<const char*>(&count), 4);
  binary.append(100, '\x01');
  EXPECT_TRUE(isBinaryStl(fileWith(binary)));
  std::string withNul = "solid\0x" + std::string(200, 'a');
  // The literal ends at its embedded NUL when turned into a string, leaving "solid" and the a's;
  // the NUL is therefore put in by index.
  withNul[5] = '\0';
  EXPECT_TRUE(isBinaryStl(fileWith(withNul)));
  EXPECT_FALSE(isBinaryStl(fileWith("solid a\n" + facet("0 0 0", "10 0 0", "0 10 0") + "endsolid a\n")));
  EXPECT_FALSE(isBinaryStl(fileWith("")));
}

// Seven lines: the face element and its normal, then a polygon header announcing four point lines,
// with the first point repeated to close it.
std::string qrlFacet(const char* a, const char* b, const char* c) {
  return std::string("2 2 10 0.0\n    0.0000    0.0000    1.0000\n4 1 22 0.0\n") + a + "\n" + b + "\n" + c + "\n" + a +
         "\n";
}

TEST_F(ReaderTest, QrlElementsAndFacets) {
  // The free polygon and the unit element must not count as triangles, while the last facet does
  // although its 0.005 edge makes it invalid.
  const std::string text = "2 2 40 0.0\n" + qrlFacet("0 0 0", "10 0 0", "0 10 0") +
                           qrlFacet("   10.0000    0.0000    0.0000", "   10.0000   10.0000    0.0000", "0 10 0") +
                           "3 1 22 0.0\n1 1 1\n2 2 2\n1 1 1\n" + "1 1 100 0.0\n2.0\n" +
                           qrlFacet("0 0 0", "0.005 0 0", "0 10 0");
  MeshReader reader(fileWith(text));
  EXPECT_EQ(reader.countQrlTriangles(), 3);
  ASSERT_TRUE(reader.rewind());
  // Four points, because the closing point is stored too: p[3] repeats p[0].
  Point p[4], n;
  EXPECT_EQ(reader.readQrlElement(), 40);
  EXPECT_EQ(reader.readQrlElement(), 10);
  EXPECT_EQ(reader.readQrlFacet(p, n), 1);
  EXPECT_EQ(reader.readQrlElement(), 10);
  EXPECT_EQ(reader.readQrlFacet(p, n), 1);
  EXPECT_EQ(p[1].y, 10.0f);
  EXPECT_EQ(p[3].x, 10.0f);
  EXPECT_EQ(reader.readQrlElement(), 22);  // a polygon outside a face: skipped whole
  EXPECT_TRUE(reader.skipQrlElement(22));
  EXPECT_EQ(reader.readQrlElement(), 100);  // a later unit element: skipped with its factor
  EXPECT_TRUE(reader.skipQrlElement(100));
  EXPECT_EQ(reader.readQrlElement(), 10);
  EXPECT_EQ(reader.readQrlFacet(p, n), -1);
  EXPECT_EQ(reader.readQrlElement(), 0);
  EXPECT_EQ(reader.errorLine(), 0);
}

TEST_F(ReaderTest, QrlUnitFactor) {
  MeshReader reader(fileWith("1 1 100 0.0\n2.0\n"));
  ASSERT_EQ(reader.readQrlElement(), 100);
  double f = 0;
  reader.readQrlUnit(f);
  EXPECT_EQ(f, 2.0);
  MeshReader bad(fileWith("1 1 100 0.0\nmm\n"));
  bad.readQrlElement();
  // f still holds 2.0 from the first reader, so the 1.0 shows that a factor that cannot be read is
  // replaced and not left as it was.
  bad.readQrlUnit(f);
  EXPECT_EQ(f, 1.0);
}

TEST_F(ReaderTest, QrlThatIsNotATriangleFacetGivesItsLine) {
  const struct {
    std::string text;
    long long line;
  } cases[] = {
      {"2 2 10 0.0\n0 0 1\n5 1 22 0.0\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n0 0 0\n", 3},  // a quadrilateral
      {"2 2 10 0.0\n0 0\n", 2},
      {"2 2 10 0.0\n0 0 1\n4 1 22 0.0\n0 0 0\n1 0 0\n", 6},
      {"solid x\n", 1},
      {"2 2 40\n", 1},  // three fields only
  };
  for (const auto& c : cases) {
    MeshReader reader(fileWith(c.text));
    Point p[4], n;
    int code = reader.readQrlElement();
    // The last two cases already fail at the element line, so there is no facet to read.
    if (code == 10) {
      EXPECT_EQ(reader.readQrlFacet(p, n), 0);
    }
    EXPECT_EQ(reader.errorLine(), c.line) << c.text;
  }
}

TEST_F(ReaderTest, HeaderAndRealParsing) {
  int ints[3];
  double r;
  EXPECT_TRUE(parseQrlHeader("  4 1 22 0.0", ints, r));
  EXPECT_EQ(ints[2], 22);
  // A plus sign is accepted, and so is text behind the fourth field.
  EXPECT_TRUE(parseQrlHeader("+2 -2 10 1e3 trailing", ints, r));
  EXPECT_EQ(ints[0], 2);
  EXPECT_EQ(r, 1000.0);
  EXPECT_FALSE(parseQrlHeader("1.5 2 3 4", ints, r));
  // 99999999999 does not fit an int and is refused, not wrapped.
  EXPECT_FALSE(parseQrlHeader("99999999999 1 22 0", ints, r));
  EXPECT_FALSE(parseQrlHeader("", ints, r));

  // The fast path and from_chars give the same doubles as strtod.
  const char* reals[] = {
      "1.5", "-0.1",  "1.234567e+01", "-9.876543E-05", "123456789012345678",     "0.1234567890123456789", "1e-30", "7.",
      ".25", "1e400", "-0",           "3.4028235e38",  "2.2250738585072014e-308"};
  for (const char* s : reals) {
    double out[3];
    // Each number is parsed in all three positions, separated once by a blank and once by a tab.
    const std::string three = std::string(s) + " " + s + "\t" + s;
    ASSERT_TRUE(parseThreeReals(three, out)) << s;
    const double expected = std::strtod(s, nullptr);
    EXPECT_EQ(out[0], expected) << s;
    // -0 equals 0 under ==, so the sign is compared separately. For 1e400 both sides must give
    // infinity.
    EXPECT_EQ(std::signbit(out[2]), std::signbit(expected)) << s;
  }
  double out[3];
  EXPECT_FALSE(parseThreeReals("1 2", out));
  EXPECT_FALSE(parseThreeReals("1 2 x", out));
  // Full-width fields can touch: the minus sign starts the second number although no blank
  // precedes it.
  EXPECT_TRUE(parseThreeReals("-12345.6789-12345.6789    1.0000", out));
  EXPECT_EQ(out[1], -12345.6789);
  // Infinities and NaNs as older Windows C libraries write them.
  ASSERT_TRUE(parseThreeReals("1.#INF00e+000 -1.#INF 1.#QNAN0", out));
  EXPECT_EQ(out[0], HUGE_VAL);
  EXPECT_EQ(out[1], -HUGE_VAL);
  EXPECT_TRUE(std::isnan(out[2]));
  ASSERT_TRUE(parseThreeReals("-1.#IND00E+000\t1.#snan 2.5", out));
  EXPECT_TRUE(std::isnan(out[0]));
  EXPECT_TRUE(std::isnan(out[1]));
  EXPECT_EQ(out[2], 2.5);
  // The tag after "1.#" must be a known one, and the dot before "#" is required.
  EXPECT_FALSE(parseThreeReals("1.#XYZ 2 3", out));
  EXPECT_FALSE(parseThreeReals("1#INF 2 3", out));
}

}  // namespace
}  // namespace meshthin
