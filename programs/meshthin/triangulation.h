// The mesh of the simplifier: shared vertices merged through a coordinate hash,
// triangles with their neighbours across each edge, and the growing of coplanar
// faces with their boundary loops, written as QRL polygon text.
#pragma once

#include <cstdint>
#include <vector>

#include "programs/meshthin/qrl_writer.h"
#include "programs/meshthin/settings.h"

namespace meshthin {

struct Vertex {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  int head = -1;   // first node of the incident-triangle list (newest first)
  int degree = 0;  // length of that list
};

struct Triangle {
  int v[3] = {-1, -1, -1};
  int n[3] = {-1, -1, -1};  // neighbour i lies across the edge opposite vertex i
  float normal[3] = {0.0f, 0.0f, 0.0f};
  int face = 0;  // 0: free; faces are numbered from 1

  // Position of the first vertex that is neither a nor b; -1 when none.
  int thirdVertexIndex(int a, int b) const;
  // First vertex (index) that `other` does not have; -1 when none.
  int vertex_out_of(const Triangle& other) const;
  bool holds(int a) const { return v[0] == a || v[1] == a || v[2] == a; }
};

struct Edge {
  int first = -1;
  int second = -1;
  int used = 0;
};

class Triangulation {
 public:
  Triangulation(long long expectedVertices, long long expectedTriangles, int hashSize);

  // Index of the vertex p merges into (the first vertex of p's hash bucket within
  // 0.01, in insertion order), or of a new vertex.
  // Kept on purpose: points closer than 0.01 merge only when their keys fall in
  // one bucket, not whenever they are near; the faces of the simplified meshes
  // were built that way.
  int addVertex(const Point& p);

  // Asks the memory for the cell of the vertex index where p would go, so that a
  // triangle added soon after finds it at hand. Changes nothing.
  void prefetch(const Point& p) const;

  // Index of the new triangle; -1 when the triangle is refused because two of its
  // corners merged into one vertex or it repeats a triangle of the mesh.
  int addTriangle(const Point& p0, const Point& p1, const Point& p2, const Point& normal);

  // First triangle of a's incident list (newest first) that also holds b, or -1.
  int edgeTriangle(int a, int b) const;

  // Grows every face and writes it.
  void simplification(QrlWriter& out);

  int vertexCount() const { return static_cast<int>(vertices_.size()); }
  int triangleCount() const { return static_cast<int>(triangles_.size()); }
  const Vertex& vertex(int i) const { return vertices_[i]; }
  const Triangle& triangle(int i) const { return triangles_[i]; }
  int hashSize() const { return hashSize_; }

  // Hash size for a request: below 3 gives 997, then the next odd prime.
  static int hashSizeFor(int requested);
  // Bucket key: the signed bytes of y, z and x summed, absolute value.
  static int vertexKey(const Point& p);
  // Whether p lies within 0.01 of v (squared distance at most 0.0001).
  static bool closeTo(const Vertex& v, const Point& p) {
    const float dx = v.x - p.x;
    const float dy = v.y - p.y;
    const float dz = v.z - p.z;
    return dx * dx + dy * dy + dz * dz <= 0.0001;
  }

 private:
  // Vertex index: a hash of (bucket, cell) over cubic cells, each cell chaining
  // its vertices, so the first vertex within 0.01 is found among a few cells.
  struct Cell {
    std::int32_t cx, cy, cz, bucket;
    std::int32_t head;  // newest vertex of the cell; -1: empty slot
  };
  static std::uint64_t cellHash(std::int32_t cx, std::int32_t cy, std::int32_t cz, std::int32_t bucket);
  std::size_t cellSlot(std::int32_t cx, std::int32_t cy, std::int32_t cz, std::int32_t bucket, std::uint64_t h) const;
  // A bit per hash value of the cells in use (eight bits a slot, far smaller than
  // the slots): a clear bit spares the look into the table for an empty cell.
  bool mayHold(std::uint64_t h) const;
  void markOccupied(std::uint64_t h);
  void growCells();

  int linkableTriangle(int a, int b) const;
  // Whichever of the two vertices has the shorter incident list.
  int fewerTriangles(int a, int b) const { return vertices_[b].degree < vertices_[a].degree ? b : a; }
  void computeFaceBoundary(QrlWriter& out);
  bool chainLoops();
  void splitLoop(int first, int last, QrlWriter& out);
  void beginFace(QrlWriter& out, const float normal[3]);
  bool inPlane(int v) const;

  std::vector<Vertex> vertices_;
  std::vector<Triangle> triangles_;
  std::vector<int> nodeNext_;  // node 3t+i: vertex i of triangle t; next node of that vertex
  std::vector<int> cellNext_;  // per vertex: next (older) vertex of its cell
  std::vector<Cell> cells_;
  std::vector<std::uint64_t> occupied_;  // cells_.size() * 8 bits
  std::size_t cellCount_ = 0;
  // Recent answers by exact coordinates. The answer for a point never changes once
  // given (later vertices come after it in insertion order), so a hit is exact.
  struct Recent {
    float x, y, z;
    int vertex;  // -1: empty
  };
  std::vector<Recent> recent_;
  int hashSize_;

  // Reused for every face.
  Point seedPoint_;
  float seedNormal_[3] = {0.0f, 0.0f, 0.0f};
  int faceNumber_ = 0;
  std::vector<int> faceTriangles_;
  std::vector<Edge> edges_;
  std::vector<int> loops_;     // vertices of the chained loops, one after another
  std::vector<int> loopEnds_;  // end (exclusive) of each loop in loops_
  std::vector<int> localOf_;   // per mesh vertex: its index among the face's boundary vertices
  std::vector<int> boundaryVertices_;
  std::vector<int> incidentStart_;
  std::vector<int> incidentEdges_;
  std::vector<int> cursor_;
  std::vector<int> stackPos_;
  std::vector<int> stack_;
  std::vector<Point> polygon_;
};

}  // namespace meshthin
