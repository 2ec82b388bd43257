// Facets read on a second thread ahead of the mesh building. The building side
// takes them in the order they were read, so a run gives what reading and
// building one after the other gives; only the two overlap in time.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "programs/meshthin/settings.h"

namespace meshthin {

struct FacetRecord {
  int result = 0;  // 1 valid, -1 invalid, as the readers give
  Point p[3];
  Point normal;
};

class FacetStream {
 public:
  using Producer = std::function<void(FacetStream&)>;

  FacetStream();
  ~FacetStream();
  FacetStream(const FacetStream&) = delete;
  FacetStream& operator=(const FacetStream&) = delete;

  // Runs `produce` on the reading thread, which hands each facet to put(); false
  // when no thread could be started (nothing runs then).
  bool start(Producer produce);

  // Reading thread: the next facet.
  void put(int result, const Point p[3], const Point& normal);
  // Building side: the next facet; false once the reading has ended and every
  // facet was taken.
  bool get(FacetRecord& out);
  // Waits for the reading thread to end.
  void join();

 private:
  void publish();
  void finish();

  static constexpr std::size_t kBlockSize = 4096;
  static constexpr std::size_t kBlocks = 8;

  // Blocks head_ to tail_ - 1 (modulo kBlocks) are full and wait to be taken.
  std::vector<std::vector<FacetRecord>> ring_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t head_ = 0;
  std::size_t tail_ = 0;
  bool done_ = false;

  // Each side's own state on a cache line of its own, so that neither side's
  // writes slow the other down.
  alignas(64) std::vector<FacetRecord>* filling_ = nullptr;  // reading thread's block
  alignas(64) std::vector<FacetRecord>* taking_ = nullptr;   // building side's block
  std::size_t next_ = 0;
  alignas(64) std::thread thread_;
};

}  // namespace meshthin
