#include "filters/utf8_folded_search.h"

#include <unicode/uchar.h>

#include <algorithm>

namespace quorvel {
namespace {

// Stands for a byte that is not part of valid UTF-8: above every code point.
constexpr char32_t kInvalidByte = 0x110000;

enum class Decoded { kCharacter, kInvalid, kCut };

// The character at the start of `in` and its size in bytes; kCut when `in`
// ends inside a sequence that is valid so far, kInvalid (size 1) when
// its first byte begins no valid sequence.
Decoded decodeOne(std::string_view in, char32_t* c, size_t* size) {
  const auto b = [&](size_t i) { return static_cast<uint8_t>(in[i]); };
  const uint8_t lead = b(0);
  *size = 1;
  if (lead < 0x80) {
    *c = lead;
    return Decoded::kCharacter;
  }
  size_t need = 0;
  uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
  char32_t value = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 2, value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 3, value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 4, value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    *c = kInvalidByte + lead;
    return Decoded::kInvalid;
  }
  for (size_t i = 1; i < need; ++i) {
    if (i >= in.size()) return Decoded::kCut;
    const uint8_t next = b(i);
    if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) {
      *c = kInvalidByte + lead;
      return Decoded::kInvalid;
    }
    value = (value << 6) | (next & 0x3F);
  }
  *c = value;
  *size = need;
  return Decoded::kCharacter;
}

char32_t fold(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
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

Utf8FoldedSearch::Utf8FoldedSearch(TFilter* next, std::string_view search, std::string replacement)
    : TFilter(next), replacement_(std::move(replacement)) {
  while (!search.empty()) {
    size_t size = 1;
    pattern_.push_back(foldedWhole(search, &size));
    search.remove_prefix(size);
  }
  fail_.assign(pattern_.size(), 0);
  for (size_t i = 1, k = 0; i < pattern_.size(); ++i) {
    while (k > 0 && pattern_[i] != pattern_[k]) k = fail_[k - 1];
    if (pattern_[i] == pattern_[k]) ++k;
    fail_[i] = static_cast<uint32_t>(k);
  }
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
  out_.clear();
  bool sent = false;
  const bool firstIsAscii = pattern_[0] < 0x80;
  size_t i = 0;
  while (i < in.size()) {
    const uint8_t byte = static_cast<uint8_t>(in[i]);
    if (byte < 0x80 && matched_ == 0) {
      // Between matches, ASCII that cannot begin one goes on in a run.
      size_t end = i;
      while (end < in.size() && static_cast<uint8_t>(in[end]) < 0x80 &&
             !(firstIsAscii && fold(static_cast<uint8_t>(in[end])) == pattern_[0])) {
        ++end;
      }
      out_.append(in.data() + i, end - i);
      if (end == i) {
        feed(pattern_[0], in.data() + i, 1);
        ++end;
      }
      i = end;
    } else {
      char32_t c = 0;
      size_t size = 1;
      if (decodeOne(in.substr(i), &c, &size) == Decoded::kCut) {
        partial_.assign(in.substr(i));
        break;
      }
      feed(fold(c), in.data() + i, size);
      i += size;
    }
    if (out_.size() >= pieceLimit()) {
      sent = true;
      if (!EmitInPieces(out_)) return false;
    }
  }
  if (!sent || !out_.empty()) return EmitInPieces(out_);
  return true;
}

void Utf8FoldedSearch::Reset() {
  matched_ = 0;
  held_.clear();
  heldSizes_.clear();
  partial_.clear();
  TFilter::Reset();
}

bool Utf8FoldedSearch::Flush() {
  // A character cut by the end of the file is a run of invalid bytes, each
  // of which may still end a match.
  out_.clear();
  const std::string cut = std::move(partial_);
  partial_.clear();
  for (std::string_view rest = cut; !rest.empty();) {
    size_t size = 1;
    feed(foldedWhole(rest, &size), rest.data(), size);
    rest.remove_prefix(size);
  }
  out_ += held_;
  held_.clear();
  heldSizes_.clear();
  matched_ = 0;
  return FlushHeld(out_);
}

size_t Utf8FoldedSearch::heldBytes() const {
  return TFilter::heldBytes() + held_.capacity() + partial_.capacity() + joined_.capacity() + out_.capacity() +
         heldSizes_.capacity();
}

}  // namespace quorvel
