#include "programs/meshthin/stl_pipeline.h"

#include <exception>
#include <new>

namespace meshthin {

namespace {
bool g_failStart = false;
}  // namespace

void StlPipeline::failStartForTests(bool fail) { g_failStart = fail; }

StlPipeline::StlPipeline(MeshReader& reader) : reader_(reader) {}

StlPipeline::~StlPipeline() { stop(); }

bool StlPipeline::start() {
  // Nothing is read before every block and thread exists: without memory or
  // threads for them, the caller reads on its own thread.
  try {
    if (g_failStart) throw std::bad_alloc();
    ring_.resize(kBlocks);
    for (Block& b : ring_) {
      b.texts.resize(kBlockSize);
      b.parsed.resize(kBlockSize);
    }
    threads_.reserve(kParsers + 1);
    // The parsers first: the scan, which reads the input, starts only when all can run.
    for (int i = 0; i < kParsers; ++i) threads_.emplace_back([this] { parse(); });
    threads_.emplace_back([this] { scan(); });
  } catch (const std::exception&) {
    stop();
    ring_.clear();
    ring_.shrink_to_fit();
    return false;
  }
  return true;
}

void StlPipeline::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    cancel_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : threads_) {
    if (t.joinable()) t.join();
  }
  threads_.clear();
}

void StlPipeline::scan() {
  for (;;) {
    Block* b;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return tail_ - head_ < kBlocks || cancel_; });
      if (cancel_) return;
      b = &ring_[tail_ % kBlocks];
    }
    std::size_t n = 0;
    bool more = true;
    while (more && n < kBlockSize) more = reader_.scanStlFacet(b->texts[n++]);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      b->count = n;
      b->ready = false;
      ++tail_;
      if (!more) scanned_ = true;
    }
    changed_.notify_all();
    if (!more) return;
  }
}

void StlPipeline::parse() {
  for (;;) {
    Block* b;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return parseNext_ < tail_ || scanned_ || cancel_; });
      if (cancel_ || parseNext_ == tail_) return;
      b = &ring_[parseNext_++ % kBlocks];
    }
    for (std::size_t i = 0; i < b->count; ++i) {
      Parsed& f = b->parsed[i];
      f.result = parseStlFacet(b->texts[i], f.p, f.normal, f.stopLine);
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      b->ready = true;
    }
    changed_.notify_all();
  }
}

int StlPipeline::next(Point p[3], Point& normal, long long& stopLine) {
  if (taking_ == nullptr || next_ == taking_->count) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (taking_ != nullptr) {
      // The block taken is free again for the scan.
      ++head_;
      taking_ = nullptr;
      changed_.notify_all();
    }
    changed_.wait(lock,
                  [this] { return (head_ < tail_ && ring_[head_ % kBlocks].ready) || (scanned_ && head_ == tail_); });
    if (head_ == tail_) {
      stopLine = 0;
      return 0;
    }
    taking_ = &ring_[head_ % kBlocks];
    next_ = 0;
  }
  const Parsed& f = taking_->parsed[next_++];
  stopLine = f.stopLine;
  if (f.result != 0) {
    p[0] = f.p[0];
    p[1] = f.p[1];
    p[2] = f.p[2];
    normal = f.normal;
  }
  return f.result;
}

}  // namespace meshthin
