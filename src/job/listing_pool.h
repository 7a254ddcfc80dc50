// Work on a list while it is still being made, handed back in an order that
// is known only once the list is complete (a job sorts its list at the end).
// While the list grows, the pool's threads take runs of items in the order
// they were found; once it is complete, the items not yet taken in the
// order of delivery, within `ahead` of the one being delivered.
#ifndef QUORVEL_JOB_LISTING_POOL_H_
#define QUORVEL_JOB_LISTING_POOL_H_

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quorvel {

template <class Item, class Result>
class ListingPool {
 public:
  /// Works on `item` on the pool thread `worker` (0 to jobs - 1).
  using Work = std::function<Result(size_t worker, const Item& item)>;
  /// Sees the results of a run that one thread took, on that thread, before
  /// any of them is delivered: to finish them together.
  using RunDone = std::function<void(size_t worker, std::vector<Result>& results)>;
  /// Takes the result of item `index` (in the order items were added).
  using Delivery = std::function<void(size_t index, Result& result)>;

  struct Options {
    size_t jobs = 1;     // threads, at least one
    size_t batch = 1;    // items a thread takes at a time
    size_t ahead = 256;  // once the list is complete: runs begun beyond the one delivered
    /// Results that may wait while the list is still made (nothing is
    /// delivered until it is complete); the threads then wait.
    size_t heldWhileListing = 4096;
    /// A set flag: no more items are taken (those taken are finished).
    const std::atomic<bool>* stop = nullptr;
    RunDone runDone{};
    /// With it, runDone only begins to finish a run and runFinish completes
    /// it, on the same thread, before any of its items is delivered: after
    /// that thread has worked on and begun `runsHeld` more runs, or when it
    /// has none to take (the syncs of a run are then under way while the
    /// next ones are converted). Each thread finishes its runs in the order
    /// it began them.
    RunDone runFinish{};
    size_t runsHeld = 1;
  };

  ListingPool(Options options, Work work) : options_(std::move(options)), work_(std::move(work)) {
    options_.jobs = std::max<size_t>(1, options_.jobs);
    options_.batch = std::max<size_t>(1, options_.batch);
    options_.ahead = std::max(options_.ahead, options_.batch);
    for (size_t w = 0; w < options_.jobs; ++w) threads_.emplace_back([this, w] { workLoop(w); });
  }
  /// Takes no more items and waits for the runs in work.
  ~ListingPool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ending_ = true;
    }
    room_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  ListingPool(const ListingPool&) = delete;
  ListingPool& operator=(const ListingPool&) = delete;

  /// Adds an item to the list (from one thread).
  void add(Item item) {
    bool runReady = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      items_.push_back(std::make_unique<Item>(std::move(item)));
      taken_.push_back(false);
      runReady = (items_.size() - nextFound_) % options_.batch == 0 && waitingForRoom_ > 0;
    }
    if (runReady) room_.notify_one();
  }

  /// Completes the list and delivers every result on the calling thread in
  /// `order` (each item's index once). After a stop, the items never taken
  /// are passed over and every taken one is still delivered. Returns the
  /// number delivered.
  size_t deliverInOrder(std::vector<size_t> order, const Delivery& deliver) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      order_ = std::move(order);
      complete_ = true;
    }
    room_.notify_all();
    size_t delivered = 0;
    for (size_t k = 0; k < order_.size(); ++k) {
      const size_t i = order_[k];
      std::unique_lock<std::mutex> lock(mutex_);
      ready_.wait(lock, [&] { return held_.count(i) != 0 || (!taken_[i] && stopped()); });
      auto it = held_.find(i);
      deliveredUpTo_ = k + 1;
      // A waiting thread is woken when a run may begin, not for every item.
      const bool wake = waitingForRoom_ > 0 && nextOrdered_ < deliveredUpTo_ + options_.ahead;
      if (it == held_.end()) continue;  // stopped before it was taken
      Result result = std::move(it->second);
      held_.erase(it);
      lock.unlock();
      if (wake) room_.notify_one();
      deliver(i, result);
      ++delivered;
    }
    return delivered;
  }

 private:
  bool stopped() const { return options_.stop != nullptr && options_.stop->load(std::memory_order_relaxed); }

  // The items a thread may take now, marked as taken; none when it must wait.
  std::vector<std::pair<size_t, const Item*>> takeLocked() {
    std::vector<std::pair<size_t, const Item*>> run;
    if (!complete_) {
      // Whole runs only while the list grows: runs of the list's order are,
      // most often, files of one folder.
      if (items_.size() - nextFound_ < options_.batch || held_.size() + inWork_ >= options_.heldWhileListing) {
        return run;
      }
      for (size_t n = 0; n < options_.batch; ++n, ++nextFound_) {
        taken_[nextFound_] = true;
        run.emplace_back(nextFound_, items_[nextFound_].get());
      }
      return run;
    }
    // A whole run once its first item is within `ahead` of the one being
    // delivered: runs stay long while the delivery is slow.
    while (nextOrdered_ < order_.size() && taken_[order_[nextOrdered_]]) ++nextOrdered_;
    if (nextOrdered_ >= deliveredUpTo_ + options_.ahead) return run;
    while (run.size() < options_.batch && nextOrdered_ < order_.size()) {
      const size_t i = order_[nextOrdered_++];
      if (taken_[i]) continue;
      taken_[i] = true;
      run.emplace_back(i, items_[i].get());
    }
    return run;
  }

  bool noneLeftLocked() const { return complete_ && nextOrdered_ >= order_.size(); }

  // A run worked on and begun (runDone) that waits for runFinish.
  struct BegunRun {
    std::vector<std::pair<size_t, const Item*>> items;
    std::vector<Result> results;
  };

  void workLoop(size_t worker) {
    std::deque<BegunRun> begun;
    const size_t held = options_.runFinish ? options_.runsHeld : 0;
    for (;;) {
      std::vector<std::pair<size_t, const Item*>> run;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        // Begun runs are finished before the thread waits: the delivering
        // thread may wait for one of their items.
        if (!begun.empty()) {
          if (!(ending_ || stopped() || noneLeftLocked())) run = takeLocked();
          if (run.empty()) {
            lock.unlock();
            while (!begun.empty()) finishOldest(worker, begun);
            lock.lock();
          }
        }
        if (run.empty()) {
          ++waitingForRoom_;
          room_.wait(lock, [&] {
            if (ending_ || stopped() || noneLeftLocked()) return true;
            run = takeLocked();
            return !run.empty();
          });
          --waitingForRoom_;
        }
        if (run.empty()) {
          // The delivering thread may wait for an item that is now never taken.
          lock.unlock();
          ready_.notify_all();
          return;
        }
        inWork_ += run.size();
      }
      std::vector<Result> results;
      results.reserve(run.size());
      for (const auto& [index, item] : run) results.push_back(stopped() ? Result{} : work_(worker, *item));
      if (options_.runDone) options_.runDone(worker, results);
      begun.push_back(BegunRun{std::move(run), std::move(results)});
      while (begun.size() > held) finishOldest(worker, begun);
    }
  }

  void finishOldest(size_t worker, std::deque<BegunRun>& begun) {
    BegunRun& run = begun.front();
    if (options_.runFinish) options_.runFinish(worker, run.results);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (size_t k = 0; k < run.items.size(); ++k) {
        held_.emplace(run.items[k].first, std::move(run.results[k]));
        items_[run.items[k].first].reset();  // done with: a long list does not hold its items twice
      }
      inWork_ -= run.items.size();
    }
    begun.pop_front();
    ready_.notify_all();
  }

  Options options_;
  const Work work_;
  std::mutex mutex_;
  std::condition_variable ready_;  // a result is held, or a thread ended
  std::condition_variable room_;   // items were added or delivered, the list is complete, or the pool ends
  std::deque<std::unique_ptr<Item>> items_;  // each let go once worked on
  std::vector<bool> taken_;
  std::vector<size_t> order_;                // of delivery, once complete
  std::unordered_map<size_t, Result> held_;  // finished, not yet delivered
  size_t nextFound_ = 0;                     // while listing: the first item not taken
  size_t nextOrdered_ = 0;                   // once complete: the first place in order_ that may be untaken
  size_t deliveredUpTo_ = 0;                 // places in order_ delivered or passed over
  size_t inWork_ = 0;
  size_t waitingForRoom_ = 0;
  bool complete_ = false;
  bool ending_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace quorvel

#endif  // QUORVEL_JOB_LISTING_POOL_H_
