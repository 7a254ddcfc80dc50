/*
 * Queues batches of files under one mutex and lets worker threads close them. CloseAll blocks
 * while the queue is full, adds its batch and starts a thread when too few are idle; Run takes
 * batches off the front and closes them unlocked. The counters tell CloseAll when there is room
 * and Drain when nothing is left.
 */
#include "job/background_close.h"

#include <algorithm>

#include "platform/call_batch.h"

namespace quorvel {

BackgroundCloser::BackgroundCloser(size_t threads, size_t maxWaiting)
    : maxThreads_(std::max<size_t>(1, threads)), maxWaiting_(std::max<size_t>(1, maxWaiting)) {}

BackgroundCloser::~BackgroundCloser() {
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    // Moved out so that the joins below run without the mutex, which the workers need in order to
    // finish.
    threads = std::move(threads_);
  }
  work_.notify_all();
  for (std::thread& t : threads) t.join();
}

void BackgroundCloser::Close(std::unique_ptr<ReadableFile> file) {
  std::vector<std::unique_ptr<ReadableFile>> one;
  one.push_back(std::move(file));
  CloseAll(one);
}

void BackgroundCloser::CloseAll(std::vector<std::unique_ptr<ReadableFile>>& files) {
  std::vector<std::unique_ptr<ReadableFile>> batch;
  for (std::unique_ptr<ReadableFile>& file : files) {
    if (file != nullptr) batch.push_back(std::move(file));
  }
  files.clear();
  if (batch.empty()) return;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // An empty queue admits a batch of any size: with a limit of 2, a batch of 5 could otherwise
    // never enter.
    changed_.wait(lock, [&] { return waitingFiles_ == 0 || waitingFiles_ + batch.size() <= maxWaiting_; });
    waitingFiles_ += batch.size();
    waiting_.push_back(std::move(batch));
    // A thread more only when none is free: a run of one file starts one.
    if (idle_ < waiting_.size() && threads_.size() < maxThreads_) threads_.emplace_back([this] { Run(); });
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
    ++idle_;
    work_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
    --idle_;
    // Stopping alone does not end a thread; while batches remain it goes on taking them, which is
    // how the destructor gets everything closed.
    if (waiting_.empty()) return;  // stopping, and nothing left
    std::vector<std::unique_ptr<ReadableFile>> batch = std::move(waiting_.front());
    waiting_.pop_front();
    waitingFiles_ -= batch.size();
    // Raised under the same lock that took the batch off, so Drain cannot find the queue empty and
    // closing_ at 0 while these files are open.
    ++closing_;
    lock.unlock();
    // The batch's descriptors are closed together; a file that keeps its own
    // closes it when it goes.
    CallBatch closes;
    for (std::unique_ptr<ReadableFile>& file : batch) {
      if (const int fd = file->ReleaseDescriptor(); fd >= 0) closes.close(fd);
    }
    batch.clear();
    closes.run();
    lock.lock();
    --closing_;
    changed_.notify_all();
  }
}

}  // namespace quorvel
