// End-to-end runs of the meshthin program with piped answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "programs/meshthin/tests/test_support.h"

namespace {

using namespace meshthin_test;

// Banner line around both totals in the output. It ends with its own newline, so it can be joined
// directly to the text that follows it.
const std::string kStars = "**************************************************************\n";

// Builds the same text on each call, so a test can also call it again to prove that an input file
// was left unchanged.
std::string cubeStl() { return stlText(cubeFacets(), "cube"); }

// Only the file name is answered. Input then ends, so each later question has to take the default
// shown in its brackets.
TEST(MeshthinRun, CubeWithDefaultsAtEndOfInput) {
  TempDir dir;
  writeFile(dir.file("cube.stl"), cubeStl());
  const RunResult r = runProgram(dir, "cube.stl\n");
  ASSERT_EQ(r.status, 0) << r.out;
  // The whole output is compared, so any change of wording, order or bell characters fails here.
  // The prompts run together on one line because piped answers are not echoed and the prompts
  // themselves end without a newline. The totals are right-aligned in eight columns.
  const std::string expected =
      "\a\n***********************************************\n"
      "***  SIMPLIFICATION OF BIG STL-FILES\n"
      "***       Version : 1.0\n"
      "***********************************************\n\n"
      "*** Input filename (format STL|QRL) [part.stl] : "
      "*** Input file format ............. STL\n"
      "*** Unit (1:mm | 2:inch)........... [1] : "
      "*** Unit .......................... mm\n"
      "*** Tolerance (mm)................. [0.02] : "
      "*** Output filename (format QRL)... [cube_1.qrl] : "
      "*** UPPER bound of the number of triangles (-1=UNKNOWN) [-1] : "
      "\n*** COUNTING TRIANGLES...\n"
      "*** Number of input triangles : 12\n"
      "\a\n*** BUILDING THE MESH...\n"
      "\a\n\n" +
      kStars + "*** Number of INPUT triangles......:      12\n" + kStars +
      "\n*** SIMPLIFYING THE MESH...\n"
      "\a\n\n" +
      kStars + "*** Number of OUTPUT polygons......:       6\n" + kStars + "\a*** DONE\n";
  EXPECT_EQ(r.out, expected);

  const std::string text = readFile(dir.file("cube_1.qrl"));
  // Searching backwards from position 0 can match only at the very start, so this is a "starts
  // with" test.
  EXPECT_EQ(text.rfind("2 2 40 0.0\n", 0), 0u);
  const QrlOutput q = parseQrl(text);
  ASSERT_TRUE(q.ok);
  ASSERT_EQ(q.faces.size(), 6u);
  std::set<std::string> normals;
  for (const QrlFace& f : q.faces) {
    ASSERT_EQ(f.polygons.size(), 1u);
    // Four corners plus the first one repeated to close the loop. The triangles' diagonals must be
    // gone.
    EXPECT_EQ(f.polygons[0].size(), 5u);
    int axis = 0;
    // Counts the components of magnitude 1. Exactly one means that the normal points along a
    // coordinate axis, in either direction.
    for (int i = 0; i < 3; ++i) axis += std::fabs(std::fabs(f.normal[i]) - 1.0) < 1e-9 ? 1 : 0;
    EXPECT_EQ(axis, 1);
    // The three components joined as text form the key, so two faces with identically printed
    // normals would count once and the set would hold fewer than six.
    normals.insert(std::to_string(f.normal[0]) + std::to_string(f.normal[1]) + std::to_string(f.normal[2]));
    EXPECT_NEAR(polygonArea(f.polygons[0], f.normal), 100.0, 1e-9);
  }
  EXPECT_EQ(normals.size(), 6u);
}

TEST(MeshthinRun, SquareWithSquareHole) {
  TempDir dir;
  // The predicate leaves out the middle cell of a 3 by 3 grid. Eight cells of two triangles each
  // remain, which gives the 16 passed below as the last answer.
  writeFile(dir.file("frame.stl"), stlText(gridSquares(3, 10.0, [](int i, int j) { return i != 1 || j != 1; })));
  const RunResult r = runProgram(dir, "frame.stl\n1\n0.02\nframe.qrl\n16\n");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("*** Number of input triangles : 16\n"), std::string::npos);
  // A bound given by the user replaces the counting pass: its heading must be missing, and the
  // number printed as the count is the answer itself.
  EXPECT_EQ(r.out.find("COUNTING"), std::string::npos);
  const QrlOutput q = parseQrl(readFile(dir.file("frame.qrl")));
  ASSERT_TRUE(q.ok);
  ASSERT_EQ(q.faces.size(), 1u);
  // One loop for the outer border and one for the hole. A single loop would mean that the hole was
  // filled or joined to the border.
  EXPECT_EQ(q.faces[0].polygons.size(), 2u);
}

TEST(MeshthinRun, InputNamesAndFormats) {
  // The format follows from the name alone. An extension that starts with "stl" in any letter case
  // means STL; "st" or no extension means QRL. The default output replaces the extension by
  // "_1.qrl", and the last case makes sure that a dot in a directory name is not taken for the
  // start of an extension.
  const struct {
    const char* name;
    const char* format;
    const char* output;
  } cases[] = {
      {"mesh.STL", "STL", "mesh_1.qrl"}, {"mesh.stlx", "STL", "mesh_1.qrl"},          {"mesh.st", "QRL", "mesh_1.qrl"},
      {"mesh", "QRL", "mesh_1.qrl"},     {"my.dir/mesh", "QRL", "my.dir/mesh_1.qrl"},
  };
  for (const auto& c : cases) {
    // Four of the cases write mesh_1.qrl, so each needs its own directory; otherwise the existence
    // check could be met by an earlier case's output.
    TempDir dir;
    std::filesystem::create_directory(dir.file("my.dir"));
    const bool stl = std::string(c.format) == "STL";
    // A lone group line is a valid QRL file without faces, and such an empty mesh must still end
    // with status 0 and an output file.
    writeFile(dir.file(c.name), stl ? cubeStl() : "2 2 40 0.0\n");
    const RunResult r = runProgram(dir, std::string(c.name) + "\n");
    EXPECT_EQ(r.status, 0) << c.name << r.out;
    EXPECT_NE(r.out.find(std::string("*** Input file format ............. ") + c.format + "\n"), std::string::npos)
        << c.name;
    EXPECT_NE(r.out.find(std::string("[") + c.output + "]"), std::string::npos) << c.name;
    EXPECT_TRUE(fileExists(dir.file(c.output))) << c.name;
  }
}

// '\' is taken as '/', and an input is found by its name ignoring letter case.
TEST(MeshthinRun, InputFoundWithBackslashAndOtherLetterCase) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("sub"));
  writeFile(dir.file("sub/Mesh.stl"), cubeStl());
  // The empty fourth answer accepts the default output name. That name is built from the name as
  // typed, with '/' put in, and not from the spelling on disk: sub/mesh_1.qrl, although the file
  // is Mesh.stl.
  const RunResult r = runProgram(dir, "sub\\mesh.stl\n1\n0.02\n\n12\n");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("[sub/mesh_1.qrl]"), std::string::npos) << r.out;
  EXPECT_EQ(parseQrl(readFile(dir.file("sub/mesh_1.qrl"))).faces.size(), 6u);
  // The output answer has its backslash converted too, so the file lands in the directory sub
  // instead of getting a name with a backslash in it.
  const RunResult out = runProgram(dir, "sub/MESH.stl\n1\n0.02\nsub\\other.qrl\n");
  ASSERT_EQ(out.status, 0) << out.out;
  EXPECT_TRUE(fileExists(dir.file("sub/other.qrl")));
}

TEST(MeshthinRun, InchInput) {
  TempDir dir;
  // The first vertex has three different coordinates, so a swapped axis or one left unscaled would
  // show in the line looked for: 1, 2 and 3 inches become 25.4, 50.8 and 76.2 mm.
  writeFile(dir.file("inch.stl"), stlText({{{{1, 2, 3}, {2, 2, 3}, {1, 3, 3}}}}));
  // The prompt offers only 1 and 2, yet 3 is accepted and also means inch.
  for (const char* answer : {"3", "2"}) {
    const RunResult r = runProgram(dir, std::string("inch.stl\n") + answer + "\n");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("*** Unit .......................... inch\n"), std::string::npos);
    EXPECT_NE(readFile(dir.file("inch_1.qrl")).find("   25.4000   50.8000   76.2000\n"), std::string::npos);
  }
  // An empty unit answer means mm. This run writes to the same inch_1.qrl, so finding unscaled
  // coordinates there also shows that an existing output is written anew.
  const RunResult mm = runProgram(dir, "inch.stl\n\n");
  EXPECT_NE(mm.out.find("*** Unit .......................... mm\n"), std::string::npos);
  EXPECT_NE(readFile(dir.file("inch_1.qrl")).find("    1.0000    2.0000    3.0000\n"), std::string::npos);
}

