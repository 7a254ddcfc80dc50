/*
 * Times each line-end conversion alone, as a chain of one filter that bench::runChain drives. For
 * the DOS and automatic filters the output line end also decides which loop runs, so changing it
 * changes what is timed.
 */
#include "filters/bench_data.h"
#include "filters/eol_filters.h"

namespace quorvel {
namespace {

void BM_FromUnixConversion(benchmark::State& state) {
  FilterChain chain;
  chain.Add<TFromUnixConversion>("\r\n", true);
  bench::runChain(state, chain.head());
}
BENCHMARK(BM_FromUnixConversion)->Unit(benchmark::kMillisecond);

void BM_FromMacConversion(benchmark::State& state) {
  FilterChain chain;
  chain.Add<TFromMacConversion>("\n", true);
  bench::runChain(state, chain.head());
}
BENCHMARK(BM_FromMacConversion)->Unit(benchmark::kMillisecond);

void BM_FromDOSConversion(benchmark::State& state) {
  FilterChain chain;
  // With LF as output, the AVX2 path packs kept bytes in toLfInChunks; a two-byte line end would
  // go through inChunks instead.
  chain.Add<TFromDOSConversion>("\n", true);
  bench::runChain(state, chain.head());
}
BENCHMARK(BM_FromDOSConversion)->Unit(benchmark::kMillisecond);

void BM_AutoConversion(benchmark::State& state) {
  FilterChain chain;
  chain.Add<TAutoConversion>("\r\n");
  bench::runChain(state, chain.head());
}
BENCHMARK(BM_AutoConversion)->Unit(benchmark::kMillisecond);

// The console's `--to=unix`: any line end to LF.
void BM_AutoToUnixConversion(benchmark::State& state) {
  FilterChain chain;
  chain.Add<TAutoConversion>("\n");
  bench::runChain(state, chain.head());
}
BENCHMARK(BM_AutoToUnixConversion)->Unit(benchmark::kMillisecond);

void BM_FromFixedLineLengthConversion(benchmark::State& state) {
  FilterChain chain;
  // With records of 80 bytes the filter copies runs of at most 80 and puts CR LF between them.
  chain.Add<TFromFixedLineLengthConversion>("\r\n", 80);
  bench::runChain(state, chain.head());
}
BENCHMARK(BM_FromFixedLineLengthConversion)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvel
