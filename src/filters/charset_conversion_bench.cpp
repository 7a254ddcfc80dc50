/*
 * Measures how fast Windows-1252 text becomes UTF-8, once through a CharsetConversion in a
 * FilterChain and once through the C library's iconv. Both benchmarks draw on one shared text,
 * built on first use and then reused. The iconv side fetches it before its timed loop, so building
 * the text is not part of that figure.
 */
#include <iconv.h>

#include <string>
#include <vector>

#include "filters/bench_data.h"
#include "filters/charset_conversion.h"

namespace quorvel {
namespace {

// 16 MiB of French prose in Windows-1252: accented letters, curly quotes.
const std::string& windows1252Text() {
  static const std::string text = [] {
    static const char* const kWords[] = {"l'\xe9t\xe9", "\x93tr\xe8s\x94", "for\xeat", "caf\xe9", "\xe0",
                                         "la", "maison", "o\xf9", "nous", "\xe9tions", "na\xefve", "co\xfbt"};
    std::string t;
    size_t i = 0;
    while (t.size() < (size_t{16} << 20)) {
      t += kWords[i % std::size(kWords)];
      t += ++i % 12 == 0 ? "\r\n" : " ";
    }
    return t;
  }();
  return text;
}

void BM_Windows1252ToUtf8(benchmark::State& state) {
  FilterChain chain;
  chain.Add<CharsetConversion>(CharsetConversionOptions{"windows-1252", "UTF-8"});
  bench::runChainOn(state, chain.head(), windows1252Text());
}
BENCHMARK(BM_Windows1252ToUtf8)->Unit(benchmark::kMillisecond);

// The C library's iconv on the same text in the same blocks, for comparison.
void BM_Windows1252ToUtf8WithIconv(benchmark::State& state) {
  const std::string& text = windows1252Text();
  iconv_t cd = iconv_open("UTF-8", "WINDOWS-1252");
  // A Windows-1252 character takes at most three bytes in UTF-8 (80 hex, the euro sign, becomes E2
  // 82 AC), so four times the block size has room for any block.
  std::vector<char> out(64 * 1024 * 4);
  for (auto _ : state) {
    // Null buffers put the descriptor back in its initial state, so each pass starts alike.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    size_t written = 0;
    for (size_t at = 0; at < text.size(); at += 64 * 1024) {
      char* in = const_cast<char*>(text.data()) + at;
      size_t left = std::min<size_t>(64 * 1024, text.size() - at);
      char* o = out.data();
      size_t room = out.size();
      iconv(cd, &in, &left, &o, &room);
      written += out.size() - room;
    }
    benchmark::DoNotOptimize(written);
  }
  iconv_close(cd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Windows1252ToUtf8WithIconv)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvel
