#include "job/write_behind_output.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>

namespace quorvel {
namespace {

using std::chrono::milliseconds;

// Takes up to `room` bytes, then comes short; safe to look at from the test
// while the writer thread writes.
class SharedOutput : public OutputStream {
 public:
  explicit SharedOutput(size_t room = SIZE_MAX) : room_(room) {}
  size_t Write(const char* data, size_t size) override {
    std::lock_guard<std::mutex> lock(mutex_);
    const size_t n = std::min(size, room_ - data_.size());
    data_.append(data, n);
    return n;
  }
  std::string data() {
    std::lock_guard<std::mutex> lock(mutex_);
    return data_;
  }

 private:
  std::mutex mutex_;
  std::string data_;
  size_t room_;
};

std::string pattern(size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  return s;
}

TEST(WriteBehindOutputTest, PassesEverythingOnInOrder) {
  const struct {
    size_t block, depth, piece, size;
  } cases[] = {{1, 1, 3, 5000},          {7, 2, 5, 20000},           {4096, 1, 65536, 300000},
               {65536, 3, 1000, 300000}, {1 << 20, 3, 65536, 3000000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "block " << c.block << ", depth " << c.depth << ", piece " << c.piece);
    const std::string text = pattern(c.size);
    SharedOutput next;
    WriteBehindOutput behind(next, c.block, c.depth);
    for (size_t at = 0; at < text.size(); at += c.piece) {
      const size_t n = std::min(c.piece, text.size() - at);
      ASSERT_EQ(behind.Write(text.data() + at, n), n);
    }
    EXPECT_TRUE(behind.Finish());
    EXPECT_EQ(next.data(), text);
    EXPECT_TRUE(behind.Finish());  // a second Finish changes nothing
  }
}

// A slow input (a log followed as it grows) must not wait for a block to
// fill before its text is written.
TEST(WriteBehindOutputTest, WritesTextThatWaitedWithoutFillingItsBlock) {
  SharedOutput next;
  WriteBehindOutput behind(next, 1 << 20, 3, milliseconds(5));
  ASSERT_EQ(behind.Write("line 1\n", 7), 7u);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (next.data() != "line 1\n" && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(milliseconds(1));
  }
  EXPECT_EQ(next.data(), "line 1\n");
  ASSERT_EQ(behind.Write("line 2\n", 7), 7u);
  EXPECT_TRUE(behind.Finish());
  EXPECT_EQ(next.data(), "line 1\nline 2\n");
}

// A full device: the writes after the short one are refused, also to a
// writer that waits for room in the queue, and Finish says so.
TEST(WriteBehindOutputTest, AShortWriteRefusesTheRest) {
  const std::string text = pattern(100000);
  for (size_t depth : {1, 3}) {
    SCOPED_TRACE(depth);
    SharedOutput next(/*room=*/1000);
    WriteBehindOutput behind(next, 64, depth);
    size_t taken = 0;
    for (size_t at = 0; at < text.size(); at += 10) {
      if (behind.Write(text.data() + at, 10) != 10) break;
      taken += 10;
    }
    EXPECT_LT(taken, text.size());
    EXPECT_FALSE(behind.Finish());
    EXPECT_EQ(next.data(), text.substr(0, 1000));
  }
}

// After Flush, everything taken is written at once (no waiting out the
// linger), and a short write shows in its answer.
TEST(WriteBehindOutputTest, FlushWritesEverythingTakenAndGoesOn) {
  SharedOutput next;
  WriteBehindOutput behind(next, 16, 2, std::chrono::hours(1));
  ASSERT_TRUE(behind.Flush());  // nothing taken yet
  ASSERT_EQ(behind.Write("first file, more than a block\n", 30), 30u);
  ASSERT_TRUE(behind.Flush());
  EXPECT_EQ(next.data(), "first file, more than a block\n");
  ASSERT_EQ(behind.Write("second\n", 7), 7u);
  ASSERT_TRUE(behind.Flush());
  EXPECT_EQ(next.data(), "first file, more than a block\nsecond\n");
  EXPECT_TRUE(behind.Finish());

  SharedOutput full(/*room=*/10);
  WriteBehindOutput cut(full, 16, 2, std::chrono::hours(1));
  ASSERT_EQ(cut.Write("more than ten bytes", 19), 19u);
  EXPECT_FALSE(cut.Flush());
  EXPECT_FALSE(cut.Finish());
}

TEST(WriteBehindOutputTest, DestroyedWithoutFinishWritesWhatItTook) {
  SharedOutput next;
  {
    WriteBehindOutput behind(next, 16, 2);
    ASSERT_EQ(behind.Write("some text, longer than a block", 30), 30u);
  }
  EXPECT_EQ(next.data(), "some text, longer than a block");
}

}  // namespace
}  // namespace quorvel
