/*
 * Hands facet records from a producer thread to a single reader through a ring of blocks, taking
 * the lock per block and not per facet. put fills a block outside the lock and publish advances
 * tail_; get empties it and advances head_ on its next call. Their difference counts the blocks
 * published and not yet released, and put waits while it equals kBlocks, so a block being read is
 * never refilled.
 */
#include "programs/meshthin/facet_stream.h"

#include <system_error>

namespace meshthin {

FacetStream::FacetStream() : ring_(kBlocks) {
  for (auto& block : ring_) block.reserve(kBlockSize);
}

FacetStream::~FacetStream() { join(); }

bool FacetStream::start(Producer produce) {
  try {
    thread_ = std::thread([this, produce = std::move(produce)] {
      produce(*this);
      finish();
    });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void FacetStream::put(int result, const Point p[3], const Point& normal) {
  if (filling_ == nullptr) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return tail_ - head_ < kBlocks; });
    filling_ = &ring_[tail_ % kBlocks];
    filling_->clear();
  }
  // Within the capacity reserved: no allocation on this thread.
  filling_->push_back(FacetRecord{result, {p[0], p[1], p[2]}, normal});
  if (filling_->size() == kBlockSize) publish();
}

void FacetStream::publish() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++tail_;
  }
  changed_.notify_all();
  filling_ = nullptr;
}

void FacetStream::finish() {
  if (filling_ != nullptr) publish();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
  }
  changed_.notify_all();
}

bool FacetStream::get(FacetRecord& out) {
  if (taking_ != nullptr && next_ < taking_->size()) {
    out = (*taking_)[next_++];
    return true;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  if (taking_ != nullptr) {
    // The block taken is free again for the reading thread.
    ++head_;
    taking_ = nullptr;
    changed_.notify_all();
  }
  changed_.wait(lock, [this] { return head_ < tail_ || done_; });
  // Blocks still queued when done_ is set are delivered before the end is reported.
  if (head_ == tail_) return false;
  taking_ = &ring_[head_ % kBlocks];
  next_ = 0;
  // Needs no size check: put appends a record to every block it opens, so none is published empty.
  out = (*taking_)[next_++];
  return true;
}

void FacetStream::join() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace meshthin
