#include <string>

#include "filters/bench_data.h"
#include "filters/utf8_case_filters.h"

namespace quorvel {
namespace {

// 16 MiB of prose built from `words`, ten words a line.
std::string prose(const char* const* words, size_t count) {
  std::string text;
  size_t i = 0;
  while (text.size() < (size_t{16} << 20)) {
    text += words[i % count];
    text += ++i % 10 == 0 ? "\n" : " ";
  }
  return text;
}

// English with an accented word now and then.
const std::string& mostlyAscii() {
  static const char* const kWords[] = {"the", "quick", "brown", "fox", "jumps", "over", "a",
                                       "lazy", "dog", "caf\u00e9", "and", "then", "sleeps",
                                       "under", "the", "old", "tree", "while", "it", "rains"};
  static const std::string text = prose(kWords, std::size(kWords));
  return text;
}

const std::string& cyrillic() {
  static const char* const kWords[] = {"\u0441\u044a\u0435\u0448\u044c", "\u0436\u0435", "\u0435\u0449\u0451",
                                       "\u044d\u0442\u0438\u0445", "\u043c\u044f\u0433\u043a\u0438\u0445",
                                       "\u0444\u0440\u0430\u043d\u0446\u0443\u0437\u0441\u043a\u0438\u0445",
                                       "\u0431\u0443\u043b\u043e\u043a,", "\u0434\u0430",
                                       "\u0432\u044b\u043f\u0435\u0439", "\u0447\u0430\u044e."};
  static const std::string text = prose(kWords, std::size(kWords));
  return text;
}

void BM_Utf8Case(benchmark::State& state, Utf8CaseMode mode, const std::string& (*text)()) {
  FilterChain chain;
  chain.Add<Utf8CaseFilter>(mode);
  bench::runChainOn(state, chain.head(), text());
}
BENCHMARK_CAPTURE(BM_Utf8Case, UpperMostlyAscii, Utf8CaseMode::Upper, mostlyAscii)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Utf8Case, UpperCyrillic, Utf8CaseMode::Upper, cyrillic)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Utf8Case, LowerMostlyAscii, Utf8CaseMode::Lower, mostlyAscii)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Utf8Case, TitleMostlyAscii, Utf8CaseMode::Title, mostlyAscii)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvel
