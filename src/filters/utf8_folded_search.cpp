#include "filters/utf8_folded_search.h"

#include <unicode/uchar.h>
#include <unicode/uset.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <bit>
#include <utility>

#include "filters/byte_finder.h"
#include "filters/search_replace.h"
#include "filters/text_encoding.h"

namespace quorvel {
namespace {

// Stands for a byte that is not part of valid UTF-8: above every code point.
constexpr char32_t kInvalidByte = 0x110000;

enum class Decoded { kCharacter, kInvalid, kCut };

// The character at the start of `in` and its size in bytes; kCut when `in`
// ends inside a sequence that is valid so far, kInvalid (size 1) when its
// first byte begins no valid sequence.
Decoded decodeOne(std::string_view in, char32_t* c, size_t* size) {
  const auto* p = reinterpret_cast<const uint8_t*>(in.data());
  *size = 1;
  if (p[0] < 0x80) {
    *c = p[0];
    return Decoded::kCharacter;
  }
  const int length = Utf8CharLength(p, in.size());
  if (length < 0) return Decoded::kCut;
  if (length == 0) {
    *c = kInvalidByte + p[0];
    return Decoded::kInvalid;
  }
  UChar32 u = 0;
  int32_t at = 0;
  U8_NEXT_UNSAFE(p, at, u);  // valid, as Utf8CharLength told
  *c = static_cast<char32_t>(u);
  *size = static_cast<size_t>(length);
  return Decoded::kCharacter;
}

char32_t fold(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
  if (c < 0x800) {
    // The characters of two bytes (Latin, Greek, Cyrillic, Hebrew, Arabic)
    // from a table: most text beyond ASCII is made of them.
    static const std::array<char32_t, 0x800> kTwoBytes = [] {
      std::array<char32_t, 0x800> t{};
      for (UChar32 u = 0; u < 0x800; ++u) t[u] = static_cast<char32_t>(u_foldCase(u, U_FOLD_CASE_DEFAULT));
      return t;
    }();
    return kTwoBytes[c];
  }
  if (c >= kInvalidByte) return c;
  return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
}

// The folded character at the start of `in` and its size, where nothing
// follows `in`: a sequence it cuts is an invalid byte.
char32_t foldedWhole(std::string_view in, size_t* size) {
  char32_t c = 0;
  if (decodeOne(in, &c, size) == Decoded::kCut) c = kInvalidByte + static_cast<uint8_t>(in[0]);
  return fold(c);
}

}  // namespace

bool Utf8FoldedSearch::needsUnicodeFolding(std::string_view search) {
  return std::any_of(search.begin(), search.end(), [](char c) { return static_cast<uint8_t>(c) >= 0x80; });
}

bool Utf8FoldedSearch::foldsAsciiAlone(std::string_view search) {
  while (!search.empty()) {
    size_t size = 1;
    const bool beyond = static_cast<uint8_t>(search[0]) >= 0x80;
    if (beyond && foldedWhole(search, &size) < 0x80) return false;
    search.remove_prefix(size);
  }
  return true;
}

std::string Utf8FoldedSearch::TakeHeld() {
  std::string held = held_ + partial_;
  forget();
  return held;
}

void Utf8FoldedSearch::forget() {
  matched_ = 0;
  held_.clear();
  heldSizes_.clear();
  partial_.clear();
}

Utf8FoldedSearch::Utf8FoldedSearch(TFilter* next, std::string_view search, std::string replacement)
    : TFilter(next), replacement_(std::move(replacement)) {
  while (!search.empty()) {
    size_t size = 1;
    pattern_.push_back(foldedWhole(search, &size));
    search.remove_prefix(size);
  }
  if (!pattern_.empty()) markFirstBytes(pattern_[0]);
  fail_.assign(pattern_.size(), 0);
  for (size_t i = 1, k = 0; i < pattern_.size(); ++i) {
    while (k > 0 && pattern_[i] != pattern_[k]) k = fail_[k - 1];
    if (pattern_[i] == pattern_[k]) ++k;
    fail_[i] = static_cast<uint32_t>(k);
  }
}

void Utf8FoldedSearch::addStart(char32_t c) {
  Start start;
  if (c >= kInvalidByte) {
    start.bytes[0] = static_cast<char>(c - kInvalidByte);
  } else {
    int32_t size = 0;
    U8_APPEND_UNSAFE(reinterpret_cast<uint8_t*>(start.bytes), size, static_cast<UChar32>(c));
    start.size = static_cast<size_t>(size);
  }
  mayBegin_[static_cast<uint8_t>(start.bytes[0])] = true;
  starts_.push_back(start);
}

void Utf8FoldedSearch::markFirstBytes(char32_t first) {
  // A byte of 0x80 to 0xBF alone is an invalid byte that would also be
  // found inside characters: no skipping then, every character is looked at.
  if (first >= kInvalidByte + 0x80 && first <= kInvalidByte + 0xBF) {
    mayBegin_.fill(true);
    return;
  }
  addStart(first);
  if (first >= kInvalidByte) return;
  // Every other character whose folding is `first`: those that ignoring
  // case makes one with it, less those only full folding joins (ß, "ss").
  UErrorCode error = U_ZERO_ERROR;
  USet* same = uset_openEmpty();
  uset_add(same, static_cast<UChar32>(first));
  uset_closeOver(same, USET_CASE_INSENSITIVE);
  for (int32_t item = 0, items = uset_getItemCount(same); item < items; ++item) {
    UChar32 from = 0, to = -1;
    error = U_ZERO_ERROR;
    if (uset_getItem(same, item, &from, &to, nullptr, 0, &error) != 0) continue;  // a string
    for (UChar32 c = from; c <= to; ++c) {
      if (static_cast<char32_t>(c) != first && fold(static_cast<char32_t>(c)) == first) {
        addStart(static_cast<char32_t>(c));
      }
    }
  }
  uset_close(same);
}

size_t Utf8FoldedSearch::nextMayBegin(const char* in, size_t from, size_t end) const {
#if defined(QUORVEL_X86_SCANS)
  if (!starts_.empty() && starts_.size() <= 4) {
    // 16 places at a time, each against the first two bytes of every
    // character that may begin a match (most letters have two or three):
    // in Cyrillic text nearly every character shares the first byte.
    const size_t n = starts_.size();
    __m128i first[4], second[4], any[4];
    for (size_t k = 0; k < n; ++k) {
      const Start& start = starts_[k];
      first[k] = _mm_set1_epi8(start.bytes[0]);
      second[k] = _mm_set1_epi8(start.bytes[1]);
      any[k] = _mm_set1_epi8(start.size == 1 ? -1 : 0);  // one byte: the second is no matter
    }
    for (; from + 17 <= end; from += 16) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + from));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + from + 1));
      __m128i hits = _mm_setzero_si128();
      for (size_t k = 0; k < n; ++k) {
        hits = _mm_or_si128(
            hits, _mm_and_si128(_mm_cmpeq_epi8(a, first[k]), _mm_or_si128(any[k], _mm_cmpeq_epi8(b, second[k]))));
      }
      if (const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits))) {
        return from + static_cast<size_t>(std::countr_zero(mask));
      }
    }
  }
#endif
  while (from < end && !mayBegin_[static_cast<uint8_t>(in[from])]) ++from;
  return from;
}

void Utf8FoldedSearch::releaseHeld(size_t units) {
  size_t bytes = 0;
  for (size_t i = 0; i < units; ++i) bytes += heldSizes_[i];
  out_.append(held_, 0, bytes);
  held_.erase(0, bytes);
  heldSizes_.erase(heldSizes_.begin(), heldSizes_.begin() + static_cast<std::ptrdiff_t>(units));
}

void Utf8FoldedSearch::feed(char32_t folded, const char* bytes, size_t size) {
  while (matched_ > 0 && folded != pattern_[matched_]) {
    const size_t border = fail_[matched_ - 1];
    releaseHeld(matched_ - border);
    matched_ = border;
  }
  if (folded != pattern_[matched_]) {
    out_.append(bytes, size);
    return;
  }
  held_.append(bytes, size);
  heldSizes_.push_back(static_cast<uint8_t>(size));
  if (++matched_ == pattern_.size()) {
    out_ += replacement_;
    held_.clear();
    heldSizes_.clear();
    matched_ = 0;
  }
}

bool Utf8FoldedSearch::Process(std::string_view text) {
  if (pattern_.empty()) return TFilter::Process(text);
  std::string_view in = text;
  if (!partial_.empty()) {
    joined_.assign(partial_).append(text);
    partial_.clear();
    in = joined_;
  }
  // Bytes [run, i) of `in` go on as they came; out_ gathers what goes
  // before them.
  out_.clear();
  bool sent = false;
  size_t run = 0, i = 0, end = in.size();
  while (i < end) {
    if (matched_ == 0) {
      // Between matches, straight to the next place that may begin one: a
      // first byte of a character is never inside another.
      i = nextMayBegin(in.data(), i, end);
      if (i == end) break;
    }
    char32_t c = 0;
    size_t size = 1;
    if (decodeOne(in.substr(i), &c, &size) == Decoded::kCut) {
      partial_.assign(in.substr(i));
      end = i;
      break;
    }
    const char32_t folded = fold(c);
    if (matched_ == 0 && folded != pattern_[0]) {
      i += size;
      continue;
    }
    out_.append(in.data() + run, i - run);
    feed(folded, in.data() + i, size);
    i += size;
    run = i;
    if (out_.size() >= pieceLimit()) {
      sent = true;
      if (!EmitInPieces(out_)) return false;
    }
  }
  if (out_.empty() && !sent) return Next->Process(in.substr(run, end - run));  // nothing found: as it came
  out_.append(in.data() + run, end - run);
  if (!sent || !out_.empty()) return EmitInPieces(out_);
  return true;
}

