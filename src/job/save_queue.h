// Saving converted files off the worker thread, in submission order. A saver
// thread writes small outputs (held in memory) into temporary files in their
// targets' folders, brings the data of a whole batch to the device together,
// and commits each over its target through the folder's handle (SaveFolder).
// Only the saver names files in the folders, while the worker reads and
// converts the next files.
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
#include "platform/save_folder.h"

namespace quorvel {

struct PendingSave {
  /// Either a temporary file, fully written with its attributes set, or the
  /// whole output in `content` for the saver to write.
  std::unique_ptr<WritableFile> file;
  std::string content;
  /// The target's folder, held since the original was opened, and the name
  /// in it that the new file takes.
  std::shared_ptr<SaveFolder> folder;
  std::string name;
  std::string displayPath;  // the path the job reports
  /// The original's owner and rights, for a temporary file that the saver
  /// makes; and its last-write time when `restoreTime`.
  FileInfo original;
  bool restoreTime = false;
  /// The file that was read, held open until after the rename: it must not
  /// have changed since (the commit's check), and the rename then only
  /// changes names; an old content is freed at the close.
  std::unique_ptr<ReadableFile> source;
  /// Whether `name` is the source itself (overwrite mode) and must still be.
  bool replacesSource = false;
  /// The converted text is the text that was read (it is saved all the same).
  bool unchanged = false;
  /// Set by the queue: the outcome of the save.
  Status status;
  /// A file that failed before it could be saved passes through the queue
  /// with the reason here, so that failures are reported in file order.
  std::string failure;

  uint64_t bytes() const { return content.size() + (file != nullptr ? 1u : 0u); }
};

class SaveQueue {
 public:
  /// At most `maxPending` files and about `maxPendingBytes` of outputs held
  /// in memory wait at a time; Submit blocks beyond that.
  explicit SaveQueue(size_t maxPending = 128, uint64_t maxPendingBytes = 32u << 20);
  /// Saves every submitted file, then stops.
  ~SaveQueue();
  SaveQueue(const SaveQueue&) = delete;
  SaveQueue& operator=(const SaveQueue&) = delete;

  void Submit(PendingSave save);
  /// The files saved (or failed) so far, in submission order; no waiting.
  std::vector<PendingSave> TakeDone();
  /// Waits until every submitted file is saved and returns them.
  std::vector<PendingSave> Drain();
  /// Files submitted and not yet taken back.
  size_t outstanding() const;

  /// Batches of at least this many files on one device are synced with one
  /// sync of their file system.
  static constexpr size_t kFileSystemSyncMin = 8;

 private:
  void Run();
  void SaveBatch(std::vector<PendingSave>& batch);

  const size_t maxPending_;
  const uint64_t maxPendingBytes_;

  mutable std::mutex mu_;
  std::condition_variable wake_;     // the saver: work or stop
  std::condition_variable changed_;  // submitters and drainers: room or results
  // One saver takes the pending files in order, so they come out in order.
  std::deque<PendingSave> pending_;
  uint64_t waitingBytes_ = 0;  // of the files pending or in work
  size_t inWork_ = 0;
  std::vector<PendingSave> done_;  // saved, not yet taken back
  bool stopping_ = false;
  std::thread saver_;
};

}  // namespace quorvel

#endif  // QUORVEL_JOB_SAVE_QUEUE_H_
