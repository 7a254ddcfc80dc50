/*
 * Times the byte-mapping filters of charset_filters.h one at a time, each alone in a chain,
 * through a single templated benchmark body.
 */
#include "filters/bench_data.h"
#include "filters/charset_filters.h"

namespace quorvel {
namespace {

template <class T>
void BM_Charset(benchmark::State& state) {
  FilterChain chain;
  chain.Add<T>();
  bench::runChain(state, chain.head());
}
// Name replaces the templated name in the report, so results are listed and can be filtered by the
// plain one.
BENCHMARK(BM_Charset<TRemoveBinary>)->Name("BM_RemoveBinary")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Charset<TANSItoOEM>)->Name("BM_ANSItoOEM")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Charset<TOEMtoANSI>)->Name("BM_OEMtoANSI")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Charset<TASCIItoEBCDIC>)->Name("BM_ASCIItoEBCDIC")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Charset<TEBCDICtoASCII>)->Name("BM_EBCDICtoASCII")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Charset<TTranslateDrawing>)->Name("BM_TranslateDrawing")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvel
