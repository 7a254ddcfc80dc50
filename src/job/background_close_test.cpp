/*
 * Checks that the closer really finishes its closes, using files whose destructor pauses and then
 * adds to a shared counter. The counter is read only after Drain or after the closer is destroyed,
 * when the full number must be there.
 */
#include "job/background_close.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace quorvel {
namespace {

// Counts its close (its destruction), after a pause that stands for the
// device's.
class SlowToClose : public ReadableFile {
 public:
  explicit SlowToClose(std::atomic<int>& closed) : closed_(closed) {}
  ~SlowToClose() override {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    closed_.fetch_add(1);
  }
  Status Read(char*, size_t, size_t* got) override {
    *got = 0;
    return Status::Ok();
  }
  const FileInfo& info() const override { return info_; }

 private:
  // Declared before the closer in both tests, so the counter outlives the threads that add to it.
  std::atomic<int>& closed_;
  FileInfo info_;
};

TEST(BackgroundCloserTest, ClosesEveryFileItTookBeforeDrainReturns) {
  // The first case lets one thread and a queue of one make Close block; the last has room for 256
  // of its 500 files.
  const struct {
    size_t threads, maxWaiting;
    int files;
  } cases[] = {{1, 1, 20}, {3, 2, 200}, {32, 256, 500}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.threads);
    std::atomic<int> closed{0};
    BackgroundCloser closer(c.threads, c.maxWaiting);
    closer.Close(nullptr);
    for (int i = 0; i < c.files; ++i) closer.Close(std::make_unique<SlowToClose>(closed));
    closer.Drain();
    EXPECT_EQ(closed.load(), c.files);
    closer.Close(std::make_unique<SlowToClose>(closed));  // goes on after a drain
    closer.Drain();
    EXPECT_EQ(closed.load(), c.files + 1);
  }
}

// Without a Drain, 50 pauses of 200 microseconds on 2 threads take at least 5 ms, so the
// destructor has to wait for them.
TEST(BackgroundCloserTest, DestroyedItClosesWhatWaits) {
  std::atomic<int> closed{0};
  {
    BackgroundCloser closer(2, 100);
    for (int i = 0; i < 50; ++i) closer.Close(std::make_unique<SlowToClose>(closed));
  }
  EXPECT_EQ(closed.load(), 50);
}

}  // namespace
}  // namespace quorvel
