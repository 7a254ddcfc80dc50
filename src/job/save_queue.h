// Finishing converted files off the worker thread: each temporary file is
// synced to the device and then renamed over its target. Syncing a batch of
// files at once costs little more than syncing one, and the worker converts
// the next files meanwhile.
#ifndef QUORVEL_JOB_SAVE_QUEUE_H_
#define QUORVEL_JOB_SAVE_QUEUE_H_

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_system.h"

namespace quorvel {

struct PendingSave {
  std::unique_ptr<WritableFile> file;  // fully written, attributes set
  std::string target;                  // renamed over this path
  std::string displayPath;             // the path the job reports
  uint64_t bytes = 0;
};

struct SaveResult {
  std::string displayPath;
  Status status;
};

class SaveQueue {
 public:
  /// At most `maxPending` files and about `maxPendingBytes` wait at a time;
  /// Submit blocks beyond that.
  SaveQueue(FileSystem* fs, size_t maxPending = 64, uint64_t maxPendingBytes = 64u << 20);
  /// Finishes every submitted file, then stops.
  ~SaveQueue();
  SaveQueue(const SaveQueue&) = delete;
  SaveQueue& operator=(const SaveQueue&) = delete;

  void Submit(PendingSave save);
  /// The results that are ready, in submission order; does not wait.
  std::vector<SaveResult> TakeResults();
  /// Waits until every submitted file is finished and returns the results.
  std::vector<SaveResult> Drain();
  /// Files submitted whose results have not been taken.
  size_t outstanding() const;

 private:
  void Run();

  FileSystem* fs_;
  const size_t maxPending_;
  const uint64_t maxPendingBytes_;

  mutable std::mutex mu_;
  std::condition_variable wake_;     // the saver: work or stop
  std::condition_variable changed_;  // submitters and drainers: room or results
  std::deque<PendingSave> pending_;
  uint64_t pendingBytes_ = 0;
  size_t inWork_ = 0;
  std::vector<SaveResult> results_;
  size_t outstanding_ = 0;
  bool stopping_ = false;
  std::thread saver_;
};

}  // namespace quorvel

#endif  // QUORVEL_JOB_SAVE_QUEUE_H_
