// Tab expansion in UTF-8 text, by the columns its characters take on a
// screen: "é" is one column (not the two bytes it has), a Chinese character
// two, a combining accent none.
#ifndef QUORVEL_FILTERS_UTF8_TAB_EXPANSION_H_
#define QUORVEL_FILTERS_UTF8_TAB_EXPANSION_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "filters/encoding_switch.h"
#include "filters/filter.h"
#include "filters/line_filters.h"

namespace quorvel {

/// Expands each TAB to spaces up to the next multiple of `tabWidth`, as
/// TTabsToSpaces does, counting a character of East Asian width wide or
/// fullwidth as two columns, a combining mark or an invisible format
/// character (U+200B, U+200D) as none, and every other character, control
/// characters and each byte of invalid UTF-8 included, as one. CR and LF
/// return to column 0. State: the column of the next output byte.
class Utf8TabsToSpaces : public StatefulFilter {
 public:
  /// A `tabWidth` outside 1 to 255 is brought to the nearer end.
  Utf8TabsToSpaces(TFilter* next, int32_t tabWidth);
  bool Process(std::string_view text) override;
  void Reset() override;
  bool Flush() override;
  size_t heldBytes() const override;

  const int32_t spacesPerTab;

  /// The columns `c` (a code point) takes.
  static int columnsOf(char32_t c);

 private:
  // The columns of `segment`, which holds no TAB, CR or LF; `atEnd` when it
  // ends the text given, so that a character it cuts is counted with the
  // next text.
  int64_t columnsOf(std::string_view segment, bool atEnd);
  // The column after `segment` (no TAB in it) from `column` before it:
  // counted from its last line end, if it has one.
  int64_t columnAfter(std::string_view segment, int64_t column, bool atEnd);
  // The columns of the valid character at `p`.
  static int columnsAt(const uint8_t* p);

  TTabsToSpaces bytes_;  // for a text all ASCII, where a byte is a column
  std::string cut_;      // a character cut at the end of the last text, not yet counted
  std::string out_;
};

/// Tab expansion per file (encoding_switch.h): by characters in UTF-8 text,
/// by bytes in other text. Both count ASCII alike, so an ASCII start goes on
/// at once and its column carries over to the 8-bit filter.
class TabsSwitch : public EncodingSwitch {
 public:
  TabsSwitch(TFilter* next, int32_t tabWidth);

 private:
  bool finishAsciiStart(TFilter& utf8, TFilter& eightBit) override;
};

}  // namespace quorvel

#endif  // QUORVEL_FILTERS_UTF8_TAB_EXPANSION_H_
