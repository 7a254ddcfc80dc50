#include "filters/search_replace.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "filters/byte_finder.h"

namespace quorvel {

namespace {

std::string foldAll(std::string text) {
  for (char& c : text) c = foldAsciiUpper(c);
  return text;
}

// The first occurrence of `search` (folded when `fold`) that lies wholly in
// in[0, size), or size when there is none. Candidates are the places where
// the first and the last byte match, 16 at a time; the bytes between are
// compared then.
template <bool Fold>
size_t findWhole(const char* in, size_t size, std::string_view search) {
  const size_t m = search.size();
  if (size < m) return size;
  const auto matchesAt = [&](size_t at) {
    for (size_t k = 1; k + 1 < m; ++k) {
      if ((Fold ? foldAsciiUpper(in[at + k]) : in[at + k]) != search[k]) return false;
    }
    return true;
  };
  size_t i = 0;
#if defined(QUORVEL_X86_SCANS)
  const auto load = [&](size_t at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at));
    if constexpr (!Fold) return v;
    // Bytes above 127 count as negative: never lower case.
    const __m128i lower = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('a' - 1)), _mm_cmpgt_epi8(_mm_set1_epi8('z' + 1), v));
    return _mm_sub_epi8(v, _mm_and_si128(lower, _mm_set1_epi8(0x20)));
  };
  const __m128i first = _mm_set1_epi8(search.front());
  const __m128i last = _mm_set1_epi8(search.back());
  for (; i + m - 1 + 16 <= size; i += 16) {
    unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_and_si128(_mm_cmpeq_epi8(load(i), first), _mm_cmpeq_epi8(load(i + m - 1), last))));
    for (; hits != 0; hits &= hits - 1) {
      const size_t at = i + static_cast<size_t>(std::countr_zero(hits));
      if (matchesAt(at)) return at;
    }
  }
#endif
  for (; i + m <= size; ++i) {
    const char a = Fold ? foldAsciiUpper(in[i]) : in[i];
    const char z = Fold ? foldAsciiUpper(in[i + m - 1]) : in[i + m - 1];
    if (a == search.front() && z == search.back() && matchesAt(i)) return i;
  }
  return size;
}

}  // namespace

TSearchAndReplace::TSearchAndReplace(TFilter* next, std::string search, std::string replacement,
                                     bool matchCase)
    : StatefulFilter(next),
      searchString(matchCase ? std::move(search) : foldAll(std::move(search))),
      replaceString(std::move(replacement)),
      caseMatch(matchCase),
      fail_(searchString.size(), 0) {
  const std::string& s = searchString;
  for (size_t i = 1, k = 0; i < s.size(); ++i) {
    while (k > 0 && s[i] != s[k]) k = fail_[k - 1];
    if (s[i] == s[k]) ++k;
    fail_[i] = static_cast<uint32_t>(k);
  }
  Held.reserve(s.size());
}

bool TSearchAndReplace::Process(std::string_view text) {
  // The bytes are looked at as one sequence: Held followed by text. `done`
  // is the position in it up to which everything has gone out (or been
  // replaced); the match in progress is always the last `q` bytes read.
  const size_t m = searchString.size();
  if (m == 0) return TFilter::Process(text);  // nothing to find
  if (text.empty()) return EmitBuffer(0);
  const char* const s = searchString.data();
  const size_t h = Held.size();
  const size_t len = text.size();
  const char* const in = text.data();
  size_t q = static_cast<size_t>(State);

  // Invariant: cap >= n + (h + len - done): every byte not yet out fits.
  size_t cap = h + len;
  char* out = OutputBuffer(cap);
  size_t n = 0;
  size_t done = 0;
  auto copy_out = [&](size_t from, size_t to) {  // positions in Held + text
    if (from < h) {
      size_t stop = std::min(to, h);
      std::memcpy(out + n, Held.data() + from, stop - from);
      n += stop - from;
      from = stop;
    }
    if (from < to) {
      std::memcpy(out + n, in + (from - h), to - from);
      n += to - from;
    }
  };

  const char first = s[0];
  const bool two_cases = !caseMatch && first >= 'A' && first <= 'Z';
  const char first_lower = static_cast<char>(first | 0x20);
  // An occurrence that starts before scanEnd lies wholly in text: found
  // by findWhole. After it, and while a match from Held goes on, byte by
  // byte, so that the match in progress at the end is known.
  const size_t scanEnd = len >= m ? len - m + 1 : 0;
  size_t t = 0;
  while (t < len) {
    if (q == 0 && t < scanEnd) {
      const size_t at = t + (caseMatch ? findWhole<false>(in + t, len - t, searchString)
                                       : findWhole<true>(in + t, len - t, searchString));
      if (at == len) {
        t = scanEnd;
        continue;
      }
      t = at + m;
      q = m;
    } else if (q == 0) {
      // Skip straight to the next byte that can start an occurrence.
      if (two_cases) {
        t += findEitherCase(in + t, len - t, first_lower);
      } else {
        const void* hit = std::memchr(in + t, first, len - t);
        t = hit == nullptr ? len : static_cast<size_t>(static_cast<const char*>(hit) - in);
      }
      if (t == len) break;
      q = 1;
      ++t;
    } else {
      const char k = caseMatch ? in[t] : foldAsciiUpper(in[t]);
      while (q > 0 && k != s[q]) q = fail_[q - 1];
      if (k == s[q]) ++q;
      ++t;
    }
    if (q == m) {
      const size_t start = h + t - m;
      size_t need = n + (h + len - done) - m + replaceString.size();
      if (need > cap && n > 0 && std::max(need, 2 * cap) > pieceLimit()) {
        // Rather than grow past a piece, hand on what is made so far.
        if (!EmitBuffer(n)) return false;
        n = 0;
        need = (h + len - done) - m + replaceString.size();
      }
      if (need > cap) {
        cap = std::max(need, 2 * cap);
        out = OutputBuffer(cap);
      }
      copy_out(done, start);
      std::memcpy(out + n, replaceString.data(), replaceString.size());
      n += replaceString.size();
      done = h + t;
      q = 0;
    }
  }
  const size_t keep_from = h + len - q;  // the match in progress stays held
  copy_out(done, keep_from);
  if (keep_from >= h) {
    Held.assign(in + (keep_from - h), q);
  } else {
    Held.erase(0, keep_from);
    Held.append(in, len);
  }
  State = static_cast<int32_t>(q);
  return EmitBuffer(n);
}

void TSearchAndReplace::Reset() {
  Held.clear();
  StatefulFilter::Reset();
}

bool TSearchAndReplace::Flush() { return FlushHeld(Held); }

}  // namespace quorvel