// Returns one triangle as a QRL face of seven lines: face header, normal, polygon header, three
// points and the first point again. The header's 4 counts the repeated point. The normal is fixed
// at 0 0 1, so callers should pass points in the plane z = 0. Tests that expect an error at a
// given line depend on this line count.
std::string qrlFacet(const char* a, const char* b, const char* c) {
  return std::string("2 2 10 0.0\n    0.0000    0.0000    1.0000\n4 1 22 0.0\n") + a + "\n" + b + "\n" + c + "\n" + a +
         "\n";
}

TEST(MeshthinRun, QrlInputWithUnitFactor) {
  TempDir dir;
  // The leading record sets a unit factor of 2.0. The first two triangles form a 10 by 10 square,
  // which becomes 20 by 20 and gives the area of 400 checked below. The third has two points only
  // 0.004 apart, 0.008 after scaling, which is below the tolerance, and it is the one reported as
  // invalid.
  writeFile(dir.file("tri.qrl"), "1 1 100 0.0\n2.0\n2 2 40 0.0\n" + qrlFacet("0 0 0", "10 0 0", "0 10 0") +
                                     qrlFacet("10 0 0", "10 10 0", "0 10 0") + qrlFacet("0 0 0", "0 0.004 0", "5 5 0"));
  // The tolerance follows the file name directly, because the unit question is not asked for QRL
  // input.
  const RunResult r = runProgram(dir, "tri.qrl\n0.02\nout.qrl\n");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("*** Input file format ............. QRL\n"), std::string::npos);
  // The counting pass includes the degenerate triangle; it is sorted out only while the mesh is
  // built.
  EXPECT_NE(r.out.find("*** Number of input triangles : 3\n"), std::string::npos);
  EXPECT_NE(r.out.find("*** Number of INPUT triangles......:       3\n"), std::string::npos);
  EXPECT_NE(r.out.find("*** Number of INVALID triangles....:       1\n"), std::string::npos);
  const QrlOutput q = parseQrl(readFile(dir.file("out.qrl")));
  ASSERT_TRUE(q.ok);
  ASSERT_EQ(q.faces.size(), 1u);
  EXPECT_NEAR(polygonArea(q.faces[0].polygons[0], q.faces[0].normal), 400.0, 1e-9);
}

TEST(MeshthinRun, FailuresExitWith255) {
  TempDir dir;
  writeFile(dir.file("cube.stl"), cubeStl());
  // The smallest binary STL with a facet: an 80 byte header, a 4 byte facet count and 50 bytes for
  // the one facet, 134 bytes in all.
  std::string binary(80, '\0');
  const std::uint32_t one = 1;
  binary.append(reinterpret_cast<const char*>(&one), 4);
  binary.append(50, '\0');
  writeFile(dir.file("bin.stl"), binary);
  // Cut after the third line of the second facet: line 12 is missing.
  const std::string cube = cubeStl();
  std::size_t cut = 0;
  // Each pass moves the cut just past the next newline, so after 11 passes it equals the length of
  // the first 11 lines. These are the solid line, seven lines of the first facet and three of the
  // second.
  for (int i = 0; i < 11; ++i) cut = cube.find('\n', cut) + 1;
  writeFile(dir.file("cut.stl"), cube.substr(0, cut));
  writeFile(dir.file("bad.qrl"),
            "2 2 40 0.0\n" + qrlFacet("0 0 0", "10 0 0", "0 10 0") + "2 2 10 0.0\n0 0 1\n5 1 22 0.0\n");
  // The three cases that name the input as output differ in spelling: the same name, a "./" prefix
  // and another letter case. The check therefore has to compare the files meant and not the typed
  // text. Names in messages are shown with '/' even when typed with a backslash.
  const struct {
    const char* answers;
    const char* message;
  } cases[] = {
      {"missing.stl\n", "\a*** ERROR : Cannot open file missing.stl.\n"},
      {"cube.stl\n1\n0.02\nno/such/dir/out.qrl\n", "\a*** ERROR : Cannot create file no/such/dir/out.qrl.\n"},
      {"bin.stl\n", "\a*** ERROR : File bin.stl is a binary STL file; only ASCII STL can be read.\n"},
      {"cut.stl\n1\n0.02\ncut.qrl\n", "\a*** ERROR : Cannot read file cut.stl at line 12.\n"},
      {"bad.qrl\n0.02\nbad_out.qrl\n", "\a*** ERROR : Cannot read file bad.qrl at line 11.\n"},
      {"cube.stl\n1\n0.02\ncube.stl\n", "\a*** ERROR : Output file cube.stl is the input file.\n"},
      {"cube.stl\n1\n0.02\n./cube.stl\n", "\a*** ERROR : Output file ./cube.stl is the input file.\n"},
      {"CUBE.STL\n1\n0.02\ncube.stl\n", "\a*** ERROR : Output file cube.stl is the input file.\n"},
      {"no\\such.stl\n", "\a*** ERROR : Cannot open file no/such.stl.\n"},
  };
  for (const auto& c : cases) {
    const RunResult r = runProgram(dir, c.answers);
    EXPECT_EQ(r.status, 255) << c.answers;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.answers << r.out;
  }
  EXPECT_EQ(readFile(dir.file("cube.stl")), cubeStl());  // never overwritten
  EXPECT_FALSE(fileExists(dir.file("cut.qrl")));         // no half-written output
  EXPECT_FALSE(fileExists(dir.file("bad_out.qrl")));
}