void Utf8FoldedSearch::Reset() {
  forget();
  TFilter::Reset();
}

bool Utf8FoldedSearch::Flush() {
  // A character cut by the end of the file is a run of invalid bytes, each
  // of which may still end a match.
  out_.clear();
  const std::string cut = std::exchange(partial_, std::string());
  for (std::string_view rest = cut; !rest.empty();) {
    size_t size = 1;
    feed(foldedWhole(rest, &size), rest.data(), size);
    rest.remove_prefix(size);
  }
  out_ += held_;
  forget();
  return FlushHeld(out_);
}

size_t Utf8FoldedSearch::heldBytes() const {
  return TFilter::heldBytes() + held_.capacity() + partial_.capacity() + joined_.capacity() + out_.capacity() +
         heldSizes_.capacity();
}

FoldedSearchSwitch::FoldedSearchSwitch(TFilter* next, const std::string& search, const std::string& replacement)
    : EncodingSwitch(next, std::make_unique<Utf8FoldedSearch>(nullptr, search, replacement),
                     std::make_unique<TSearchAndReplace>(nullptr, search, replacement, false),
                     Utf8FoldedSearch::foldsAsciiAlone(search)) {}

bool FoldedSearchSwitch::finishAsciiStart(TFilter& utf8, TFilter& eightBit) {
  // Only ASCII went through, and no match completed in it: what the UTF-8
  // search holds is a start of the search text, which the 8-bit search
  // takes up as if it had read it itself.
  const std::string held = static_cast<Utf8FoldedSearch&>(utf8).TakeHeld();
  if (held.empty()) return true;
  eightBit.Next = utf8.Next;
  return eightBit.Process(held);
}

}  // namespace quorvel
