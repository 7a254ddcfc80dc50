// Closing replaced originals on threads of their own. The last close of a
// file whose name a save gave to its new text frees the old text's space;
// where the device is told of every freed block at once (a file system
// mounted with `discard` and no journal), that close waits for the device,
// a few milliseconds per file, which the thread that converts files should
// not wait for.
#ifndef QUORVEL_JOB_BACKGROUND_CLOSE_H_
#define QUORVEL_JOB_BACKGROUND_CLOSE_H_

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/file_system.h"

namespace quorvel {

class BackgroundCloser {
 public:
  /// The closes that measured best side by side where each waits for the
  /// device (32 against 15, 64 or 128).
  static constexpr size_t kThreads = 32;

  /// At most `maxWaiting` files (each an open descriptor) wait for a thread,
  /// or one batch of any size; Close blocks beyond that. The threads, up to
  /// `threads`, start as batches find none free.
  explicit BackgroundCloser(size_t threads = kThreads, size_t maxWaiting = 256);
  /// Closes every file it took, then ends its threads.
  ~BackgroundCloser();
  BackgroundCloser(const BackgroundCloser&) = delete;
  BackgroundCloser& operator=(const BackgroundCloser&) = delete;

  /// Takes `file` to close it soon; null is ignored.
  void Close(std::unique_ptr<ReadableFile> file);
  /// Takes all of `files` (nulls ignored), closed one after another by one
  /// thread: a thread is woken once for a batch.
  void CloseAll(std::vector<std::unique_ptr<ReadableFile>>& files);
  /// Waits until every file taken so far is closed.
  void Drain();

 private:
  void Run();

  const size_t maxThreads_;
  const size_t maxWaiting_;
  std::mutex mutex_;
  std::condition_variable work_;     // a file to close, or the end
  std::condition_variable changed_;  // room in the queue, or a close done
  std::deque<std::vector<std::unique_ptr<ReadableFile>>> waiting_;
  size_t waitingFiles_ = 0;
  size_t closing_ = 0;  // batches being closed now
  size_t idle_ = 0;     // threads waiting for a batch
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace quorvel

#endif  // QUORVEL_JOB_BACKGROUND_CLOSE_H_
