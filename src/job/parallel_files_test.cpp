#include "job/parallel_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace quorvel {
namespace {

// Item i's result names it in `reason`; every seventh item is slow, so later
// items finish first.
FileConversion slowEvery7th(size_t i) {
  if (i % 7 == 0) ::usleep(2000);
  FileConversion r;
  r.kind = FileConversion::Kind::Converted;
  r.reason = std::to_string(i);
  return r;
}

TEST(ParallelFilesTest, ResultsArriveInTheOrderOfTheList) {
  for (size_t jobs : {1, 2, 8}) {
    std::mutex mutex;
    std::set<size_t> workers;
    std::vector<std::string> delivered;
    size_t n = runInOrder(
        100, {.jobs = jobs, .ahead = 5},
        [&](size_t worker, size_t i) {
          {
            std::lock_guard<std::mutex> lock(mutex);
            workers.insert(worker);
          }
          return slowEvery7th(i);
        },
        [&](size_t, FileConversion& r) {
          delivered.push_back(r.reason);
          return true;
        });
    EXPECT_EQ(n, 100u) << jobs;
    ASSERT_EQ(delivered.size(), 100u) << jobs;
    for (size_t i = 0; i < delivered.size(); ++i) EXPECT_EQ(delivered[i], std::to_string(i)) << jobs;
    EXPECT_LT(*workers.rbegin(), jobs);
  }
}

// Beyond the item being delivered, at most `ahead` items are under way or
// waiting, so a slow item does not let finished results pile up.
TEST(ParallelFilesTest, WorkStaysWithinAheadOfDelivery) {
  std::mutex mutex;
  size_t delivered = 0, furthest = 0;
  bool tooFar = false;
  runInOrder(
      60, {.jobs = 4, .ahead = 3},
      [&](size_t, size_t i) {
        {
          std::lock_guard<std::mutex> lock(mutex);
          if (i > delivered + 3) tooFar = true;  // `delivered` lags by the one in hand
          furthest = std::max(furthest, i);
        }
        return slowEvery7th(i);
      },
      [&](size_t i, FileConversion&) {
        std::lock_guard<std::mutex> lock(mutex);
        delivered = i + 1;
        return true;
      });
  EXPECT_FALSE(tooFar);
  EXPECT_EQ(furthest, 59u);
}

// A delivery that says stop, or the stop flag, ends the run; nothing after
// is delivered and every thread ends.
TEST(ParallelFilesTest, StopsEarly) {
  for (size_t jobs : {1, 3}) {
    std::vector<size_t> seen;
    size_t n = runInOrder(
        1000, {.jobs = jobs, .ahead = 4}, [](size_t, size_t i) { return slowEvery7th(i); },
        [&](size_t i, FileConversion&) {
          seen.push_back(i);
          return i < 9;
        });
    EXPECT_EQ(n, 10u) << jobs;
    EXPECT_EQ(seen.back(), 9u) << jobs;

    std::atomic<bool> stop{false};
    seen.clear();
    n = runInOrder(
        1000, {.jobs = jobs, .ahead = 4, .stop = &stop}, [](size_t, size_t i) { return slowEvery7th(i); },
        [&](size_t i, FileConversion&) {
          seen.push_back(i);
          if (i == 20) stop.store(true);
          return true;
        });
    EXPECT_GE(n, 21u) << jobs;
    EXPECT_LE(n, 21u + 4) << jobs;  // at most what was already under way
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], i) << jobs;
  }
}

