// Syncing converted files off the worker thread. The worker writes each
// temporary file and submits it; a syncer thread brings the data of a batch
// of files to the device together and hands them back, in submission order,
// for the worker to rename. The renames stay on the worker so that one
// thread alone changes the folders: two threads creating and renaming in the
// same folder only wait for each other's locks.
#ifndef QUORVEL_JOB_SAVE_QUEUE_H_
#define QUORVEL_JOB_SAVE_QUEUE_H_

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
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
  /// The file being replaced, held open until after the rename, so that the
  /// rename only changes names and the old content is freed at the close.
  std::unique_ptr<ReadableFile> replaced;
  /// Set by the queue: whether the data reached the device, and the file
  /// was closed.
  Status synced;
};

class SaveQueue {
 public:
  /// At most `maxPending` files and about `maxPendingBytes` wait at a time;
  /// Submit blocks beyond that.
  explicit SaveQueue(size_t maxPending = 128, uint64_t maxPendingBytes = 64u << 20);
  /// Syncs every submitted file, then stops.
  ~SaveQueue();
  SaveQueue(const SaveQueue&) = delete;
  SaveQueue& operator=(const SaveQueue&) = delete;

  void Submit(PendingSave save);
  /// The files synced (or failed) so far, in submission order; no waiting.
  std::vector<PendingSave> TakeSynced();
  /// Waits until every submitted file is synced and returns them.
  std::vector<PendingSave> Drain();
  /// Files submitted and not yet taken back.
  size_t outstanding() const;

  /// Batches of at least this many files on one device are synced with one
  /// sync of their file system.
  static constexpr size_t kFileSystemSyncMin = 8;

 private:
  void Run();
  static void SyncBatch(std::vector<PendingSave*>& batch);
  std::vector<PendingSave> TakeReadyLocked();

  const size_t maxPending_;
  const uint64_t maxPendingBytes_;

  mutable std::mutex mu_;
  std::condition_variable wake_;     // the syncer: work or stop
  std::condition_variable changed_;  // submitters and drainers: room or results
  std::deque<std::pair<uint64_t, PendingSave>> pending_;
  uint64_t waitingBytes_ = 0;  // of the files pending or in work
  size_t inWork_ = 0;
  uint64_t nextSubmitted_ = 0;
  uint64_t nextReported_ = 0;
  std::map<uint64_t, PendingSave> done_;  // synced, by submission number
  bool stopping_ = false;
  std::thread syncer_;
};

}  // namespace quorvel

#endif  // QUORVEL_JOB_SAVE_QUEUE_H_
