#include "programs/meshthin/triangulation.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "programs/meshthin/failure.h"
#include "programs/meshthin/loop_split.h"
#include "programs/meshthin/tests/test_support.h"

namespace meshthin {
namespace {

using meshthin_test::parseQrl;
using meshthin_test::polygonArea;
using meshthin_test::QrlOutput;

class MeshTest : public ::testing::Test {
 protected:
  void SetUp() override { resetSettings(); }
  void TearDown() override { resetSettings(); }
};

Point pt(float x, float y, float z) { return Point{x, y, z}; }

// The merge rule written out plainly: the first vertex of the point's bucket, in
// insertion order, within 0.01.
struct PlainMerge {
  explicit PlainMerge(int hashSize) : size(hashSize), buckets(static_cast<std::size_t>(hashSize)) {}
  int add(const Point& p) {
    auto& bucket = buckets[static_cast<std::size_t>(Triangulation::vertexKey(p) % size)];
    for (const int v : bucket) {
      if (Triangulation::closeTo(vertices[static_cast<std::size_t>(v)], p)) return v;
    }
    vertices.push_back(Vertex{p.x, p.y, p.z, -1, 0});
    bucket.push_back(static_cast<int>(vertices.size()) - 1);
    return bucket.back();
  }
  int size;
  std::vector<std::vector<int>> buckets;
  std::vector<Vertex> vertices;
};

TEST_F(MeshTest, HashSizeIsTheNextOddPrime) {
  const struct {
    int requested, size;
  } cases[] = {{997, 997}, {2, 997}, {-5, 997}, {3, 3}, {9, 11}, {1000, 1009}, {24, 29}};
  for (const auto& c : cases) EXPECT_EQ(Triangulation::hashSizeFor(c.requested), c.size) << c.requested;
}

TEST_F(MeshTest, VertexKeySumsSignedBytes) {
  const struct {
    Point p;
    int key;
  } cases[] = {
      {pt(1, 1, 1), 195},            // 1.0f = 00 00 80 3F: 0 + 0 - 128 + 63
      {pt(0, 0, 0), 0},              //
      {pt(-0.0f, -0.0f, -0.0f), 0},  // -0.0 hashes as 0.0
      {pt(-1, 0, 0), 193},           // BF: -65
      {pt(0, 0.5f, 0), 63},          // 3F000000
  };
  for (const auto& c : cases) EXPECT_EQ(Triangulation::vertexKey(c.p), c.key) << c.p.x << " " << c.p.y;
}

TEST_F(MeshTest, NegativeZeroMergesWithZero) {
  Triangulation mesh(10, 10, 997);
  const int a = mesh.addVertex(pt(0.0f, 5.0f, 0.0f));
  EXPECT_EQ(mesh.addVertex(pt(-0.0f, 5.0f, -0.0f)), a);
  EXPECT_EQ(mesh.vertexCount(), 1);
}

// The indexed merge gives exactly the plain scan's vertex, near-duplicates included.
TEST_F(MeshTest, FastMergeMatchesPlainScan) {
  std::mt19937 rng(12345);
  // The last two boxes reach coordinates from 2^24 on, where only equal values merge.
  for (const float box : {0.05f, 1.0f, 200.0f, 2.0e7f, 1.0e30f}) {
    std::uniform_real_distribution<float> coord(-box, box);
    std::uniform_real_distribution<float> jitter(-0.012f, 0.012f);
    std::uniform_int_distribution<int> choice(0, 9);
    Triangulation mesh(16, 16, 997);
    PlainMerge plain(997);
    std::vector<Point> added;
    for (int i = 0; i < 4000; ++i) {
      Point p;
      const int c = choice(rng);
      if (added.empty() || c < 3) {
        p = pt(coord(rng), coord(rng), coord(rng));
      } else {
        std::uniform_int_distribution<std::size_t> pick(0, added.size() - 1);
        p = added[pick(rng)];
        if (c < 8) {
          p.x += jitter(rng);
          p.y += jitter(rng);
          p.z += jitter(rng);
        } else if (c == 8) {
          p.x = -p.x * 0.0f;  // a signed zero
        }
      }
      added.push_back(p);
      mesh.prefetch(p);  // changes nothing
      ASSERT_EQ(mesh.addVertex(p), plain.add(p)) << "point " << i << " box " << box;
    }
    EXPECT_EQ(mesh.vertexCount(), static_cast<int>(plain.vertices.size()));
  }
}

TEST_F(MeshTest, SharedEdgeMakesNeighbours) {
  Triangulation mesh(10, 10, 997);
  const Point n = pt(0, 0, 1);
  const int t0 = mesh.addTriangle(pt(0, 0, 0), pt(10, 0, 0), pt(0, 10, 0), n);
  const int t1 = mesh.addTriangle(pt(10, 0, 0), pt(10, 10, 0), pt(0, 10, 0), n);
  EXPECT_EQ(mesh.vertexCount(), 4);
  // t0 = (a, b, c): across the edge opposite a (b-c) lies t1.
  EXPECT_EQ(mesh.triangle(t0).n[0], t1);
  EXPECT_EQ(mesh.triangle(t0).n[1], -1);
  EXPECT_EQ(mesh.triangle(t1).n[1], t0);   // t1 = (b, d, c): opposite d
  EXPECT_EQ(mesh.edgeTriangle(1, 2), t1);  // newest first
  EXPECT_EQ(mesh.edgeTriangle(0, 1), t0);
  EXPECT_EQ(mesh.edgeTriangle(0, 3), -1);
}

// A fan of many triangles around one vertex: every blade is linked to the blades
// beside it, found through the short lists of the rim vertices.
TEST_F(MeshTest, FanAroundOneVertexIsLinked) {
  const int blades = 60000;
  Triangulation mesh(blades + 2, blades, 997);
  const Point centre = pt(0, 0, 0);
  auto rim = [](int i) { return pt(static_cast<float>(i), 100.0f, 0.0f); };
  for (int i = 0; i < blades; ++i) ASSERT_EQ(mesh.addTriangle(centre, rim(i), rim(i + 1), pt(0, 0, 1)), i);
  // Blade i = (centre, r_i, r_i+1): across the edge opposite r_i+1 lies blade i-1,
  // across the edge opposite r_i lies blade i+1.
  for (int i = 0; i < blades; ++i) {
    const Triangle& t = mesh.triangle(i);
    EXPECT_EQ(t.n[0], -1);
    EXPECT_EQ(t.n[2], i > 0 ? i - 1 : -1);
    EXPECT_EQ(t.n[1], i + 1 < blades ? i + 1 : -1);
  }
  EXPECT_EQ(mesh.addTriangle(rim(7), centre, rim(8), pt(0, 0, 1)), -1);  // a blade again
  EXPECT_EQ(mesh.vertex(0).degree, blades);
}

TEST_F(MeshTest, TriangleVertexQueries) {
  Triangle t;
  t.v[0] = 4;
  t.v[1] = 7;
  t.v[2] = 9;
  EXPECT_EQ(t.thirdVertexIndex(4, 7), 2);
  EXPECT_EQ(t.thirdVertexIndex(9, 7), 0);
  EXPECT_EQ(t.thirdVertexIndex(1, 2), 0);
  Triangle o;
  o.v[0] = 7;
  o.v[1] = 4;
  o.v[2] = 5;
  EXPECT_EQ(t.vertex_out_of(o), 9);
  EXPECT_EQ(o.vertex_out_of(t), 5);
  EXPECT_EQ(t.vertex_out_of(t), -1);
}

TEST_F(MeshTest, RepeatedAndCollapsedTrianglesAreRefused) {
  Triangulation mesh(10, 10, 997);
  const Point n = pt(0, 0, 1);
  EXPECT_EQ(mesh.addTriangle(pt(0, 0, 0), pt(10, 0, 0), pt(0, 10, 0), n), 0);
  EXPECT_EQ(mesh.addTriangle(pt(10, 0, 0), pt(0, 10, 0), pt(0, 0, 0), n), -1);  // same facet again
  // Two corners more than 0.01 apart that both merge into the vertex between them:
  // x values near 50 of the same bucket as (50, 50, 0).
  const Point v = pt(50, 50, 0);
  const int vi = mesh.addVertex(v);
  auto sameBucket = [&](float from, float to) {
    for (float x = from; x != to; x = std::nextafter(x, to)) {
      if (Triangulation::vertexKey(pt(x, 50, 0)) == Triangulation::vertexKey(v)) return x;
    }
    return 50.0f;
  };
  const float lo = sameBucket(49.994f, 49.9925f), hi = sameBucket(50.006f, 50.0075f);
  ASSERT_GT(hi - lo, 0.01f);
  EXPECT_EQ(mesh.addVertex(pt(lo, 50, 0)), vi);
  EXPECT_EQ(mesh.addVertex(pt(hi, 50, 0)), vi);
  EXPECT_EQ(mesh.addTriangle(pt(lo, 50, 0), pt(hi, 50, 0), pt(50, 60, 0), n), -1);
  EXPECT_EQ(mesh.triangleCount(), 1);
}

TEST_F(MeshTest, ThirdTriangleOnAnEdgeLeavesTheFirstPairLinked) {
  Triangulation mesh(10, 10, 997);
  const Point n = pt(0, 0, 1);
  const int a = mesh.addTriangle(pt(0, 0, 0), pt(10, 0, 0), pt(5, 10, 0), n);
  const int b = mesh.addTriangle(pt(10, 0, 0), pt(0, 0, 0), pt(5, -10, 0), n);
  const int c = mesh.addTriangle(pt(0, 0, 0), pt(10, 0, 0), pt(5, 0, 10), pt(0, -1, 0));
  EXPECT_EQ(mesh.triangle(a).n[2], b);
  EXPECT_EQ(mesh.triangle(b).n[2], a);
  EXPECT_EQ(mesh.triangle(c).n[2], -1);
  QrlWriter out;
  mesh.simplification(out);
  const QrlOutput q = parseQrl(out.text());
  ASSERT_TRUE(q.ok);
  ASSERT_EQ(q.faces.size(), 2u);
  EXPECT_EQ(q.faces[0].polygons.size(), 1u);
  EXPECT_EQ(q.faces[0].polygons[0].size(), 5u);
}

// Simplifies the triangles given as STL-like corner triples, all with normal +z
// unless their own normal is computed.
QrlOutput simplify(const std::vector<meshthin_test::Tri>& tris, double tolerance = 0.02) {
  setTolerance(tolerance);
  Triangulation mesh(100, 100, 997);
  for (const auto& t : tris) {
    Point p[3];
    for (int i = 0; i < 3; ++i)
      p[i] = pt(static_cast<float>(t[i].x), static_cast<float>(t[i].y), static_cast<float>(t[i].z));
    const float ux = p[1].x - p[0].x, uy = p[1].y - p[0].y, uz = p[1].z - p[0].z;
    const float vx = p[2].x - p[0].x, vy = p[2].y - p[0].y, vz = p[2].z - p[0].z;
    Point n = pt(uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx);
    const float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    n = pt(n.x / len, n.y / len, n.z / len);
    mesh.addTriangle(p[0], p[1], p[2], n);
  }
  QrlWriter out;
  mesh.simplification(out);
  return parseQrl(out.text());
}

TEST_F(MeshTest, FlatSquareIsOneFaceOfFivePointLines) {
  const QrlOutput q = simplify({{{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}}, {{{0, 0, 0}, {10, 10, 0}, {0, 10, 0}}}});
  ASSERT_TRUE(q.ok);
  ASSERT_EQ(q.faces.size(), 1u);
  ASSERT_EQ(q.faces[0].polygons.size(), 1u);
  EXPECT_EQ(q.faces[0].polygons[0].size(), 5u);
  EXPECT_DOUBLE_EQ(q.faces[0].normal[2], 1.0);
}

TEST_F(MeshTest, FoldJoinsWithinThePlaneTolerance) {
  // The second triangle's far vertex is 0.01 off the seed plane, the third's 0.03.
  const QrlOutput q = simplify({{{{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}},
                                {{{10, 0, 0}, {10, 10, 0.01}, {0, 10, 0}}},
                                {{{10, 0, 0}, {0, 0, 0}, {5, -10, 0.03}}}});
  ASSERT_TRUE(q.ok);
  ASSERT_EQ(q.faces.size(), 2u);
  EXPECT_EQ(q.faces[0].polygons[0].size(), 5u);
  EXPECT_EQ(q.faces[1].polygons[0].size(), 4u);  // a face of one triangle
}

TEST_F(MeshTest, SquareWithHoleIsOneFaceWithTwoPolygons) {
  const auto tris = meshthin_test::gridSquares(3, 10.0, [](int i, int j) { return !(i == 1 && j == 1); });
  const QrlOutput q = simplify(tris);
  ASSERT_TRUE(q.ok);
  ASSERT_EQ(q.faces.size(), 1u);
  ASSERT_EQ(q.faces[0].polygons.size(), 2u);
  double a0 = polygonArea(q.faces[0].polygons[0], q.faces[0].normal);
  double a1 = polygonArea(q.faces[0].polygons[1], q.faces[0].normal);
  if (a0 < a1) std::swap(a0, a1);
  EXPECT_NEAR(a0, 900.0, 1e-6);
  EXPECT_NEAR(a1, 100.0, 1e-6);
  // Collinear boundary points are thinned away: the hole keeps its 4 corners.
  for (const auto& poly : q.faces[0].polygons) EXPECT_LE(poly.size(), 6u);
}

TEST_F(MeshTest, HoleTouchingTheOutsideAtAVertexGivesTwoPolygons) {
  // A 3 x 3 grid without its centre and one corner: the hole and the notch meet at (20, 20).
  const auto tris =
      meshthin_test::gridSquares(3, 10.0, [](int i, int j) { return !(i == 1 && j == 1) && !(i == 2 && j == 2); });
  const QrlOutput q = simplify(tris);
  ASSERT_TRUE(q.ok);
  ASSERT_EQ(q.faces.size(), 1u);
  ASSERT_EQ(q.faces[0].polygons.size(), 2u);
  double a0 = polygonArea(q.faces[0].polygons[0], q.faces[0].normal);
  double a1 = polygonArea(q.faces[0].polygons[1], q.faces[0].normal);
  if (a0 < a1) std::swap(a0, a1);
  EXPECT_NEAR(a0 - a1, 700.0, 1e-6);
}

TEST_F(MeshTest, GroupLineBeforeFace2000) {
  std::vector<meshthin_test::Tri> tris;
  for (int i = 0; i < 2001; ++i) {
    const double x = (i % 50) * 20.0, y = (i / 50) * 20.0;
    tris.push_back({{{x, y, 0}, {x + 10, y, 0}, {x, y + 10, 0}}});
  }
  const QrlOutput q = simplify(tris);
  ASSERT_TRUE(q.ok);
  EXPECT_EQ(q.faces.size(), 2001u);
  EXPECT_EQ(q.groupBeforeFace, std::vector<int>({2000}));
  EXPECT_EQ(settings().faceCount, 2001);
}

TEST_F(MeshTest, BoundaryToleranceFollowsThePlaneTolerance) {
  setTolerance(0.1);
  EXPECT_DOUBLE_EQ(settings().boundaryTolerance2, 0.02 * 0.02);
  setTolerance(0.02);
  EXPECT_DOUBLE_EQ(settings().boundaryTolerance2, 0.01 * 0.01);
}

// The loop splitting as a plain procedure: the first position whose vertex comes
// again, its sub-loop split first, then the repeat removed.
void plainSplit(std::vector<int>& loop, int first, int last, std::vector<std::vector<int>>& out) {
  while (last > first) {
    int k = -1, j = -1;
    for (int a = first; a < last && k < 0; ++a) {
      for (int b = a + 1; b <= last; ++b) {
        if (loop[a] == loop[b]) {
          k = a;
          j = b;
          break;
        }
      }
    }
    if (k < 0) break;
    plainSplit(loop, k, j - 1, out);
    if (j == last) {
      last = k;
    } else {
      const int shift = j - k;
      for (int m = j + 1; m <= last; ++m) loop[m - shift] = loop[m];
      last -= shift;
    }
  }
  out.emplace_back(loop.begin() + first, loop.begin() + last + 1);
}

TEST_F(MeshTest, LoopSplittingMatchesThePlainProcedure) {
  std::mt19937 rng(777);
  std::vector<int> stack, posOf(8, -1);
  for (int round = 0; round < 20000; ++round) {
    std::uniform_int_distribution<int> len(1, 14), vertex(0, 7);
    std::vector<int> loop(static_cast<std::size_t>(len(rng)));
    for (int& v : loop) v = vertex(rng);
    std::vector<std::vector<int>> expected, got;
    std::vector<int> copy = loop;
    plainSplit(copy, 0, static_cast<int>(copy.size()) - 1, expected);
    splitClosedWalk(loop.data(), static_cast<int>(loop.size()), stack, posOf,
                    [&](const int* v, int n) { got.emplace_back(v, v + n); });
    ASSERT_EQ(got, expected) << "round " << round;
    for (const int p : posOf) ASSERT_EQ(p, -1);
  }
  // A walk through B twice: the inner loop first, then the rest.
  std::vector<std::vector<int>> got;
  const int walk[] = {0, 1, 2, 3, 1, 4};
  splitClosedWalk(walk, 6, stack, posOf, [&](const int* v, int n) { got.emplace_back(v, v + n); });
  EXPECT_EQ(got, (std::vector<std::vector<int>>{{1, 2, 3}, {0, 1, 4}}));
}

// Allocation failures end the run with status -1 (255) after their message.
void growVerticesWithLimit() {
  dup2(2, 1);  // the message goes to standard output
  Triangulation mesh(6, 10, 997);
  allocationLimit = 8 * sizeof(Vertex);
  for (int i = 0; i < 7; ++i) mesh.addVertex(pt(static_cast<float>(i), 0, 0));
}

void growTrianglesWithLimit() {
  dup2(2, 1);
  Triangulation mesh(100, 10, 997);
  allocationLimit = 12 * sizeof(Triangle);
  for (int i = 0; i < 11; ++i) {
    const float x = static_cast<float>(i) * 20.0f;
    mesh.addTriangle(pt(x, 0, 0), pt(x + 10, 0, 0), pt(x, 10, 0), pt(0, 0, 1));
  }
}

TEST(MeshDeathTest, AllocationFailuresExitWithStatus255) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(growVerticesWithLimit(), ::testing::ExitedWithCode(255),
              "\\*\\*\\* ERROR in Triangulation::addVertex : new Vertex \\[9\\]");
  EXPECT_EXIT(growTrianglesWithLimit(), ::testing::ExitedWithCode(255),
              "\\*\\*\\* ERROR in Triangulation::addTriangle : new Triangle\\[15\\]");
}

}  // namespace
}  // namespace meshthin