// Items are taken in runs; each run is seen whole by batchDone on the thread
// that converted it, before any of its items is delivered, and what
// batchDone made of the results is what is delivered, in order.
TEST(ParallelFilesTest, RunsAreFinishedTogetherBeforeDelivery) {
  for (size_t jobs : {1, 4}) {
    std::mutex mutex;
    std::vector<size_t> workerOf(23, 99);
    std::vector<std::pair<size_t, size_t>> runs;  // first, size
    std::set<size_t> finished;
    bool early = false, otherThread = false;
    std::vector<std::string> delivered;
    ParallelFilesOptions options{.jobs = jobs, .ahead = 8};
    options.batch = 5;
    options.batchDone = [&](size_t worker, size_t first, std::vector<FileConversion>& results) {
      std::lock_guard<std::mutex> lock(mutex);
      runs.emplace_back(first, results.size());
      for (size_t k = 0; k < results.size(); ++k) {
        otherThread = otherThread || workerOf[first + k] != worker;
        results[k].reason += " saved";
        finished.insert(first + k);
      }
    };
    runInOrder(
        23, options,
        [&](size_t worker, size_t i) {
          {
            std::lock_guard<std::mutex> lock(mutex);
            workerOf[i] = worker;
          }
          return slowEvery7th(i);
        },
        [&](size_t i, FileConversion& r) {
          std::lock_guard<std::mutex> lock(mutex);
          early = early || finished.count(i) == 0;
          delivered.push_back(r.reason);
          return true;
        });
    std::sort(runs.begin(), runs.end());
    const std::vector<std::pair<size_t, size_t>> expected = {{0, 5}, {5, 5}, {10, 5}, {15, 5}, {20, 3}};
    EXPECT_EQ(runs, expected) << jobs;
    EXPECT_FALSE(early) << jobs;
    EXPECT_FALSE(otherThread) << jobs;
    ASSERT_EQ(delivered.size(), 23u) << jobs;
    for (size_t i = 0; i < delivered.size(); ++i) EXPECT_EQ(delivered[i], std::to_string(i) + " saved") << jobs;
  }
}

// With batchFinish a thread keeps a run it began while it converts more:
// each run is finished on the thread that began it, in the order it began
// them, after that thread began runsHeld more (or had none left to take),
// and before any of its items is delivered; every begun run is finished, a
// stopped one too; a list still being made does not hold a run back.
TEST(ParallelFilesTest, BegunRunsAreFinishedOnTheirThreadBeforeDelivery) {
  const struct {
    size_t jobs, held;
    bool listing;
    size_t stopAt;
  } cases[] = {{1, 1, false, SIZE_MAX}, {1, 2, false, SIZE_MAX}, {4, 1, false, SIZE_MAX},
               {4, 1, true, SIZE_MAX},  {1, 1, false, 7},        {4, 2, false, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.jobs << " jobs, " << c.held << " held, listing " << c.listing << ", stop at "
                                    << c.stopAt);
    constexpr size_t kItems = 41;
    std::mutex mutex;
    std::vector<std::vector<size_t>> begun(c.jobs), finished(c.jobs);
    std::set<size_t> finishedItems;
    bool early = false, overlapped = false, wrongOrder = false;
    std::vector<std::string> delivered;
    ParallelFilesOptions options{.jobs = c.jobs, .ahead = 12, .batch = 3};
    options.runsHeld = c.held;
    options.batchDone = [&](size_t worker, size_t first, std::vector<FileConversion>&) {
      std::lock_guard<std::mutex> lock(mutex);
      begun[worker].push_back(first);
    };
    options.batchFinish = [&](size_t worker, size_t first, std::vector<FileConversion>& results) {
      std::lock_guard<std::mutex> lock(mutex);
      const size_t k = finished[worker].size();
      wrongOrder = wrongOrder || k >= begun[worker].size() || begun[worker][k] != first;
      overlapped = overlapped || begun[worker].size() > k + c.held;
      finished[worker].push_back(first);
      for (size_t j = 0; j < results.size(); ++j) {
        results[j].reason += " saved";
        finishedItems.insert(first + j);
      }
    };
    auto work = [](size_t, size_t i) { return slowEvery7th(i); };
    auto deliver = [&](size_t i, FileConversion& r) {
      std::lock_guard<std::mutex> lock(mutex);
      early = early || finishedItems.count(i) == 0;
      delivered.push_back(r.reason);
      return delivered.size() < c.stopAt;
    };
    if (c.listing) {
      runInOrderWhileListing(
          [&](const std::function<bool(size_t)>& more) {
            for (size_t i = 1; i <= kItems; ++i) {
              if (i % 10 == 0) ::usleep(3000);  // the list grows slowly
              if (!more(i)) return;
            }
          },
          options, work, deliver);
    } else {
      runInOrder(kItems, options, work, deliver);
    }
    EXPECT_FALSE(early);
    EXPECT_FALSE(wrongOrder);
    if (c.jobs == 1) {
      EXPECT_TRUE(overlapped);  // run 0 is finished only after run 1 began
    }
    for (size_t w = 0; w < c.jobs; ++w) EXPECT_EQ(finished[w], begun[w]) << w;
    const size_t expected = c.stopAt == SIZE_MAX ? kItems : c.stopAt;
    ASSERT_EQ(delivered.size(), expected);
    for (size_t i = 0; i < delivered.size(); ++i) EXPECT_EQ(delivered[i], std::to_string(i) + " saved");
  }
}

