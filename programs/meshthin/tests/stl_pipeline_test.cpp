/*
 * Checks that StlPipeline gives exactly what MeshReader gives when it reads the same STL text
 * facet by facet. Most tests build a text with facet, send it through readBothWays and compare two
 * Read records, so the plain reader serves as the reference. Hand-written cases also pin the error
 * line, and randomly damaged texts check agreement alone. Two more tests cover failure: a pipeline
 * that cannot start must leave the reader usable, and a run that dies in mid-reading must end with
 * its message and status.
 */
#include "programs/meshthin/stl_pipeline.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "programs/meshthin/failure.h"
#include "programs/meshthin/mesh_reader.h"
#include "programs/meshthin/program.h"
#include "programs/meshthin/settings.h"
#include "testing/tempdir.h"

namespace meshthin {
namespace {

// Outcome of one reading, comparable with ==. Each nonzero code is kept in order, and a code of 1
// also adds 12 floats: nine for the points and three for the normal.
struct Read {
  std::vector<int> results;
  std::vector<float> values;  // points and normal of each valid facet
  long long errorLine = 0;
  bool operator==(const Read&) const = default;
};

void keep(Read& r, int result, const Point* p, const Point& normal) {
  r.results.push_back(result);
  // A facet with another code is compared by that code alone; what its points hold then does not
  // matter.
  if (result != 1) return;
  for (int i = 0; i < 3; ++i) r.values.insert(r.values.end(), {p[i].x, p[i].y, p[i].z});
  r.values.insert(r.values.end(), {normal.x, normal.y, normal.z});
}

// The caller closes the stream, and closing deletes the temporary file. The rewind is required
// between writing to a stream and reading from it.
std::FILE* fileWith(const std::string& text) {
  std::FILE* f = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), f);
  std::rewind(f);
  return f;
}

// What readStlFacet gives one facet after the other, and what the pipeline gives.
void readBothWays(const std::string& text, Read& one, Read& piped) {
  std::FILE* f = fileWith(text);
  {
    MeshReader reader(f);
    if (reader.skipLine()) {
      Point p[3], n;
      int r;
      while ((r = reader.readStlFacet(p, n)) != 0) keep(one, r, p, n);
    }
    one.errorLine = reader.errorLine();
  }
  // The first reader is already destroyed here, so the second one starts on the same bytes from
  // the beginning.
  std::rewind(f);
  {
    MeshReader reader(f);
    if (reader.skipLine()) {
      StlPipeline pipe(reader);
      // A failed ASSERT returns from this function only, which is why it is void and fills its
      // results through references. The pipe is declared after the reader and therefore destroyed
      // before it.
      ASSERT_TRUE(pipe.start());
      Point p[3], n;
      int r;
      while ((r = pipe.next(p, n, piped.errorLine)) != 0) keep(piped, r, p, n);
    } else {
      // When skipLine returns false no pipe is made, so the reader is the only source of the error
      // line.
      piped.errorLine = reader.errorLine();
    }
  }
  std::fclose(f);
}

std::string facet(const std::string& a, const std::string& b, const std::string& c) {
  return " facet normal 0 0 1\n  outer loop\n   vertex " + a + "\n   vertex " + b + "\n   vertex " + c +
         "\n  endloop\n endfacet\n";
}

// The settings are shared by the whole process, so they are reset on both sides of each test.
class PipelineTest : public ::testing::Test {
 protected:
  void SetUp() override { resetSettings(); }
  void TearDown() override { resetSettings(); }
};

TEST_F(PipelineTest, GivesWhatTheReaderGivesFacetByFacet) {
  const std::string good = facet("0 0 0", "10 0 0", "0 10 0");
  std::string many = "solid\n";
  for (int i = 0; i < 5000; ++i) {
    const std::string x = std::to_string(i % 97) + "." + std::to_string(i % 13);
    // Every seventh facet repeats a corner and so has no area. The others vary with i: 100 gives x
    // = "3.9" and the corners (3.9, 0, 0), (3.9, 10, 0) and (0, 3.9, 3).
    many += i % 7 == 0 ? facet("1 1 1", "1 1 1", "2 2 2") : facet(x + " 0 0", x + " 10 0", "0 " + x + " 3");
  }
  const std::string longText = std::string(300, ' ');
  const struct {
    const char* name;
    std::string text;
    long long errorLine;
  } cases[] = {
      {"blocks of facets, invalid ones among them", many + "endsolid\n", 0},
      {"a bad real in a later block", many + facet("1 2 zz", "0 0 0", "1 1 1") + good, 35004},
      {"a bad real, then a cut facet", "solid\n" + good + " facet normal 0 0 x\n  outer loop\n", 9},
      {"cut inside a facet", "solid\n" + good + " facet normal 0 0 1\n  outer loop\n   vertex 1 2 3\n", 12},
      {"cut after the vertices",
       "solid\n" + good + " facet normal 0 0 1\n  outer loop\n" +
           "   vertex 1 2 3\n   vertex 4 5 6\n   vertex 7 8 9\n  endloop\n",
       15},
      {"no letter before the reals", "solid\n" + good + " facet nrm 0 0 1\n" + good, 9},
      {"not a facet line", "solid\n" + good + "garbage\n" + good, 9},
      {"long texts",
       "solid\n" + facet(longText + "1 2 3", "4 5 6", longText + "7 8 9") + facet("1 2", "3 4 5", "6 7 8"), 11},
      {"long text, valid", "solid\n" + facet(longText + "1 2 3", "40 5 6", longText + "7 80 9"), 0},
      {"several solids, text after",
       "solid a\n" + good + "endsolid a\n\n solid b\n" + good + "endsolid\nnoise\n" + good, 0},
      {"no endsolid", "solid\n" + good + good, 0},
      {"only the solid line", "solid\n", 0},
      {"upper-case letters",
       "solid\n FACET NORMAL 0 0 1\n outer\n VERTEX 0 0 0\n VERTEX 9 0 0\n VERTEX 0 9 0\n e\n e\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Read one, piped;
    readBothWays(c.text, one, piped);
    EXPECT_EQ(one.errorLine, c.errorLine);
    EXPECT_TRUE(one == piped);
    // Adds the two counts to the output of a failed case, since the comparison above prints only
    // true or false.
    EXPECT_EQ(one.results.size(), piped.results.size());
  }
  // Inches: the points are scaled by the parsing threads as by the reader.
  settings().unitFactor = 25.4;
  settings().pointSetter = setScaledPoint;
  Read one, piped;
  readBothWays(many, one, piped);
  EXPECT_TRUE(one == piped);
}

// Damaged files: bytes changed, dropped or doubled anywhere.
TEST_F(PipelineTest, NoMemoryForTheBlocksLeavesTheInputUnread) {
  // start() fails before anything is read, so the caller's own reading
  // gives every facet (it used to end the process with std::bad_alloc).
  std::string text = "solid\n";
  for (int i = 0; i < 3; ++i) text += facet(std::to_string(i) + " 0 0", "10 0 0", "0 10 0");
  std::FILE* f = fileWith(text + "endsolid\n");
  MeshReader reader(f);
  ASSERT_TRUE(reader.skipLine());
  // The switch is static and acts on pipelines made later, so it is turned off again below, before
  // other tests run.
  StlPipeline::failStartForTests(true);
  {
    // The block destroys the failed pipeline before the reader is used directly.
    StlPipeline pipe(reader);
    EXPECT_FALSE(pipe.start());
  }
  StlPipeline::failStartForTests(false);
  Point p[3], n;
  int count = 0;
  while (reader.readStlFacet(p, n) != 0) ++count;
  EXPECT_EQ(count, 3);
  EXPECT_EQ(reader.errorLine(), 0);
  std::fclose(f);
}

// No expected result is known for a damaged text; the two ways of reading only have to agree, on
// codes, points and error line alike.
TEST_F(PipelineTest, DamagedFilesReadTheSame) {
  std::string base = "solid\n";
  for (int i = 0; i < 1200; ++i) base += facet("0 0 " + std::to_string(i), "10 0 0", "0 10 1.5e+00");
  // The fixed seed repeats the same damage on each run with the same standard library, so the
  // number k in a failure message is enough to find the case again.
  std::mt19937 rng(7);
  const char bytes[] = "\n\r x0e.-+fF";
  for (int k = 0; k < 60; ++k) {
    std::string text = base;
    for (int m = 0; m < 1 + k % 4; ++m) {
      // Built anew for each change because the length of the text changes with it.
      std::uniform_int_distribution<std::size_t> at(0, text.size() - 1);
      const std::size_t i = at(rng);
      switch (rng() % 3) {
        // The subtraction leaves out the terminating zero of the array.
        case 0: text[i] = bytes[rng() % (sizeof bytes - 1)]; break;
        case 1: text.erase(i, 1 + rng() % 40); break;
        default: text.insert(i, text.substr(i, 1 + rng() % 60)); break;
      }
    }
    Read one, piped;
    readBothWays(text, one, piped);
    ASSERT_TRUE(one == piped) << "damage " << k << ", error line " << one.errorLine << " / " << piped.errorLine;
  }
}

// A run that fails while the reading threads are at work (the vertex index cannot
// grow) ends them first, then removes its output and exits with -1.
void failWhileReading(const std::string& dir) {
  // EXPECT_EXIT matches its pattern against descriptor 2, so descriptor 1 is pointed there too and
  // printf output becomes visible to it.
  dup2(2, 1);  // the messages go to standard output
  if (chdir(dir.c_str()) != 0) std::exit(3);
  std::string stl = "solid\n";
  for (int i = 0; i < 10000; ++i) {
    const std::string x = std::to_string(i * 20);
    stl += facet(x + " 0 0", x + "5 0 0", x + " 9 0");
  }
  std::FILE* f = std::fopen("big.stl", "wb");
  std::fwrite(stl.data(), 1, stl.size(), f);
  std::fclose(f);
  f = std::fopen("answers.txt", "wb");
  std::fputs("big.stl\n1\n0.02\nbig_1.qrl\n10\n", f);
  std::fclose(f);
  // The run takes its answers from standard input. Codes 3 and 4 differ from the expected 255, so
  // a failed setup cannot pass for the failure under test.
  if (!std::freopen("answers.txt", "rb", stdin)) std::exit(4);
  allocationLimit = 300000;  // the tables for 10 triangles fit, the index for 10,000 does not
  runMeshthin();
  // Reached only if the run returns normally; status 0 then fails the test.
  std::exit(0);
}

TEST(PipelineDeathTest, AFailedRunEndsTheReadingThreadsFirst) {
  // In this style the child runs the test binary afresh instead of carrying on from a fork, which
  // suits code that starts threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  qrltesting::TempDir dir;
  // The Triangulation constructor prints the same message when its own tables do not fit. The
  // triangle count in front of it shows that reading was under way. Status 255 is the low byte of
  // -1.
  EXPECT_EXIT(failWhileReading(dir.path()), ::testing::ExitedWithCode(255),
              "Triangles :    1000.*\\*\\*\\* ERROR in Triangulation::Triangulation : _htable");
  EXPECT_FALSE(std::filesystem::exists(dir.file("big_1.qrl")));
}

}  // namespace
}  // namespace meshthin
