// Removal of terminal control sequences, and the application of lone
// carriage returns as a terminal shows them: what captured terminal output
// (a build log, `script`, a progress bar) needs to read as plain text.
#ifndef QUORVEL_FILTERS_TERMINAL_FILTERS_H_
#define QUORVEL_FILTERS_TERMINAL_FILTERS_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "filters/filter.h"

namespace quorvel {

/// Removes every 7-bit ECMA-48 escape sequence:
/// - CSI: ESC "[", parameter bytes (0x30-0x3F), intermediate bytes
///   (0x20-0x2F) and any final byte (0x40-0x7E): colours, ESC[K, ESC[?25l;
/// - control strings: ESC "]" (OSC: window titles, hyperlinks), ESC "P",
///   ESC "X", ESC "^" and ESC "_", up to BEL or ST (ESC "\");
/// - other escapes: ESC, intermediate bytes and a final byte (0x30-0x7E),
///   such as ESC "(B" or ESC "7".
/// A byte that cannot continue the sequence ends the attempt: the held bytes
/// go out unchanged and the byte is read as plain text (an ESC starts a new
/// attempt). So does a sequence longer than its bound, which is not one.
/// Held bytes also leave at Flush.
class RemoveTerminalSequences : public StatefulFilter {
 public:
  explicit RemoveTerminalSequences(TFilter* next) : StatefulFilter(next) {}
  bool Process(std::string_view text) override;
  void Reset() override;
  bool Flush() override;
  size_t heldBytes() const override { return StatefulFilter::heldBytes() + held_.capacity(); }

  /// Longest CSI or other escape, ESC included, that is still one.
  static constexpr size_t kMaxControlBytes = 64;
  /// Longest control string (a hyperlink's address), ESC and ST included.
  static constexpr size_t kMaxStringBytes = 4096;

 private:
  std::string held_;  // the bytes of the sequence in progress
};

/// Applies lone carriage returns as a terminal does with a progress bar: text
/// after a CR replaces what its line held, so `10%` CR `50%` keeps `50%`.
/// CR LF stays a line end, and a CR followed by a line end or by the end of
/// the input leaves the line as it is (the CR goes only before a line end).
/// The line in progress is held up to kMaxHeldLine bytes; a longer line goes
/// out as it stands, and a later CR then replaces only what came since.
/// Text with Macintosh (CR) line ends would keep only its last line: this is
/// for Unix and DOS text.
class ApplyCarriageReturns : public StatefulFilter {
 public:
  explicit ApplyCarriageReturns(TFilter* next) : StatefulFilter(next) {}
  bool Process(std::string_view text) override;
  void Reset() override;
  bool Flush() override;
  size_t heldBytes() const override { return StatefulFilter::heldBytes() + line_.capacity(); }

  static constexpr size_t kMaxHeldLine = 4096;

 private:
  std::string line_;  // the line in progress, since its start or its last release
};

}  // namespace quorvel

#endif  // QUORVEL_FILTERS_TERMINAL_FILTERS_H_
