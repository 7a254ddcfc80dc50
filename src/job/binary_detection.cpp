#include "job/binary_detection.h"

#include <unicode/ucnv.h>

#include <cstddef>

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
      if (i + k == n) return true;  // cut off by the end of the bytes looked at
      const unsigned char c = static_cast<unsigned char>(bytes[i + k]);
      if (k == 1 ? (c < low || c > high) : (c < 0x80 || c > 0xbf)) return false;
    }
    i += length + 1;
  }
  return true;
}

BinaryTest binaryTestFor(const std::string& charset) {
  if (charset.empty() || charset == "auto") return BinaryTest::Guess;
  UErrorCode err = U_ZERO_ERROR;
  UConverter* c = ucnv_open(windowsCodePageName(charset).c_str(), &err);
  if (U_FAILURE(err) || c == nullptr) return BinaryTest::Guess;
  const UConverterType type = ucnv_getType(c);
  const int8_t unit = ucnv_getMinCharSize(c);
  ucnv_close(c);
  if (type == UCNV_UTF8 || type == UCNV_CESU8) return BinaryTest::Guess;
  return unit >= 2 ? BinaryTest::None : BinaryTest::NulBytes;
}

}  // namespace quorvel
