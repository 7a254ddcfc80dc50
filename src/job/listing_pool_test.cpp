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
// its own thread before any of its items is delivered.
TEST(ListingPoolTest, DeliversEveryItemOnceInTheOrderGivenAtTheEnd) {
  struct Case {
    size_t items, jobs, batch, ahead;
  };
  for (const Case& c : {Case{0, 3, 4, 8}, Case{1, 1, 1, 1}, Case{203, 4, 16, 32}, Case{1000, 8, 7, 20}}) {
    SCOPED_TRACE(c.items);
    std::mutex mutex;
    std::vector<int> worked(c.items, 0);
    std::vector<bool> finished(c.items, false);
    Pool pool({.jobs = c.jobs,
               .batch = c.batch,
               .ahead = c.ahead,
               .runDone =
                   [&](size_t, std::vector<std::string>& results) {
                     std::lock_guard<std::mutex> lock(mutex);
                     for (std::string& r : results) {
                       finished[std::stoul(r)] = true;
                       r += " done";
                     }
                   }},
              [&](size_t worker, const int& item) {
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
