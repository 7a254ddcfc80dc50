// Block independence: whatever filters a chain holds, feeding a file whole,
// one byte per call or in random cuts gives the same bytes. The job feeds
// files in blocks and relies on this.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "filters/byte_map_fusion.h"
#include "filters/cut_check_testutil.h"
#include "filters/filter_testutil.h"
#include "filters/random_chain_testutil.h"
#include "filters/stage_pipeline.h"

namespace quorvel::testing {
namespace {

// Sets the memory bounds of every filter of the chain: how much goes
// downstream in one call, and how many runs a held run keeps in memory.
void setBounds(TFilter* head, size_t piece, size_t runs) {
  for (TFilter* f = head; f != nullptr; f = f->Next) {
    f->setPieceLimit(piece);
    if (auto* eol = dynamic_cast<TRemoveBlanksFromEOL*>(f)) eol->Held.setMaxRuns(runs);
  }
}

// Also with bounds so small that short inputs take the paths of long ones:
// output in many pieces, held blanks in a temporary file.
::testing::AssertionResult sameForEveryCut(TFilter* head, const std::string& input,
                                           const std::string& chain, uint32_t seed) {
  const std::string whole = RunWhole(head, input);
  const std::string bytewise = RunBytewise(head, input);
  const std::string cut = RunRandomCuts(head, input, seed);
  setBounds(head, 1 + seed % 8, 1 + seed % 3);
  const std::string small = RunRandomCuts(head, input, seed + 1);
  setBounds(head, TFilter::kPieceLimit, HeldRun::kMaxRuns);
  if (whole == bytewise && whole == cut && whole == small) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "chain: " << chain << "\ninput:    \"" << printable(input) << "\"\nwhole:    \""
         << printable(whole) << "\"\nbytewise: \"" << printable(bytewise) << "\"\ncuts:     \""
         << printable(cut) << "\" (seed " << seed << ")\nsmall bounds: \"" << printable(small) << "\"";
}

std::string randomInput(ChoiceSource& c) {
  size_t length = c.below(4) == 0 ? c.below(8) : c.below(256) + c.below(256);
  if (c.below(4) != 0) return adversarialText(c, length);
  std::string s;
  for (size_t i = 0; i < length; ++i) s.push_back(static_cast<char>(c.below(256)));
  return s;
}

TEST(ChainPropertyTest, EveryFilterIsBlockIndependent) {
  RandomChoices c(20261222);
  for (int s = 0; s < kStepCount; ++s) {
    Step step = static_cast<Step>(s);
    for (int which = 0; which < classCount(step); ++which) {
      for (int args = 0; args < 10; ++args) {
        FilterChain chain;
        std::string description;
        addFilter(chain, step, which, c, &description);
        for (int i = 0; i < 15; ++i) {
          ASSERT_TRUE(sameForEveryCut(chain.head(), randomInput(c), description, c.below(256)));
        }
      }
    }
  }
}

TEST(ChainPropertyTest, RandomChainsInAssemblyOrderAreBlockIndependent) {
  RandomChoices c(7);
  for (int n = 0; n < 600; ++n) {
    FilterChain chain;
    std::string description;
    addRandomChain(chain, c, &description);
    if (chain.empty()) continue;
    for (int i = 0; i < 4; ++i) {
      ASSERT_TRUE(sameForEveryCut(chain.head(), randomInput(c), description, c.below(256)));
    }
  }
}

// Fusing the byte maps of a chain changes nothing in its output, and the fused
// chain is as block independent as the separate filters: on chains in assembly
// order, the full chain, and runs of byte maps alone in any order (where every
// composition of maps and deletions occurs).
TEST(ChainPropertyTest, FusedChainsWriteTheSameBytes) {
  const Step kMaps[] = {kAsciiToEbcdic, kCodePage, kCase, kBinary, kDrawing, kEbcdicToAscii};
  RandomChoices c(1222);
  int fusedRuns = 0;
  for (int n = 0; n < 900; ++n) {
    FilterChain chain, copy;
    std::string description;
    if (n < 2) {
      addFullChain(chain, CaseMapping::ForCharset("ISO-8859-1"), n == 1);
      addFullChain(copy, CaseMapping::ForCharset("ISO-8859-1"), n == 1);
      description = "full chain";
    } else {
      // The same choices build both chains.
      const uint32_t seed = c.below(256) * 256 + c.below(256);
      RandomChoices a(seed), b(seed);
      if (n % 2 == 0) {
        addRandomChain(chain, a, &description);
        addRandomChain(copy, b, nullptr);
      } else {
        for (uint32_t k = 1 + c.below(5); k > 0; --k) {
          const Step step = kMaps[c.below(static_cast<uint32_t>(std::size(kMaps)))];
          const int which = static_cast<int>(c.below(static_cast<uint32_t>(classCount(step))));
          addFilter(chain, step, which, a, &description);
          addFilter(copy, step, which, b, nullptr);
        }
      }
    }
    if (chain.empty()) continue;
    FilterChain fused = fuseByteMaps(std::move(copy));
    if (fused.size() < chain.size()) ++fusedRuns;
    for (int i = 0; i < 4; ++i) {
      const std::string input = randomInput(c);
      ASSERT_EQ(RunWhole(fused.head(), input), RunWhole(chain.head(), input))
          << description << "\ninput: \"" << printable(input) << "\"";
      ASSERT_TRUE(sameForEveryCut(fused.head(), input, "fused " + description, c.below(256)));
    }
  }
  EXPECT_GT(fusedRuns, 300);  // the runs were there to fuse
}

// One file across threads in pieces of up to 6 bytes: either a pipeline cut
// at `firsts` passing blocks of `block` bytes, or, without `firsts`, a feed
// that starts its threads after `options.syncBytes`.
std::string runAcrossThreads(TFilter* head, const std::string& input, const std::vector<size_t>* firsts,
                             size_t block, FeedOptions options, uint32_t seed) {
  MemoryOutput out;
  head->Reset();
  AttachedSink sink(head, &out);
  std::optional<StagePipeline> pipeline;
  std::optional<ChainFeed> feed;
  if (firsts != nullptr) {
    pipeline.emplace(head, *firsts, block);
  } else {
    feed.emplace(head, options);
  }
  RandomChoices cuts(seed);
  for (size_t at = 0; at < input.size();) {
    const size_t n = std::min<size_t>(cuts.below(7), input.size() - at);
    const std::string_view piece = std::string_view(input).substr(at, n);
    if (!(pipeline ? pipeline->Process(piece) : feed->Process(piece))) return out.data() + "[refused]";
    at += n;
  }
  if (!(pipeline ? pipeline->Flush() : feed->Flush())) return out.data() + "[not flushed]";
  return out.data();
}

// Cut anywhere and run across threads, a chain writes the bytes it writes on
// one thread: random chains in assembly order and the full chain, random
// cuts, blocks of a few bytes, small bounds, and feeds that start their
// threads in the middle of a file.
TEST(ChainPropertyTest, PipelinedChainsWriteTheSameBytes) {
  RandomChoices c(1223);
  int pipelined = 0;
  for (int n = 0; n < 400; ++n) {
    FilterChain chain;
    std::string description;
    if (n < 2) {
      addFullChain(chain, CaseMapping::ForCharset("ISO-8859-1"), n == 1);
      description = "full chain";
    } else {
      addRandomChain(chain, c, &description);
    }
    if (chain.size() < 2) continue;
    std::string input;
    for (uint32_t k = 1 + c.below(4); k > 0; --k) input += randomInput(c);
    const std::string expected = RunWhole(chain.head(), input);
    std::vector<size_t> firsts{0};
    for (size_t i = 1; i < chain.size(); ++i) {
      if (c.below(3) == 0) firsts.push_back(i);
    }
    if (firsts.size() == 1) firsts.push_back(1 + c.below(static_cast<uint32_t>(chain.size() - 1)));
    const bool small = c.below(4) == 0;
    if (small) setBounds(chain.head(), 1 + c.below(8), 1 + c.below(3));
    const bool byFeed = n % 3 == 0;
    const size_t block = 1 + c.below(64);
    const FeedOptions options{.syncBytes = c.below(static_cast<uint32_t>(std::min<size_t>(input.size(), 255)) + 1),
                              .maxThreads = 2 + c.below(5),
                              .cores = 8,
                              .minBlockCost = 0};
    const std::string got = runAcrossThreads(chain.head(), input, byFeed ? nullptr : &firsts, block, options, c.below(256));
    if (small) setBounds(chain.head(), TFilter::kPieceLimit, HeldRun::kMaxRuns);
    std::ostringstream how;
    if (byFeed) how << "a feed, threads after " << options.syncBytes;
    if (!byFeed) how << "groups from";
    for (size_t f : byFeed ? std::vector<size_t>{} : firsts) how << " " << f;
    ASSERT_EQ(got, expected) << description << "\n" << how.str() << ", blocks of " << block
                             << (small ? ", small bounds" : "") << "\ninput: \"" << printable(input) << "\"";
    ++pipelined;
  }
  EXPECT_GT(pipelined, 300);
}

TEST(ChainPropertyTest, FullChainIsBlockIndependent) {
  RandomChoices c(99);
  for (bool both_ebcdic : {false, true}) {
    FilterChain chain;
    addFullChain(chain, CaseMapping::ForCharset("ISO-8859-1"), both_ebcdic);
    for (int i = 0; i < 40; ++i) {
      ASSERT_TRUE(sameForEveryCut(chain.head(), randomInput(c), "full chain", c.below(256)));
    }
  }
}

// Memory stays bounded for every filter on long runs of the bytes that make
// filters hold text back or write more than they read, with the arguments
// that make them write most.
TEST(ChainPropertyTest, EveryFilterHoldsBoundedMemoryOnLongRuns) {
  using Builder = std::function<void(FilterChain&, std::string*)>;
  std::vector<Builder> filters;
  for (int s = 0; s < kStepCount; ++s) {
    for (int which = 0; which < classCount(static_cast<Step>(s)); ++which) {
      filters.push_back([s, which](FilterChain& chain, std::string* name) {
        RandomChoices args(static_cast<uint32_t>(s * 10 + which));
        addFilter(chain, static_cast<Step>(s), which, args, name);
      });
    }
  }
  const std::string longest(255, 'p');
  auto named = [](const char* name, std::function<void(FilterChain&)> add) {
    return [name, add](FilterChain& chain, std::string* d) {
      add(chain);
      *d = name;
    };
  };
  filters.push_back(named("prefix of 255", [&](FilterChain& c) { c.Add<TAddQuotesToSOL>(longest); }));
  filters.push_back(named("tabs of 255", [](FilterChain& c) { c.Add<TTabsToSpaces>(255); }));
  filters.push_back(named("LF by 255", [&](FilterChain& c) { c.Add<TSearchAndReplace>("\n", longest, true); }));
  filters.push_back(named("TAB by 255", [&](FilterChain& c) { c.Add<TSearchAndReplace>("\t", longest, false); }));

  constexpr uint64_t kRun = uint64_t{2} << 20;  // well past the bound below
  const std::vector<std::string> patterns = {"\n", "\r", "\t", " \t\t ", "\b", "a", "ab\b", "<", "\x1b[1;", "\x1b"};
  for (const Builder& build : filters) {
    for (const std::string& pattern : patterns) {
      FilterChain chain;
      std::string name;
      build(chain, &name);
      CheckingOutput out;
      const size_t peak = RunLong(chain.head(), LongText{"x", pattern, kRun, "z"}, &out);
      ASSERT_LE(peak, TFilter::kPieceLimit + (256u << 10)) << name << " on \"" << printable(pattern) << "\" repeated";
    }
  }
}

}  // namespace
}  // namespace quorvel::testing
