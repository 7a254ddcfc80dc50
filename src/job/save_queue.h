// Saving converted files off the worker thread. Several saver threads share
// the work, runs of files in turn: each writes small outputs (held in
// memory) into temporary files in their targets' folders, syncs its batch
// together (batch_sync.h; never the whole file system), and commits each over
// its target through the folder's handle (SaveFolder). The results come back
// in submission order, whichever saver finished first. The originals that
// the saves replaced are closed on threads of their own (BackgroundCloser),
// so that the kernel's freeing of them does not hold up the next results.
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

#include "job/background_close.h"
#include "platform/batch_sync.h"
#include "platform/file_system.h"
#include "platform/save_folder.h"

namespace quorvel {

struct PendingSave {
  PendingSave() = default;
  PendingSave(PendingSave&&) = default;
  PendingSave& operator=(PendingSave&&) = default;
  /// A temporary file never committed (the run stopped first) is removed.
  ~PendingSave();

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

/// Whether a save failed for want of room on the device (or in the quota).
bool isNoRoom(const Status& s);

/// Gives an output held in memory its temporary file, with the original's
/// rights (and its time when asked), and lets the text go; the file is
/// synced and committed later, as one made while converting is.
Status writeOut(PendingSave& save);

/// How a pool of `threads` threads saves small files: `files` a run, and
/// `held` runs that each thread keeps under way (synced) while it converts
/// the next one. The runs share the syncs in flight over all threads that
/// the journal takes (`inFlight`, journal_limit.h), at least 16 files a run,
/// within the open-file limit, raised as far as it goes, with the source and
/// the new file of each open at once. Up to three runs under way kept 20,000
/// small files on ext4 with a 1 GiB journal 15 % faster than one (0.48 s
/// against 0.56 s): a run waits for two commits of the journal, and
/// converting a run takes a fraction of one. More syncs in flight than the
/// journal takes slow it down many times over, so the runs share them.
struct SaveRuns {
  size_t files = 1;
  size_t held = 0;
};
SaveRuns planSaveRuns(size_t threads, size_t inFlight);

/// Saves every file of `batch` as a saver of the queue does: outputs held in
/// memory get their temporary files, all of the batch are synced together,
/// then each is committed over its target. With `againWhenFull`, an output
/// held in memory that found no room on the device is saved again alone,
/// once the originals of the others' saves were let go. Each save's status
/// tells how it went; its folder and file are let go, its original (source)
/// is kept unless the batch had to make room.
void saveTogether(const std::vector<PendingSave*>& batch, bool againWhenFull = false);

/// A batch of saves whose syncs are under way (startSavingRun).
struct SavesInFlight {
  std::vector<PendingSave*> batch;
  std::vector<bool> inMemory;        // of each save: its output was held in memory
  std::vector<PendingSave*> owners;  // of each file synced
  std::unique_ptr<SyncsInFlight> syncs;
  bool againWhenFull = false;
};

/// saveTogether(run, againWhenFull) for the run of files that one thread
/// converted, in two steps, so that the thread can convert its next runs
/// while the device writes this one: startSavingRun writes what is held in
/// memory and starts the syncs, finishSavingRun does the rest. The originals
/// that the saves replaced go to `closer`, which frees their space off that
/// thread (with no closer they stay with their saves).
SavesInFlight startSavingRun(const std::vector<PendingSave*>& run);
void finishSavingRun(SavesInFlight& saves, BackgroundCloser* closer);

/// The runs each thread of a pool has begun to save, oldest first.
class BegunSaves {
 public:
  explicit BegunSaves(size_t threads = 0) : threads_(threads) {}
  void add(size_t worker, SavesInFlight saves) { threads_[worker].push_back(std::move(saves)); }
  SavesInFlight takeOldest(size_t worker) {
    SavesInFlight saves = std::move(threads_[worker].front());
    threads_[worker].pop_front();
    return saves;
  }

 private:
  std::vector<std::deque<SavesInFlight>> threads_;
};

class SaveQueue {
 public:
  /// The savers of a job by default.
  static constexpr size_t kSavers = 4;
  /// Files submitted one after another that go to the same saver.
  static constexpr uint64_t kRun = 32;

  /// At most `maxPending` files (submitted and not yet reportable in order)
  /// and about `maxPendingBytes` of outputs held in memory wait at a time;
  /// Submit blocks beyond that. `savers` threads save (at least one).
  explicit SaveQueue(size_t maxPending = 128, uint64_t maxPendingBytes = 32u << 20, size_t savers = kSavers);
  /// Saves every submitted file, closes every held original, then stops.
  ~SaveQueue();
  SaveQueue(const SaveQueue&) = delete;
  SaveQueue& operator=(const SaveQueue&) = delete;

  void Submit(PendingSave save);
  /// The files saved (or failed) so far whose earlier files are all done,
  /// in submission order; no waiting.
  std::vector<PendingSave> TakeDone();
  /// Waits until every submitted file is saved and returns them.
  std::vector<PendingSave> Drain();
  /// Files submitted and not yet taken back.
  size_t outstanding() const;

 private:
  struct Lane {
    std::deque<std::pair<uint64_t, PendingSave>> pending;
    std::condition_variable wake;
    std::thread thread;
  };

  void Run(Lane& lane);
  void SaveBatch(std::vector<PendingSave>& batch);
  /// Moves what is finished in order from finished_ to done_.
  void PublishLocked();
  size_t LaneOf(uint64_t seq) const;

  const size_t maxPending_;
  const uint64_t maxPendingBytes_;

  mutable std::mutex mu_;
  std::condition_variable changed_;  // submitters and drainers: room or results
  std::vector<std::unique_ptr<Lane>> lanes_;
  uint64_t nextSeq_ = 0;     // of the next submission
  uint64_t published_ = 0;   // every file before this one is in done_ or taken
  uint64_t waitingBytes_ = 0;  // of the files pending or in work
  std::map<uint64_t, PendingSave> finished_;  // saved, waiting for earlier ones
  std::vector<PendingSave> done_;  // saved in order, not yet taken back
  bool stopping_ = false;

  // Closes the originals once their saves are reported; at most 64 wait,
  // so that the descriptors held stay well under the usual limit of 1024.
  std::unique_ptr<BackgroundCloser> closer_ = std::make_unique<BackgroundCloser>(BackgroundCloser::kThreads, 64);
};

}  // namespace quorvel

#endif  // QUORVEL_JOB_SAVE_QUEUE_H_
