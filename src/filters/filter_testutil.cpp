/*
 * Drives a filter chain over one input and gathers or checks what comes out. The Run functions
 * reset the chain before they attach a sink, because a Reset that reached TFileOutput would clear
 * its Stream and make it refuse every non-empty piece. LongText computes any stretch of a long
 * input on demand, so RunLong and CheckingOutput work with blocks instead of the whole text.
 */
#include "filters/filter_testutil.h"

#include <algorithm>
#include <cstring>
#include <random>

namespace quorvel::testing {

std::string RunPieces(TFilter* head, std::string_view input, const std::vector<size_t>& cuts) {
  MemoryOutput out;
  head->Reset();
  AttachedSink sink(head, &out);
  size_t start = 0;
  for (size_t cut : cuts) {
    cut = std::min(cut, input.size());
    // Cuts that go backwards are skipped, while a repeated cut sends an empty piece. For 5 bytes
    // and cuts 2, 2, 9 the pieces are 2, 0 and 3 bytes, the 9 being clamped to 5.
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
    // Steps are 0 to 6 bytes, so the last cut may lie past the end; RunPieces clamps it.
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

void LongText::copy(uint64_t offset, char* out, size_t n) const {
  while (n > 0) {
    size_t k;
    if (offset < head.size()) {
      k = std::min<uint64_t>(n, head.size() - offset);
      std::memcpy(out, head.data() + offset, k);
    } else if (offset < head.size() + size) {
      const uint64_t at = offset - head.size();
      const size_t in_pattern = static_cast<size_t>(at % pattern.size());
      // Stops at the end of the request, of this repeat or of the middle part, whichever is
      // nearest. With pattern "abc", size 7 and at 2, one byte is copied and the next round starts
      // at "a". The pattern must not be empty when size is above 0.
      k = static_cast<size_t>(std::min<uint64_t>({n, pattern.size() - in_pattern, size - at}));
      std::memcpy(out, pattern.data() + in_pattern, k);
    } else {
      const uint64_t at = offset - head.size() - size;
      // The inner min keeps the subtraction from wrapping: at 5 with a tail of 3 gives 3 - 3 = 0.
      k = static_cast<size_t>(std::min<uint64_t>(n, tail.size() - std::min<uint64_t>(at, tail.size())));
      if (k == 0) return;  // past the end: nothing to write
      std::memcpy(out, tail.data() + at, k);
    }
    out += k;
    offset += k;
    n -= k;
  }
}

size_t CheckingOutput::Write(const char* data, size_t size) {
  largestWrite = std::max(largestWrite, size);
  // After the first mismatch only the counters go on, so the recorded position stays.
  if (expected_ != nullptr && matches()) {
    if (bytes + size > expected_->total()) {
      mismatchAt_ = static_cast<int64_t>(expected_->total());
    } else {
      if (scratch_.size() < size) scratch_.resize(size);
      expected_->copy(bytes, scratch_.data(), size);
      if (std::memcmp(scratch_.data(), data, size) != 0) {
        // memcmp has found a difference within size, so the scan needs no bound.
        size_t i = 0;
        while (scratch_[i] == data[i]) ++i;
        mismatchAt_ = static_cast<int64_t>(bytes + i);
      }
    }
  }
  bytes += size;
  return size;
}

size_t ChainHeldBytes(TFilter* head) {
  size_t held = 0;
  for (TFilter* f = head; f != nullptr; f = f->Next) held += f->heldBytes();
  return held;
}

size_t RunLong(TFilter* head, const LongText& input, OutputStream* out, size_t block) {
  head->Reset();
  AttachedSink sink(head, out);
  std::string buffer(block, '\0');
  size_t peak = 0;
  // The block size is also the step, so it must be above 0.
  for (uint64_t at = 0; at < input.total(); at += block) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(block, input.total() - at));
    input.copy(at, buffer.data(), n);
    // A refusal ends the run without Flush, and the peak covers only the calls before it.
    if (!head->Process(std::string_view(buffer.data(), n))) return peak;
    peak = std::max(peak, ChainHeldBytes(head));
  }
  head->Flush();
  return std::max(peak, ChainHeldBytes(head));
}

}  // namespace quorvel::testing
