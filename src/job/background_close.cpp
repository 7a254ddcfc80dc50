#include "job/background_close.h"

#include <algorithm>

namespace quorvel {

BackgroundCloser::BackgroundCloser(size_t threads, size_t maxWaiting) : maxWaiting_(std::max<size_t>(1, maxWaiting)) {
  for (size_t i = 0; i < std::max<size_t>(1, threads); ++i) threads_.emplace_back([this] { Run(); });
}

BackgroundCloser::~BackgroundCloser() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void BackgroundCloser::Close(std::unique_ptr<ReadableFile> file) {
  if (file == nullptr) return;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return waiting_.size() < maxWaiting_; });
    waiting_.push_back(std::move(file));
  }
  work_.notify_one();
}

void BackgroundCloser::Drain() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return waiting_.empty() && closing_ == 0; });
}

void BackgroundCloser::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
    if (waiting_.empty()) return;  // stopping, and nothing left
    std::unique_ptr<ReadableFile> file = std::move(waiting_.front());
    waiting_.pop_front();
    ++closing_;
    lock.unlock();
    file.reset();
    lock.lock();
    --closing_;
    changed_.notify_all();
  }
}

}  // namespace quorvel
