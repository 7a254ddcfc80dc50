/*
 * Judges whether the first bytes of a file can be text. binaryTestFor turns a charset name into
 * the kind of test to use, and isWideText carries out the UTF-16 and UTF-32 kinds by reading whole
 * units in the right byte order; isUtf8Prefix checks UTF-8 on its own. Since the bytes may stop in
 * the middle of a character, a cut at the end does not count against the text.
 */
#include "job/binary_detection.h"

#include <unicode/ucnv.h>

#include <cstddef>
#include <cstdint>

#include "filters/pc_code_pages.h"

namespace quorvel {

bool isUtf8Prefix(std::string_view bytes) {
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // The continuation bytes a lead byte asks for, and the range of the first
    // of them, which rules out overlong forms, surrogates and values past
    // U+10FFFF.
    size_t length = 0;
    unsigned char low = 0x80, high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
      length = 1;
    } else if (lead >= 0xe0 && lead <= 0xef) {
      length = 2;
      // After E0 a byte below A0 would encode a value under U+0800, which fits in two bytes; after
      // ED a byte above 9F would give a surrogate: ED A0 80 is U+D800.
      if (lead == 0xe0) low = 0xa0;
      if (lead == 0xed) high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
      length = 3;
      if (lead == 0xf0) low = 0x90;
      if (lead == 0xf4) high = 0x8f;
    } else {
      return false;
    }
    for (size_t k = 1; k <= length; ++k) {
      // For "ab" and E4, i is 2 and length 2, so k = 1 already reaches n = 3. Bytes present before
      // the cut are still checked: E0 80 at the end is refused.
      if (i + k == n) return true;  // cut off by the end of the bytes looked at
      const unsigned char c = static_cast<unsigned char>(bytes[i + k]);
      if (k == 1 ? (c < low || c > high) : (c < 0x80 || c > 0xbf)) return false;
    }
    i += length + 1;
  }
  return true;
}

// Opens an ICU converter only to ask its type and smallest character size. A name ICU cannot open
// gets the same test as no name.
BinaryTest binaryTestFor(const std::string& charset) {
  if (charset.empty() || charset == "auto") return BinaryTest::Guess;
  UErrorCode err = U_ZERO_ERROR;
  UConverter* c = ucnv_open(windowsCodePageName(charset).c_str(), &err);
  if (U_FAILURE(err) || c == nullptr) return BinaryTest::Guess;
  const UConverterType type = ucnv_getType(c);
  const int8_t unit = ucnv_getMinCharSize(c);
  ucnv_close(c);
  switch (type) {
    case UCNV_UTF8:
    case UCNV_CESU8:
      return BinaryTest::Guess;
    case UCNV_UTF16_LittleEndian:
      return BinaryTest::Utf16Le;
    case UCNV_UTF16_BigEndian:
      return BinaryTest::Utf16Be;
    case UCNV_UTF16:
      return BinaryTest::Utf16;
    case UCNV_UTF32_LittleEndian:
      return BinaryTest::Utf32Le;
    case UCNV_UTF32_BigEndian:
      return BinaryTest::Utf32Be;
    case UCNV_UTF32:
      return BinaryTest::Utf32;
    default:
      // Other sets whose characters take at least two bytes contain NUL bytes in ordinary text, so
      // they are tested by 16-bit units instead of by NUL bytes.
      return unit >= 2 ? BinaryTest::Utf16 : BinaryTest::NulBytes;
  }
}

namespace {

bool unitsAreText(std::string_view start, size_t unit, bool littleEndian) {
  const auto* p = reinterpret_cast<const uint8_t*>(start.data());
  // Rounded down to whole units: 7 bytes in units of 4 leave 4 to read, and `at` never reads past
  // the end.
  const size_t n = start.size() / unit * unit;
  size_t i = 0;
  auto at = [&](size_t k) {
    uint32_t u = 0;
    // The bytes 3D D8 give D83D in little-endian order and 3DD8 in big-endian order.
    for (size_t b = 0; b < unit; ++b) u |= static_cast<uint32_t>(p[k + b]) << (8 * (littleEndian ? b : unit - 1 - b));
    return u;
  };
  if (n >= unit && at(0) == 0xFEFF) i = unit;  // the mark
  for (; i < n; i += unit) {
    const uint32_t u = at(i);
    if (u == 0 || u > 0x10FFFF) return false;
    if (u >= 0xD800 && u <= 0xDFFF) {
      if (unit == 4 || u >= 0xDC00) return false;  // a trail unit first, or a surrogate in UTF-32
      // A lead surrogate in the last whole unit passes, as its trail may lie beyond these bytes.
      // Otherwise the trail is checked here and stepped over, or the loop would refuse it as a
      // trail without a lead: D83D DE00 is one character.
      if (i + unit < n) {
        const uint32_t next = at(i + unit);
        if (next < 0xDC00 || next > 0xDFFF) return false;
        i += unit;
      }
    }
  }
  return true;
}

}  // namespace

std::optional<bool> isWideText(std::string_view start, BinaryTest test) {
  // Serves both widths, because the little-endian UTF-32 mark, FF FE 00 00, begins with the same
  // two bytes.
  const bool marked = start.starts_with("\xFF\xFE");  // little-endian by its mark
  switch (test) {
    case BinaryTest::Utf16Le:
      return unitsAreText(start, 2, true);
    case BinaryTest::Utf16Be:
      return unitsAreText(start, 2, false);
    case BinaryTest::Utf16:
      return unitsAreText(start, 2, marked);
    case BinaryTest::Utf32Le:
      return unitsAreText(start, 4, true);
    case BinaryTest::Utf32Be:
      return unitsAreText(start, 4, false);
    case BinaryTest::Utf32:
      return unitsAreText(start, 4, marked);
    default:
      return std::nullopt;
  }
}

}  // namespace quorvel
