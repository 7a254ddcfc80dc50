// Removal of ANSI colour sequences, tags and backspaces, and the application
// of backspaces. TRemoveANSIcolour is also the base of every filter that keeps
// a small per-file State.
#ifndef QUORVEL_FILTERS_MARKUP_FILTERS_H_
#define QUORVEL_FILTERS_MARKUP_FILTERS_H_

#include <cstdint>
#include <string>

#include "filters/filter.h"

namespace quorvel {

/// Removes ESC "[" parameter-bytes "m" (colour sequences) only. Any other
/// byte ends the attempt and the held bytes go out unchanged; held bytes also
/// leave at Flush. Subclasses reuse State for their own line or word position.
class TRemoveANSIcolour : public TFilter {
 public:
  explicit TRemoveANSIcolour(TFilter* next) : TFilter(next), State(0) {}
  bool Process(std::string_view text) override;
  void Reset() override;
  bool Flush() override;

  /// Longest run of parameter bytes that still counts as a colour sequence.
  static constexpr size_t kMaxParameterBytes = 32;

  int32_t State;

 private:
  std::string held_;  // ESC, "[" and parameter bytes of a sequence in progress
};

}  // namespace quorvel

#endif  // QUORVEL_FILTERS_MARKUP_FILTERS_H_
