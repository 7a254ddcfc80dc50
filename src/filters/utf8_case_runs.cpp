#include "filters/utf8_case_runs.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <bit>
#include <cstring>

#include "filters/byte_finder.h"  // QUORVEL_X86_SCANS and the intrinsics

namespace quorvel {

namespace {

// The full case of one code point when that is a single code point, else -1.
using FullCase = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, const char*, UErrorCode*);

UChar32 singleCase(UChar32 c, FullCase map) {
  UChar src[2];
  int32_t n = 0;
  U16_APPEND_UNSAFE(src, n, c);
  UChar dst[8];
  UErrorCode err = U_ZERO_ERROR;
  const int32_t len = map(dst, 8, src, n, "", &err);
  if (U_FAILURE(err) || len != 1) return -1;
  return dst[0];
}

int32_t toTitle(UChar* dst, int32_t cap, const UChar* src, int32_t n, const char* locale, UErrorCode* err) {
  return u_strToTitle(dst, cap, src, n, nullptr, locale, err);
}

bool isTwoByte(UChar32 c) { return c >= 0x80 && c < 0x800; }

// The UTF-8 bytes of a two-byte character, the first in the low byte.
uint16_t encodeTwoByte(UChar32 c) {
  return static_cast<uint16_t>((0xC0 | (c >> 6)) | (0x80 | (c & 0x3F)) << 8);
}

TwoByteCaseMap buildMap(FullCase map, UChar32 excluded) {
  TwoByteCaseMap table{};
  for (UChar32 c = 0x80; c < 0x800; ++c) {
    const UChar32 mapped = singleCase(c, map);
    if (c != excluded && isTwoByte(mapped)) table[c] = encodeTwoByte(mapped);
  }
  return table;
}

constexpr UChar32 kCapitalSigma = 0x03A3;

// How a character takes part in the word boundaries of title case.
enum WordClass : uint8_t {
  kIcu,        // not handled here
  kOther,      // a boundary on both sides; not a letter or digit
  kLetter,     // a letter: title case at a word's start, else lower case
  kAt,         // "@": joins words as a letter does, yet has no case and starts none
  kDigit,      // joins words; a word's start without a case of its own
  kJoiner,     // "_": joins letters and digits, starts nothing
  kMidLetter,  // "." and "'": inside a word between two letters, or two digits
  kMidNum,     // "," and ";": inside a number between two digits
};

bool joinsWords(WordClass c) { return c == kLetter || c == kAt || c == kDigit || c == kJoiner; }

struct TitleEntry {
  WordClass cls = kIcu;
  uint16_t title = 0;  // for letters: the character at a word's start, as ASCII or encoded as TwoByteCaseMap
  uint16_t lower = 0;  // and elsewhere
};

using TitleTable = std::array<TitleEntry, 0x800>;

TitleTable buildTitleTable() {
  TitleTable table{};
  for (int c = 0; c < 0x80; ++c) {
    TitleEntry& e = table[c];
    const bool upper = c >= 'A' && c <= 'Z';
    const bool lower = c >= 'a' && c <= 'z';
    if (upper || lower) {
      e = {kLetter, static_cast<uint16_t>(c & ~0x20), static_cast<uint16_t>(c | 0x20)};
    } else if (c >= '0' && c <= '9') {
      e.cls = kDigit;
    } else {
      switch (c) {
        case '@': e.cls = kAt; break;
        case '_': e.cls = kJoiner; break;
        case '.': case '\'': e.cls = kMidLetter; break;
        case ',': case ';': e.cls = kMidNum; break;
        default: e.cls = kOther; break;
      }
    }
  }
  const TwoByteCaseMap& lowerMap = twoByteLower();
  for (UChar32 c = 0x80; c < 0x800; ++c) {
    if (u_hasBinaryProperty(c, UCHAR_EXTENDED_PICTOGRAPHIC)) continue;
    const auto wordBreak = u_getIntPropertyValue(c, UCHAR_WORD_BREAK);
    if (wordBreak == U_WB_ALETTER && (U_GET_GC_MASK(c) & U_GC_L_MASK) != 0) {
      const UChar32 title = singleCase(c, toTitle);
      if (isTwoByte(title) && lowerMap[c] != 0) {
        table[c] = {kLetter, encodeTwoByte(title), lowerMap[c]};
      }
    } else if (wordBreak == U_WB_OTHER && singleCase(c, u_strToLower) == c && singleCase(c, u_strToUpper) == c &&
               singleCase(c, toTitle) == c) {
      table[c].cls = kOther;
    }
  }
  return table;
}

const TitleTable& titleTable() {
  static const TitleTable table = buildTitleTable();
  return table;
}

void putTwoByte(char* out, uint16_t encoded) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, &encoded, 2);
  } else {
    out[0] = static_cast<char>(encoded & 0xFF);
    out[1] = static_cast<char>(encoded >> 8);
  }
}

// `n` bytes from `in`, the first in the low byte.
template <size_t n>
uint32_t loadLow(const uint8_t* in) {
  uint32_t bytes = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&bytes, in, n);
  } else {
    for (size_t k = 0; k < n; ++k) bytes |= static_cast<uint32_t>(in[k]) << (8 * k);
  }
  return bytes;
}

}  // namespace

uint32_t twoByteAt(const char* in, size_t size) {
  const auto* s = reinterpret_cast<const uint8_t*>(in);
  if ((s[0] & 0xE0) != 0xC0 || size < 2 || (s[1] & 0xC0) != 0x80) return 0;
  return (s[0] & 0x1Fu) << 6 | (s[1] & 0x3Fu);  // C0 and C1 give ASCII code points: not in any table
}

const TwoByteCaseMap& twoByteUpper() {
  static const TwoByteCaseMap table = buildMap(u_strToUpper, -1);
  return table;
}

const TwoByteCaseMap& twoByteLower() {
  static const TwoByteCaseMap table = buildMap(u_strToLower, kCapitalSigma);
  return table;
}

size_t mapCaseRun(const char* in, size_t size, char* out, const TwoByteCaseMap& map, bool upper) {
  const auto* s = reinterpret_cast<const uint8_t*>(in);
  const uint8_t firstLetter = upper ? 'a' : 'A';
  const auto mapAscii = [&](uint8_t c) { return static_cast<char>(static_cast<uint8_t>(c - firstLetter) < 26 ? c ^ 0x20 : c); };
  const auto codePoint = [](uint32_t bytes) { return (bytes & 0x1F) << 6 | (bytes >> 8 & 0x3F); };
  size_t i = 0;
  while (i < size) {
    // A run of ASCII.
#if defined(QUORVEL_X86_SCANS)
    // Bytes above 127 count as negative, so that no letter test matches them.
    const __m128i below = _mm_set1_epi8(static_cast<char>(firstLetter - 1));
    const __m128i above = _mm_set1_epi8(static_cast<char>(firstLetter + 26));
    const __m128i bit = _mm_set1_epi8(0x20);
    for (; i + 16 <= size; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
      const __m128i letters = _mm_and_si128(_mm_cmpgt_epi8(v, below), _mm_cmpgt_epi8(above, v));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_xor_si128(v, _mm_and_si128(letters, bit)));
      if (const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(v))) {
        i += static_cast<size_t>(std::countr_zero(high));
        break;
      }
    }
#endif
    for (; i < size && s[i] < 0x80; ++i) out[i] = mapAscii(s[i]);
    // Two-byte characters, with single ASCII bytes (blanks, punctuation)
    // between them, until a longer ASCII run; two characters at a time
    // where they come in pairs, so that the lookups do not wait for each
    // other.
    for (;;) {
      if (i + 3 < size) {
        const uint32_t quad = loadLow<4>(s + i);
        if ((quad & 0xC0E0C0E0u) == 0x80C080C0u) {
          const uint16_t one = map[codePoint(quad)];
          const uint16_t two = map[codePoint(quad >> 16)];
          if (one != 0 && two != 0) {
            putTwoByte(out + i, one);
            putTwoByte(out + i + 2, two);
            i += 4;
            continue;
          }
        }
      }
      if (i >= size) return i;
      if (s[i] < 0x80) {
        if (i + 1 < size && s[i + 1] < 0x80) break;
        out[i] = mapAscii(s[i]);
        ++i;
        continue;
      }
      if (i + 1 >= size) return i;
      const uint32_t pair = loadLow<2>(s + i);
      const uint16_t mapped = (pair & 0xC0E0) == 0x80C0 ? map[codePoint(pair)] : 0;
      if (mapped == 0) return i;
      putTwoByte(out + i, mapped);
      i += 2;
    }
  }
  return i;
}

namespace {

#if defined(QUORVEL_X86_SCANS)
__m128i inRange(__m128i v, char lo, char hi) {
  // Bytes above 127 count as negative: never in an ASCII range.
  return _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(lo - 1))),
                       _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(hi + 1)), v));
}
__m128i isLetter(__m128i v) { return inRange(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 'z'); }

