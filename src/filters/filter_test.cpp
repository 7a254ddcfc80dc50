#include "filters/filter.h"

#include <gtest/gtest.h>

#include "filters/filter_testutil.h"
#include "filters/markup_filters.h"

namespace quorvel {
namespace {

// Counts calls and holds one byte back until the next call or Flush, so that
// the order of releases at the end of a file can be observed.
class HoldLast : public TFilter {
 public:
  HoldLast(TFilter* next, char tag) : TFilter(next), tag_(tag) {}
  bool Process(std::string_view text) override {
    ++calls;
    std::string out = held_;
    held_.clear();
    if (!text.empty()) {
      out.append(text.substr(0, text.size() - 1));
      held_ = text.substr(text.size() - 1);
    }
    return Next->Process(out);
  }
  void Reset() override {
    held_.clear();
    TFilter::Reset();
  }
  bool Flush() override {
    return FlushHeld(held_.empty() ? std::string() : held_ + tag_);
  }
  int calls = 0;

 private:
  char tag_;
  std::string held_;
};

class RefusingOutput : public OutputStream {
 public:
  size_t Write(const char*, size_t size) override { return size / 2; }
};

TEST(FilterTest, EmptyInputSeesResetAndFlushOnly) {
  FilterChain chain;
  auto* f = chain.Add<HoldLast>('!');
  EXPECT_EQ(testing::RunWhole(chain.head(), ""), "");
  EXPECT_EQ(f->calls, 0);
}

TEST(FilterTest, UpstreamReleasePassesThroughDownstreamBeforeItsFlush) {
  FilterChain chain;
  chain.Add<HoldLast>('2');  // downstream
  chain.Add<HoldLast>('1');  // head
  // Head holds "c"; at Flush it sends "c1" through the downstream Process,
  // which releases "c" and holds "1"; then the downstream Flush adds "12".
  EXPECT_EQ(testing::RunWhole(chain.head(), "abc"), "abc12");
  EXPECT_EQ(testing::RunBytewise(chain.head(), "abc"), "abc12");
}

// Counts the resets that reach it.
class ResetCounter : public TFilter {
 public:
  explicit ResetCounter(TFilter* next) : TFilter(next) {}
  void Reset() override {
    ++resets;
    TFilter::Reset();
  }
  int resets = 0;
};

TEST(FilterTest, ResetWithoutSinkReachesTheTailAndStops) {
  FilterChain chain;
  auto* tail = chain.Add<ResetCounter>();
  auto* middle = chain.Add<ResetCounter>();
  chain.Add<TFilter>();
  EXPECT_EQ(ChainTail(chain.head()), tail);
  chain.head()->Reset();  // the tail's Next is null: no sink to reach
  EXPECT_EQ(middle->resets, 1);
  EXPECT_EQ(tail->resets, 1);
}

// Counts the bytes of a file in its State.
class ByteTally : public StatefulFilter {
 public:
  explicit ByteTally(TFilter* next) : StatefulFilter(next) {}
  bool Process(std::string_view text) override {
    State += static_cast<int32_t>(text.size());
    return Next->Process(text);
  }
};

TEST(FilterTest, StatefulFilterResetClearsStateAndPropagates) {
  FilterChain chain;
  auto* tail = chain.Add<ResetCounter>();
  auto* tally = chain.Add<ByteTally>();
  EXPECT_EQ(testing::RunWhole(chain.head(), "abc"), "abc");  // resets, then runs
  EXPECT_EQ(tally->State, 3);
  tally->Reset();
  EXPECT_EQ(tally->State, 0);
  EXPECT_EQ(tail->resets, 2);
}

TEST(FilterTest, SinkIsDetachedAfterTheFile) {
  FilterChain chain;
  chain.Add<TFilter>();
  EXPECT_EQ(testing::RunWhole(chain.head(), "xyz"), "xyz");
  EXPECT_EQ(chain.head()->Next, nullptr);
}

TEST(FilterTest, SinkReportsShortWrite) {
  RefusingOutput out;
  TFileOutput sink(&out);
  EXPECT_TRUE(sink.Process(""));
  EXPECT_FALSE(sink.Process("abcd"));
  sink.Reset();
  EXPECT_EQ(sink.Stream, nullptr);
  EXPECT_TRUE(sink.Flush());
}

TEST(FilterTest, FlushReportsAWriteThatFailsFurtherDown) {
  // The colour filter holds the ESC and hands it on at Flush; the backspace
  // filter takes it without writing and fails only in its own Flush.
  FilterChain chain;
  chain.Add<TFixBackspaces>();
  chain.Add<TRemoveANSIcolour>();
  RefusingOutput out;
  chain.head()->Reset();
  AttachedSink sink(chain.head(), &out);
  EXPECT_TRUE(chain.head()->Process("\x1b"));
  EXPECT_FALSE(chain.head()->Flush());
}

TEST(FilterTest, RepeatChar) {
  EXPECT_EQ(RepeatChar(0, ' '), "");
  EXPECT_EQ(RepeatChar(255, ' '), std::string(255, ' '));
}

}  // namespace
}  // namespace quorvel
