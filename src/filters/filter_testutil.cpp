#include "filters/filter_testutil.h"

#include <algorithm>
#include <random>

namespace quorvel::testing {

std::string RunPieces(TFilter* head, std::string_view input, const std::vector<size_t>& cuts) {
  MemoryOutput out;
  head->Reset();
  AttachedSink sink(head, &out);
  size_t start = 0;
  for (size_t cut : cuts) {
    cut = std::min(cut, input.size());
    if (cut < start) continue;
    if (!head->Process(input.substr(start, cut - start))) return out.data();
    start = cut;
  }
  if (start < input.size() && !head->Process(input.substr(start))) return out.data();
  head->Flush();
  return out.data();
}

std::string RunWhole(TFilter* head, std::string_view input) {
  MemoryOutput out;
  head->Reset();
  AttachedSink sink(head, &out);
  if (!input.empty()) head->Process(input);
  head->Flush();
  return out.data();
}

std::string RunBytewise(TFilter* head, std::string_view input) {
  MemoryOutput out;
  head->Reset();
  AttachedSink sink(head, &out);
  for (char c : input) head->Process(std::string_view(&c, 1));
  head->Flush();
  return out.data();
}

std::string RunRandomCuts(TFilter* head, std::string_view input, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<size_t> cuts;
  size_t pos = 0;
  while (pos < input.size()) {
    pos += rng() % 7;  // empty pieces included
    cuts.push_back(pos);
  }
  return RunPieces(head, input, cuts);
}

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

}  // namespace quorvel::testing