// Title case of the 16 ASCII bytes at in[i], none of them "_" or "@", and
// neither of the two before them (i >= 2). There a word boundary falls
// before a letter unless a letter or digit comes just before it, or "." or
// "'" after a letter: then the letter is in lower case, else in title case.
// Returns how many bytes from in[i] on are done: up to the first that does
// not qualify; none when one of the two before them does not.
unsigned titleBlock(const uint8_t* s, size_t i, char* out) {
  const auto load = [&](size_t at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at)); };
  const auto odd = [](__m128i x) {
    const __m128i marks = _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('_')), _mm_cmpeq_epi8(x, _mm_set1_epi8('@')));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(x, marks)));
  };
  const __m128i v = load(i);
  const __m128i before = load(i - 2);
  if ((odd(before) & 3) != 0) return 0;
  const __m128i prev = load(i - 1);
  const __m128i letter = isLetter(v);
  const __m128i prevLetter = isLetter(prev);
  const __m128i mid = _mm_or_si128(_mm_cmpeq_epi8(prev, _mm_set1_epi8('.')), _mm_cmpeq_epi8(prev, _mm_set1_epi8('\'')));
  const __m128i joined = _mm_or_si128(_mm_or_si128(prevLetter, inRange(prev, '0', '9')), _mm_and_si128(mid, isLetter(before)));
  const __m128i bit = _mm_set1_epi8(0x20);
  const __m128i lower = _mm_and_si128(_mm_and_si128(letter, joined), bit);
  const __m128i title = _mm_andnot_si128(joined, _mm_and_si128(letter, bit));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_andnot_si128(title, _mm_or_si128(v, lower)));
  return static_cast<unsigned>(std::countr_zero(odd(v) | 1u << 16));
}
#endif

}  // namespace

size_t titleCaseRun(const char* in, size_t size, char* out) {
  const TitleTable& table = titleTable();
  const auto* s = reinterpret_cast<const uint8_t*>(in);
  WordClass prev = kOther;
  WordClass before = kOther;  // the class before prev
  bool cased = false;         // whether the current word had its letter or digit
  size_t i = 0;
#if defined(QUORVEL_X86_SCANS)
  size_t scalarUntil = 2;  // one character at a time before this
  bool afterBlock = false;  // whether prev, before and cased are still to be read off the bytes
#endif
  while (i < size) {
#if defined(QUORVEL_X86_SCANS)
    if (i >= scalarUntil && i + 16 <= size) {
      const unsigned done = titleBlock(s, i, out);
      // One character at a time from the first byte that did not qualify
      // until two bytes past its character: then the bytes before a block
      // qualify again.
      if (done < 16) scalarUntil = i + done + 4;
      i += done;
      afterBlock = afterBlock || done > 0;
      continue;
    }
    if (afterBlock) {
      // Only for the byte loop, which needs them: a block reads the bytes.
      afterBlock = false;
      before = table[s[i - 2]].cls;
      prev = table[s[i - 1]].cls;
      // Where the next character may still join the last word, that word
      // has had its letter or digit (no "_" or "@" came before them).
      cased = prev == kLetter || prev == kDigit || prev == kMidLetter || prev == kMidNum;
    }
#endif
    const bool ascii = s[i] < 0x80;
    const uint32_t c = ascii ? s[i] : twoByteAt(in + i, size - i);
    const TitleEntry& e = table[c];
    if (e.cls == kIcu || (!ascii && c < 0x80)) return i;
    if (joinsWords(e.cls)) {
      // Whether no word boundary falls before this character.
      const bool letterLike = e.cls == kLetter || e.cls == kAt;
      const bool joined =
          joinsWords(prev) ||
          (prev == kMidLetter && letterLike && (before == kLetter || before == kAt)) ||
          ((prev == kMidLetter || prev == kMidNum) && e.cls == kDigit && before == kDigit);
      if (!joined) cased = false;
    }
    if (ascii) {
      out[i] = static_cast<char>(e.cls != kLetter ? c : cased ? e.lower : e.title);
      ++i;
    } else {
      putTwoByte(out + i, e.cls != kLetter ? encodeTwoByte(static_cast<UChar32>(c)) : cased ? e.lower : e.title);
      i += 2;
    }
    if (e.cls == kLetter || e.cls == kDigit) cased = true;
    before = prev;
    prev = e.cls;
  }
  return i;
}

size_t plainLetterBefore(const char* text, size_t end) {
  const auto* s = reinterpret_cast<const uint8_t*>(text);
  if (end == 0) return 0;
  if (s[end - 1] < 0x80) return static_cast<uint8_t>((s[end - 1] | 0x20) - 'a') < 26 ? 1 : 0;
  if (end < 2) return 0;
  const uint32_t c = twoByteAt(text + end - 2, 2);
  if (c < 0x80 || titleTable()[c].cls != kLetter ||
      u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_CASE_IGNORABLE)) {
    return 0;
  }
  const auto sentenceBreak = u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_SENTENCE_BREAK);
  return sentenceBreak == U_SB_UPPER || sentenceBreak == U_SB_LOWER || sentenceBreak == U_SB_OLETTER ? 2 : 0;
}

}  // namespace quorvel
