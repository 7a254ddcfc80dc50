/*
 * Times the five line filters one at a time: each benchmark builds a chain holding a single
 * filter, then hands its head to the shared runner, so no figure includes another line filter's
 * work.
 */
#include "filters/bench_data.h"
#include "filters/line_filters.h"

namespace quorvel {
namespace {

void BM_RemoveBlanksFromSOL(benchmark::State& state) {
  FilterChain chain;
  chain.Add<TRemoveBlanksFromSOL>();
  bench::runChain(state, chain.head());
}
BENCHMARK(BM_RemoveBlanksFromSOL)->Unit(benchmark::kMillisecond);

void BM_AddQuotesToSOL(benchmark::State& state) {
  FilterChain chain;
  // Two bytes fit the filter's 16-byte prefix buffer, so this times the fixed-size store, not the
  // variable-length copy that longer prefixes take.
  chain.Add<TAddQuotesToSOL>(std::string("> "));
  bench::runChain(state, chain.head());
}
BENCHMARK(BM_AddQuotesToSOL)->Unit(benchmark::kMillisecond);

void BM_RemoveBlanksFromEOL(benchmark::State& state) {
  FilterChain chain;
  chain.Add<TRemoveBlanksFromEOL>();
  bench::runChain(state, chain.head());
}
BENCHMARK(BM_RemoveBlanksFromEOL)->Unit(benchmark::kMillisecond);

void BM_RemoveBlankLines(benchmark::State& state) {
  FilterChain chain;
  chain.Add<TRemoveBlankLines>();
  bench::runChain(state, chain.head());
}
BENCHMARK(BM_RemoveBlankLines)->Unit(benchmark::kMillisecond);

void BM_TabsToSpaces(benchmark::State& state) {
  FilterChain chain;
  // At width 8 a TAB makes 1 to 8 spaces (5 at column 3), so the memset for over 16 never runs.
  chain.Add<TTabsToSpaces>(8);
  bench::runChain(state, chain.head());
}
BENCHMARK(BM_TabsToSpaces)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvel
