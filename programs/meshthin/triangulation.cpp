/*
 * Builds a mesh of shared vertices and linked neighbours from single triangles. addTriangle sends
 * each corner through addVertex, refuses collapsed or repeated facets, then links the new triangle
 * to free sides of earlier ones. A vertex lookup tries the memo of recent points, then the
 * occupancy bits, then the cell table, whose chains run through cellNext_. The triangles at a
 * vertex form a list of nodes in nodeNext_. Vertices and triangles are only appended here, so
 * indices stay valid and a lower index means an earlier arrival; the merge rule and the memo both
 * depend on that.
 */
#include "programs/meshthin/triangulation.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "programs/meshthin/failure.h"

namespace meshthin {

namespace {

// Pre-allocation follows the expected size only up to these counts; beyond, the
// arrays grow as triangles arrive, so a large bound never reserves gigabytes.
constexpr long long kMaxExpectedTriangles = 2000000;
constexpr long long kMaxExpectedVertices = 1400000;

// Cells of the vertex index are 0.04 wide: the merge distance 0.01 (plus a margin
// for rounding) then reaches at most two cells along each axis.
constexpr double kCellSize = 0.04;
constexpr double kReach = 0.0101;
// From 2^24 on, neighbouring floats lie at least 1 apart, so only equal coordinates
// can merge: such a coordinate is a cell of its own, numbered from its bits above
// every cell of the smaller coordinates (all of it still fits 32 bits).
constexpr float kLargeCoordinate = 16777216.0f;
constexpr std::uint32_t kLargeBits = 0x4B800000u;  // bits of 2^24
// Small cells stay below 2^24 / 0.04, about 419 million, while this offset is about 1074 million,
// so the two ranges cannot meet. Infinity gets the highest cell, 0x74000000, which still fits a
// signed 32-bit number.
constexpr std::int32_t kLargeCells = 0x40000000;
// Must stay a power of two and match the shift in recentSlot: 64 - 50 leaves 14 bits, and 1 << 14
// is 16384.
constexpr std::size_t kRecentSize = 1 << 14;

std::uint32_t bitsOf(float f) {
  // -0.0 compares equal to 0.0, so this assignment drops its sign. Points that are equal under ==
  // then share a memo slot.
  if (f == 0.0f) f = 0.0f;
  std::uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

// Different points may share a slot. The callers compare all three coordinates before using an
// entry, so a collision costs a full search but gives no wrong vertex.
std::size_t recentSlot(const Point& p) {
  const std::uint64_t h = (bitsOf(p.x) * 0x9E3779B97F4A7C15ULL) ^ (bitsOf(p.y) * 0xC2B2AE3D27D4EB4FULL) ^
                          (bitsOf(p.z) * 0x165667B19E3779F9ULL);
  return static_cast<std::size_t>(h >> 50) & (kRecentSize - 1);
}

// False for NaN, as any ordered comparison with it is; cellOf and cellRange therefore test NaN
// separately. Infinity counts as large.
bool isLarge(float c) { return std::fabs(c) >= kLargeCoordinate; }

// Cell of a coordinate below 2^24 in size, or of a coordinate reached from one.
std::int32_t smallCell(double c) { return static_cast<std::int32_t>(std::floor(c / kCellSize)); }

// Cell of a vertex coordinate.
std::int32_t cellOf(float c) {
  // Converting NaN to an integer is undefined, so it gets a fixed cell before smallCell is
  // reached.
  if (std::isnan(c)) return 0;
  if (!isLarge(c)) return smallCell(c);
  std::uint32_t bits;
  const float a = std::fabs(c);
  std::memcpy(&bits, &a, sizeof bits);
  // Adjacent floats have adjacent bit patterns: 2^24 gives 0x40000000 and the next float, 2^24 +
  // 2, gives 0x40000001. Negative values mirror this below zero.
  const auto cell = static_cast<std::int32_t>(bits - kLargeBits) + kLargeCells;
  return c < 0.0f ? -cell : cell;
}

// Cells that may hold a vertex within the merge distance of coordinate c.
void cellRange(float c, std::int32_t& lo, std::int32_t& hi) {
  if (std::isnan(c) || isLarge(c)) {
    lo = hi = cellOf(c);
  } else {
    // For c = 0.03 the ends 0.0199 and 0.0401 give cells 0 and 1; for c = 0.02 both ends fall in
    // cell 0. The sums are made in double so that float rounding does not swallow the reach.
    lo = smallCell(static_cast<double>(c) - kReach);
    hi = smallCell(static_cast<double>(c) + kReach);
  }
}

// Sum of the four bytes of a float's 32 bits, each a signed byte; -0.0 counts as 0.0.
int byteSum(float f) {
  if (f == 0.0f) f = 0.0f;
  std::uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  int s = 0;
  // 10.0f is 0x41200000, so its bytes add up to 0 + 0 + 32 + 65 = 97. A byte from 0x80 up counts
  // as negative.
  for (int i = 0; i < 4; ++i) s += static_cast<std::int8_t>(static_cast<std::uint8_t>(bits >> (8 * i)));
  return s;
}

const char* const kTableMessage = "\a*** ERROR in Triangulation::Triangulation : _htable = new IntArray * [%d]\n";
const char* const kVertexGrowMessage = "\a*** ERROR in Triangulation::addVertex : new Vertex [%d]\n";
const char* const kTriangleGrowMessage = "\a*** ERROR in Triangulation::addTriangle : new Triangle[%d]\n";

}  // namespace

// Gives the corner opposite edge (a, b) when both are corners. It does not check that they are:
// with neither present it returns 0. For three distinct corners -1 cannot occur.
int Triangle::thirdVertexIndex(int a, int b) const {
  for (int i = 0; i < 3; ++i) {
    if (v[i] != a && v[i] != b) return i;
  }
  return -1;
}

// For two triangles that share an edge this is the corner of this one opposite that edge; -1 means
// the other triangle holds all three corners.
int Triangle::vertex_out_of(const Triangle& other) const {
  for (int i = 0; i < 3; ++i) {
    if (!other.holds(v[i])) return v[i];
  }
  return -1;
}

// Requests below 3 give 997, and others the next odd prime: 1000 becomes 1001 = 7 * 143, then
// 1003, 1005 and 1007 fail too, and 1009 is returned.
int Triangulation::hashSizeFor(int requested) {
  long long size = requested < 3 ? 997 : requested;
  if (size % 2 == 0) ++size;
  for (;;) {
    bool prime = true;
    for (long long d = 3; d * d <= size; d += 2) {
      if (size % d == 0) {
        prime = false;
        break;
      }
    }
    // Stops before the next step could pass INT_MAX, so the cast at the end keeps the value.
    if (prime || size > INT_MAX - 2) break;
    size += 2;
  }
  return static_cast<int>(size);
}

// Twelve signed bytes keep the key between 0 and 1536, so the remainder by hashSize_ is a valid
// bucket. The bucket is part of the merge rule: two points within the merge distance stay separate
// vertices when their buckets differ.
int Triangulation::vertexKey(const Point& p) { return std::abs(byteSum(p.y) + byteSum(p.z) + byteSum(p.x)); }

Triangulation::Triangulation(long long expectedVertices, long long expectedTriangles, int hashSize)
    : hashSize_(hashSizeFor(hashSize)) {
  const auto vcap = static_cast<std::size_t>(std::clamp(expectedVertices, 4LL, kMaxExpectedVertices));
  const auto tcap = static_cast<std::size_t>(std::clamp(expectedTriangles, 4LL, kMaxExpectedTriangles));
  reserveOrFail(vertices_, vcap, stdout, "\a*** ERROR in Triangulation::Triangulation : new Vertex[%d]\n");
  reserveOrFail(cellNext_, vcap, stdout, "\a*** ERROR in Triangulation::Triangulation : new Vertex[%d]\n");
  reserveOrFail(triangles_, tcap, stdout, "\a*** ERROR in Triangulation::Triangulation : new Triangle[%d]\n");
  reserveOrFail(nodeNext_, 3 * tcap, stdout, "\a*** ERROR in Triangulation::Triangulation : new Triangle[%d]\n");
  // Slots are picked with a mask, so their number must be a power of two; 1400000 expected
  // vertices give 2097152.
  std::size_t slots = 1024;
  while (slots < vcap) slots *= 2;
  reserveOrFail(cells_, slots, stdout, kTableMessage);
  cells_.assign(slots, Cell{0, 0, 0, 0, -1});
  // One 64-bit word per eight slots makes eight occupancy bits per slot, again a power of two in
  // total. Each array is reserved first so that the assign after it needs no allocation of its
  // own.
  reserveOrFail(occupied_, slots / 8, stdout, kTableMessage);
  occupied_.assign(slots / 8, 0);
  reserveOrFail(recent_, kRecentSize, stdout, kTableMessage);
  recent_.assign(kRecentSize, Recent{0.0f, 0.0f, 0.0f, -1});

  const char* intMessage = "\a*** ERROR in IntArray::IntArray : new int[%d]\n";
  reserveOrFail(faceTriangles_, 1000, stderr, intMessage);
  reserveOrFail(loops_, 1000, stderr, intMessage);
  reserveOrFail(edges_, 1000, stderr, "\a*** ERROR in EdgeArray::EdgeArray : new Edge [%d]\n");
}

// The bucket is hashed with the cell, so a chain holds vertices of one bucket only. The low bits
// of the result choose the slot and the bits from 32 up the occupancy bit, hence the mixing at the
// end.
std::uint64_t Triangulation::cellHash(std::int32_t cx, std::int32_t cy, std::int32_t cz, std::int32_t bucket) {
  std::uint64_t h = static_cast<std::uint64_t>(static_cast<std::uint32_t>(cx)) * 0x9E3779B97F4A7C15ULL;
  h ^= static_cast<std::uint64_t>(static_cast<std::uint32_t>(cy)) * 0xC2B2AE3D27D4EB4FULL;
  h ^= static_cast<std::uint64_t>(static_cast<std::uint32_t>(cz)) * 0x165667B19E3779F9ULL;
  h ^= static_cast<std::uint64_t>(static_cast<std::uint32_t>(bucket)) * 0x27D4EB2F165667C5ULL;
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ULL;
  h ^= h >> 32;
  return h;
}

// False proves that no such cell exists; true may come from another cell with the same bit, so the
// table still has to be asked. This holds only while each new cell is passed to markOccupied.
bool Triangulation::mayHold(std::uint64_t h) const {
  const std::size_t bit = static_cast<std::size_t>(h >> 32) & (occupied_.size() * 64 - 1);
  return (occupied_[bit / 64] >> (bit % 64) & 1) != 0;
}

void Triangulation::markOccupied(std::uint64_t h) {
  const std::size_t bit = static_cast<std::size_t>(h >> 32) & (occupied_.size() * 64 - 1);
  occupied_[bit / 64] |= std::uint64_t{1} << (bit % 64);
}

// Linear probing that returns either the slot of this key or the empty slot where it belongs; a
// negative head marks an empty one. The search ends because addVertex keeps at least half of the
// slots free.
std::size_t Triangulation::cellSlot(std::int32_t cx, std::int32_t cy, std::int32_t cz, std::int32_t bucket,
                                    std::uint64_t h) const {
  const std::size_t mask = cells_.size() - 1;
  std::size_t slot = static_cast<std::size_t>(h) & mask;
  for (;;) {
    const Cell& c = cells_[slot];
    if (c.head < 0 || (c.cx == cx && c.cy == cy && c.cz == cz && c.bucket == bucket)) return slot;
    slot = (slot + 1) & mask;
  }
}

// Doubles the table and rebuilds the occupancy bits, whose positions depend on its size. Chains
// survive untouched, because a cell carries only its head and the links lie in cellNext_.
// References into cells_ are invalid afterwards.
void Triangulation::growCells() {
  std::vector<Cell> old;
  old.swap(cells_);
  std::vector<Cell> bigger;
  reserveOrFail(bigger, old.size() * 2, stdout, kTableMessage);
  bigger.assign(old.size() * 2, Cell{0, 0, 0, 0, -1});
  cells_.swap(bigger);
  std::vector<std::uint64_t> marks;
  reserveOrFail(marks, cells_.size() / 8, stdout, kTableMessage);
  marks.assign(cells_.size() / 8, 0);
  occupied_.swap(marks);
  for (const Cell& c : old) {
    if (c.head < 0) continue;
    const std::uint64_t h = cellHash(c.cx, c.cy, c.cz, c.bucket);
    cells_[cellSlot(c.cx, c.cy, c.cz, c.bucket, h)] = c;
    markOccupied(h);
  }
}

void Triangulation::prefetch(const Point& p) const {
#if defined(__GNUC__)
  const Recent& memo = recent_[recentSlot(p)];
  if (memo.vertex >= 0 && memo.x == p.x && memo.y == p.y && memo.z == p.z) return;
  const std::int32_t bucket = vertexKey(p) % hashSize_;
  const std::uint64_t h = cellHash(cellOf(p.x), cellOf(p.y), cellOf(p.z), bucket);
  // Fetches the slot where probing for the point's own cell starts; neighbouring cells that
  // addVertex may also visit are not fetched.
  __builtin_prefetch(&cells_[static_cast<std::size_t>(h) & (cells_.size() - 1)]);
#else
  (void)p;
#endif
}

// Returns the earliest vertex of the same bucket within the merge distance, or appends a new one.
int Triangulation::addVertex(const Point& p) {
  Recent& memo = recent_[recentSlot(p)];
  // A remembered answer cannot go stale: vertices are not removed, and later ones have higher
  // indices, so they never replace the earliest match. A NaN coordinate fails the comparison and
  // takes the full search.
  if (memo.vertex >= 0 && memo.x == p.x && memo.y == p.y && memo.z == p.z) return memo.vertex;
  const std::int32_t bucket = vertexKey(p) % hashSize_;
  std::int32_t x0, x1, y0, y1, z0, z1;
  cellRange(p.x, x0, x1);
  cellRange(p.y, y0, y1);
  cellRange(p.z, z0, z1);
  int best = -1;
  // At most two cells per axis, so at most eight are visited. Matches may lie in several of them,
  // which is why the lowest index is kept across all and the loop does not stop at the first.
  for (std::int32_t cx = x0; cx <= x1; ++cx) {
    for (std::int32_t cy = y0; cy <= y1; ++cy) {
      for (std::int32_t cz = z0; cz <= z1; ++cz) {
        const std::uint64_t h = cellHash(cx, cy, cz, bucket);
        if (!mayHold(h)) continue;
        const Cell& c = cells_[cellSlot(cx, cy, cz, bucket, h)];
        // Chains run newest first: the last match is the first in insertion order.
        for (int v = c.head; v >= 0; v = cellNext_[v]) {
          if (closeTo(vertices_[v], p) && (best < 0 || v < best)) best = v;
        }
      }
    }
  }
  if (best >= 0) {
    memo = Recent{p.x, p.y, p.z, best};
    return best;
  }

  if (vertices_.size() == vertices_.capacity()) {
    const std::size_t cap = grownByHalf(vertices_.capacity());
    reserveOrFail(vertices_, cap, stdout, kVertexGrowMessage);
    reserveOrFail(cellNext_, cap, stdout, kVertexGrowMessage);
  }
  // Keeps the table at most half full: with 1024 slots, a vertex arriving when 512 cells are taken
  // makes it grow. This must come before the reference to the cell is taken below.
  if (2 * (cellCount_ + 1) > cells_.size()) growCells();
  const int index = static_cast<int>(vertices_.size());
  vertices_.push_back(Vertex{p.x, p.y, p.z, -1, 0});
  const std::int32_t cx = cellOf(p.x), cy = cellOf(p.y), cz = cellOf(p.z);
  const std::uint64_t h = cellHash(cx, cy, cz, bucket);
  Cell& c = cells_[cellSlot(cx, cy, cz, bucket, h)];
  if (c.head < 0) {
    // The head stays -1 for a moment so that the new vertex, linked to it below, becomes the end
    // of the chain.
    c = Cell{cx, cy, cz, bucket, -1};
    ++cellCount_;
    markOccupied(h);
  }
  // This entry must land at position index, so cellNext_ gains exactly one element with each
  // vertex.
  cellNext_.push_back(c.head);
  c.head = index;
  memo = Recent{p.x, p.y, p.z, index};
  return index;
}

// Follows the list of a, newest first, and returns the first triangle that also holds b, whether
// or not its side is free; -1 if there is none.
int Triangulation::edgeTriangle(int a, int b) const {
  for (int node = vertices_[a].head; node >= 0; node = nodeNext_[node]) {
    const int t = node / 3;
    if (triangles_[t].holds(b)) return t;
  }
  return -1;
}

// Newest triangle on edge (a, b) whose side across that edge is still free. An edge
// keeps the first pair of triangles linked across it; a further triangle on the same
// edge sees it as a border there.
// Both incident lists hold the triangles of the edge newest first, so the shorter
// one gives the same answer.
int Triangulation::linkableTriangle(int a, int b) const {
  const int w = fewerTriangles(a, b);
  for (int node = vertices_[w].head; node >= 0; node = nodeNext_[node]) {
    const int t = node / 3;
    const Triangle& tr = triangles_[t];
    if (!tr.holds(a) || !tr.holds(b)) continue;
    const int k = tr.thirdVertexIndex(a, b);
    // With two triangles already linked across the edge, both sides are taken and a third one gets
    // -1.
    if (k >= 0 && tr.n[k] < 0) return t;
  }
  return -1;
}

// Returns the new triangle's index, or -1 if it is refused. Vertices added for its corners stay in
// the mesh even then.
int Triangulation::addTriangle(const Point& p0, const Point& p1, const Point& p2, const Point& normal) {
  const int a = addVertex(p0);
  const int b = addVertex(p1);
  const int c = addVertex(p2);
  if (a == b || b == c || c == a) return -1;
  // The same facet would be in the lists of all three corners, so the shortest list is enough. In
  // a large fan this avoids walking all blades at the centre.
  const int w = fewerTriangles(fewerTriangles(a, b), c);
  for (int node = vertices_[w].head; node >= 0; node = nodeNext_[node]) {
    const Triangle& tr = triangles_[node / 3];
    // Corner order is ignored, so a facet with reversed winding is refused as well.
    if (tr.holds(a) && tr.holds(b) && tr.holds(c)) return -1;  // the same facet again
  }

  Triangle t;
  t.v[0] = a;
  t.v[1] = b;
  t.v[2] = c;
  // Side i lies opposite corner i. The searches run before the new triangle enters any list, so it
  // cannot find itself.
  t.n[0] = linkableTriangle(b, c);
  t.n[1] = linkableTriangle(c, a);
  t.n[2] = linkableTriangle(a, b);
  t.normal[0] = normal.x;
  t.normal[1] = normal.y;
  t.normal[2] = normal.z;

  if (triangles_.size() == triangles_.capacity()) {
    const std::size_t cap = grownByHalf(triangles_.capacity());
    reserveOrFail(triangles_, cap, stdout, kTriangleGrowMessage);
    reserveOrFail(nodeNext_, 3 * cap, stdout, kTriangleGrowMessage);
  }
  const int index = static_cast<int>(triangles_.size());
  triangles_.push_back(t);

  // Writes the link back into each neighbour. No neighbour occurs twice, since sharing two edges
  // would mean the same three corners, which was refused above.
  for (int i = 0; i < 3; ++i) {
    const int m = t.n[i];
    if (m < 0) continue;
    const int e1 = t.v[(i + 1) % 3];
    const int e2 = t.v[(i + 2) % 3];
    const int k = triangles_[m].thirdVertexIndex(e1, e2);
    if (k < 0) {
      std::printf("\a*** ERROR in Triangulation::addTriangle : t[%d].thirdVertexIndex(%d,%d)\n", m, e1, e2);
      failRun();
    }
    triangles_[m].n[k] = index;
  }
  for (int i = 0; i < 3; ++i) {
    Vertex& v = vertices_[t.v[i]];
    // Node 3 * index + i must be the position of this push, so the three corners are added in
    // order, right after their triangle. Corner 2 of triangle 5 is node 17, and 17 / 3 gives back
    // 5.
    nodeNext_.push_back(v.head);
    v.head = 3 * index + i;
    ++v.degree;
  }
  return index;
}

}  // namespace meshthin
