#include "filters/stage_pipeline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "filters/filter_testutil.h"
#include "filters/line_filters.h"
#include "filters/markup_filters.h"

namespace quorvel::testing {
namespace {

TEST(BalancedCutsTest, TheDearestRunCostsLeast) {
  struct Case {
    std::vector<double> costs;
    size_t groups;
    std::vector<size_t> firsts;
  };
  const Case cases[] = {
      {{1, 1, 1, 1}, 2, {0, 2}},
      {{5, 1, 1, 1, 1, 1}, 2, {0, 1}},
      {{1, 1, 1, 9}, 3, {0, 1, 3}},
      {{2, 2, 2, 2, 2, 2}, 3, {0, 2, 4}},
      {{1, 1}, 5, {0, 1}},  // never more runs than stages
      {{3}, 4, {0}},
      {{0, 0, 0}, 3, {0, 1, 2}},  // nothing measured: by count
      {{}, 3, {0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(balancedCuts(c.costs, c.groups), c.firsts) << c.costs.size() << " stages in " << c.groups;
  }
}

// Passes its text on until it has seen `limit` bytes, then refuses; with
// `why` it blames the text, and with `throws` it throws instead. With
// `atEnd` it refuses the end of the file instead.
class Refuser : public TFilter {
 public:
  struct Options {
    size_t limit = SIZE_MAX;
    std::string why;
    bool throws = false;
    bool atEnd = false;
  };
  Refuser(TFilter* next, Options options) : TFilter(next), options_(std::move(options)) {}

  bool Process(std::string_view text) override {
    const size_t room = options_.limit - std::min(options_.limit, seen_);
    seen_ += text.size();
    if (text.size() <= room) return Next->Process(text);
    Next->Process(text.substr(0, room));
    return refuse();
  }
  bool Flush() override {
    const bool flushed = Next->Flush();
    return options_.atEnd ? refuse() : flushed;
  }
  void Reset() override {
    seen_ = 0;
    refused_ = false;
    TFilter::Reset();
  }
  std::string failure() const override { return refused_ ? options_.why : std::string(); }

 private:
  bool refuse() {
    if (options_.throws) throw std::runtime_error(options_.why);
    refused_ = true;
    return false;
  }

  Options options_;
  size_t seen_ = 0;
  bool refused_ = false;
};

// Takes the first `limit` bytes, then refuses to write.
class FullOutput : public OutputStream {
 public:
  explicit FullOutput(size_t limit) : limit_(limit) {}
  size_t Write(const char* data, size_t size) override {
    const size_t n = std::min(size, limit_ - std::min(limit_, taken.size()));
    taken.append(data, n);
    return n;
  }
  std::string taken;

 private:
  size_t limit_;
};

// How one file ended: where Process first refused (or never), Flush's answer
// when it was reached, the chain's failure text, or what was thrown.
struct Outcome {
  std::optional<size_t> refusedAt;
  std::optional<bool> flushed;
  std::string failure;
  std::string thrown;
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  return os << "refused " << (o.refusedAt ? std::to_string(*o.refusedAt) : "never") << ", flushed "
            << (o.flushed ? (*o.flushed ? "true" : "false") : "-") << ", failure \"" << o.failure
            << "\", thrown \"" << o.thrown << "\"";
}

const std::string& longInput() {
  static const std::string text = [] {
    std::string s;
    while (s.size() < (3u << 20)) s += "line\twith <b>tags</b>  \r\n";
    return s;
  }();
  return text;
}

// Feeds longInput() in blocks of 64 KiB: with `firsts`, across a pipeline cut
// there; without, on the plain chain.
Outcome run(TFilter* head, OutputStream* out, const std::vector<size_t>* firsts) {
  Outcome o;
  head->Reset();
  AttachedSink sink(head, out);
  std::optional<StagePipeline> pipeline;
  if (firsts != nullptr) pipeline.emplace(head, *firsts);
  auto process = [&](std::string_view block) { return pipeline ? pipeline->Process(block) : head->Process(block); };
  try {
    const std::string& in = longInput();
    size_t block = 0;
    for (size_t at = 0; at < in.size() && !o.refusedAt; at += StagePipeline::kBlockSize, ++block) {
      if (!process(std::string_view(in).substr(at, StagePipeline::kBlockSize))) o.refusedAt = block;
    }
    if (!o.refusedAt) {
      o.flushed = pipeline ? pipeline->Flush() : head->Flush();
      if (pipeline && pipeline->refusedBeforeEnd()) o.refusedAt = SIZE_MAX, o.flushed.reset();
    }
  } catch (const std::runtime_error& e) {
    o.thrown = e.what();
  }
  pipeline.reset();
  o.failure = chainFailure(head);
  return o;
}

// A refusal anywhere, or two of them, or a throw: the pipeline answers as the
// plain chain does (a refusal of text perhaps a few blocks later) and the
// chain's failure text is the one the plain chain gives.
TEST(StagePipelineTest, RefusalsAnswerAsOnThePlainChain) {
  using O = Refuser::Options;
  struct Case {
    const char* name;
    std::vector<O> stages;  // in the order the text meets them
    size_t sinkLimit;
  };
  const O pass;
  const Case cases[] = {
      {"none", {pass, pass, pass, pass}, SIZE_MAX},
      {"the third stage", {pass, pass, O{100000, "third"}, pass}, SIZE_MAX},
      {"the first, on the caller's thread", {O{70000, "first"}, pass, pass, pass}, SIZE_MAX},
      // The first runs ahead of the last, which refused earlier text.
      {"the last early, the first later", {O{150000, "first"}, pass, pass, O{20000, "last"}}, SIZE_MAX},
      {"silently, then with a reason later", {O{150000, "first"}, O{30000, ""}, pass, pass}, SIZE_MAX},
      {"the sink", {pass, pass, pass, pass}, 50000},
      {"the end of the file", {pass, O{SIZE_MAX, "end", false, true}, pass, pass}, SIZE_MAX},
      {"a throw", {pass, pass, O{90000, "thrown", true}, pass}, SIZE_MAX},
      {"a throw at the end", {pass, pass, pass, O{SIZE_MAX, "thrown at end", true, true}}, SIZE_MAX},
  };
  const std::vector<std::vector<size_t>> cuts = {{0, 1, 2, 3}, {0, 2}, {0, 3}, {0, 1}};
  for (const Case& c : cases) {
    FilterChain chain;
    for (auto stage = c.stages.rbegin(); stage != c.stages.rend(); ++stage) chain.Add<Refuser>(*stage);
    FullOutput plainOut(c.sinkLimit);
    const Outcome plain = run(chain.head(), &plainOut, nullptr);
    for (const std::vector<size_t>& firsts : cuts) {
      FullOutput out(c.sinkLimit);
      Outcome piped = run(chain.head(), &out, &firsts);
      // A refusal of text is seen, perhaps later, but before the end.
      if (plain.refusedAt && piped.refusedAt) piped.refusedAt = plain.refusedAt;
      EXPECT_EQ(piped, plain) << c.name << ", cut into " << firsts.size();
      if (plain.flushed == true) {
        EXPECT_EQ(out.taken, longInput()) << c.name;
      }
    }
  }
}

// Counts the ends of files that reach it.
class FlushCounter : public TFilter {
 public:
  using TFilter::TFilter;
  bool Flush() override {
    ++flushes;
    return Next->Flush();
  }
  int flushes = 0;
};

// A stop between blocks drops what is in flight: the file never ends, the
// threads are gone, and the chain, joined again, converts the next file.
TEST(StagePipelineTest, AbandonBetweenBlocksEndsNothingAndLeavesTheChainWhole) {
  FilterChain chain;
  auto* counter = chain.Add<FlushCounter>();
  chain.Add<TTabsToSpaces>(8);
  chain.Add<TRemoveHTML>();
  const std::string expected = RunWhole(chain.head(), longInput());
  for (size_t blocks : {0, 1, 5, 40}) {
    counter->flushes = 0;
    CheckingOutput out;
    chain.head()->Reset();
    {
      AttachedSink sink(chain.head(), &out);
      StagePipeline pipeline(chain.head(), {0, 1, 2});
      for (size_t b = 0; b < blocks; ++b) {
        ASSERT_TRUE(pipeline.Process(std::string_view(longInput()).substr(b * 65536, 65536)));
      }
      pipeline.Abandon();
      EXPECT_FALSE(pipeline.Process("more"));
    }
    EXPECT_EQ(counter->flushes, 0);
    EXPECT_LE(out.bytes, blocks * 65536 * 2);
    EXPECT_EQ(ChainTail(chain.head()), counter);
    EXPECT_EQ(RunWhole(chain.head(), longInput()), expected);
  }
}

// Memory stays flat on a long run that a filter makes eight times longer:
// no queue ever holds more blocks than it owns, and the filters hold what
// they hold on the plain chain.
TEST(StagePipelineTest, MemoryStaysFlatOnALongExpandingRun) {
  FilterChain chain;
  chain.Add<TRemoveBlankLines>();
  chain.Add<TTabsToSpaces>(8);
  chain.Add<TRemoveHTML>();
  const LongText input{"x", "\t", uint64_t{4} << 20, "z"};
  CheckingOutput plain;
  const size_t plainPeak = RunLong(chain.head(), input, &plain);
  CheckingOutput out;
  chain.head()->Reset();
  {
    AttachedSink sink(chain.head(), &out);
    StagePipeline pipeline(chain.head(), {0, 1, 2});
    EXPECT_EQ(pipeline.heldBytes(), 2 * StagePipeline::kBlocksPerQueue * StagePipeline::kBlockSize);
    std::string block(65536, '\0');
    for (uint64_t at = 0; at < input.total(); at += block.size()) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(block.size(), input.total() - at));
      input.copy(at, block.data(), n);
      ASSERT_TRUE(pipeline.Process(std::string_view(block.data(), n)));
    }
    ASSERT_TRUE(pipeline.Flush());
    EXPECT_LE(pipeline.peakBlocksInFlight(), StagePipeline::kBlocksPerQueue);
  }
  EXPECT_EQ(out.bytes, plain.bytes);
  EXPECT_LE(ChainHeldBytes(chain.head()), plainPeak);
}

// A short file, a single stage or a single core runs on the caller's thread
// as before; a long file through a chain of stages runs across threads and
// writes the same bytes.
TEST(ChainFeedTest, ThreadsOnlyWhereTheyPay) {
  struct Case {
    const char* name;
    int stages;
    size_t bytes;
    size_t cores;
    bool pipelined;
  };
  const Case cases[] = {
      {"long, three stages", 3, 3u << 20, 4, true},
      {"long, two stages, two cores", 2, 3u << 20, 2, true},
      {"short", 3, 200000, 4, false},
      {"one stage", 1, 3u << 20, 4, false},
      {"one core", 3, 3u << 20, 1, false},
      {"cheap for its length", 3, 3u << 20, 4, false},
      {"cheap, with a slow output", 3, 3u << 20, 4, false},
  };
  for (const Case& c : cases) {
    FilterChain chain;
    chain.Add<TTabsToSpaces>(4);
    if (c.stages > 1) chain.Add<TRemoveHTML>();
    if (c.stages > 2) chain.Add<TRemoveBlanksFromSOL>();
    const std::string_view input = std::string_view(longInput()).substr(0, c.bytes);
    const std::string expected = RunWhole(chain.head(), input);
    // The output may take its time over each block: that is no cost of the
    // chain's own, which threads would spread.
    struct SlowOutput : MemoryOutput {
      bool slow = false;
      int writes = 0;
      size_t Write(const char* data, size_t size) override {
        if (slow && ++writes <= 8) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return MemoryOutput::Write(data, size);
      }
    } out;
    out.slow = std::string_view(c.name).ends_with("slow output");
    chain.head()->Reset();
    {
      AttachedSink sink(chain.head(), &out);
      // A chain measured cheaper than the threads' cost stays here.
      const bool cheap = std::string_view(c.name).starts_with("cheap");
      ChainFeed feed(chain.head(),
                     FeedOptions{.cores = c.cores, .minBlockCost = cheap ? (out.slow ? 10e-3 : 1.0) : 0.0});
      for (size_t at = 0; at < input.size(); at += 65536) ASSERT_TRUE(feed.Process(input.substr(at, 65536)));
      EXPECT_EQ(feed.pipelined(), c.pipelined) << c.name;
      ASSERT_TRUE(feed.Flush());
      EXPECT_FALSE(feed.refusedBeforeEnd());
    }
    EXPECT_EQ(out.data(), expected) << c.name;
  }
}

}  // namespace
}  // namespace quorvel::testing
