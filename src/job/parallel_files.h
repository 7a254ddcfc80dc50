// Work on a list of files spread over a few threads, with the results handed
// back in the order of the list: what a run prints stays the same whatever
// the number of threads, only the time changes.
#ifndef QUORVEL_JOB_PARALLEL_FILES_H_
#define QUORVEL_JOB_PARALLEL_FILES_H_

#include <atomic>
#include <cstddef>
#include <functional>
#include <vector>

#include "job/file_conversion.h"

namespace quorvel {

/// Converts item `index` on the pool thread `worker` (0 to jobs - 1), so
/// that each thread can keep its own filter chain.
using FileWork = std::function<FileConversion(size_t worker, size_t index)>;
/// Takes the result of item `index` on the calling thread; false stops the
/// run (no later item is delivered).
using FileDelivery = std::function<bool(size_t index, FileConversion& result)>;

/// Sees the results of a run of consecutive items (the first is `first`) on
/// the thread that converted them, before any of them is delivered: to
/// finish them together, such as one sync for all their saves.
using FileBatchDone = std::function<void(size_t worker, size_t first, std::vector<FileConversion>& results)>;

struct ParallelFilesOptions {
  size_t jobs = 1;  // threads; 1 runs everything on the calling thread
  /// How many items may be under way or wait beyond the one being
  /// delivered: bounds what finished items hold (a report's temporary
  /// files) while an early item is slow.
  size_t ahead = 256;
  /// A set flag stops the run between items.
  const std::atomic<bool>* stop = nullptr;
  /// Items a thread takes at a time (at least 1), seen by `batchDone`.
  size_t batch = 1;
  FileBatchDone batchDone{};
  /// With it, `batchDone` only begins to finish a run, and `batchFinish`
  /// completes it on the same thread before any of its items is delivered:
  /// after that thread has converted and begun `runsHeld` more runs, or
  /// when it has none to take. The syncs of one run are then under way while the
  /// next one is converted. Each thread begins and finishes its runs in the
  /// order it took them.
  FileBatchDone batchFinish{};
  /// With batchFinish: the begun runs a thread holds before it finishes the
  /// oldest (at least 1).
  size_t runsHeld = 1;
};

/// Runs `work` over the items 0 to count - 1 and `deliver` over their
/// results in that order. With one job the two alternate on the calling
/// thread. Returns the number of items delivered.
size_t runInOrder(size_t count, const ParallelFilesOptions& options, const FileWork& work,
                  const FileDelivery& deliver);

/// Makes the list of items while runInOrderWhileListing converts the first
/// ones: calls `listed(n)` whenever the list has grown to n items (items it
/// reports are never changed again) and returns once the list is complete, or
/// as soon as `listed` returns false (the run stopped).
using ItemLister = std::function<void(const std::function<bool(size_t listed)>& listed)>;

/// runInOrder over a list that `lister` makes, on a thread of its own, while
/// the pool's threads (options.jobs of them, at least one) convert the items
/// listed so far, a whole run (options.batch) at a time until the list is
/// complete.
size_t runInOrderWhileListing(const ItemLister& lister, const ParallelFilesOptions& options, const FileWork& work,
                              const FileDelivery& deliver);

/// The cores this process may run on (at least 1), as counted at the first
/// call.
size_t usableCores();

}  // namespace quorvel

#endif  // QUORVEL_JOB_PARALLEL_FILES_H_
