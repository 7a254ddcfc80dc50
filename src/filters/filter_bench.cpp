#include "filters/bench_data.h"
#include "filters/markup_filters.h"

namespace quorvel {
namespace {

void BM_PassThrough(benchmark::State& state) {
  FilterChain chain;
  chain.Add<TFilter>();
  bench::RunChain(state, chain.head());
}
BENCHMARK(BM_PassThrough)->Unit(benchmark::kMillisecond);

void BM_RemoveANSIcolour(benchmark::State& state) {
  FilterChain chain;
  chain.Add<TRemoveANSIcolour>();
  bench::RunChain(state, chain.head());
}
BENCHMARK(BM_RemoveANSIcolour)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvel
