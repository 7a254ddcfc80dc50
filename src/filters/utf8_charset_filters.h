// The removal of binary characters and the drawing translation for UTF-8
// text, a character at a time: the 8-bit filters (charset_filters.h) map
// single bytes and would cut a UTF-8 character into pieces. ASCII is
// treated exactly as there; EncodingSwitch picks one or the other per file.
#ifndef QUORVEL_FILTERS_UTF8_CHARSET_FILTERS_H_
#define QUORVEL_FILTERS_UTF8_CHARSET_FILTERS_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "filters/filter.h"

namespace quorvel {

/// Maps each UTF-8 character of the text, however the pieces cut it, by
/// `Rule`: `Rule::Character(p, length, o)` writes what stands for the
/// `length` bytes at `p` at `o` (at most `length` bytes) and returns the
/// end; `length` is 0 for a byte that starts no valid character, which is
/// given alone.
template <class Rule>
class Utf8CharacterMap : public TFilter {
 public:
  explicit Utf8CharacterMap(TFilter* next) : TFilter(next) {}
  bool Process(std::string_view text) override;
  bool Flush() override;
  void Reset() override {
    held_.clear();
    TFilter::Reset();
  }
  size_t heldBytes() const override { return TFilter::heldBytes() + held_.capacity(); }

 private:
  // Maps `text` to `o`, keeping a character cut by its end back in held_
  // unless `atEnd`; returns the end of the output.
  char* Map(std::string_view text, bool atEnd, char* o);
  std::string held_;  // the start of a character cut by the end of a piece
};

/// Each rule also maps a run of ASCII bytes at once (`Ascii`).
struct RemoveBinaryRule {
  static char* Character(const uint8_t* p, int length, char* o);
  static char* Ascii(const uint8_t* p, size_t n, char* o);
};
struct DrawingRule {
  static char* Character(const uint8_t* p, int length, char* o);
  static char* Ascii(const uint8_t* p, size_t n, char* o);
};

/// TRemoveBinary for UTF-8: ASCII as there (printable, CR and LF stay), a
/// character beyond ASCII stays unless it is a C1 control (U+0080 to
/// U+009F), and a byte that is no character goes.
using Utf8RemoveBinary = Utf8CharacterMap<RemoveBinaryRule>;

/// TTranslateDrawing for UTF-8: each character becomes what its byte of
/// code page 437 becomes (box drawing to + - |, blocks to x X, arrows to
/// ^ V > <), a piece of box drawing (U+2500 to U+257F) that code page lacks
/// what it looks like (heavy, dashed and half lines to - |, rounded corners
/// to +, the diagonals to / \ X), and any other character it lacks a space,
/// as a byte that the table does not keep. A byte that is no character
/// (8-bit text past a start that looked like UTF-8) is drawn as the 8-bit
/// filter draws it. A byte order mark stays.
using Utf8TranslateDrawing = Utf8CharacterMap<DrawingRule>;

extern template class Utf8CharacterMap<RemoveBinaryRule>;
extern template class Utf8CharacterMap<DrawingRule>;

}  // namespace quorvel

#endif  // QUORVEL_FILTERS_UTF8_CHARSET_FILTERS_H_
