#include "filters/bench_data.h"
#include "filters/search_replace.h"

namespace quorvel {
namespace {

// "cat" and "Cat" are among the generated words; without case matching both
// are replaced, and every "c" of "caf\xe9" starts a partial match.
void BM_SearchAndReplace(benchmark::State& state) {
  FilterChain chain;
  chain.Add<TSearchAndReplace>(std::string("cat"), std::string("dog"), state.range(0) != 0);
  bench::runChain(state, chain.head());
}
BENCHMARK(BM_SearchAndReplace)->ArgName("caseMatch")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvel
