#include "job/parallel_files.h"

#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace quorvel {
namespace {

bool stopped(const ParallelFilesOptions& options) {
  return options.stop != nullptr && options.stop->load(std::memory_order_relaxed);
}

size_t batchOf(const ParallelFilesOptions& options) { return std::max<size_t>(1, options.batch); }

// Converts the items first to first + n - 1 (all of them, so that every
// taken item has a result; a stopped run gives empty ones fast).
std::vector<FileConversion> convertRun(const ParallelFilesOptions& options, const FileWork& work, size_t worker,
                                       size_t first, size_t n) {
  std::vector<FileConversion> results;
  results.reserve(n);
  for (size_t i = first; i < first + n; ++i) results.push_back(stopped(options) ? FileConversion{} : work(worker, i));
  if (options.batchDone) options.batchDone(worker, first, results);
  return results;
}

// A run converted and begun (batchDone) whose finish (batchFinish) waits.
struct BegunRun {
  size_t first = 0;
  std::vector<FileConversion> results;
};

void finishRun(const ParallelFilesOptions& options, size_t worker, BegunRun& run) {
  if (options.batchFinish) options.batchFinish(worker, run.first, run.results);
}

// The begun runs a thread keeps before it finishes the oldest.
size_t heldOf(const ParallelFilesOptions& options) { return options.batchFinish ? options.runsHeld : 0; }

size_t runOnCaller(size_t count, const ParallelFilesOptions& options, const FileWork& work,
                   const FileDelivery& deliver) {
  size_t delivered = 0;
  std::deque<BegunRun> begun;
  bool delivering = true;
  // Finishes the oldest begun run and delivers it, until delivery stops
  // (later runs are finished and not told: their saves are made).
  auto deliverOldest = [&] {
    BegunRun run = std::move(begun.front());
    begun.pop_front();
    finishRun(options, 0, run);
    for (size_t k = 0; k < run.results.size() && delivering; ++k) {
      ++delivered;
      delivering = deliver(run.first + k, run.results[k]);
    }
  };
  for (size_t first = 0; first < count && !stopped(options) && delivering; first += batchOf(options)) {
    const size_t n = std::min(batchOf(options), count - first);
    begun.push_back(BegunRun{first, convertRun(options, work, 0, first, n)});
    while (begun.size() > heldOf(options)) deliverOldest();
  }
  while (!begun.empty()) deliverOldest();
  return delivered;
}

// The items are taken in order by whichever thread is free; finished results
// wait in their slot until every earlier one has been delivered. The list
// may still grow while the first items are converted (`lister`).
class OrderedPool {
 public:
  OrderedPool(const ParallelFilesOptions& options, const FileWork& work, size_t slots)
      : options_(options),
        work_(work),
        // Taken items lie within `ahead` plus one run of the first item not
        // delivered: a window of slots serves the whole list.
        slots_(std::min(slots, std::max<size_t>(1, options.ahead) + batchOf(options))) {}

  // A list of `count` items, all known.
  size_t run(size_t count, const FileDelivery& deliver) {
    listed_ = count;
    complete_ = true;
    return run(std::min(options_.jobs, count), nullptr, deliver);
  }
  size_t run(const ItemLister& lister, const FileDelivery& deliver) { return run(options_.jobs, &lister, deliver); }

 private:
  size_t run(size_t jobs, const ItemLister* lister, const FileDelivery& deliver) {
    std::vector<std::thread> threads;
    for (size_t w = 0; w < jobs; ++w) threads.emplace_back([this, w] { workLoop(w); });
    std::thread listing;
    if (lister != nullptr) listing = std::thread([this, lister] { list(*lister); });
    size_t delivered = 0;
    for (size_t i = 0;; ++i) {
      std::unique_lock<std::mutex> lock(mutex_);
      std::optional<FileConversion>& slot = slotOf(i);
      ready_.wait(lock, [&] {
        return slot.has_value() || (stopped(options_) && next_ <= i) || (complete_ && i >= listed_);
      });
      if (!slot) break;  // stopped before item i was taken, or the list ended
      FileConversion result = std::move(*slot);
      slot.reset();
      delivered_ = i + 1;
      // A waiting worker is woken when a run may begin (one worker, not all
      // of them), not for every item delivered.
      const bool wake = waitingForRoom_ > 0 && canTake();
      lock.unlock();
      if (wake) room_.notify_one();
      ++delivered;
      if (!deliver(i, result)) break;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      finished_ = true;
    }
    room_.notify_all();
    for (std::thread& t : threads) t.join();
    if (listing.joinable()) listing.join();
    return delivered;
  }

  void list(const ItemLister& lister) {
    lister([this](size_t count) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (finished_ || stopped(options_)) return false;
        listed_ = count;
      }
      // A worker may wait for a whole run to be listed.
      if (count % batchOf(options_) == 0) room_.notify_all();
      return true;
    });
    {
      std::lock_guard<std::mutex> lock(mutex_);
      complete_ = true;
    }
    room_.notify_all();
    ready_.notify_all();
  }

  // Whether a worker may take items now: a whole run of them is listed (or
  // the rest of a complete list), within `ahead` of the delivered ones.
  bool canTake() const {
    return next_ < delivered_ + options_.ahead &&
           (next_ + batchOf(options_) <= listed_ || (complete_ && next_ < listed_));
  }
  bool noneLeft() const { return complete_ && next_ >= listed_; }

  void workLoop(size_t worker) {
    std::deque<BegunRun> begun;
    for (;;) {
      size_t i = 0, n = 0;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        // A begun run is finished before the thread waits: the caller may
        // wait for one of its items.
        if (!begun.empty() && !(finished_ || noneLeft() || stopped(options_) || canTake())) {
          lock.unlock();
          publishAll(worker, begun);
          lock.lock();
        }
        ++waitingForRoom_;
        room_.wait(lock, [&] { return finished_ || noneLeft() || stopped(options_) || canTake(); });
        --waitingForRoom_;
        if (finished_ || noneLeft() || stopped(options_)) {
          lock.unlock();
          publishAll(worker, begun);
          // Wakes the delivering thread that waits for an item never taken.
          ready_.notify_all();
          return;
        }
        i = next_;
        n = std::min(batchOf(options_), listed_ - i);
        next_ += n;
      }
      begun.push_back(BegunRun{i, convertRun(options_, work_, worker, i, n)});
      while (begun.size() > heldOf(options_)) {
        publish(worker, begun.front());
        begun.pop_front();
      }
    }
  }
  void publishAll(size_t worker, std::deque<BegunRun>& begun) {
    for (BegunRun& run : begun) publish(worker, run);
    begun.clear();
  }

  // Finishes a run and puts its results in their slots.
  void publish(size_t worker, BegunRun& run) {
    finishRun(options_, worker, run);
    const size_t i = run.first, n = run.results.size();
    bool awaited = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (size_t k = 0; k < n; ++k) slotOf(i + k) = std::move(run.results[k]);
      awaited = i <= delivered_ && delivered_ < i + n;  // holds the item the caller waits for
    }
    if (awaited) ready_.notify_one();
  }

  const ParallelFilesOptions& options_;
  const FileWork& work_;
  std::mutex mutex_;
  std::condition_variable ready_;  // a slot was filled, a worker ended, or the list is complete
  std::condition_variable room_;   // a result was delivered, items were listed, or the run ended
  std::optional<FileConversion>& slotOf(size_t i) { return slots_[i % slots_.size()]; }

  std::vector<std::optional<FileConversion>> slots_;  // a window over the items
  size_t listed_ = 0;     // items in the list so far
  bool complete_ = false;  // no more will be listed
  size_t next_ = 0;       // the first item not yet taken
  size_t delivered_ = 0;  // items handed to the caller
  size_t waitingForRoom_ = 0;  // workers waiting for the window to move
  bool finished_ = false;
};

}  // namespace

size_t runInOrder(size_t count, const ParallelFilesOptions& options, const FileWork& work,
                  const FileDelivery& deliver) {
  if (options.jobs <= 1 || count <= 1) return runOnCaller(count, options, work, deliver);
  return OrderedPool(options, work, count).run(count, deliver);
}

size_t runInOrderWhileListing(const ItemLister& lister, const ParallelFilesOptions& options, const FileWork& work,
                              const FileDelivery& deliver) {
  return OrderedPool(options, work, SIZE_MAX).run(lister, deliver);
}

size_t usableCores() {
  // Counted once: callers ask for every file.
  static const size_t cores = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) return static_cast<size_t>(std::max(1, CPU_COUNT(&set)));
    return static_cast<size_t>(std::max(1u, std::thread::hardware_concurrency()));
  }();
  return cores;
}

}  // namespace quorvel
