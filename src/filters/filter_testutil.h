// Helpers for driving a chain in tests: the same input fed whole, one byte per
// call, or in random cuts must give the same bytes.
#ifndef QUORVEL_FILTERS_FILTER_TESTUTIL_H_
#define QUORVEL_FILTERS_FILTER_TESTUTIL_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "filters/filter.h"

namespace quorvel::testing {

/// Runs one file through the chain as the job does (Reset, attach a sink,
/// Process the pieces, Flush, detach), cutting `input` at `cuts` (offsets).
std::string RunPieces(TFilter* head, std::string_view input, const std::vector<size_t>& cuts);

/// The whole input in one Process call.
std::string RunWhole(TFilter* head, std::string_view input);
/// One byte per Process call.
std::string RunBytewise(TFilter* head, std::string_view input);
/// Random cuts drawn from `seed`.
std::string RunRandomCuts(TFilter* head, std::string_view input, uint32_t seed);

/// A string from a list of byte values, for fixtures with control bytes.
std::string Bytes(std::initializer_list<int> values);

/// A long text described rather than stored: `head`, then `pattern` repeated
/// to `size` bytes, then `tail`.
struct LongText {
  std::string head;
  std::string pattern;
  uint64_t size = 0;
  std::string tail;

  uint64_t total() const { return head.size() + size + tail.size(); }
  /// Writes the `n` bytes from `offset` on at `out`.
  void copy(uint64_t offset, char* out, size_t n) const;
};

/// Counts what it takes and, when given an expected text, compares it on
/// the way; keeps nothing of it.
class CheckingOutput : public OutputStream {
 public:
  explicit CheckingOutput(const LongText* expected = nullptr) : expected_(expected) {}
  size_t Write(const char* data, size_t size) override;

  uint64_t bytes = 0;
  size_t largestWrite = 0;
  /// Where the output first differed from the expected text, or beyond.
  bool matches() const { return mismatchAt_ < 0; }
  int64_t mismatchAt() const { return mismatchAt_; }

 private:
  const LongText* expected_;
  std::string scratch_;
  int64_t mismatchAt_ = -1;
};

/// Runs `input` through the chain as the job does, in blocks of `block`
/// bytes, into `out`; returns the most memory the filters held together
/// (heldBytes()) after any call.
size_t RunLong(TFilter* head, const LongText& input, OutputStream* out, size_t block = 64 * 1024);

/// The memory the chain from `head` holds (the sum of heldBytes()).
size_t ChainHeldBytes(TFilter* head);

}  // namespace quorvel::testing

#endif  // QUORVEL_FILTERS_FILTER_TESTUTIL_H_