// A cube far from the origin as a CAD system exports it: CR LF, tabs, upper case,
// exponents, a normal printed by an older Windows C library, and a second solid.
TEST(MeshthinRun, CadExportFarFromTheOrigin) {
  TempDir dir;
  // Multiplied by 25, the cube has edges of 250. All resulting coordinates, such as 100250 or
  // -199750, fit the seven digits of %.6E and are exact as floats, which is why the corners can be
  // compared with == further down.
  const double ox = 100000.0, oy = -200000.0, oz = 30000.0;
  std::string text;
  char line[200];
  int k = 0;
  for (const Tri& t : cubeFacets()) {
    // A new solid starts at facets 0 and 6, so the cube is split over two solids and its faces
    // come out right only if both are read into one mesh.
    if (k % 6 == 0) text += k == 0 ? "SOLID PART\r\n" : "ENDSOLID PART\r\nSOLID PART\r\n";
    // The sixth facet carries not-a-number and infinity texts as its normal, and the others all
    // claim 0 0 1 whichever way they face. Six correct faces can therefore come only from normals
    // computed from the vertices.
    text += k == 5 ? "\tFACET NORMAL 1.#QNAN0e+000 -1.#IND00e+000 1.#INF00e+000\r\n"
                   : "\tFACET NORMAL 0.000000E+000 0.000000E+000 1.000000E+000\r\n";
    text += "\t\tOUTER LOOP\r\n";
    for (const P3& p : t) {
      std::snprintf(line, sizeof line, "\t\t\tVERTEX %.6E %.6E %.6E\r\n", ox + 25 * p.x, oy + 25 * p.y, oz + 25 * p.z);
      text += line;
    }
    text += "\t\tENDLOOP\r\n\tENDFACET\r\n";
    ++k;
  }
  text += "ENDSOLID PART\r\n";
  writeFile(dir.file("far.stl"), text);
  const RunResult r = runProgram(dir, "far.stl\n");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("*** Number of INPUT triangles......:      12\n"), std::string::npos);
  EXPECT_EQ(r.out.find("INVALID"), std::string::npos);
  const QrlOutput q = parseQrl(readFile(dir.file("far_1.qrl")));
  ASSERT_TRUE(q.ok);
  ASSERT_EQ(q.faces.size(), 6u);
  for (const QrlFace& f : q.faces) {
    ASSERT_EQ(f.polygons.size(), 1u);
    // The allowance of 1.0 on 62500 leaves room for normals written with four decimals.
    EXPECT_NEAR(polygonArea(f.polygons[0], f.normal), 250.0 * 250.0, 1.0);
    for (const P3& p : f.polygons[0]) {
      EXPECT_TRUE(p.x == ox || p.x == ox + 250) << p.x;
      EXPECT_TRUE(p.y == oy || p.y == oy + 250) << p.y;
      EXPECT_TRUE(p.z == oz || p.z == oz + 250) << p.z;
    }
  }
}

// A failed run removes its half-written output only when that is a regular file: an
// output that is a device (here reached through a link) stays in place.
TEST(MeshthinRun, DeviceOutputIsNeverRemoved) {
  TempDir dir;
  writeFile(dir.file("cube.stl"), cubeStl());
  const std::string cube = cubeStl();
  // Cutting 40 characters off the end leaves the last facet or solid unfinished. The expected
  // message stops before the line number, so the test does not depend on where exactly the cut
  // falls.
  writeFile(dir.file("cut.stl"), cube.substr(0, cube.size() - 40));
  // /dev/null accepts all output, so that run can fail only through its cut input. /dev/full
  // refuses writes as if the disk were full, so there a good input fails on the output side.
  // Together they cover both ways to reach the clean-up.
  std::filesystem::create_symlink("/dev/null", dir.file("null.qrl"));
  std::filesystem::create_symlink("/dev/full", dir.file("full.qrl"));
  const struct {
    const char* answers;
    const char* link;
    const char* message;
  } cases[] = {
      {"cut.stl\n1\n0.02\nnull.qrl\n", "null.qrl", "\a*** ERROR : Cannot read file cut.stl at line"},
      {"cube.stl\n1\n0.02\nfull.qrl\n", "full.qrl", "\a*** ERROR : Cannot write file full.qrl.\n"},
  };
  for (const auto& c : cases) {
    const RunResult r = runProgram(dir, c.answers);
    EXPECT_EQ(r.status, 255) << c.answers;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    // is_symlink looks at the link itself, while is_character_file below follows names to the
    // device, so both the link and its target are checked.
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file(c.link))) << c.link;
  }
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
}

// Text after the last solid (an exporter's comment, blank padding) is not read.
TEST(MeshthinRun, TextAfterTheLastSolidIsIgnored) {
  TempDir dir;
  // No triangle bound is answered, so the counting pass and the building pass both meet the
  // trailing text.
  writeFile(dir.file("cube.stl"), cubeStl() + "; exported by a CAD system\n\n    \n");
  const RunResult r = runProgram(dir, "cube.stl\n");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("*** Number of INPUT triangles......:      12\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("*** Number of OUTPUT polygons......:       6\n"), std::string::npos) << r.out;
}

// A line longer than 1 MB (a file that never ends a line) is unreadable input, in
// the counting pass and the building pass, never read on without limit.
TEST(MeshthinRun, ALineWithoutEndIsUnreadableInput) {
  TempDir dir;
  // A facet line padded past the bound, the facet otherwise whole.
  std::string text = stlText({Tri{P3{0, 0, 0}, P3{10, 0, 0}, P3{0, 10, 0}}});
  text.insert(text.find("facet normal"), std::string((1 << 20) + 10, ' '));
  writeFile(dir.file("long.stl"), text);
  // /dev/zero delivers zero bytes without end and without a newline, so its first line never
  // finishes. Without a limit on line length this run would not return.
  std::filesystem::create_symlink("/dev/zero", dir.file("zero.qrl"));
  // The first case gives no bound and fails in the counting pass. The second answers 100, which
  // skips counting, so the same line has to be caught while building.
  const struct {
    const char* answers;
    const char* message;
  } cases[] = {
      {"long.stl\n1\n0.02\nlong.qrl\n", "\a*** ERROR : Cannot read file long.stl at line 2.\n"},
      {"long.stl\n1\n0.02\nlong.qrl\n100\n", "\a*** ERROR : Cannot read file long.stl at line 2.\n"},
      {"zero.qrl\n0.02\nzero_1.qrl\n", "\a*** ERROR : Cannot read file zero.qrl at line 1.\n"},
  };
  for (const auto& c : cases) {
    const RunResult r = runProgram(dir, c.answers);
    EXPECT_EQ(r.status, 255) << c.answers << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.answers << r.out;
  }
  EXPECT_FALSE(fileExists(dir.file("long.qrl")));
  EXPECT_FALSE(fileExists(dir.file("zero_1.qrl")));
}

// Two perpendicular triangles with edges of 1e10: their normals are computed in
// double, so they are two faces, each flat, not one face with a normal of zero.
TEST(MeshthinRun, HugePerpendicularTrianglesAreTwoFaces) {
  TempDir dir;
  const double e = 1e10;
  // The triangles share the edge along x and face +z and +y. The cross product of two edges is
  // about 1e20, which a float can hold, but its squared length of 1e40 is beyond the float maximum
  // of about 3.4e38.
  const std::vector<Tri> tris = {Tri{P3{0, 0, 0}, P3{e, 0, 0}, P3{0, e, 0}},
                                 Tri{P3{e, 0, 0}, P3{0, 0, 0}, P3{0, 0, e}}};
  writeFile(dir.file("huge.stl"), stlText(tris));
  const RunResult r = runProgram(dir, "huge.stl\n");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find("INVALID"), std::string::npos) << r.out;
  const QrlOutput q = parseQrl(readFile(dir.file("huge_1.qrl")));
  ASSERT_TRUE(q.ok);
  ASSERT_EQ(q.faces.size(), 2u);
  for (const QrlFace& f : q.faces) {
    EXPECT_NEAR(std::hypot(f.normal[0], f.normal[1], f.normal[2]), 1.0, 1e-3);
    ASSERT_EQ(f.polygons.size(), 1u);
    // Three corners and the closing point: neither triangle may lose a corner or be joined to the
    // other.
    EXPECT_EQ(f.polygons[0].size(), 4u);
    // 1e10 is exact as a float, so the relative allowance is needed only for the rounding of the
    // normal and the arithmetic.
    EXPECT_NEAR(polygonArea(f.polygons[0], f.normal), e * e / 2, e * e * 1e-6);
  }
}

TEST(MeshthinRun, AnswersAskedAgain) {
  TempDir dir;
  writeFile(dir.file("cube.stl"), cubeStl());
  // Tolerances 0, -1 and a word are refused; a triangle bound beyond int is refused.
  const RunResult r = runProgram(dir, "cube.stl\n1\n0\n-1\nabc\n0.1\n\n99999999999\n2147483647\n");
  ASSERT_EQ(r.status, 0) << r.out;
  std::size_t count = 0;
  // Each search starts one character after the last hit, so every prompt is counted once: three
  // refused answers and the accepted 0.1 make four.
  for (std::size_t at = r.out.find("*** Tolerance"); at != std::string::npos;
       at = r.out.find("*** Tolerance", at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 4u);
  // The second prompt directly follows the first, so a refused bound is asked again without a
  // message. The accepted bound is then printed as the triangle count.
  EXPECT_NE(r.out.find("[-1] : *** UPPER bound of the number of triangles (-1=UNKNOWN) [-1] : *** Number of input "
                       "triangles : 2147483647\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("OUTPUT polygons......:       6"), std::string::npos);
}

// An endless answer line is not held: the input ends there, and every question
// takes its default (the rest of the line and the lines after it are no answers).
TEST(MeshthinRun, AnswerLineOverTheLimitEndsTheInput) {
  TempDir dir;
  writeFile(dir.file("part.stl"), cubeStl());
  writeFile(dir.file("cube.stl"), cubeStl());
  // The first answer is 3 MB long. If reading went on after it, cube.stl and 2 would be taken as
  // answers, and the output would show cube_1.qrl and inch instead of the defaults checked below.
  // The default input part.stl has to exist for the run to succeed.
  const RunResult r = runProgram(dir, std::string(3 << 20, 'x') + "\ncube.stl\n2\n");
  // Only the start of the output is shown on failure, to keep the report short.
  ASSERT_EQ(r.status, 0) << r.out.substr(0, 2000);
  EXPECT_NE(r.out.find("[part_1.qrl] : "), std::string::npos);
  EXPECT_NE(r.out.find("*** Unit .......................... mm\n"), std::string::npos);
  EXPECT_FALSE(readFile(dir.file("part_1.qrl")).empty());
}

// 2001 separate triangles: a progress line every 500 faces and a group
// line before face 2000 besides the opening one.
TEST(MeshthinRun, ProgressLinesEvery500Faces) {
  TempDir dir;
  std::vector<Tri> tris;
  for (int i = 0; i < 2001; ++i) {
    // Fifty triangles per row, 20 apart with legs of 10, so no two touch and each stays a face of
    // its own. For example, number 49 is at x = 980, y = 0 and number 50 at x = 0, y = 20.
    const double x = (i % 50) * 20.0, y = (i / 50) * 20.0;
    tris.push_back({{{x, y, 0}, {x + 10, y, 0}, {x, y + 10, 0}}});
  }
  writeFile(dir.file("many.stl"), stlText(tris));
  const RunResult r = runProgram(dir, "many.stl\n");
  ASSERT_EQ(r.status, 0) << r.out;
  // Progress lines end in a carriage return, so on a terminal each overwrites the last. The one
  // face after 2000 adds no further line.
  EXPECT_NE(r.out.find("\n*** SIMPLIFYING THE MESH...\n"
                       "*** Faces : 500\r*** Faces : 1000\r*** Faces : 1500\r*** Faces : 2000\r"
                       "\a\n\n" +
                       kStars + "*** Number of OUTPUT polygons......:    2001\n"),
            std::string::npos)
      << r.out;
  const QrlOutput q = parseQrl(readFile(dir.file("many_1.qrl")));
  ASSERT_TRUE(q.ok);
  EXPECT_EQ(q.groupBeforeFace, std::vector<int>({1, 2000}));  // the file's opening group line, then face 2000
}

TEST(MeshthinRun, RepeatedFacetAndThirdTriangleOnAnEdgeDoNotEndTheRun) {
  TempDir dir;
  // The cube's edge from (0,0,0) to (10,0,0) already belongs to two facets; the two added
  // triangles make four on one edge, more than a closed surface has.
  std::vector<Tri> tris = cubeFacets();
  tris.push_back(tris[3]);                                        // a facet repeated
  tris.push_back(Tri{P3{0, 0, 0}, P3{10, 0, 0}, P3{5, -10, 5}});  // a fin on the cube's edge
  tris.push_back(Tri{P3{0, 0, 0}, P3{10, 0, 0}, P3{5, 5, 5}});    // inside, on the same edge
  writeFile(dir.file("fin.stl"), stlText(tris));
  const RunResult r = runProgram(dir, "fin.stl\n");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("*** Number of INPUT triangles......:      15\n"), std::string::npos);
  EXPECT_NE(r.out.find("*** Number of INVALID triangles....:       1\n"), std::string::npos);
  const QrlOutput q = parseQrl(readFile(dir.file("fin_1.qrl")));
  ASSERT_TRUE(q.ok);
  // Six cube sides plus the two extra triangles. The repeated facet is the one counted as invalid
  // and adds no face.
  EXPECT_EQ(q.faces.size(), 8u);
}

// A gentle slope with two hills, cut into flat terraces joined by curved ramps; the
// lowest terrace surrounds the first hill.
double terrace(double x, double y) {
  const double h = 0.02 * x + 0.01 * y + 3.0 * std::exp(-((x - 15) * (x - 15) + (y - 15) * (y - 15)) / 20.0) +
                   2.0 * std::exp(-((x - 33) * (x - 33) + (y - 30) * (y - 30)) / 15.0);
  // k is the number of the terrace, in steps of 1.5, and f is how far h has risen towards the next
  // one, from 0 up to but not including 1.
  const double k = std::floor(h / 1.5);
  const double f = h / 1.5 - k;
  const double t = f < 0.6 ? 0.0 : (f - 0.6) / 0.4;
  // Below f = 0.6 the height stays at 1.5 * k; above it, t runs from 0 to 1 along a smooth curve
  // that is level at both ends and meets the next terrace without a jump. With h = 1.2, k is 0, f
  // is 0.8, t is 0.5 and the result is 0.75.
  return 1.5 * (k + t * t * (3.0 - 2.0 * t));
}

TEST(MeshthinRun, TerrainFacesArePlanarAndCoverTheInput) {
  TempDir dir;
  const int n = 45;
  std::vector<Tri> tris;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      // Neighbouring cells compute their shared corners from the same whole numbers, so the
      // vertices are identical and the 4050 triangles join without gaps.
      const P3 a{i * 1.0, j * 1.0, terrace(i, j)}, b{i + 1.0, j * 1.0, terrace(i + 1, j)};
      const P3 c{i + 1.0, j + 1.0, terrace(i + 1, j + 1)}, d{i * 1.0, j + 1.0, terrace(i, j + 1)};
      tris.push_back(Tri{a, b, c});
      tris.push_back(Tri{a, c, d});
    }
  }
  writeFile(dir.file("terrain.stl"), stlText(tris));
  const double tolerance = 0.02;
  const RunResult r = runProgram(dir, "terrain.stl\n1\n0.02\n");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find("INVALID"), std::string::npos);
  const QrlOutput q = parseQrl(readFile(dir.file("terrain_1.qrl")));
  ASSERT_TRUE(q.ok);
  ASSERT_LT(q.faces.size(), tris.size() / 2);  // terraces become large faces

  // Holds the input vertices as the output would print them: rounded to float first, then to four
  // decimals. Without the float step, some last digits could differ.
  std::set<std::string> inputPoints;
  double inputArea = 0;
  char line[128];
  for (const Tri& t : tris) {
    inputArea += triangleArea(t);
    for (const P3& p : t) {
      std::snprintf(line, sizeof line, "%10.4lf%10.4lf%10.4lf", static_cast<double>(static_cast<float>(p.x)),
                    static_cast<double>(static_cast<float>(p.y)), static_cast<double>(static_cast<float>(p.z)));
      inputPoints.insert(line);
    }
  }

  double faceArea = 0, perimeter = 0;
  int holes = 0;
  for (const QrlFace& f : q.faces) {
    double lo = 1e30, hi = -1e30;
    for (const auto& poly : f.polygons) {
      for (const P3& p : poly) {
        std::snprintf(line, sizeof line, "%10.4lf%10.4lf%10.4lf", p.x, p.y, p.z);
        // Simplifying may drop vertices but not move them or make new ones, so each output point
        // must be found among the input points.
        EXPECT_TRUE(inputPoints.count(line)) << line;
        const double d = p.x * f.normal[0] + p.y * f.normal[1] + p.z * f.normal[2];
        lo = std::min(lo, d);
        hi = std::max(hi, d);
      }
      perimeter += polygonLength(poly);
    }
    // hi - lo is the thickness of the face along its normal, at most one tolerance to each side of
    // a plane. The extra 0.005 is for rounding: a normal component off by 0.00005 shifts the
    // distance by 0.00225 over a length of 45, and x and y can both do so.
    EXPECT_LE(hi - lo, 2 * tolerance + 0.005);
    // Loops inside another loop of the face (seen from above) are holes.
    for (std::size_t a = 0; a < f.polygons.size(); ++a) {
      int depth = 0;
      for (std::size_t b = 0; b < f.polygons.size(); ++b) {
        if (a == b) continue;
        int inside = 0, outside = 0;
        // Loop a is tested vertex by vertex against loop b, using x and y only, which works
        // because the terrain has one height at each place.
        for (const P3& p : f.polygons[a]) {
          bool shared = false, in = false;
          const auto& pb = f.polygons[b];
          for (std::size_t k = 0; k + 1 < pb.size(); ++k) {
            const P3& u = pb[k];
            const P3& v = pb[k + 1];
            // Loops of a face may touch at a vertex. Such a point is on the border of both and
            // says nothing about nesting, so it gets no vote.
            if (std::hypot(u.x - p.x, u.y - p.y) < 1e-6) shared = true;
            // Counts the edges crossed by a ray from p towards larger x; an odd number means
            // inside. Comparing with > on both ends counts a vertex at the height of p for only
            // one of two edges passing through it, and it skips horizontal edges, so the division
            // is never by zero.
            if ((u.y > p.y) != (v.y > p.y) && p.x < u.x + (p.y - u.y) * (v.x - u.x) / (v.y - u.y)) in = !in;
          }
          if (!shared) (in ? inside : outside)++;
        }
        if (inside > outside) ++depth;
      }
      const double area = polygonArea(f.polygons[a], f.normal);
      // Even depth is surface and odd depth is a hole, so an island inside a hole, at depth 2, is
      // added again.
      faceArea += depth % 2 == 0 ? area : -area;
      holes += depth % 2;
    }
  }
  // Makes sure that the terrain really produces a hole; without one, the subtraction above would
  // go untested.
  EXPECT_GT(holes, 0);
  // The factor works out to 0.01, half the tolerance, which is how far a dropped border point may
  // lie from the line replacing it. The area may thus differ by a strip of that width along all
  // loops, where a border between two faces counts twice.
  EXPECT_NEAR(faceArea, inputArea,
              std::sqrt(std::min(0.02, tolerance / 2) * std::min(0.02, tolerance / 2)) * perimeter);
}

}  // namespace
