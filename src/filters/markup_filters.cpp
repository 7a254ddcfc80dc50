#include "filters/markup_filters.h"

#include <cstring>

#include "filters/byte_finder.h"
#include "filters/byte_packer.h"

namespace quorvel {

namespace {
constexpr char kEsc = 27;
constexpr char kBs = 8;
// States of the colour filter.
constexpr int32_t kPlain = 0;
constexpr int32_t kEscSeen = 1;
constexpr int32_t kInSequence = 2;

bool isParameterByte(unsigned char c) { return c >= 0x30 && c <= 0x3F; }
}  // namespace

bool TRemoveANSIcolour::Process(std::string_view text) {
  // Output never exceeds what is held plus the input.
  char* out = OutputBuffer(held_.size() + text.size());
  size_t n = 0;
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    if (State == kPlain) {  // plain text up to the next ESC goes out whole
      const size_t k = ByteSet<kEsc>::copyUntil(p, static_cast<size_t>(end - p), out + n);
      n += k;
      p += k;
      if (p == end) break;
    }
    const char c = *p++;
    if (State == kEscSeen && c == '[') {
      held_.push_back(c);
      State = kInSequence;
      continue;
    }
    if (State == kInSequence) {
      if (c == 'm') {  // a complete colour sequence: dropped
        held_.clear();
        State = kPlain;
        continue;
      }
      if (isParameterByte(static_cast<unsigned char>(c)) && held_.size() < kMaxParameterBytes + 2) {
        held_.push_back(c);
        continue;
      }
    }
    if (State != kPlain) {
      // Not a colour sequence: the held bytes go out as they came, and c is
      // plain text again (an ESC starts a new attempt).
      std::memcpy(out + n, held_.data(), held_.size());
      n += held_.size();
      held_.clear();
      State = kPlain;
    }
    if (c == kEsc) {
      held_.assign(1, c);
      State = kEscSeen;
    } else {
      out[n++] = c;
    }
  }
  return EmitBuffer(n);
}

void TRemoveANSIcolour::Reset() {
  held_.clear();
  StatefulFilter::Reset();
}

bool TRemoveANSIcolour::Flush() {
  if (held_.empty()) return TFilter::Flush();
  return FlushHeld(held_);
}

bool TRemoveHTML::Process(std::string_view text) {
  char* out = OutputBuffer(text.size());
  size_t n = 0;
  const char* p = text.data();
  const char* const end = p + text.size();
  bool inside = State == 1;
  while (p < end) {
    const size_t left = static_cast<size_t>(end - p);
    if (inside) {
      const void* close = std::memchr(p, '>', left);
      if (close == nullptr) break;
      p = static_cast<const char*>(close) + 1;
      inside = false;
    } else {
      const void* open = std::memchr(p, '<', left);
      const char* stop = open == nullptr ? end : static_cast<const char*>(open);
      std::memcpy(out + n, p, static_cast<size_t>(stop - p));
      n += static_cast<size_t>(stop - p);
      if (open == nullptr) break;
      p = stop + 1;
      inside = true;
    }
  }
  State = inside ? 1 : 0;
  return EmitBuffer(n);
}

#if defined(QUORVEL_X86_SCANS)
// Every byte but BS, 32 at a time.
struct KeptByRemoveBackspaces {
  __attribute__((target("avx2"))) uint32_t operator()(__m256i v) const {
    return ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(kBs))));
  }
};
#endif

bool TRemoveBackspaces::Process(std::string_view text) {
  char* out = OutputBuffer(text.size());
  char* o = out;
  size_t i = 0;
#if defined(QUORVEL_X86_SCANS)
  if (bestScanPath() == ScanPath::kAvx2) i = packKept(text.data(), text.size(), o, KeptByRemoveBackspaces{});
#endif
  size_t n = static_cast<size_t>(o - out);
  for (const char c : text.substr(i)) {
    out[n] = c;
    n += c != kBs;
  }
  return EmitBuffer(n);
}

TFixBackspaces::TFixBackspaces(TFilter* next, bool utf8) : TFilter(next), utf8_(utf8) { Held.reserve(kMaxHeld + 1); }

bool TFixBackspaces::Process(std::string_view text) {
  // The buffer holds the released text followed by the held text: the held
  // part starts at `base` and a release moves `base` on by kRelease.
  char* out = OutputBuffer(Held.size() + text.size());
  std::memcpy(out, Held.data(), Held.size());
  size_t base = 0;
  size_t n = Held.size();
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    const void* bs = std::memchr(p, kBs, static_cast<size_t>(end - p));
    const char* stop = bs == nullptr ? end : static_cast<const char*>(bs);
    std::memcpy(out + n, p, static_cast<size_t>(stop - p));
    n += static_cast<size_t>(stop - p);
    // As if the run came one byte at a time: each time the held part
    // passes kMaxHeld its oldest kRelease bytes leave.
    if (n - base > kMaxHeld) {
      base += (n - base - kMaxHeld + kRelease - 1) / kRelease * kRelease;
    }
    if (bs == nullptr) break;
    if (n > base) {
      --n;  // the backspace erases the last held character
      // In UTF-8, all of it: the continuation bytes and their lead.
      auto continuation = [&](size_t k) { return (static_cast<unsigned char>(out[k]) & 0xC0) == 0x80; };
      auto lead = [&](size_t k) { return static_cast<unsigned char>(out[k]) >= 0xC0; };
      for (size_t more = 0; utf8_ && continuation(n) && n > base && more < 3; ++more) {
        if (!continuation(n - 1) && !lead(n - 1)) break;
        --n;
        if (lead(n)) break;
      }
    }
    p = stop + 1;
  }
  Held.assign(out + base, n - base);
  return EmitBuffer(base);
}

void TFixBackspaces::Reset() {
  Held.clear();
  TFilter::Reset();
}

bool TFixBackspaces::Flush() { return FlushHeld(Held); }

}  // namespace quorvel
