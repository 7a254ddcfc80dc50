/*
 * Times bench::runChain on a chain of one plain TFilter, which only forwards its input.
 */
#include "filters/bench_data.h"

namespace quorvel {
namespace {

void BM_PassThrough(benchmark::State& state) {
  FilterChain chain;
  chain.Add<TFilter>();
  bench::runChain(state, chain.head());
}
BENCHMARK(BM_PassThrough)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvel
