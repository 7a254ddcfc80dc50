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
  s.resize(size);
  return s;
}

}  // namespace

const std::string& mixedText() {
  static const std::string text = generate(64u << 20);
  return text;
}

void runChain(benchmark::State& state, TFilter* head, size_t block) {
  runChainOn(state, head, mixedText(), block);
}

void runChainOn(benchmark::State& state, TFilter* head, std::string_view text, size_t block) {
  for (auto _ : state) {
    CountingOutput out;
    head->Reset();
    {
      AttachedSink sink(head, &out);
      for (size_t pos = 0; pos < text.size(); pos += block) {
        head->Process(text.substr(pos, std::min(block, text.size() - pos)));
      }
      head->Flush();
    }
    benchmark::DoNotOptimize(out.bytes);
    benchmark::DoNotOptimize(out.last);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}

}  // namespace quorvel::bench
