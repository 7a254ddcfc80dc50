#include "filters/utf8_charset_filters.h"

#include <unicode/ucnv.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "filters/charset_filters.h"
#include "filters/pc_code_pages.h"
#include "filters/text_encoding.h"
#include "platform/byte_map.h"

namespace quorvel {

namespace {

// The box-drawing block, U+2500 to U+257F, by the shape of each piece, 16 to
// a line: a straight piece by its direction ('-' or '|'), whether light,
// heavy, double or dashed, and a half line as a whole one (also one half
// light and half heavy); every corner, tee and cross '+', the rounded corners
// too, as code page 437's table draws all its joints. The diagonals are '/'
// and '\', and their cross U+2573 is 'X', the two of them together, where a
// '+' would stand upright between them. The pieces code page 437 has come out
// as its table draws them; its own mapping below writes the same again.
constexpr std::string_view kBoxDrawing =
    "--||--||--||++++"    // U+2500: straight and dashed lines, the first corners
    "++++++++++++++++"    // U+2510
    "++++++++++++++++"    // U+2520
    "++++++++++++++++"    // U+2530
    "++++++++++++--||"    // U+2540: crosses, then lines of two dashes
    "-|++++++++++++++"    // U+2550: double lines, double and mixed corners and tees
    "++++++++++++++++"    // U+2560: double tees and crosses, the rounded corners
    "+/\\X-|-|-|-|-|-|";  // U+2570: the last rounded corner, diagonals, half lines
constexpr char32_t kBoxDrawingFirst = 0x2500;
static_assert(kBoxDrawing.size() == 0x80);

// What each code point below U+2600 becomes in the drawing translation: as
// its byte of code page 437 becomes, each box-drawing piece by its shape,
// a space for any other character that code page lacks, and the PC's arrows,
// which it shows for bytes 18 to 1B.
constexpr char32_t kDrawnBelow = 0x2600;
const std::array<char, kDrawnBelow>& drawnCharacters() {
  static const std::array<char, kDrawnBelow> drawn = [] {
    std::array<char, kDrawnBelow> t;
    t.fill(' ');
    for (int b = 0; b < 0x80; ++b) t[static_cast<size_t>(b)] = static_cast<char>(DrawingTable[static_cast<size_t>(b)]);
    std::copy(kBoxDrawing.begin(), kBoxDrawing.end(), t.begin() + kBoxDrawingFirst);
    t[0x2191] = '^';
    t[0x2193] = 'V';
    t[0x2192] = '>';
    t[0x2190] = '<';
    UErrorCode err = U_ZERO_ERROR;
    UConverter* pc = ucnv_open("ibm-437", &err);
    if (U_FAILURE(err) || pc == nullptr) return t;
    const CodePageFixes fixes = CodePageFixes::of(pc);
    for (int b = 0x80; b < 0x100; ++b) {
      const std::optional<char16_t> read = readSingleByte(pc, static_cast<uint8_t>(b));
      if (!read) continue;
      const char16_t u = fixes.onRead(*read);
      if (u < kDrawnBelow) t[u] = static_cast<char>(DrawingTable[static_cast<size_t>(b)]);
    }
    ucnv_close(pc);
    return t;
  }();
  return drawn;
}

}  // namespace

char* RemoveBinaryRule::Ascii(const uint8_t* p, size_t n, char* o) {
  return KeepPrintable(std::string_view(reinterpret_cast<const char*>(p), n), o);
}

char* DrawingRule::Ascii(const uint8_t* p, size_t n, char* o) {
  MapBytes(DrawingTable, std::string_view(reinterpret_cast<const char*>(p), n), o);
  return o + n;
}

char* RemoveBinaryRule::Character(const uint8_t* p, int length, char* o) {
  if (length == 1) {
    const uint8_t c = p[0];
    *o = static_cast<char>(c);
    return o + ((c >= 0x20 && c <= 0x7E) || c == '\r' || c == '\n');
  }
  if (length == 0 || (p[0] == 0xC2 && p[1] < 0xA0)) return o;  // no character, or a C1 control
  std::memcpy(o, p, static_cast<size_t>(length));
  return o + length;
}

char* DrawingRule::Character(const uint8_t* p, int length, char* o) {
  if (length <= 1) {
    // ASCII, or a byte that is no character: most likely one of an 8-bit
    // text past a start that looked like UTF-8 (ASCII for 8 KiB), drawn as
    // the 8-bit filter draws it.
    *o = static_cast<char>(DrawingTable[p[0]]);
    return o + 1;
  }
  UChar32 c = 0;
  int32_t at = 0;
  U8_NEXT_UNSAFE(p, at, c);  // a valid character, `length` bytes
  if (c == 0xFEFF) {  // a byte order mark is no text to draw
    std::memcpy(o, p, 3);
    return o + 3;
  }
  *o = static_cast<char32_t>(c) < kDrawnBelow ? drawnCharacters()[static_cast<size_t>(c)] : ' ';
  return o + 1;
}

template <class Rule>
char* Utf8CharacterMap<Rule>::Map(std::string_view text, bool atEnd, char* o) {
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    if (p[i] < 0x80) {
      const size_t run = AsciiPrefix(text.substr(i));
      o = Rule::Ascii(p + i, run, o);
      i += run;
      continue;
    }
    // Two bytes, the most common beyond ASCII, without the general test.
    if (p[i] >= 0xC2 && p[i] <= 0xDF && i + 1 < n && (p[i + 1] & 0xC0) == 0x80) {
      o = Rule::Character(p + i, 2, o);
      i += 2;
      continue;
    }
    const int length = Utf8CharLength(p + i, n - i);
    if (length < 0 && !atEnd) {
      held_.assign(text.substr(i));  // cut: the next piece completes it
      break;
    }
    o = Rule::Character(p + i, std::max(length, 0), o);
    i += static_cast<size_t>(std::max(length, 1));
  }
  return o;
}

template <class Rule>
bool Utf8CharacterMap<Rule>::Process(std::string_view text) {
  // A character is never written longer than it is read.
  char* const out = OutputBuffer(held_.size() + text.size());
  char* o = out;
  if (!held_.empty()) {
    // The held start and as much of the text as its character needs.
    std::string joined = std::move(held_);
    held_.clear();
    const size_t heldSize = joined.size();
    const size_t more = std::min<size_t>(text.size(), 4 - heldSize);
    joined.append(text.substr(0, more));
    const auto* j = reinterpret_cast<const uint8_t*>(joined.data());
    const int length = Utf8CharLength(j, joined.size());
    if (length < 0 && more == text.size()) {
      held_ = std::move(joined);
      return EmitBuffer(0);
    }
    if (length <= 0) {
      // The held first byte is no character: it goes alone, and the rest of
      // what was held is read again with the text.
      o = Rule::Character(j, 0, o);
      const std::string rest = joined.substr(1, heldSize - 1) + std::string(text);
      o = Map(rest, false, o);
      return EmitBuffer(static_cast<size_t>(o - out));
    }
    o = Rule::Character(j, length, o);
    text.remove_prefix(static_cast<size_t>(length) - heldSize);
  }
  o = Map(text, false, o);
  return EmitBuffer(static_cast<size_t>(o - out));
}

template <class Rule>
bool Utf8CharacterMap<Rule>::Flush() {
  std::string held = std::move(held_);
  held_.clear();
  char* const out = OutputBuffer(held.size());
  char* const end = Map(held, true, out);
  const bool passed = end == out || EmitBuffer(static_cast<size_t>(end - out));
  const bool flushed = Next->Flush();
  return passed && flushed;
}

template class Utf8CharacterMap<RemoveBinaryRule>;
template class Utf8CharacterMap<DrawingRule>;

}  // namespace quorvel