TEST(ParallelFilesTest, NoItems) {
  EXPECT_EQ(runInOrder(0, {.jobs = 4}, [](size_t, size_t) { return FileConversion{}; },
                       [](size_t, FileConversion&) { return true; }),
            0u);
  EXPECT_GE(usableCores(), 1u);
}

// A list still being made: items are converted while later ones are listed,
// whole runs at a time until the list is complete, and delivered in order;
// a run that stops ends the listing too.
TEST(ParallelFilesTest, AListStillBeingMadeIsConvertedAsItGrows) {
  const struct {
    size_t items, jobs, batch, stopAt;
  } cases[] = {{0, 4, 8, SIZE_MAX}, {1, 4, 8, SIZE_MAX}, {203, 4, 8, SIZE_MAX}, {500, 3, 1, SIZE_MAX},
               {10000, 4, 16, 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.items << " items, " << c.jobs << " jobs, runs of " << c.batch);
    std::mutex mutex;
    std::condition_variable worked;
    size_t listed = 0, listedAtFirstWork = SIZE_MAX;
    bool partialRun = false, listingStopped = false;
    std::vector<std::string> delivered;
    ParallelFilesOptions options{.jobs = c.jobs, .ahead = 32, .batch = c.batch};
    options.batchDone = [&](size_t, size_t first, std::vector<FileConversion>& results) {
      std::lock_guard<std::mutex> lock(mutex);
      if (results.size() != c.batch && first + results.size() != c.items) partialRun = true;
    };
    size_t n = runInOrderWhileListing(
        [&](const std::function<bool(size_t)>& more) {
          for (size_t i = 1; i <= c.items; ++i) {
            {
              std::lock_guard<std::mutex> lock(mutex);
              listed = i;
            }
            if (!more(i)) {
              listingStopped = true;
              return;
            }
            if (i == c.items / 2) {
              // Half listed: the work on the first runs begins now (and
              // a run that stops has stopped).
              {
                std::unique_lock<std::mutex> lock(mutex);
                worked.wait_for(lock, std::chrono::seconds(30), [&] {
                  return listedAtFirstWork != SIZE_MAX && (c.stopAt == SIZE_MAX || delivered.size() > c.stopAt);
                });
              }
              if (c.stopAt != SIZE_MAX) {
                // The run ends once the refused item is back with the pool:
                // from then on the lister is told to stop.
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                while (more(i) && std::chrono::steady_clock::now() < until) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                listingStopped = !more(i);
                return;
              }
            }
          }
        },
        options,
        [&](size_t, size_t i) {
          {
            std::lock_guard<std::mutex> lock(mutex);
            listedAtFirstWork = std::min(listedAtFirstWork, listed);
          }
          worked.notify_all();
          return slowEvery7th(i);
        },
        [&](size_t i, FileConversion& r) {
          {
            std::lock_guard<std::mutex> lock(mutex);
            delivered.push_back(r.reason);
          }
          worked.notify_all();
          return i < c.stopAt;
        });
    const size_t expected = c.stopAt == SIZE_MAX ? c.items : std::min(c.items, c.stopAt + 1);
    EXPECT_EQ(n, expected);
    ASSERT_EQ(delivered.size(), expected);
    for (size_t i = 0; i < delivered.size(); ++i) EXPECT_EQ(delivered[i], std::to_string(i));
    EXPECT_FALSE(partialRun);
    if (c.items >= 200) {
      EXPECT_LE(listedAtFirstWork, c.items / 2);  // work began before the list was complete
    }
    if (c.stopAt != SIZE_MAX) {
      EXPECT_TRUE(listingStopped);  // the listing stopped with the run
      EXPECT_LT(listed, c.items);
    }
  }
}

}  // namespace
}  // namespace quorvel
