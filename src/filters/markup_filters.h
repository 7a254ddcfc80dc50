// Removal of ANSI colour sequences, tags and backspaces, and the application
// of backspaces.
#ifndef QUORVEL_FILTERS_MARKUP_FILTERS_H_
#define QUORVEL_FILTERS_MARKUP_FILTERS_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "filters/encoding_switch.h"
#include "filters/filter.h"

namespace quorvel {

/// Removes ESC "[" parameter-bytes "m" (colour sequences) only. Any other
/// byte ends the attempt and the held bytes go out unchanged; held bytes also
/// leave at Flush. State: 0 in plain text, 1 after an ESC, 2 inside a
/// sequence.
class TRemoveANSIcolour : public StatefulFilter {
 public:
  explicit TRemoveANSIcolour(TFilter* next) : StatefulFilter(next) {}
  bool Process(std::string_view text) override;
  void Reset() override;
  bool Flush() override;
  size_t heldBytes() const override { return StatefulFilter::heldBytes() + held_.capacity(); }

  /// Longest run of parameter bytes that still counts as a colour sequence:
  /// room for a true-colour foreground and background with attributes
  /// (ESC[1;4;38;2;255;255;255;48;2;255;255;255m), as long as a terminal
  /// sequence may be for the terminal filter.
  static constexpr size_t kMaxParameterBytes = 64;

 private:
  std::string held_;  // ESC, "[" and parameter bytes of a sequence in progress
};

/// Removes every tag: everything from a "<" up to and including the next
/// ">", across lines and calls. Tags do not nest. State: 1 inside a tag.
/// A tag still open at the end of the input is dropped with it.
class TRemoveHTML : public StatefulFilter {
 public:
  explicit TRemoveHTML(TFilter* next) : StatefulFilter(next) {}
  bool Process(std::string_view text) override;
};

/// Drops every backspace (BS) and keeps the character before it.
class TRemoveBackspaces : public TFilter {
 public:
  explicit TRemoveBackspaces(TFilter* next) : TFilter(next) {}
  bool Process(std::string_view text) override;
};

/// Applies backspaces: each BS erases the character before it, line ends
/// included. At most kMaxHeld recent characters stay erasable; beyond that
/// the oldest kRelease leave at once, so a backspace reaches back at least
/// kMaxHeld - kRelease + 1 characters. A BS with nothing left to erase is
/// dropped. What is held at the end of the input leaves at Flush. With
/// `utf8`, a BS erases a whole UTF-8 character (all its bytes still held).
class TFixBackspaces : public TFilter {
 public:
  explicit TFixBackspaces(TFilter* next, bool utf8 = false);
  bool Process(std::string_view text) override;
  void Reset() override;
  bool Flush() override;
  size_t heldBytes() const override { return TFilter::heldBytes() + Held.capacity(); }

  static constexpr size_t kMaxHeld = 100;
  static constexpr size_t kRelease = 10;

  /// Recent text that a later backspace may still erase.
  std::string Held;

 private:
  bool utf8_;
};

/// Backspaces applied per file (encoding_switch.h): a UTF-8 file a
/// character at a time, any other a byte at a time. The ASCII start goes on
/// at once; what is held of it moves to the 8-bit filter, where a later
/// backspace may still erase it.
class BackspaceSwitch : public EncodingSwitch {
 public:
  explicit BackspaceSwitch(TFilter* next)
      : EncodingSwitch(next, std::make_unique<TFixBackspaces>(nullptr, true),
                       std::make_unique<TFixBackspaces>(nullptr)) {}

 private:
  bool finishAsciiStart(TFilter& utf8, TFilter& eightBit) override {
    static_cast<TFixBackspaces&>(eightBit).Held = std::move(static_cast<TFixBackspaces&>(utf8).Held);
    return true;
  }
};

}  // namespace quorvel

#endif  // QUORVEL_FILTERS_MARKUP_FILTERS_H_
