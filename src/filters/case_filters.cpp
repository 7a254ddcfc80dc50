#include "filters/case_filters.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/byte_map.h"

namespace quorvel {

namespace {

bool isAsciiLetter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

enum class Rule { kTitle, kSentence };

#if defined(__SSE2__)
// Sixteen bytes at a time. For every byte, whether it sets State to 1, leaves
// it as it is, or sets it to 0 is a matter of ASCII classes, so the states
// before all sixteen bytes come out of one addition as its carries: a setting
// byte generates a carry, a keeping byte propagates one, any other kills it.

// Bit k of `set` / `keep`: byte k sets State to 1 / leaves it as it is.
// Returns the ASCII letters as a byte mask.
template <Rule R>
__m128i classify(__m128i v, unsigned* set, unsigned* keep) {
  const __m128i folded = _mm_or_si128(v, _mm_set1_epi8(0x20));
  // Signed compares: bytes from 80 (hex) on are negative and never match.
  const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(folded, _mm_set1_epi8('a' - 1)),
                                       _mm_cmplt_epi8(folded, _mm_set1_epi8('z' + 1)));
  *set = static_cast<unsigned>(_mm_movemask_epi8(letter));
  if constexpr (R == Rule::kTitle) {
    const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('0' - 1)),
                                        _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1)));
    const __m128i other = _mm_or_si128(digit, _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('_')),
                                                           _mm_cmpeq_epi8(v, _mm_set1_epi8('\''))));
    *keep = static_cast<unsigned>(_mm_movemask_epi8(other));
  } else {
    const __m128i ends = _mm_or_si128(letter, _mm_cmpeq_epi8(v, _mm_set1_epi8('.')));
    *keep = ~static_cast<unsigned>(_mm_movemask_epi8(ends)) & 0xFFFF;
  }
  return letter;
}

// 0xFF in byte k where bit k of `bits` is 1.
__m128i expandBits(unsigned bits) {
  constexpr uint64_t kSpread = 0x0101010101010101u;
  const __m128i x = _mm_set_epi64x(static_cast<long long>(((bits >> 8) & 0xFF) * kSpread),
                                   static_cast<long long>((bits & 0xFF) * kSpread));
  const __m128i select = _mm_set_epi8(-128, 64, 32, 16, 8, 4, 2, 1, -128, 64, 32, 16, 8, 4, 2, 1);
  return _mm_cmpeq_epi8(_mm_and_si128(x, select), select);
}
#endif

// Runs the two-state machine over the block. Byte by byte, the only work
// carried from one byte to the next is an and and an or.
template <Rule R>
void mapTwoState(const TwoStateCaseTables& t, std::string_view text, char* out, int32_t& state) {
  const auto* in = reinterpret_cast<const uint8_t*>(text.data());
  const size_t n = text.size();
  const uint8_t* table = t.out.data();
  const uint8_t* keep = t.keep.data();
  const uint8_t* set = t.set.data();
  unsigned s = state != 0 ? 1 : 0;
  size_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    unsigned sets = 0, keeps = 0;
    const __m128i letter = classify<R>(v, &sets, &keeps);
    const unsigned reach = sets | keeps;
    const unsigned carries = (reach + sets + s) ^ reach ^ sets;  // bit k: State before byte k
    s = (carries >> 16) & 1;
    if (t.asciiUsual) {
      // ASCII: a letter's case bit (20 hex) becomes its State; the bytes
      // from 80 (hex) on, by the table.
      const __m128i bit = _mm_and_si128(letter, _mm_set1_epi8(0x20));
      const __m128i result = _mm_or_si128(_mm_andnot_si128(bit, v),
                                          _mm_and_si128(bit, expandBits(carries)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), result);
      for (auto high = static_cast<unsigned>(_mm_movemask_epi8(v)); high != 0; high &= high - 1) {
        const auto k = static_cast<unsigned>(__builtin_ctz(high));
        out[i + k] = static_cast<char>(table[(((carries >> k) & 1) << 8) | in[i + k]]);
      }
    } else {
      for (unsigned k = 0; k < 16; ++k) {
        out[i + k] = static_cast<char>(table[(((carries >> k) & 1) << 8) | in[i + k]]);
      }
    }
  }
#endif
  for (; i < n; ++i) {
    const unsigned c = in[i];
    out[i] = static_cast<char>(table[(s << 8) | c]);  // indexed, not branched
    s = (s & keep[c]) | set[c];
  }
  state = static_cast<int32_t>(s);
}

// Whether the bytes below 80 (hex) map as in ASCII: letters take the case
// of the state, every other byte stays.
bool isAsciiUsual(const TwoStateCaseTables& t) {
  for (int b = 0; b < 0x80; ++b) {
    const bool letter = isAsciiLetter(b);
    if (t.out[b] != (letter ? (b & ~0x20) : b)) return false;
    if (t.out[256 + b] != (letter ? (b | 0x20) : b)) return false;
  }
  return true;
}

CaseMapping::Table toggleTable(const CaseMapping& m) {
  CaseMapping::Table t;
  for (int b = 0; b < 256; ++b) {
    uint8_t c = static_cast<uint8_t>(b);
    t[b] = m.Upper(c) != c ? m.Upper(c) : m.Lower(c);
  }
  return t;
}

TwoStateCaseTables titleTables(const CaseMapping& m) {
  TwoStateCaseTables t;
  for (int b = 0; b < 256; ++b) {
    uint8_t c = static_cast<uint8_t>(b);
    bool letter = isAsciiLetter(b);
    bool in_word = letter || (b >= '0' && b <= '9') || b == '_' || b == '\'';
    t.out[b] = letter ? m.Upper(c) : c;
    t.out[256 + b] = m.Lower(c);
    // From outside a word only a letter enters one; inside, word characters
    // stay and everything else leaves.
    t.keep[b] = in_word && !letter ? 1 : 0;
    t.set[b] = letter ? 1 : 0;
  }
  t.asciiUsual = isAsciiUsual(t);
  return t;
}

TwoStateCaseTables sentenceTables(const CaseMapping& m) {
  TwoStateCaseTables t;
  for (int b = 0; b < 256; ++b) {
    uint8_t c = static_cast<uint8_t>(b);
    bool letter = isAsciiLetter(b);
    t.out[b] = m.Upper(c);
    t.out[256 + b] = m.Lower(c);
    // A letter begins (or continues) a sentence, a full stop ends one, any
    // other byte leaves the state as it is.
    t.keep[b] = letter || b == '.' ? 0 : 1;
    t.set[b] = letter ? 1 : 0;
  }
  t.asciiUsual = isAsciiUsual(t);
  return t;
}

}  // namespace

TConvertToUpperCase::TConvertToUpperCase(TFilter* next, const CaseMapping& mapping)
    : TFilter(next), table_(mapping.upper_table()) {}

bool TConvertToUpperCase::Process(std::string_view text) {
  MapBytes(table_, text, OutputBuffer(text.size()));
  return EmitBuffer(text.size());
}

TConvertToLowerCase::TConvertToLowerCase(TFilter* next, const CaseMapping& mapping)
    : TFilter(next), table_(mapping.lower_table()) {}

bool TConvertToLowerCase::Process(std::string_view text) {
  MapBytes(table_, text, OutputBuffer(text.size()));
  return EmitBuffer(text.size());
}

TConvertToToggleCase::TConvertToToggleCase(TFilter* next, const CaseMapping& mapping)
    : TFilter(next), table_(toggleTable(mapping)) {}

bool TConvertToToggleCase::Process(std::string_view text) {
  MapBytes(table_, text, OutputBuffer(text.size()));
  return EmitBuffer(text.size());
}

TConvertToTitleCase::TConvertToTitleCase(TFilter* next, const CaseMapping& mapping)
    : StatefulFilter(next), tables_(titleTables(mapping)) {}

bool TConvertToTitleCase::Process(std::string_view text) {
  mapTwoState<Rule::kTitle>(tables_, text, OutputBuffer(text.size()), State);
  return EmitBuffer(text.size());
}

TConvertToSentenceCase::TConvertToSentenceCase(TFilter* next, const CaseMapping& mapping)
    : StatefulFilter(next), tables_(sentenceTables(mapping)) {}

bool TConvertToSentenceCase::Process(std::string_view text) {
  mapTwoState<Rule::kSentence>(tables_, text, OutputBuffer(text.size()), State);
  return EmitBuffer(text.size());
}

}  // namespace quorvel
