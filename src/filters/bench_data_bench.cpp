/*
 * Builds large benchmark texts on first use and pushes them through a filter chain block by block.
 * A fixed seed and cyclic word lists make the input the same on every run, so timings can be
 * compared. Each iteration resets the chain, attaches a fresh counting sink, feeds the whole text
 * and flushes. The texts live in function-local statics, so later benchmarks share them.
 */
#include "filters/bench_data.h"

#include <algorithm>
#include <random>
#include <string_view>

namespace quorvel::bench {

namespace {

class CountingOutput : public OutputStream {
 public:
  size_t Write(const char* data, size_t size) override {
    bytes += size;
    // An empty write has no last byte, and size - 1 would wrap around, so the earlier one stays.
    if (size > 0) last = data[size - 1];
    return size;
  }
  size_t bytes = 0;
  char last = 0;
};

std::string generate(size_t size) {
  static const char* const kWords[] = {"the", "Quick", "brown", "FOX", "jumps", "over", "lazy",
                                       "dog's", "x11", "snake_case", "e-mail", "cat", "Cat",
                                       "caf\xe9", "na\xefve", "4th", "end.", "Hello,"};
  std::mt19937 rng(20261222);
  std::string s;
  // The last piece can overshoot by at most 10 bytes ("snake_case" and its blank are 11), so the
  // slack rules out reallocation.
  s.reserve(size + 256);
  while (s.size() < size) {
    unsigned r = static_cast<unsigned>(rng() % 100);
    if (r < 70) {
      s += kWords[rng() % std::size(kWords)];
      s += ' ';
    } else if (r < 78) {
      s += (rng() % 2) ? "\r\n" : "\n";
    } else if (r < 83) {
      s += '\t';
    } else if (r < 87) {
      s += "  ";
    } else if (r < 90) {
      s += "\x1b[1;31m";
    } else if (r < 92) {
      s += "<b>";
    } else if (r < 94) {
      s += "</b>";
    } else if (r < 95) {
      s += "ab\b\b";
    } else if (r < 97) {
      s += static_cast<char>(0xB0 + rng() % 0x30);  // drawing characters
    } else {
      s += "\r\n\r\n";  // blank lines
    }
  }
  // The cut may fall inside a piece, for instance between CR and LF.
  s.resize(size);
  return s;
}

// 16 MiB of prose built from `words`, ten words a line.
std::string prose(const char* const* words, size_t count) {
  std::string text;
  size_t i = 0;
  // Only whole words are added, so the text ends slightly past 16 MiB and no UTF-8 character is
  // split.
  while (text.size() < (size_t{16} << 20)) {
    text += words[i % count];
    text += ++i % 10 == 0 ? "\n" : " ";
  }
  return text;
}

}  // namespace

// English with an accented word now and then.
const std::string& mostlyAscii() {
  static const char* const kWords[] = {"the",  "quick", "brown",     "fox",   "jumps", "over",   "a",
                                       "lazy", "dog",   "caf\u00e9", "and",   "then",  "sleeps", "under",
                                       "the",  "old",   "tree",      "while", "it",    "rains"};
  static const std::string text = prose(kWords, std::size(kWords));
  return text;
}

const std::string& cyrillic() {
  // Ten words at ten a line make every line the same.
  static const char* const kWords[] = {"\u0441\u044a\u0435\u0448\u044c",
                                       "\u0436\u0435",
                                       "\u0435\u0449\u0451",
                                       "\u044d\u0442\u0438\u0445",
                                       "\u043c\u044f\u0433\u043a\u0438\u0445",
                                       "\u0444\u0440\u0430\u043d\u0446\u0443\u0437\u0441\u043a\u0438\u0445",
                                       "\u0431\u0443\u043b\u043e\u043a,",
                                       "\u0434\u0430",
                                       "\u0432\u044b\u043f\u0435\u0439",
                                       "\u0447\u0430\u044e."};
  static const std::string text = prose(kWords, std::size(kWords));
  return text;
}

const std::string& mixedText() {
  static const std::string text = generate(64u << 20);
  return text;
}

void runChain(benchmark::State& state, TFilter* head, size_t block) {
  // The text is built while the arguments are evaluated, before the timed loop starts.
  runChainOn(state, head, mixedText(), block);
}

void runChainOn(benchmark::State& state, TFilter* head, std::string_view text, size_t block) {
  for (auto _ : state) {
    CountingOutput out;
    head->Reset();
    {
      // The sink holds a pointer to `out`, so this inner scope ends it after the flush and before
      // the results are read.
      AttachedSink sink(head, &out);
      // `block` must not be 0, or `pos` would never advance. The last block may be shorter: 100
      // bytes in blocks of 64 go in as 64 and 36.
      for (size_t pos = 0; pos < text.size(); pos += block) {
        head->Process(text.substr(pos, std::min(block, text.size() - pos)));
      }
      head->Flush();
    }
    benchmark::DoNotOptimize(out.bytes);
    benchmark::DoNotOptimize(out.last);
  }
  // Throughput counts input bytes, however many the chain drops or adds.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}

}  // namespace quorvel::bench
