/*
 * Times the two UTF-8 character filters, each alone in a chain, on mostly ASCII and on Cyrillic
 * text, which weigh the ASCII runs against the two-byte characters.
 */
#include "filters/bench_data.h"
#include "filters/utf8_charset_filters.h"

namespace quorvel {
namespace {

// The text comes as a function, so registering a benchmark does not build it.
template <class T>
void BM_Utf8Charset(benchmark::State& state, const std::string& (*text)()) {
  FilterChain chain;
  chain.Add<T>();
  bench::runChainOn(state, chain.head(), text());
}
// Fixes the filter type, so that BENCHMARK_CAPTURE reports a plain name, as in
// BM_Utf8RemoveBinary/Cyrillic.
void BM_Utf8RemoveBinary(benchmark::State& state, const std::string& (*text)()) {
  BM_Utf8Charset<Utf8RemoveBinary>(state, text);
}
void BM_Utf8TranslateDrawing(benchmark::State& state, const std::string& (*text)()) {
  BM_Utf8Charset<Utf8TranslateDrawing>(state, text);
}
BENCHMARK_CAPTURE(BM_Utf8RemoveBinary, MostlyAscii, bench::mostlyAscii)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Utf8RemoveBinary, Cyrillic, bench::cyrillic)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Utf8TranslateDrawing, MostlyAscii, bench::mostlyAscii)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Utf8TranslateDrawing, Cyrillic, bench::cyrillic)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvel
