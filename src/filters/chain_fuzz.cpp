// Fuzz target: the first bytes choose a chain in assembly order and its
// arguments, the rest is the file. Feeding it whole, one byte per call and in
// cuts drawn from the input must give the same bytes; a difference aborts.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>

#include "filters/filter.h"
#include "filters/random_chain_testutil.h"

namespace {

using quorvel::AttachedSink;
using quorvel::MemoryOutput;
using quorvel::TFilter;

// One file through the chain as the job runs it, in pieces of the lengths
// `next_piece` gives (empty pieces included).
template <class NextPiece>
std::string run(TFilter* head, std::string_view input, NextPiece next_piece) {
  MemoryOutput out;
  head->Reset();
  {
    AttachedSink sink(head, &out);
    size_t pos = 0;
    while (pos < input.size()) {
      size_t n = std::min(next_piece(), input.size() - pos);
      if (!head->Process(input.substr(pos, n))) break;
      pos += n;
    }
    head->Flush();
  }
  return out.data();
}

void report(const char* what, const std::string& chain, std::string_view input,
            const std::string& whole, const std::string& other) {
  std::fprintf(stderr, "block independence broken (%s)\nchain: %s\ninput (%zu bytes):", what,
               chain.c_str(), input.size());
  for (unsigned char ch : input) std::fprintf(stderr, " %02X", ch);
  std::fprintf(stderr, "\nwhole (%zu bytes):", whole.size());
  for (unsigned char ch : whole) std::fprintf(stderr, " %02X", ch);
  std::fprintf(stderr, "\n%s (%zu bytes):", what, other.size());
  for (unsigned char ch : other) std::fprintf(stderr, " %02X", ch);
  std::fprintf(stderr, "\n");
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quorvel::testing::ByteChoices choices(data, size);
  quorvel::FilterChain chain;
  std::string description;
  quorvel::testing::addRandomChain(chain, choices, &description);
  const uint32_t seed = choices.below(256) | (choices.below(256) << 8);
  if (chain.empty()) return 0;
  std::string_view input(reinterpret_cast<const char*>(data) + choices.consumed(),
                         size - choices.consumed());

  const std::string whole = run(chain.head(), input, [&] { return input.size(); });
  const std::string bytewise = run(chain.head(), input, [] { return size_t{1}; });
  if (bytewise != whole) report("bytewise", description, input, whole, bytewise);
  std::mt19937 rng(seed);
  const std::string cut = run(chain.head(), input, [&] { return size_t{rng() % 9}; });
  if (cut != whole) report("cuts", description, input, whole, cut);
  return 0;
}
