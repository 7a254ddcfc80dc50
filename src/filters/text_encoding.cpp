/*
 * Judges bytes as UTF-8 on top of one routine that checks a single character. The prefix and tail
 * scans call it; the detection looks for a byte order mark, then for validity, and falls back to
 * 8-bit. Nothing is kept between calls, so a caller with text in pieces carries a cut tail itself.
 */
#include "filters/text_encoding.h"

#include <cstdint>
#include <cstring>

namespace quorvel {

int Utf8CharLength(const uint8_t* p, size_t n) {
  const uint8_t b = p[0];
  if (b < 0x80) return 1;
  int len;
  uint8_t lo = 0x80, hi = 0xBF;  // the range of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    // A second byte below A0 would be an overlong form: E0 9F BF is U+07FF, which fits in two
    // bytes.
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;  // no surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (int k = 1; k < len; ++k) {
    // The bytes present are checked before a missing one is reported: E2 82 gives -3, but E2 28
    // gives 0.
    if (static_cast<size_t>(k) >= n) return -len;
    const uint8_t c = p[k];
    if (k == 1 ? (c < lo || c > hi) : (c < 0x80 || c > 0xBF)) return 0;
  }
  return len;
}

size_t AsciiPrefix(std::string_view text) {
  const char* p = text.data();
  const size_t n = text.size();
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    if ((w & 0x8080808080808080u) != 0) break;
  }
  while (i < n && static_cast<uint8_t>(p[i]) < 0x80) ++i;
  return i;
}

size_t ValidUtf8Prefix(std::string_view text) {
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    const int len = Utf8CharLength(p + i, n - i);
    if (len <= 0) break;
    i += static_cast<size_t>(len);
  }
  return i;
}

size_t CutUtf8Tail(std::string_view text) {
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  const size_t n = text.size();
  // A cut character has at most three of its four bytes.
  for (size_t back = 1; back <= 3 && back <= n; ++back) {
    const uint8_t b = p[n - back];
    if (b < 0x80) return 0;
    if (b >= 0xC0) return Utf8CharLength(p + n - back, back) < 0 ? back : 0;
  }
  return 0;
}

std::string byteOrderMark(std::string_view start) {
  if (start.starts_with("\xEF\xBB\xBF")) return "UTF-8";
  // The explicit length keeps the zero bytes, which would end the literal. This test must precede
  // UTF-16LE's, which also matches FF FE 00 00.
  if (start.starts_with(std::string_view("\xFF\xFE\0\0", 4))) return "UTF-32LE";
  if (start.starts_with(std::string_view("\0\0\xFE\xFF", 4))) return "UTF-32BE";
  if (start.starts_with("\xFF\xFE")) return "UTF-16LE";
  if (start.starts_with("\xFE\xFF")) return "UTF-16BE";
  return "";
}

TextEncoding DetectEncoding(std::string_view start, bool whole) {
  const std::string mark = byteOrderMark(start);
  if (mark == "UTF-8") return TextEncoding::Utf8Bom;
  if (mark == "UTF-32LE") return TextEncoding::EightBit;
  if (mark == "UTF-16LE") return TextEncoding::Utf16Le;
  if (mark == "UTF-16BE") return TextEncoding::Utf16Be;
  const size_t valid = ValidUtf8Prefix(start);
  if (valid == start.size()) return TextEncoding::Utf8;
  // The valid prefix and the cut tail must meet: "ok " and E2 82 make 3 + 2 = 5 bytes, the whole
  // probe. An invalid byte earlier leaves a gap.
  if (!whole && valid + CutUtf8Tail(start) == start.size()) return TextEncoding::Utf8;
  return TextEncoding::EightBit;
}

}  // namespace quorvel
