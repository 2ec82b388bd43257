// ASCII STL facets read by three threads ahead of the mesh building: one scans the
// lines and keeps the texts of the reals, two parse them a block at a time, and
// the building side takes the facets in their order. A run gives what
// readStlFacet gives one facet after the other; only the work overlaps in time.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

#include "programs/meshthin/mesh_reader.h"
#include "programs/meshthin/settings.h"

namespace meshthin {

class StlPipeline {
 public:
  // Reads the facets of `reader`, whose solid line was read.
  explicit StlPipeline(MeshReader& reader);
  ~StlPipeline();
  StlPipeline(const StlPipeline&) = delete;
  StlPipeline& operator=(const StlPipeline&) = delete;

  // Starts the threads; false when they could not all be started (nothing was read).
  bool start();
  // Makes start() find no memory for its blocks (a test of the fallback).
  static void failStartForTests(bool fail);
  // The next facet as readStlFacet gives it: 1 valid, -1 invalid, 0 at the end of
  // the facets with `stopLine` the line where the input stopped being readable (0
  // when it did not).
  int next(Point p[3], Point& normal, long long& stopLine);
  // Ends the threads (a failed run ends them before the process); nothing more
  // is read.
  void stop();

 private:
  struct Parsed {
    int result = 0;
    long long stopLine = 0;
    Point p[3];
    Point normal;
  };
  struct Block {
    std::vector<StlFacetText> texts;
    std::vector<Parsed> parsed;
    std::size_t count = 0;
    bool ready = false;  // parsed
  };

  void scan();
  void parse();

  static constexpr std::size_t kBlockSize = 1024;
  static constexpr std::size_t kBlocks = 16;
  static constexpr int kParsers = 2;

  MeshReader& reader_;
  // Blocks head_ to tail_ - 1 (modulo kBlocks) are scanned; those from parseNext_
  // on wait for a parser; the building side takes block head_ once it is ready.
  std::vector<Block> ring_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t head_ = 0;
  std::size_t parseNext_ = 0;
  std::size_t tail_ = 0;
  bool scanned_ = false;  // the scan is over
  bool cancel_ = false;
  std::vector<std::thread> threads_;

  // The building side's own, on a cache line of its own.
  alignas(64) Block* taking_ = nullptr;
  std::size_t next_ = 0;
};

}  // namespace meshthin
