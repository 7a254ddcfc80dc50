// The engine under runInOrder (parallel_files.h), for any kind of result:
// items are worked on by a few threads and their results handed back in the
// order of the list.
#ifndef QUORVEL_JOB_ORDERED_POOL_H_
#define QUORVEL_JOB_ORDERED_POOL_H_

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace quorvel {

/// Works on item `index` on the pool thread `worker` (0 to jobs - 1), so
/// that each thread can keep its own filter chain.
template <class Result>
using WorkOf = std::function<Result(size_t worker, size_t index)>;
/// Takes the result of item `index` on the calling thread; false stops the
/// run (no later item is delivered).
template <class Result>
using DeliveryOf = std::function<bool(size_t index, Result& result)>;
/// Sees the results of a run of consecutive items (the first is `first`) on
/// the thread that made them, before any of them is delivered: to finish
/// them together, such as one sync for all their saves.
template <class Result>
using BatchDoneOf = std::function<void(size_t worker, size_t first, std::vector<Result>& results)>;

template <class Result>
struct OrderedRunOptions {
  size_t jobs = 1;  // threads; 1 runs everything on the calling thread
  /// How many items may be under way or wait beyond the one being
  /// delivered: bounds what finished items hold (a report's temporary
  /// files) while an early item is slow.
  size_t ahead = 256;
  /// A set flag stops the run between items.
  const std::atomic<bool>* stop = nullptr;
  /// Items a thread takes at a time (at least 1), seen by `batchDone`.
  size_t batch = 1;
  BatchDoneOf<Result> batchDone{};
};

/// Makes the list of items while a run works on the first ones: calls
/// `listed(n)` whenever the list has grown to n items (items it reports are
/// never changed again) and returns once the list is complete, or as soon as
/// `listed` returns false (the run stopped).
using ItemLister = std::function<void(const std::function<bool(size_t listed)>& listed)>;

namespace ordered_pool_detail {

template <class Result>
bool stopped(const OrderedRunOptions<Result>& options) {
  return options.stop != nullptr && options.stop->load(std::memory_order_relaxed);
}

template <class Result>
size_t batchOf(const OrderedRunOptions<Result>& options) {
  return std::max<size_t>(1, options.batch);
}

// Converts the items first to first + n - 1 (all of them, so that every
// taken item has a result; a stopped run gives empty ones fast).
template <class Result>
std::vector<Result> convertRun(const OrderedRunOptions<Result>& options, const WorkOf<Result>& work, size_t worker,
                               size_t first, size_t n) {
  std::vector<Result> results;
  results.reserve(n);
  for (size_t i = first; i < first + n; ++i) results.push_back(stopped(options) ? Result{} : work(worker, i));
  if (options.batchDone) options.batchDone(worker, first, results);
  return results;
}

template <class Result>
size_t runOnCaller(size_t count, const OrderedRunOptions<Result>& options, const WorkOf<Result>& work,
                   const DeliveryOf<Result>& deliver) {
  size_t delivered = 0;
  for (size_t first = 0; first < count && !stopped(options); first += batchOf(options)) {
    const size_t n = std::min(batchOf(options), count - first);
    std::vector<Result> results = convertRun(options, work, 0, first, n);
    for (size_t k = 0; k < n; ++k) {
      ++delivered;
      if (!deliver(first + k, results[k])) return delivered;
    }
  }
  return delivered;
}

// The items are taken in order by whichever thread is free; finished results
// wait in their slot until every earlier one has been delivered. The list
// may still grow while the first items are converted (`lister`).
template <class Result>
class OrderedPool {
 public:
  OrderedPool(const OrderedRunOptions<Result>& options, const WorkOf<Result>& work, size_t slots)
      : options_(options),
        work_(work),
        // Taken items lie within `ahead` plus one run of the first item not
        // delivered: a window of slots serves the whole list.
        slots_(std::min(slots, std::max<size_t>(1, options.ahead) + batchOf(options))) {}

  // A list of `count` items, all known.
  size_t run(size_t count, const DeliveryOf<Result>& deliver) {
    listed_ = count;
    complete_ = true;
    return run(std::min(options_.jobs, count), nullptr, deliver);
  }
  size_t run(const ItemLister& lister, const DeliveryOf<Result>& deliver) {
    return run(options_.jobs, &lister, deliver);
  }

 private:
  size_t run(size_t jobs, const ItemLister* lister, const DeliveryOf<Result>& deliver) {
    std::vector<std::thread> threads;
    for (size_t w = 0; w < jobs; ++w) threads.emplace_back([this, w] { workLoop(w); });
    std::thread listing;
    if (lister != nullptr) listing = std::thread([this, lister] { list(*lister); });
    size_t delivered = 0;
    for (size_t i = 0;; ++i) {
      std::unique_lock<std::mutex> lock(mutex_);
      std::optional<Result>& slot = slotOf(i);
      ready_.wait(lock,
                  [&] { return slot.has_value() || (stopped(options_) && next_ <= i) || (complete_ && i >= listed_); });
      if (!slot) break;  // stopped before item i was taken, or the list ended
      Result result = std::move(*slot);
      slot.reset();
      delivered_ = i + 1;
      // One more item may be taken: one worker is woken, not all of them.
      const bool full = waitingForRoom_ > 0;
      lock.unlock();
      if (full) room_.notify_one();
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
    for (;;) {
      size_t i = 0, n = 0;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        ++waitingForRoom_;
        room_.wait(lock, [&] { return finished_ || noneLeft() || stopped(options_) || canTake(); });
        --waitingForRoom_;
        if (finished_ || noneLeft() || stopped(options_)) {
          // Wakes the delivering thread that waits for an item never taken.
          lock.unlock();
          ready_.notify_all();
          return;
        }
        i = next_;
        n = std::min(batchOf(options_), listed_ - i);
        next_ += n;
      }
      std::vector<Result> results = convertRun(options_, work_, worker, i, n);
      bool awaited = false;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        for (size_t k = 0; k < n; ++k) slotOf(i + k) = std::move(results[k]);
        awaited = i <= delivered_ && delivered_ < i + n;  // holds the item the caller waits for
      }
      if (awaited) ready_.notify_one();
    }
  }

  const OrderedRunOptions<Result>& options_;
  const WorkOf<Result>& work_;
  std::mutex mutex_;
  std::condition_variable ready_;  // a slot was filled, a worker ended, or the list is complete
  std::condition_variable room_;   // a result was delivered, items were listed, or the run ended
  std::optional<Result>& slotOf(size_t i) { return slots_[i % slots_.size()]; }

  std::vector<std::optional<Result>> slots_;  // a window over the items
  size_t listed_ = 0;                         // items in the list so far
  bool complete_ = false;                     // no more will be listed
  size_t next_ = 0;                           // the first item not yet taken
  size_t delivered_ = 0;                      // items handed to the caller
  size_t waitingForRoom_ = 0;                 // workers waiting for the window to move
  bool finished_ = false;
};

}  // namespace ordered_pool_detail

/// Runs `work` over the items 0 to count - 1 and `deliver` over their
/// results in that order. With one job the two alternate on the calling
/// thread. Returns the number of items delivered. A Result is default
/// constructible (the result of an item a stopped run never worked on).
template <class Result>
size_t runInOrderOf(size_t count, const OrderedRunOptions<Result>& options, const WorkOf<Result>& work,
                    const DeliveryOf<Result>& deliver) {
  if (options.jobs <= 1 || count <= 1) return ordered_pool_detail::runOnCaller(count, options, work, deliver);
  return ordered_pool_detail::OrderedPool<Result>(options, work, count).run(count, deliver);
}

/// runInOrderOf over a list that `lister` makes, on a thread of its own,
/// while the pool's threads (options.jobs of them, at least one) work on the
/// items listed so far, a whole run (options.batch) at a time until the list
/// is complete.
template <class Result>
size_t runInOrderWhileListingOf(const ItemLister& lister, const OrderedRunOptions<Result>& options,
                                const WorkOf<Result>& work, const DeliveryOf<Result>& deliver) {
  return ordered_pool_detail::OrderedPool<Result>(options, work, SIZE_MAX).run(lister, deliver);
}

}  // namespace quorvel

#endif  // QUORVEL_JOB_ORDERED_POOL_H_
