/*
 * Finds the nearest entry point of a level group without measuring every candidate, with the
 * result a full visit would give. build copies the candidates from the table in visit order and
 * has make_node arrange them in a tree of boxes; it must run first, and later table changes are
 * not seen. nearest walks the tree and passes over boxes that cannot improve on the best so far.
 * remove switches off a curve's candidates, and refresh carries that up the tree so emptied
 * branches are skipped. Candidates never move, so their index doubles as their visit number.
 */
#include "programs/passlink/early/nearest.h"

#include <algorithm>
#include <cmath>

#include "programs/passlink/early/curvelist.h"
#include "programs/passlink/early/pointfile.h"

namespace earlylink {

namespace {

constexpr std::uint32_t kLeaf = 12;  // candidates a leaf holds at most

// No point of the box is nearer to (x, y) in XY L1 than this. Rounding is
// monotonic, so for every point p of the box the distance the search
// computes, fabs(p.x - x) + fabs(p.y - y) in float, is at least this.
float lower_bound(float x0, float x1, float y0, float y1, float x, float y) {
  // For a box of x 0 to 10 and y 0 to 5, the point (13, 7) gives 3 + 2 = 5; a point inside gives
  // 0.
  const float dx = x < x0 ? x0 - x : x > x1 ? x - x1 : 0.0f;
  const float dy = y < y0 ? y0 - y : y > y1 ? y - y1 : 0.0f;
  return dx + dy;
}

}  // namespace

void StartIndex::build(const CurveTable& t, int level, bool either_end) {
  *this = StartIndex{};
  level_ = level;
  from_ = t.levels[static_cast<std::size_t>(level)];
  const int to = t.levels[static_cast<std::size_t>(level) + 1] - 1;
  span_.push_back(0);
  for (int c = from_; c <= to; ++c) {
    if (t.separator(c)) {
      ++separators_;
    } else if (!t.processed(c)) {
      const int f = t.first[static_cast<std::size_t>(c)], l = t.last[static_cast<std::size_t>(c)];
      const P3 F = read_record(f), L = read_record(l);
      if (std::fabs(L.x - F.x) + std::fabs(L.y - F.y) > 0.01f) {
        // The order of the pushes sets the visit numbers that decide ties, so it has to follow
        // courbe_proche_plain: first record before last, and closed curves from first to last.
        cand_.push_back({F.x, F.y, f, c});
        if (either_end) cand_.push_back({L.x, L.y, l, c});
      } else {
        const int step = l >= f ? 1 : -1;
        for (int r = f;; r += step) {
          const P3 p = read_record(r);
          cand_.push_back({p.x, p.y, r, c});
          if (r == l) break;
        }
      }
    }
    // Separators and processed curves get an entry too, so that curve - from_ finds the right
    // span. Ten candidates, a separator and one candidate give 0, 10, 10, 11.
    span_.push_back(static_cast<std::uint32_t>(cand_.size()));
  }
  const auto n = static_cast<std::uint32_t>(cand_.size());
  alive_.assign(n, 1);
  leaf_.assign(n, -1);
  order_.resize(n);
  for (std::uint32_t i = 0; i < n; ++i) order_[i] = i;
  if (n > 0) {
    nodes_.reserve(2 * (n / kLeaf + 1));
    make_node(0, n, -1);
  }
}

std::int32_t StartIndex::make_node(std::uint32_t lo, std::uint32_t hi, std::int32_t parent) {
  // The node is stored before its children, so the root is node 0 and the children can be given
  // their parent's number.
  const auto id = static_cast<std::int32_t>(nodes_.size());
  Node nd{};
  nd.lo = lo;
  nd.hi = hi;
  nd.parent = parent;
  nd.left = nd.right = -1;
  // The range must not be empty. build makes no tree for zero candidates, and the smallest range
  // that is split, 13, gives 6 and 7.
  const Cand& c0 = cand_[order_[lo]];
  nd.x0 = nd.x1 = c0.x;
  nd.y0 = nd.y1 = c0.y;
  nd.first_alive = kNone;
  // The box is not shrunk when candidates are removed later; its bound then becomes looser but
  // stays valid.
  for (std::uint32_t i = lo; i < hi; ++i) {
    const Cand& c = cand_[order_[i]];
    nd.x0 = std::min(nd.x0, c.x);
    nd.x1 = std::max(nd.x1, c.x);
    nd.y0 = std::min(nd.y0, c.y);
    nd.y1 = std::max(nd.y1, c.y);
    nd.first_alive = std::min(nd.first_alive, order_[i]);
  }
  nodes_.push_back(nd);
  if (hi - lo <= kLeaf) {
    for (std::uint32_t i = lo; i < hi; ++i) leaf_[order_[i]] = id;
    return id;
  }
  // Split the wider side at the median: the depth stays below 32.
  const bool by_x = nd.x1 - nd.x0 >= nd.y1 - nd.y0;
  const std::uint32_t mid = lo + (hi - lo) / 2;
  // Reordering stays within lo to hi, so the ranges of other nodes hold. Halving by count also
  // ends when many candidates share one position.
  std::nth_element(order_.begin() + lo, order_.begin() + mid, order_.begin() + hi,
                   [this, by_x](std::uint32_t a, std::uint32_t b) {
                     return by_x ? cand_[a].x < cand_[b].x : cand_[a].y < cand_[b].y;
                   });
  const std::int32_t left = make_node(lo, mid, id);
  const std::int32_t right = make_node(mid, hi, id);
  // The recursion may have moved the nodes, so the node is reached through its index again and no
  // reference is kept across the calls.
  nodes_[static_cast<std::size_t>(id)].left = left;
  nodes_[static_cast<std::size_t>(id)].right = right;
  return id;
}

bool StartIndex::nearest(float x, float y, std::uint32_t bound, Hit& hit) const {
  if (nodes_.empty()) return false;
  float best = 0;
  std::uint32_t best_seq = kNone;
  // Whether a node with this bound and first visit number can still give
  // a better candidate: nearer, or as near and earlier.
  auto open = [&](float lb, std::uint32_t first) {
    // An emptied node has kNone here, which is not below any bound, so this test skips it as well.
    if (first >= bound) return false;
    if (best_seq == kNone) return true;
    // A box exactly as near as the best stays open if it holds an earlier number, because a tie
    // goes to the first visited.
    return lb < best || (lb == best && first < best_seq);
  };
  struct Item {
    std::int32_t node;
    float lb;
  };
  // Each level of descent leaves at most one more entry waiting, so a depth below 32 fits easily.
  Item stack[80];
  int top = 0;
  const Node& root = nodes_[0];
  stack[top++] = {0, lower_bound(root.x0, root.x1, root.y0, root.y1, x, y)};
  while (top > 0) {
    const Item it = stack[--top];
    const Node& nd = nodes_[static_cast<std::size_t>(it.node)];
    // The best may have improved since this node was pushed, so it is tested again.
    if (!open(it.lb, nd.first_alive)) continue;
    if (nd.left < 0) {
      for (std::uint32_t i = nd.lo; i < nd.hi; ++i) {
        const std::uint32_t s = order_[i];
        // The node's first number shows just that some candidate may qualify; each one still needs
        // its own test.
        if (s >= bound || !alive_[s]) continue;
        const Cand& c = cand_[s];
        const float d = std::fabs(c.x - x) + std::fabs(c.y - y);
        if (best_seq == kNone || d < best || (d == best && s < best_seq)) {
          best = d;
          best_seq = s;
        }
      }
      continue;
    }
    const Node& a = nodes_[static_cast<std::size_t>(nd.left)];
    const Node& b = nodes_[static_cast<std::size_t>(nd.right)];
    const float la = lower_bound(a.x0, a.x1, a.y0, a.y1, x, y);
    const float lb = lower_bound(b.x0, b.x1, b.y0, b.y1, x, y);
    // The nearer child is taken first.
    if (la <= lb) {
      stack[top++] = {nd.right, lb};
      stack[top++] = {nd.left, la};
    } else {
      stack[top++] = {nd.left, la};
      stack[top++] = {nd.right, lb};
    }
  }
  if (best_seq == kNone) return false;
  const Cand& c = cand_[best_seq];
  hit = {best, best_seq, c.rec, c.curve};
  return true;
}

void StartIndex::refresh(std::int32_t id) {
  while (id >= 0) {
    Node& nd = nodes_[static_cast<std::size_t>(id)];
    std::uint32_t first = kNone;
    if (nd.left < 0) {
      for (std::uint32_t i = nd.lo; i < nd.hi; ++i)
        if (alive_[order_[i]]) first = std::min(first, order_[i]);
    } else {
      first = std::min(nodes_[static_cast<std::size_t>(nd.left)].first_alive,
                       nodes_[static_cast<std::size_t>(nd.right)].first_alive);
    }
    // Nodes above depend on this value alone, so once it is unchanged the climb can stop.
    if (first == nd.first_alive) return;
    nd.first_alive = first;
    id = nd.parent;
  }
}

void StartIndex::remove(int curve) {
  const int k = curve - from_;
  // A curve outside the indexed group is ignored; span_ has one entry more than the group has
  // curves.
  if (k < 0 || static_cast<std::size_t>(k) + 1 >= span_.size()) return;
  const std::uint32_t lo = span_[static_cast<std::size_t>(k)], hi = span_[static_cast<std::size_t>(k) + 1];
  // All flags are cleared before any refresh, so the first refresh of a leaf gives its final value
  // and further calls for that leaf end at once.
  for (std::uint32_t s = lo; s < hi; ++s) alive_[s] = 0;
  for (std::uint32_t s = lo; s < hi; ++s) refresh(leaf_[s]);
}

}  // namespace earlylink
