// Index of the curve starts of one level group for the nearest-curve search
// of the early linking programs. The candidates are the records a curve may
// be entered at (the first record of an open curve, its last too when either
// end may start it, every record of a closed curve), numbered in the order
// the plain search visits them. A 2-d tree over their XY positions answers
// "the candidate nearest to (x, y) in XY L1, the first in visit order on a
// tie, among those before a given number", as the float distances of the
// plain search give it; the curves taken are removed.
#pragma once

#include <cstdint>
#include <vector>

namespace earlylink {

struct CurveTable;

class StartIndex {
 public:
  static constexpr std::uint32_t kNone = 0xffffffffu;
  struct Hit {
    float d = 0;                // XY L1 distance, computed as the plain search does
    std::uint32_t seq = kNone;  // visit order
    int rec = 0;                // record of the point file
    int curve = 0;              // table index of its curve
  };

  // Candidates of the unprocessed curves of group level (closed: ends
  // within 0.01 in XY L1); either_end: an open curve's last record too.
  void build(const CurveTable& t, int level, bool either_end);
  int level() const { return level_; }
  // Separators of the group.
  int separators() const { return separators_; }
  // The nearest candidate of an unremoved curve numbered below bound;
  // false when there is none.
  bool nearest(float x, float y, std::uint32_t bound, Hit& hit) const;
  // The curve's candidates are no longer offered.
  void remove(int curve);

 private:
  struct Cand {
    float x, y;
    int rec, curve;
  };
  struct Node {
    float x0, x1, y0, y1;      // box of the node's candidates
    std::uint32_t lo, hi;      // range of order_
    std::int32_t left, right;  // children (-1: a leaf)
    std::int32_t parent;
    std::uint32_t first_alive;  // least visit number not removed, kNone
  };
  std::int32_t make_node(std::uint32_t lo, std::uint32_t hi, std::int32_t parent);
  void refresh(std::int32_t node);

  int level_ = 0;
  int separators_ = 0;
  std::vector<Cand> cand_;            // in visit order
  std::vector<std::uint8_t> alive_;   // by visit number
  std::vector<std::uint32_t> order_;  // visit numbers, grouped by node
  std::vector<std::int32_t> leaf_;    // leaf of each visit number
  std::vector<Node> nodes_;
  std::vector<std::uint32_t> span_;  // candidates of curve c: span_[c - from] .. span_[c - from + 1]
  int from_ = 0;
};

}  // namespace earlylink
