#include "job/listing_pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using Pool = ListingPool<int, std::string>;

// Waits up to two seconds for `done`.
bool eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return done();
}

// Every item is worked on once and delivered once, in the order given at
// the end, whatever the threads, runs and order; each run is finished on
// its own thread before any of its items is delivered. With runFinish, a
// thread finishes its runs in the order it began them, `held` runs later.
TEST(ListingPoolTest, DeliversEveryItemOnceInTheOrderGivenAtTheEnd) {
  struct Case {
    size_t items, jobs, batch, ahead, held;  // held 0: runDone finishes each run
  };
  for (const Case& c : {Case{0, 3, 4, 8, 0}, Case{1, 1, 1, 1, 0}, Case{203, 4, 16, 32, 0}, Case{1000, 8, 7, 20, 0},
                        Case{50, 1, 4, 8, 1}, Case{203, 4, 16, 32, 1}, Case{1000, 8, 7, 20, 2}}) {
    SCOPED_TRACE(testing::Message() << c.items << " items, " << c.jobs << " jobs, " << c.held << " held");
    std::mutex mutex;
    std::vector<int> worked(c.items, 0);
    std::vector<bool> finished(c.items, false);
    std::vector<std::vector<std::string>> begun(c.jobs);  // of each thread: the first item of each run
    std::vector<size_t> finishedRuns(c.jobs, 0);
    bool wrongOrder = false, overlapped = false;
    auto finish = [&](std::vector<std::string>& results) {
      for (std::string& r : results) {
        finished[std::stoul(r)] = true;
        r += " done";
      }
    };
    Pool::Options options{.jobs = c.jobs, .batch = c.batch, .ahead = c.ahead};
    options.runDone = [&](size_t worker, std::vector<std::string>& results) {
      std::lock_guard<std::mutex> lock(mutex);
      if (c.held == 0) return finish(results);
      begun[worker].push_back(results.empty() ? "" : results.front());
    };
    if (c.held > 0) {
      options.runsHeld = c.held;
      options.runFinish = [&](size_t worker, std::vector<std::string>& results) {
        std::lock_guard<std::mutex> lock(mutex);
        const size_t k = finishedRuns[worker]++;
        wrongOrder = wrongOrder || k >= begun[worker].size() || begun[worker][k] != results.front();
        overlapped = overlapped || begun[worker].size() > k + c.held;
        finish(results);
      };
    }
    Pool pool(options, [&](size_t worker, const int& item) {
      EXPECT_LT(worker, c.jobs);
      std::lock_guard<std::mutex> lock(mutex);
      ++worked[item];
      return std::to_string(item);
    });
    for (size_t i = 0; i < c.items; ++i) pool.add(static_cast<int>(i));
    std::vector<size_t> order(c.items);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    std::vector<size_t> delivered;
    const size_t n = pool.deliverInOrder(order, [&](size_t index, std::string& r) {
      std::lock_guard<std::mutex> lock(mutex);
      EXPECT_TRUE(finished[index]);
      EXPECT_EQ(r, std::to_string(index) + " done");
      delivered.push_back(index);
    });
    EXPECT_EQ(n, c.items);
    EXPECT_EQ(delivered, order);
    EXPECT_TRUE(std::all_of(worked.begin(), worked.end(), [](int w) { return w == 1; }));
    EXPECT_FALSE(wrongOrder);
    if (c.held > 0 && c.jobs == 1) {
      EXPECT_TRUE(overlapped);
    }
    for (size_t w = 0; w < c.jobs && c.held > 0; ++w) EXPECT_EQ(finishedRuns[w], begun[w].size()) << w;
  }
}

// Work begins while the list is made, in whole runs, and stops at what may
// be held until the list is complete.
TEST(ListingPoolTest, WorksWhileTheListGrowsWithinWhatMayBeHeld) {
  std::atomic<size_t> worked{0};
  Pool pool({.jobs = 4, .batch = 5, .heldWhileListing = 20}, [&](size_t, const int& item) {
    ++worked;
    return std::to_string(item);
  });
  for (int i = 0; i < 4; ++i) pool.add(i);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(worked.load(), 0u);  // less than a run
  for (int i = 4; i < 100; ++i) pool.add(i);
  EXPECT_TRUE(eventually([&] { return worked.load() >= 20; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_LE(worked.load(), 20u + 5u);
  std::vector<size_t> order(100);
  std::iota(order.rbegin(), order.rend(), 0);  // the last found first
  EXPECT_EQ(pool.deliverInOrder(order, [](size_t, std::string&) {}), 100u);
  EXPECT_EQ(worked.load(), 100u);
}

// After a stop no item is taken, and every item taken is still delivered:
// what was done is never left untold.
TEST(ListingPoolTest, AStopDeliversEveryItemTakenAndPassesOverTheRest) {
  std::atomic<bool> stop{false};
  std::atomic<size_t> worked{0};
  Pool pool({.jobs = 3, .batch = 4, .ahead = 8, .heldWhileListing = 16, .stop = &stop}, [&](size_t, const int& item) {
    ++worked;
    return std::to_string(item);
  });
  for (int i = 0; i < 40; ++i) pool.add(i);
  EXPECT_TRUE(eventually([&] { return worked.load() >= 8; }));
  std::vector<size_t> order(500);
  std::iota(order.begin(), order.end(), 0);
  for (int i = 40; i < 500; ++i) pool.add(i);
  size_t delivered = 0;
  const size_t n = pool.deliverInOrder(order, [&](size_t index, std::string& r) {
    if (index == 60) stop.store(true);
    if (!r.empty()) ++delivered;
  });
  EXPECT_LT(n, 500u);
  EXPECT_EQ(delivered, worked.load());
}

}  // namespace
}  // namespace quorvel
