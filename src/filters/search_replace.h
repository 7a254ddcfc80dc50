// Literal search and replace on the flowing text.
#ifndef QUORVEL_FILTERS_SEARCH_REPLACE_H_
#define QUORVEL_FILTERS_SEARCH_REPLACE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "filters/filter.h"

namespace quorvel {

/// Replaces every occurrence of `searchString` by `replaceString`: found left
/// to right, never overlapping, also one that begins inside a partial match
/// that failed ("aab" in "aaab" leaves "a" and one replacement). The
/// replacement is never searched again. Line ends are ordinary bytes.
///
/// Without `caseMatch` the letters a to z match A to Z and nothing else
/// folds: the same ASCII rule for the search text and every input byte, so
/// bytes above 127 (whatever the code page) always match exactly.
///
/// State is the length of the match in progress and Held its input bytes as
/// they came; State < searchString.size() between calls. Held leaves at Flush.
/// Output far longer than the input (a long replacement of a short search
/// text) goes on in pieces of about pieceLimit().
class TSearchAndReplace : public StatefulFilter {
 public:
  /// `search` should not be empty; an empty one finds nothing.
  TSearchAndReplace(TFilter* next, std::string search, std::string replacement,
                    bool matchCase);
  bool Process(std::string_view text) override;
  void Reset() override;
  bool Flush() override;
  size_t heldBytes() const override { return StatefulFilter::heldBytes() + Held.capacity(); }

  /// The search text, upper-cased (a to z only) when caseMatch is off.
  const std::string searchString;
  const std::string replaceString;
  const bool caseMatch;
  std::string Held;

 private:
  // fail_[q] is the length of the longest proper border of the first q + 1
  // bytes of searchString: where matching resumes after a mismatch.
  std::vector<uint32_t> fail_;
};

/// `c` with a to z folded to A to Z; every other byte unchanged.
inline char foldAsciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c;
}

}  // namespace quorvel

#endif  // QUORVEL_FILTERS_SEARCH_REPLACE_H_
