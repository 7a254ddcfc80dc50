// Search and replace in UTF-8 text that ignores the case of every letter, not
// only of a to z: "é" finds "É", "ω" finds "Ω".
#ifndef QUORVEL_FILTERS_UTF8_FOLDED_SEARCH_H_
#define QUORVEL_FILTERS_UTF8_FOLDED_SEARCH_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "filters/encoding_switch.h"
#include "filters/filter.h"

namespace quorvel {

/// Replaces every occurrence of `search` by `replacement` as
/// TSearchAndReplace does (left to right, never overlapping, the replacement
/// never searched again), comparing characters by Unicode's simple case
/// folding: one character for one, so "ß" does not find "SS". A byte that
/// is not part of valid UTF-8 matches only itself, in the search text as in
/// the input. The input goes on byte for byte as it came, but for the
/// replacements.
class Utf8FoldedSearch : public TFilter {
 public:
  Utf8FoldedSearch(TFilter* next, std::string_view search, std::string replacement);
  bool Process(std::string_view text) override;
  void Reset() override;
  bool Flush() override;
  size_t heldBytes() const override;

  /// Whether a search text needs this filter to ignore case in UTF-8 text:
  /// it holds a byte above 127. An ASCII search text folds alike by the
  /// a-to-z rule.
  static bool needsUnicodeFolding(std::string_view search);
  /// Whether every character of `search` beyond ASCII folds to one beyond
  /// ASCII (not KELVIN SIGN, which folds to k): then ASCII text never
  /// completes a match, and matches as the a-to-z rule matches it.
  static bool foldsAsciiAlone(std::string_view search);

  /// The match in progress, as it came; the filter starts again.
  std::string TakeHeld();

 private:
  // One character (or one byte of invalid UTF-8) of the input.
  void feed(char32_t folded, const char* bytes, size_t size);
  // Marks the characters whose folding is `first` (pattern_[0]).
  void markFirstBytes(char32_t first);
  // Adds `c` (or an invalid byte) to those that may begin a match.
  void addStart(char32_t c);
  // The first place of in[from, end) that may begin a match, by its first
  // two bytes (by its first alone near the end), or end.
  size_t nextMayBegin(const char* in, size_t from, size_t end) const;
  // Drops the match in progress and a cut character: the file starts again.
  void forget();
  // Hands on the first `units` held characters: the match in progress lost
  // them.
  void releaseHeld(size_t units);

  std::vector<char32_t> pattern_;  // the search text, folded
  std::vector<uint32_t> fail_;     // KMP borders of pattern_
  std::array<bool, 256> mayBegin_{};  // first bytes of the characters that fold to pattern_[0]
  struct Start {
    char bytes[4] = {};
    size_t size = 1;
  };
  std::vector<Start> starts_;  // the characters that fold to pattern_[0], in UTF-8
  const std::string replacement_;
  size_t matched_ = 0;              // characters of pattern_ matched so far
  std::string held_;                // their bytes, as they came
  std::vector<uint8_t> heldSizes_;  // and the size of each
  std::string partial_;             // a character cut at the end of the last text
  std::string joined_;              // partial_ and the next text, read as one
  std::string out_;
};

/// A case-blind search that picks its rule per file (encoding_switch.h):
/// Utf8FoldedSearch in UTF-8 text, TSearchAndReplace's a to z in other
/// text. Where the two match ASCII alike (foldsAsciiAlone), an ASCII start
/// goes on at once, so that a followed log is not held back; a file then
/// found not UTF-8 hands the match in progress to the 8-bit search.
class FoldedSearchSwitch : public EncodingSwitch {
 public:
  FoldedSearchSwitch(TFilter* next, const std::string& search, const std::string& replacement);

 private:
  bool finishAsciiStart(TFilter& utf8, TFilter& eightBit) override;
};

}  // namespace quorvel

#endif  // QUORVEL_FILTERS_UTF8_FOLDED_SEARCH_H_
