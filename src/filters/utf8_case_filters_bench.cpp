/*
 * Times upper, lower and title case conversion of UTF-8 text, each as the only filter in its
 * chain, on mostly ASCII text and, for upper case, on Cyrillic too.
 */
#include "filters/bench_data.h"
#include "filters/utf8_case_filters.h"

namespace quorvel {
namespace {

// The text comes as a function, called only once a benchmark runs, so registering the cases below
// does not call it.
void BM_Utf8Case(benchmark::State& state, Utf8CaseMode mode, const std::string& (*text)()) {
  FilterChain chain;
  chain.Add<Utf8CaseFilter>(mode);
  bench::runChainOn(state, chain.head(), text());
}
BENCHMARK_CAPTURE(BM_Utf8Case, UpperMostlyAscii, Utf8CaseMode::Upper, bench::mostlyAscii)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Utf8Case, UpperCyrillic, Utf8CaseMode::Upper, bench::cyrillic)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Utf8Case, LowerMostlyAscii, Utf8CaseMode::Lower, bench::mostlyAscii)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Utf8Case, TitleMostlyAscii, Utf8CaseMode::Title, bench::mostlyAscii)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvel
