// steepchain: the steep zones that steepscan left in $TMP/outil.usi
// chained into finishing paths. Zones of consecutive passes that start
// within 5 of each other in x and run the same way down (up with the
// bottom-to-top option) form a group, machined one after another with a
// link lifted over the passes between them. The paths go to
// $TMP/qrlfin.res (16-byte records), the groups to $TMP/qrlfin.tab.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "partmodel/blockfile.h"
#include "programs/steepzone/passfile.h"

namespace steepzone {

using partmodel::BlockFile;

constexpr std::int64_t MEMORY_POINTS = 300000;
constexpr float PEN_TODO = 100.0f;
constexpr float PEN_DONE = 0.0f;
constexpr float CHAIN_DISTANCE = 5.0f;

constexpr int CODE_FIRST = -1002;
constexpr int CODE_NEXT = -1003;
constexpr int CODE_LINK = 9999;

struct ChainPoint {
  float coord = 0.0f, x = 0.0f, z = 0.0f, pen = 0.0f;
};

// Every point of the input, numbered from 1. The first points are held in
// memory; the others go to $TMP/qrlfin.new (12-byte records: coordinate,
// x, z) and $TMP/qrlfin.pen (4-byte records: pen), record = point number.
// The pen of a point is that of the stretch from it to the next point in
// the pass: 100 still to machine, 0 machined, before a gap or a gap.
class PointStore {
 public:
  explicit PointStore(std::int64_t in_memory = MEMORY_POINTS) : in_memory_(in_memory) {}
  // Deletes and creates the two spill files.
  void open();
  // Closes the spill files and deletes them.
  void close_and_remove();

  void putpt(std::int64_t i, float coord, float x, float z, float pen);
  // A point that cannot be read back has the coordinate 99999, no height
  // (z 99999) and pen 0.
  ChainPoint getpt(std::int64_t i);
  float getpen(std::int64_t i);
  void setpen(std::int64_t i, float pen);
  std::int64_t count() const { return count_; }

 private:
  std::int64_t in_memory_;
  std::int64_t count_ = 0;
  std::vector<ChainPoint> mem_;
  BlockFile new_, pen_;
};

// First and last point of a pass (last = first - 1 when it has none);
// ascending when the x of its points never decreases (no NaN among them).
struct PassRange {
  std::int64_t first = 1, last = 0;
  bool ascending = true;
};

// Loads the passes after the header into the store; slots[p] (from 1) is
// pass slot p. The slot count is the number of pass-start reads attempted,
// the failing one included. damaged tells whether reading stopped at an
// unreadable record. A point with a non-finite coordinate is stored as a
// gap point.
void lecusi(PassReader& reader, PointStore& store, std::vector<PassRange>& slots, bool& damaged);

// Where the chaining sends its output.
class ChainSink {
 public:
  virtual ~ChainSink() = default;
  virtual void record(std::int64_t r, float coord, float x, float z, int code) = 0;
  virtual void group(std::int64_t first, std::int64_t last) = 0;
  virtual void group_mark() = 0;
};

class Chainer {
 public:
  // The pens are read once from the store here; the chaining keeps them in
  // step with it.
  Chainer(PointStore& store, const std::vector<PassRange>& slots, bool bottom_to_top, float link_offset);

  // The whole chaining, records from 2 on.
  void run(ChainSink& sink);

  // Index found searching pass p from s in direction d (+1 or -1) for a pen
  // above 1.1 (mode 1) or below 1 (mode -1); 0 when none.
  std::int64_t cherpen(int p, std::int64_t s, int d, int mode);
  // h raised to the highest z (gaps excluded) of the points of pass q
  // whose x lies in [x1, x2] and of their neighbours in the pass.
  void zmaxpass(int q, float x1, float x2, float& h);

 private:
  bool wrong_way(float from_z, float to_z) const { return up_ ? to_z < from_z : to_z > from_z; }
  std::int64_t past_wrong_way(int p, std::int64_t a, int d);

  // Whether the stretch from point i is still to machine (|pen| > 1.1;
  // pens are 100 or 0, so any other is below 1).
  bool todo(std::int64_t i) const {
    return i >= 0 && (todo_[static_cast<std::size_t>(i) >> 6] >> (static_cast<std::size_t>(i) & 63) & 1) != 0;
  }
  // Marks the stretch from point i machined, here and in the store.
  void done(std::int64_t i);
  // The first point in [lo, hi] (the last, for last_todo) whose stretch is
  // still to machine when want is true, machined when false; 0 when none.
  std::int64_t first_todo(std::int64_t lo, std::int64_t hi, bool want) const;
  std::int64_t last_todo(std::int64_t lo, std::int64_t hi, bool want) const;

  PointStore& store_;
  const std::vector<PassRange>& slots_;
  bool up_;
  float offset_;
  // Below hint_fwd_[p] (above hint_bwd_[p]) no stretch of pass p is left.
  std::vector<std::int64_t> hint_fwd_, hint_bwd_;
  // Bit i: the stretch from point i is still to machine.
  std::vector<std::uint64_t> todo_;
};

// The whole run; the exit status.
int run_steepchain();

}  // namespace steepzone
