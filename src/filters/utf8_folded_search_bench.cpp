#include "filters/bench_data.h"
#include "filters/utf8_folded_search.h"

namespace quorvel {
namespace {

// A search text that begins with a letter beyond ASCII, in mostly English
// and in Cyrillic prose.
void BM_Utf8FoldedSearch(benchmark::State& state) {
  FilterChain chain;
  chain.Add<Utf8FoldedSearch>(state.range(0) == 0 ? "été" : "привет", "x");
  bench::runChainOn(state, chain.head(), state.range(0) == 0 ? bench::mostlyAscii() : bench::cyrillic());
}
BENCHMARK(BM_Utf8FoldedSearch)->ArgName("cyrillic")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvel
