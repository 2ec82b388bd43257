// Face growing of the mesh: breadth-first from a seed triangle over neighbours whose
// far vertex lies in the seed plane, then the face's boundary chained into loops.
#include <cmath>
#include <cstdio>

#include "programs/meshthin/failure.h"
#include "programs/meshthin/loop_split.h"
#include "programs/meshthin/triangulation.h"

namespace meshthin {

namespace {

const char* const kIntAddMessage = "\a*** ERROR in IntArray::add : new int [%d]\n";

// Makes room for n elements, growing by one third at a time.
template <class T>
void ensureRoom(std::vector<T>& v, std::size_t n, const char* message) {
  // Reserves capacity and leaves the size alone, so callers still push, assign or resize
  // afterwards. The smallest request is 1000 elements.
  if (n <= v.capacity()) return;
  std::size_t cap = v.capacity() < 1000 ? 1000 : v.capacity();
  while (cap < n) cap = grownByThird(cap);
  reserveOrFail(v, cap, stdout, message);
}

void pushInt(std::vector<int>& v, int value) {
  ensureRoom(v, v.size() + 1, kIntAddMessage);
  v.push_back(value);
}

}  // namespace

bool Triangulation::inPlane(int v) const {
  const Vertex& p = vertices_[v];
  // Signed distance from the seed triangle's plane, so the error does not build up from neighbour
  // to neighbour as the face grows. The seed point is subtracted first to keep the products small
  // far from the origin.
  const float d = (p.x - seedPoint_.x) * seedNormal_[0] + (p.y - seedPoint_.y) * seedNormal_[1] +
                  (p.z - seedPoint_.z) * seedNormal_[2];
  return std::fabs(d) <= settings().planeTolerance;
}

void Triangulation::simplification(QrlWriter& out) {
  const std::size_t nv = vertices_.size();
  const char* intMessage = "\a*** ERROR in IntArray::IntArray : new int[%d]\n";
  // Both arrays are indexed by mesh vertex and hold -1 between faces. chainLoops relies on that to
  // tell which vertices it has not numbered yet.
  reserveOrFail(localOf_, nv, stderr, intMessage);
  localOf_.assign(nv, -1);
  reserveOrFail(stackPos_, nv, stderr, intMessage);
  stackPos_.assign(nv, -1);

  const int count = triangleCount();
  for (int s = 0; s < count; ++s) {
    // Face 0 means not yet taken, so each remaining triangle becomes the seed of a new face.
    if (triangles_[s].face != 0) continue;
    const Triangle& seed = triangles_[s];
    const Vertex& p0 = vertices_[seed.v[0]];
    seedPoint_ = Point{p0.x, p0.y, p0.z};
    for (int i = 0; i < 3; ++i) seedNormal_[i] = seed.normal[i];

    faceTriangles_.clear();
    pushInt(faceTriangles_, s);
    ++faceNumber_;
    triangles_[s].face = faceNumber_;
    // The list grows while it is walked.
    for (std::size_t i = 0; i < faceTriangles_.size(); ++i) {
      // Copied out by value: pushInt below may reallocate the list.
      const int t = faceTriangles_[i];
      for (int k = 0; k < 3; ++k) {
        const int u = triangles_[t].n[k];
        if (u < 0 || triangles_[u].face != 0) continue;
        // Only the far vertex needs the plane test, since the two on the shared edge belong to a
        // triangle already accepted.
        const int v = triangles_[u].vertex_out_of(triangles_[t]);
        if (v < 0) {
          std::printf("\a*** ERROR in Triangulation::simplification : t[%d].vertex_out_of(t[%d])\n", u, t);
          failRun();
        }
        if (inPlane(v)) {
          pushInt(faceTriangles_, u);
          // Marked on entry, so a triangle reachable over two edges is listed once. One that fails
          // the plane test keeps face 0 and can be a seed later.
          triangles_[u].face = faceNumber_;
        }
      }
    }
    computeFaceBoundary(out);
  }
}

void Triangulation::beginFace(QrlWriter& out, const float normal[3]) {
  const int face = ++settings().faceCount;
  // Counted before the test, so the group line comes just ahead of face 2000, 4000 and so on.
  if (face % 2000 == 0) out.groupLine();
  if (face % 500 == 0) std::printf("*** Faces : %d\r", face);
  out.faceLine(normal);
}

void Triangulation::computeFaceBoundary(QrlWriter& out) {
  auto writeTriangle = [&](int t) {
    const Triangle& tr = triangles_[t];
    const Vertex& a = vertices_[tr.v[0]];
    const Vertex& b = vertices_[tr.v[1]];
    const Vertex& c = vertices_[tr.v[2]];
    writeTriangleFace(out, Point{a.x, a.y, a.z}, Point{b.x, b.y, b.z}, Point{c.x, c.y, c.z});
  };
  // A lone triangle needs no chaining or thinning.
  if (faceTriangles_.size() == 1) {
    beginFace(out, seedNormal_);
    writeTriangle(faceTriangles_[0]);
    return;
  }

  edges_.clear();
  for (const int t : faceTriangles_) {
    const Triangle& tr = triangles_[t];
    for (int j = 0; j < 3; ++j) {
      const int nb = tr.n[j];
      if (nb >= 0 && triangles_[nb].face == faceNumber_) continue;
      ensureRoom(edges_, edges_.size() + 1, "\a*** ERROR in EdgeArray::add : new Ege [%d]\n");
      // Neighbour j lies across the edge opposite vertex j: j = 2 gives the edge from v[0] to
      // v[1].
      edges_.push_back(Edge{tr.v[(j + 1) % 3], tr.v[(j + 2) % 3], 0});
    }
  }

  // Chaining finishes before anything is written, so a failure leaves no partial face in the
  // output.
  if (chainLoops()) {
    beginFace(out, seedNormal_);
    std::size_t begin = 0;
    // Ends are exclusive: loops of 8 and 4 vertices give ends 8 and 12, hence the ranges 0 to 7
    // and 8 to 11.
    for (const int end : loopEnds_) {
      splitLoop(static_cast<int>(begin), end - 1, out);
      begin = static_cast<std::size_t>(end);
    }
  } else {
    // Boundary edges that do not close into loops: each triangle becomes a face.
    for (const int t : faceTriangles_) {
      beginFace(out, triangles_[t].normal);
      writeTriangle(t);
    }
  }
  // Restores -1 just for the vertices touched, which keeps the cost per face in line with its
  // boundary and not with the mesh.
  for (const int v : boundaryVertices_) localOf_[v] = -1;
}

// Chains the boundary edges into closed loops: from the first unused edge, repeatedly
// the first unused edge (in edge order) at the current vertex, until the loop is back
// at its start. Each vertex's edges are listed in edge order with a cursor past the
// used ones, so the chaining is linear in the number of edges.
bool Triangulation::chainLoops() {
  loops_.clear();
  loopEnds_.clear();
  boundaryVertices_.clear();
  for (const Edge& e : edges_) {
    for (const int w : {e.first, e.second}) {
      if (localOf_[w] < 0) {
        localOf_[w] = static_cast<int>(boundaryVertices_.size());
        pushInt(boundaryVertices_, w);
      }
    }
  }
  const std::size_t nb = boundaryVertices_.size();
  ensureRoom(incidentStart_, nb + 1, kIntAddMessage);
  incidentStart_.assign(nb + 1, 0);
  for (const Edge& e : edges_) {
    // Counts go one slot higher, so the running sum turns them into start offsets. A square's four
    // corners have two edges each and give 0, 2, 4, 6, 8.
    ++incidentStart_[localOf_[e.first] + 1];
    ++incidentStart_[localOf_[e.second] + 1];
  }
  for (std::size_t i = 0; i < nb; ++i) incidentStart_[i + 1] += incidentStart_[i];
  ensureRoom(cursor_, nb, kIntAddMessage);
  cursor_.assign(incidentStart_.begin(), incidentStart_.begin() + static_cast<std::ptrdiff_t>(nb));
  ensureRoom(incidentEdges_, 2 * edges_.size(), kIntAddMessage);
  incidentEdges_.resize(2 * edges_.size());
  for (std::size_t i = 0; i < edges_.size(); ++i) {
    incidentEdges_[cursor_[localOf_[edges_[i].first]]++] = static_cast<int>(i);
    incidentEdges_[cursor_[localOf_[edges_[i].second]]++] = static_cast<int>(i);
  }
  // Filling moved each cursor to the end of its vertex's list, so they go back to the starts for
  // the walk.
  cursor_.assign(incidentStart_.begin(), incidentStart_.begin() + static_cast<std::ptrdiff_t>(nb));

  for (Edge& first : edges_) {
    if (first.used) continue;
    const int start = first.first;
    int next = first.second;
    pushInt(loops_, start);
    first.used = 1;
    while (next != start) {
      const int lv = localOf_[next];
      int& c = cursor_[lv];
      while (c < incidentStart_[lv + 1] && edges_[incidentEdges_[c]].used) ++c;
      // No unused edge leaves this vertex, so the boundary is open; the caller then ignores the
      // partly filled loops.
      if (c == incidentStart_[lv + 1]) return false;
      Edge& e = edges_[incidentEdges_[c]];
      pushInt(loops_, next);
      e.used = 1;
      // An edge may be met from either end, so the walk goes on to the opposite one.
      next = e.first == next ? e.second : e.first;
    }
    pushInt(loopEnds_, static_cast<int>(loops_.size()));
  }
  return true;
}

void Triangulation::splitLoop(int first, int last, QrlWriter& out) {
  const int count = last - first + 1;
  ensureRoom(stack_, static_cast<std::size_t>(count), kIntAddMessage);
  splitClosedWalk(loops_.data() + first, count, stack_, stackPos_, [&](const int* verts, int n) {
    // The point buffer grows but does not shrink, so n and not its size gives the length of the
    // current polygon.
    if (polygon_.size() < static_cast<std::size_t>(n)) {
      ensureRoom(polygon_, static_cast<std::size_t>(n), "\a*** ERROR in writePolygon : new Point [%d]\n");
      polygon_.resize(static_cast<std::size_t>(n));
    }
    for (int i = 0; i < n; ++i) {
      const Vertex& v = vertices_[verts[i]];
      polygon_[static_cast<std::size_t>(i)] = Point{v.x, v.y, v.z};
    }
    writePolygon(out, polygon_, n);
  });
}

}  // namespace meshthin
