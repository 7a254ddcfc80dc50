/*
 * Times each terminal filter alone in a chain of its own, through bench::runChain, so that neither
 * figure includes the cost of the other filter.
 */
#include "filters/bench_data.h"
#include "filters/terminal_filters.h"

namespace quorvel {
namespace {

template <class T>
void BM_Terminal(benchmark::State& state) {
  FilterChain chain;
  chain.Add<T>();
  bench::runChain(state, chain.head());
}
BENCHMARK(BM_Terminal<RemoveTerminalSequences>)->Name("BM_RemoveTerminalSequences")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Terminal<ApplyCarriageReturns>)->Name("BM_ApplyCarriageReturns")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvel
