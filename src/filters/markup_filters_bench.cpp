/*
 * Times four markup filters, each alone in its own chain, by passing the chain's head to the
 * shared bench::runChain, so that each figure reflects one filter and not a combination.
 */
#include "filters/bench_data.h"
#include "filters/markup_filters.h"

namespace quorvel {
namespace {

template <class T>
void BM_Markup(benchmark::State& state) {
  FilterChain chain;
  chain.Add<T>();
  bench::runChain(state, chain.head());
}
BENCHMARK(BM_Markup<TRemoveANSIcolour>)->Name("BM_RemoveANSIcolour")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Markup<TRemoveHTML>)->Name("BM_RemoveHTML")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Markup<TRemoveBackspaces>)->Name("BM_RemoveBackspaces")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Markup<TFixBackspaces>)->Name("BM_FixBackspaces")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvel
