#include "filters/utf8_tab_expansion.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>

#include "filters/byte_finder.h"
#include "filters/text_encoding.h"

namespace quorvel {
namespace {

constexpr char kTab = 9;

int lookUpColumns(char32_t c) {
  const auto u = static_cast<UChar32>(c);
  if (c == 0xAD) return 1;  // the soft hyphen shows where it breaks a line
  const int8_t type = u_charType(u);
  if (type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_FORMAT_CHAR) return 0;
  const int width = u_getIntPropertyValue(u, UCHAR_EAST_ASIAN_WIDTH);
  return width == U_EA_WIDE || width == U_EA_FULLWIDTH ? 2 : 1;
}

}  // namespace

int Utf8TabsToSpaces::columnsAt(const uint8_t* p) {
  UChar32 u = 0;
  int32_t at = 0;
  U8_NEXT_UNSAFE(p, at, u);  // a valid character, as Utf8CharLength told
  return columnsOf(static_cast<char32_t>(u));
}

int Utf8TabsToSpaces::columnsOf(char32_t c) {
  if (c < 0x80) return 1;
  if (c < 0x800) {
    // The characters of two bytes from a table: most text beyond ASCII.
    static const std::array<int8_t, 0x800> kTwoBytes = [] {
      std::array<int8_t, 0x800> t{};
      for (char32_t k = 0; k < 0x800; ++k) t[k] = static_cast<int8_t>(lookUpColumns(k));
      return t;
    }();
    return kTwoBytes[c];
  }
  return lookUpColumns(c);
}

Utf8TabsToSpaces::Utf8TabsToSpaces(TFilter* next, int32_t tabWidth)
    : StatefulFilter(next), spacesPerTab(std::clamp<int32_t>(tabWidth, 1, 255)), bytes_(nullptr, tabWidth) {}

int64_t Utf8TabsToSpaces::columnsOf(std::string_view segment, bool atEnd) {
  int64_t columns = 0;
  size_t i = 0;
  if (!cut_.empty()) {
    // The cut character goes on here, or turns out invalid: one column for
    // its first byte, and its other bytes are looked at again.
    std::string joined = cut_ + std::string(segment.substr(0, 3));
    const int length = Utf8CharLength(reinterpret_cast<const uint8_t*>(joined.data()), joined.size());
    if (length < 0 && atEnd && joined.size() == cut_.size() + segment.size()) {
      cut_ = std::move(joined);  // still cut
      return 0;
    }
    if (length > 0) {
      columns += columnsAt(reinterpret_cast<const uint8_t*>(joined.data()));
      i = static_cast<size_t>(length) - cut_.size();
      cut_.clear();
    } else {
      columns += 1;
      const std::string rest = cut_.substr(1);
      cut_.clear();
      columns += columnsOf(rest, false);  // whole bytes of an invalid start: each its own
    }
  }
  const size_t ascii = AsciiPrefix(segment.substr(i));
  columns += static_cast<int64_t>(ascii);
  i += ascii;
  const auto* p = reinterpret_cast<const uint8_t*>(segment.data());
  while (i < segment.size()) {
    if (p[i] < 0x80) {
      ++columns, ++i;
      continue;
    }
    const int length = Utf8CharLength(p + i, segment.size() - i);
    if (length < 0 && atEnd) {
      cut_.assign(segment.substr(i));
      break;
    }
    if (length <= 0) {
      ++columns, ++i;  // a byte of invalid UTF-8
      continue;
    }
    columns += columnsAt(p + i);
    i += static_cast<size_t>(length);
  }
  return columns;
}

int64_t Utf8TabsToSpaces::columnAfter(std::string_view segment, int64_t column, bool atEnd) {
  size_t lineStart = segment.size();
  while (lineStart > 0 && segment[lineStart - 1] != '\n' && segment[lineStart - 1] != '\r') --lineStart;
  if (lineStart == 0) return column + columnsOf(segment, atEnd);
  cut_.clear();  // a character cut by a line end is one column, which the line end forgets
  return columnsOf(segment.substr(lineStart), atEnd);
}

bool Utf8TabsToSpaces::Process(std::string_view text) {
  if (cut_.empty() && AsciiPrefix(text) == text.size()) {
    // All ASCII: the byte filter's count is the same, and it is faster.
    bytes_.Next = Next;
    bytes_.State = State;
    const bool passed = bytes_.Process(text);
    State = bytes_.State;
    return passed;
  }
  // Only a TAB changes the text; the columns are counted from the last line
  // end before it. text[run, ...) goes on as it came.
  out_.clear();
  int64_t column = State;
  bool sent = false;
  const int64_t width = spacesPerTab;
  size_t run = 0;
  for (size_t i = 0;;) {
    const size_t k = i + ByteSet<kTab>::find(text.data() + i, text.size() - i);
    column = columnAfter(text.substr(i, k - i), column, k == text.size());
    if (k == text.size()) break;
    out_.append(text.data() + run, k - run);
    const int64_t spaces = width - column % width;
    out_.append(static_cast<size_t>(spaces), ' ');
    column += spaces;
    run = i = k + 1;
    if (out_.size() >= pieceLimit()) {
      sent = true;
      if (!EmitInPieces(out_)) {
        State = static_cast<int32_t>(std::min<int64_t>(column, INT32_MAX));
        return false;
      }
    }
  }
  State = static_cast<int32_t>(std::min<int64_t>(column, INT32_MAX));
  if (run == 0) return Next->Process(text);  // no TAB: as it came
  out_.append(text.data() + run, text.size() - run);
  if (!sent || !out_.empty()) return EmitInPieces(out_);
  return true;
}

void Utf8TabsToSpaces::Reset() {
  cut_.clear();
  StatefulFilter::Reset();
}

bool Utf8TabsToSpaces::Flush() {
  cut_.clear();
  return TFilter::Flush();
}

size_t Utf8TabsToSpaces::heldBytes() const {
  return StatefulFilter::heldBytes() + out_.capacity() + cut_.capacity() + bytes_.heldBytes();
}

TabsSwitch::TabsSwitch(TFilter* next, int32_t tabWidth)
    : EncodingSwitch(next, std::make_unique<Utf8TabsToSpaces>(nullptr, tabWidth),
                     std::make_unique<TTabsToSpaces>(nullptr, tabWidth)) {}

bool TabsSwitch::finishAsciiStart(TFilter& utf8, TFilter& eightBit) {
  // The ASCII start left the UTF-8 filter at a column: the 8-bit one goes on
  // from there.
  static_cast<StatefulFilter&>(eightBit).State = static_cast<StatefulFilter&>(utf8).State;
  return true;
}

}  // namespace quorvel
