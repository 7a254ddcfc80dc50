/*
 * Times the five case filters one by one, each alone in its chain and all with the same mapping,
 * so their results can be compared.
 */
#include "filters/bench_data.h"
#include "filters/case_filters.h"

namespace quorvel {
namespace {

// Latin-1 so that the letters above 127 of the generated text change too.
const CaseMapping& benchMapping() {
  static const CaseMapping mapping = CaseMapping::ForCharset("ISO-8859-1");
  return mapping;
}

template <class Filter>
void BM_Case(benchmark::State& state) {
  FilterChain chain;
  // Passing the mapping keeps the machine's locale, the constructor's default, from changing the
  // work measured. The filter's tables are built here, before runChain starts.
  chain.Add<Filter>(benchMapping());
  bench::runChain(state, chain.head());
}
BENCHMARK(BM_Case<TConvertToUpperCase>)->Name("BM_ConvertToUpperCase")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Case<TConvertToLowerCase>)->Name("BM_ConvertToLowerCase")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Case<TConvertToToggleCase>)->Name("BM_ConvertToToggleCase")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Case<TConvertToTitleCase>)->Name("BM_ConvertToTitleCase")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Case<TConvertToSentenceCase>)->Name("BM_ConvertToSentenceCase")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvel
