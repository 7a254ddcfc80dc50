/*
 * Times Utf8TabsToSpaces at a tab width of 8 on mostly ASCII or Cyrillic prose, chosen by the
 * benchmark argument. Both texts are built once, before runChainOn is entered.
 */
#include "filters/bench_data.h"
#include "filters/line_filters.h"
#include "filters/utf8_tab_expansion.h"

namespace quorvel {
namespace {

// Mostly English and Cyrillic prose, the first blank of every line a TAB.
const std::string& tabbed(bool cyrillic) {
  static const auto make = [](std::string prose) {
    bool lineStart = true;
    for (char& c : prose) {
      if (c == '\n') lineStart = true;
      // Clearing lineStart keeps later blanks: "ab cd ef" gets a TAB after "ab" only.
      if (c == ' ' && lineStart) c = '\t', lineStart = false;
    }
    return prose;
  };
  static const std::string english = make(bench::mostlyAscii()), russian = make(bench::cyrillic());
  return cyrillic ? russian : english;
}

void BM_Utf8TabsToSpaces(benchmark::State& state) {
  FilterChain chain;
  chain.Add<Utf8TabsToSpaces>(8);
  bench::runChainOn(state, chain.head(), tabbed(state.range(0) != 0));
}
BENCHMARK(BM_Utf8TabsToSpaces)->ArgName("cyrillic")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvel
