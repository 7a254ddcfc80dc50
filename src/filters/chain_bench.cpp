#include <algorithm>
#include <string>
#include <thread>
#include <string_view>
#include <utility>

#include "filters/bench_data.h"
#include "filters/byte_map_fusion.h"
#include "filters/random_chain_testutil.h"
#include "filters/stage_pipeline.h"

namespace quorvel {
namespace {

// The mixed text in EBCDIC, so that a chain headed by the EBCDIC-to-ASCII
// translation sees the same text as every other chain after it.
const std::string& ebcdicMixedText() {
  static const std::string text = [] {
    FilterChain chain;
    chain.Add<TASCIItoEBCDIC>();
    MemoryOutput out;
    {
      AttachedSink sink(chain.head(), &out);
      chain.head()->Process(bench::mixedText());
      chain.head()->Flush();
    }
    return out.data();
  }();
  return text;
}

const CaseMapping& latin1() {
  static const CaseMapping mapping = CaseMapping::ForCharset("ISO-8859-1");
  return mapping;
}

// All sixteen steps with their options on, both EBCDIC directions included,
// on EBCDIC input.
void BM_AllSixteenFilters(benchmark::State& state) {
  FilterChain chain;
  testing::addFullChain(chain, latin1(), true);
  bench::runChainOn(state, chain.head(), ebcdicMixedText(), static_cast<size_t>(state.range(0)));
}
BENCHMARK(BM_AllSixteenFilters)->Arg(64 * 1024)->Unit(benchmark::kMillisecond);

// The same chain as a job runs it: adjacent byte maps fused into one pass.
void BM_AllSixteenFiltersFused(benchmark::State& state) {
  FilterChain chain;
  testing::addFullChain(chain, latin1(), true);
  chain = fuseByteMaps(std::move(chain));
  bench::runChainOn(state, chain.head(), ebcdicMixedText(), static_cast<size_t>(state.range(0)));
}
BENCHMARK(BM_AllSixteenFiltersFused)->Arg(64 * 1024)->Unit(benchmark::kMillisecond);

// The longest chain one job can have: fifteen filters (ASCII to EBCDIC on
// output), on the ASCII mixed text.
void BM_AssembledChain(benchmark::State& state) {
  FilterChain chain;
  testing::addFullChain(chain, latin1(), false);
  bench::runChainOn(state, chain.head(), bench::mixedText(), static_cast<size_t>(state.range(0)));
}
BENCHMARK(BM_AssembledChain)->Arg(64 * 1024)->Unit(benchmark::kMillisecond);

// The fused chain as a long file runs it: across stage threads (at most
// `range(0)` of them, the caller's included), in blocks of 64 KiB.
void BM_AllSixteenFiltersPipelined(benchmark::State& state) {
  FilterChain chain;
  testing::addFullChain(chain, latin1(), true);
  chain = fuseByteMaps(std::move(chain));
  struct Counting : OutputStream {
    size_t Write(const char*, size_t size) override {
      bytes += size;
      return size;
    }
    size_t bytes = 0;
  };
  const std::string& text = ebcdicMixedText();
  const FeedOptions options{.maxThreads = static_cast<size_t>(state.range(0)),
                            .cores = std::max(1u, std::thread::hardware_concurrency())};
  size_t groups = 0;
  for (auto _ : state) {
    Counting out;
    chain.head()->Reset();
    AttachedSink sink(chain.head(), &out);
    ChainFeed feed(chain.head(), options);
    for (size_t pos = 0; pos < text.size(); pos += StagePipeline::kBlockSize) {
      feed.Process(std::string_view(text).substr(pos, StagePipeline::kBlockSize));
    }
    groups = feed.pipeline() != nullptr ? feed.pipeline()->groupCount() : 1;
    feed.Flush();
    benchmark::DoNotOptimize(out.bytes);
  }
  state.counters["threads"] = static_cast<double>(groups);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_AllSixteenFiltersPipelined)->Arg(6)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quorvel
