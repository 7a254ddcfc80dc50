#include "job/write_behind_output.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "filters/eol_filters.h"
#include "filters/utf16_bridge.h"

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
    // Every other piece is written into room the output lends (none for
    // more than a block), and a room lent and left unused changes nothing.
    bool lend = false;
    for (size_t at = 0; at < text.size(); at += c.piece, lend = !lend) {
      const size_t n = std::min(c.piece, text.size() - at);
      char* room = lend ? behind.Lend(n + 1) : nullptr;
      EXPECT_EQ(room == nullptr, !lend || n + 1 > c.block);
      if (room != nullptr) {
        std::memcpy(room, text.data() + at, n);
        ASSERT_EQ(behind.Commit(n), n);
        ASSERT_NE(behind.Lend(1), nullptr);
      } else {
        ASSERT_EQ(behind.Write(text.data() + at, n), n);
      }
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

// The last filter of a chain writes its output straight into the room the
// output lends; the text is the same as through a copy, whatever the cut.
TEST(WriteBehindOutputTest, ALastFilterWritesIntoTheRoomLent) {
  std::string text;
  for (int i = 0; i < 40000; ++i) text += i % 7 == 0 ? "line\r" : i % 5 == 0 ? "\n" : "a line of text\r\n";
  for (size_t piece : {size_t{1}, size_t{4096}, size_t{65536}}) {
    SCOPED_TRACE(piece);
    std::string results[2];
    for (bool behind : {false, true}) {
      // As a chain is made: between the ends of a UTF-16 bridge, whose tail
      // passes the room on for a text with no UTF-16 mark.
      FilterChain chain;
      auto found = std::make_shared<Utf16Found>();
      chain.Add<Utf16Bridge>(Utf16Bridge::End::Tail, found);
      chain.Add<TAutoConversion>("\n");
      chain.Add<Utf16Bridge>(Utf16Bridge::End::Head, found);
      MemoryOutput memory;
      SharedOutput shared;
      WriteBehindOutput lending(shared, 64 * 1024, 2);
      AttachedSink sink(chain.head(), behind ? static_cast<OutputStream*>(&lending) : &memory);
      for (size_t at = 0; at < text.size(); at += piece) {
        ASSERT_TRUE(chain.head()->Process(std::string_view(text).substr(at, piece)));
      }
      ASSERT_TRUE(chain.head()->Flush());
      ASSERT_TRUE(lending.Finish());
      results[behind] = behind ? shared.data() : memory.data();
    }
    EXPECT_EQ(results[1], results[0]);
    EXPECT_GT(results[1].size(), text.size() / 2);
  }

  // Through the bridge's tail the text goes into the room lent, not by Write.
  struct Lender : OutputStream {
    size_t Write(const char*, size_t size) override {
      ++writes;
      return size;
    }
    char* Lend(size_t size) override {
      room.resize(std::max(room.size(), size));
      return room.data();
    }
    size_t Commit(size_t size) override {
      ++commits;
      return size;
    }
    std::string room;
    int writes = 0, commits = 0;
  } lender;
  FilterChain chain;
  auto found = std::make_shared<Utf16Found>();
  chain.Add<Utf16Bridge>(Utf16Bridge::End::Tail, found);
  chain.Add<TAutoConversion>("\n");
  chain.Add<Utf16Bridge>(Utf16Bridge::End::Head, found);
  AttachedSink sink(chain.head(), &lender);
  ASSERT_TRUE(chain.head()->Process("one\r\ntwo\r\n"));
  ASSERT_TRUE(chain.head()->Process("three\r\n"));
  ASSERT_TRUE(chain.head()->Flush());
  EXPECT_EQ(lender.writes, 0);
  EXPECT_GE(lender.commits, 2);
}

}  // namespace
}  // namespace quorvel
