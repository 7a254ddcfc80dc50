#include "filters/eol_filters.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "filters/byte_finder.h"
#include "filters/byte_packer.h"

namespace quorvel {

namespace {
constexpr unsigned char kCR = 13;
constexpr unsigned char kLF = 10;

const unsigned char* bytesOf(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}
}  // namespace

LineEnd::LineEnd(std::string_view text)
    : length_(static_cast<uint8_t>(std::min<size_t>(text.size(), 2))), chars_{0, 0} {
  std::copy_n(text.data(), length_, chars_);
}

TFromUnixConversion::TFromUnixConversion(TFilter* next, std::string_view outputEOL_,
                                         bool removeBad_)
    : TFilter(next), outputEOL(outputEOL_), removeBad(removeBad_) {}

namespace {

// What a byte of interest becomes: up to two bytes, of which `length` count,
// and where reading goes on.
struct Written {
  char bytes[2];
  size_t length;
  size_t next;
};

// Runs a line-end rule over in[0, size) 32 bytes at a time while 64 are
// left, writing at `out`, and returns how far it got; `out` moves on. Each
// chunk is copied whole, then for each byte of Set in it (that the rule did
// not consume with the byte before) `hit(k)` says what it becomes, and the
// rest of the chunk is copied again behind that: no branch on what a byte
// of interest is. A chunk's copies reach 32 bytes past the output of its
// bytes; hit may look at in[k + 1].
template <ScanPath P, class Set, class Hit>
size_t inChunks(const char* in, size_t size, char*& out, Hit hit) {
  char* w = out;
  size_t pos = 0;
  while (pos + 64 <= size) {
    uint32_t mask = Set::template copyChunk<P>(in + pos, w);
    size_t from = pos;  // in[from, from + 32) is in place at w
    for (; mask != 0; mask &= mask - 1) {
      const size_t k = pos + static_cast<size_t>(std::countr_zero(mask));
      if (k < from) continue;
      w += k - from;
      const Written made = hit(k);
      std::memcpy(w, made.bytes, 2);
      w += made.length;
      from = made.next;
      std::memcpy(w, in + from, 32);
    }
    if (from <= pos + 32) {
      w += pos + 32 - from;
      pos += 32;
    } else {
      pos = from;  // the rule consumed the first byte of the next chunk
    }
  }
  out = w;
  return pos;
}

#if defined(QUORVEL_X86_SCANS)
// The DOS rule (`kAuto` false) or the automatic one (true) with LF as the
// line end, over p[0, size) 32 bytes at a time while 64 are left. The DOS
// rule only deletes bytes (every CR before an LF, and with dropLone every
// other CR and every LF that follows no CR); the automatic one makes every
// CR an LF first, then deletes those before an LF (a lone CR becomes an LF,
// CR LF loses its CR). Each chunk's kept bytes are packed by shuffles, with
// no branch on the bytes. Writes at `out`, which moves on, and returns how
// far it got; p[0] follows no CR that it pairs with.
template <bool kAuto>
__attribute__((target("avx2"))) size_t toLfInChunks(const char* p, size_t size, char*& out, bool dropLone) {
  char* w = out;
  size_t pos = 0;
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i lf = _mm256_set1_epi8('\n');
  for (; pos + 64 <= size; pos += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + pos));
    const __m256i isCr = _mm256_cmpeq_epi8(v, cr);
    const auto crs = static_cast<uint32_t>(_mm256_movemask_epi8(isCr));
    const auto lfs = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, lf)));
    const uint32_t beforeLf = lfs >> 1 | static_cast<uint32_t>(p[pos + 32] == '\n') << 31;
    if constexpr (kAuto) {
      w = putKept(_mm256_blendv_epi8(v, lf, isCr), ~(crs & beforeLf), w);
    } else {
      const uint32_t afterCr = crs << 1 | static_cast<uint32_t>(pos > 0 && p[pos - 1] == '\r');
      const uint32_t drop = dropLone ? crs | (lfs & ~afterCr) : crs & beforeLf;
      w = putKept(v, ~drop, w);
    }
  }
  // An LF whose CR closed the last chunk is that pair's line end.
  if (pos > 0 && p[pos - 1] == '\r' && p[pos] == '\n') {
    *w++ = '\n';
    ++pos;
  }
  out = w;
  return pos;
}
#endif

// The Unix and Macintosh rules: every `End` byte becomes the line end; the
// other of CR and LF is deleted with `dropOther`, else copied. The stretches
// between them are copied a block at a time.
template <char End, char Other>
size_t convertSingleEnds(std::string_view text, char* const out, const LineEnd eol, bool dropOther) {
  return withBestScanPath([&](auto on) {
    char* o = out;
    const char* p = text.data();
    const char* const stop = p + text.size();
    constexpr ScanPath path = decltype(on)::path;
    // Kept in locals: the stores to the output must not make them reload.
    const std::string_view chars = eol.view();
    const char eol0 = chars.size() > 0 ? chars[0] : '\0';
    const char eol1 = chars.size() > 1 ? chars[1] : '\0';
    const size_t eolSize = chars.size();
    const auto hit = [&, p](size_t k) {
      const bool end = p[k] == End;  // else the other one, dropped
      return Written{{eol0, eol1}, end ? eolSize : 0, k + 1};
    };
    p += dropOther ? inChunks<path, ByteSet<End, Other>>(p, text.size(), o, hit)
                   : inChunks<path, ByteSet<End>>(p, text.size(), o, hit);
    while (p != stop) {
      const size_t left = static_cast<size_t>(stop - p);
      const size_t run = dropOther ? ByteSet<End, Other>::copyUntilOn(on.path, p, left, o)
                                   : ByteSet<End>::copyUntilOn(on.path, p, left, o);
      o += run;
      p += run;
      if (p == stop) break;
      if (*p == End) o = eol.put(o);  // else the other one, dropped
      ++p;
    }
    return static_cast<size_t>(o - out);
  });
}

}  // namespace

bool TFromUnixConversion::Process(std::string_view text) {
  // Each input byte gives at most one line end of two bytes.
  return EmitBuffer(convertSingleEnds<'\n', '\r'>(text, OutputBufferInPlace(2 * text.size()), outputEOL, removeBad));
}

TFromMacConversion::TFromMacConversion(TFilter* next, std::string_view outputEOL_,
                                       bool removeBad_)
    : TFromUnixConversion(next, outputEOL_, removeBad_) {}

bool TFromMacConversion::Process(std::string_view text) {
  return EmitBuffer(convertSingleEnds<'\r', '\n'>(text, OutputBufferInPlace(2 * text.size()), outputEOL, removeBad));
}

TFromDOSConversion::TFromDOSConversion(TFilter* next, std::string_view outputEOL_,
                                       bool removeBad_)
    : TFromUnixConversion(next, outputEOL_, removeBad_), lastChar(0) {}

bool TFromDOSConversion::Process(std::string_view text) {
  // A lone CR and the byte after it give at most two bytes; so does a line end.
  char* const out = OutputBufferInPlace(2 * text.size());
  char* o = out;
  const unsigned char* in = bytesOf(text);
  const unsigned char* const end = in + text.size();
  if (in == end) return EmitBuffer(0);
  const LineEnd eol = outputEOL;
  const bool dropLone = removeBad;
  // A CR held from the previous block pairs with an LF that starts this one;
  // before any other byte it was a lone CR, and that byte is read as usual.
  if (static_cast<unsigned char>(lastChar) == kCR) {
    if (*in == kLF) {
      o = eol.put(o);
      ++in;
    } else if (!dropLone) {
      *o++ = static_cast<char>(kCR);
    }
  }
  // Inside the block a CR looks at the byte after it; only a CR that ends the
  // block is held. The stretches between the bytes that need a decision (CR,
  // and LF when lone ones are dropped) are copied a block at a time.
  const char* const start = reinterpret_cast<const char*>(in);
  const char* const stop = reinterpret_cast<const char*>(end);
  o += withBestScanPath([&](auto on) {
    char* w = o;
    const char* p = start;
    constexpr ScanPath path = decltype(on)::path;
    // Kept in locals: the stores to the output must not make them reload.
    const std::string_view chars = eol.view();
    const char eol0 = chars.size() > 0 ? chars[0] : '\0';
    const char eol1 = chars.size() > 1 ? chars[1] : '\0';
    const size_t eolSize = chars.size();
    const size_t loneCR = dropLone ? 0 : 1;
    const auto hit = [=](size_t k) {
      // A pair is the line end; a lone CR stays unless dropped; a lone LF
      // is here only to be dropped.
      const bool cr = p[k] == '\r';
      const bool pair = cr && p[k + 1] == '\n';
      return Written{{pair ? eol0 : '\r', pair ? eol1 : '\0'}, pair ? eolSize : cr ? loneCR : 0, k + 1 + (pair ? 1 : 0)};
    };
    const size_t size = static_cast<size_t>(stop - p);
#if defined(QUORVEL_X86_SCANS)
    if constexpr (path == ScanPath::kAvx2) {
      if (chars == "\n") p += toLfInChunks<false>(p, size, w, dropLone);
    }
#endif
    p += dropLone ? inChunks<path, ByteSet<'\r', '\n'>>(p, static_cast<size_t>(stop - p), w, hit)
                  : inChunks<path, ByteSet<'\r'>>(p, static_cast<size_t>(stop - p), w, hit);
    while (p != stop) {
      const size_t left = static_cast<size_t>(stop - p);
      const size_t run = dropLone ? ByteSet<'\r', '\n'>::copyUntilOn(on.path, p, left, w)
                                  : ByteSet<'\r'>::copyUntilOn(on.path, p, left, w);
      w += run;
      p += run;
      if (p == stop) break;
      if (*p == '\r') {
        if (p + 1 == stop) break;  // held
        if (p[1] == '\n') {
          w = eol.put(w);
          p += 2;
        } else {
          if (!dropLone) *w++ = '\r';
          ++p;
        }
      } else {
        ++p;  // a lone LF, dropped
      }
    }
    return static_cast<size_t>(w - o);
  });
  lastChar = text.back();
  return EmitBuffer(static_cast<size_t>(o - out));
}

void TFromDOSConversion::Reset() {
  lastChar = 0;
  TFromUnixConversion::Reset();
}

bool TFromDOSConversion::Flush() {
  // A CR that ends the file is written as it came, also with removeBad.
  static constexpr char kHeldCR = static_cast<char>(kCR);
  return FlushHeld(static_cast<unsigned char>(lastChar) == kCR ? std::string_view(&kHeldCR, 1)
                                                               : std::string_view());
}

TAutoConversion::TAutoConversion(TFilter* next, std::string_view outputEOL_)
    : TFromUnixConversion(next, outputEOL_, false), crPending(0) {}

bool TAutoConversion::Process(std::string_view text) {
  // Each input byte gives at most one line end and itself: three bytes.
  char* const out = OutputBufferInPlace(3 * text.size());
  char* o = out;
  const unsigned char* in = bytesOf(text);
  const unsigned char* const end = in + text.size();
  if (in == end) return EmitBuffer(0);
  const LineEnd eol = outputEOL;
  // A CR held from the previous block is a line end whatever follows; an LF
  // that starts this block belongs to it.
  if (crPending != 0) {
    o = eol.put(o);
    if (*in == kLF) ++in;
    crPending = 0;
  }
  // Inside the block a CR looks at the byte after it; only a CR that ends the
  // block is held. The stretches between CR and LF are copied a block at a time.
  const char* const start = reinterpret_cast<const char*>(in);
  const char* const stop = reinterpret_cast<const char*>(end);
  o += withBestScanPath([&](auto on) {
    char* w = o;
    const char* p = start;
    // Kept in locals: the stores to the output must not make them reload.
    const std::string_view chars = eol.view();
    const char eol0 = chars.size() > 0 ? chars[0] : '\0';
    const char eol1 = chars.size() > 1 ? chars[1] : '\0';
    const size_t eolSize = chars.size();
    const auto hit = [=](size_t k) {
      // CR, LF and the pair CR LF are each one line end.
      const bool pair = p[k] == '\r' && p[k + 1] == '\n';
      return Written{{eol0, eol1}, eolSize, k + 1 + (pair ? 1 : 0)};
    };
#if defined(QUORVEL_X86_SCANS)
    if constexpr (decltype(on)::path == ScanPath::kAvx2) {
      if (chars == "\n") p += toLfInChunks<true>(p, static_cast<size_t>(stop - p), w, false);
    }
#endif
    p += inChunks<decltype(on)::path, ByteSet<'\r', '\n'>>(p, static_cast<size_t>(stop - p), w, hit);
    while (p != stop) {
      const size_t run = ByteSet<'\r', '\n'>::copyUntilOn(on.path, p, static_cast<size_t>(stop - p), w);
      w += run;
      p += run;
      if (p == stop) break;
      if (*p == '\r') {
        if (p + 1 == stop) {
          crPending = 1;
          break;
        }
        if (p[1] == '\n') ++p;
      }
      w = eol.put(w);
      ++p;
    }
    return static_cast<size_t>(w - o);
  });
  return EmitBuffer(static_cast<size_t>(o - out));
}

void TAutoConversion::Reset() {
  crPending = 0;
  TFromUnixConversion::Reset();
}

bool TAutoConversion::Flush() {
  // A CR that ends the file is a line end of its own.
  return FlushHeld(crPending != 0 ? outputEOL.view() : std::string_view());
}

TFromFixedLineLengthConversion::TFromFixedLineLengthConversion(TFilter* next,
                                                               std::string_view outputEOL_,
                                                               int32_t fixedLength_)
    : TFromUnixConversion(next, outputEOL_, false), fixedLength(fixedLength_), column(0) {}

bool TFromFixedLineLengthConversion::Process(std::string_view text) {
  const size_t n = text.size();
  // One line end per started record, and one per byte when the length is below 1.
  const size_t records = fixedLength < 1 ? n : n / static_cast<size_t>(fixedLength) + 1;
  char* const out = OutputBuffer(n + 2 * records);
  char* o = out;
  const char* in = text.data();
  const char* const end = in + n;
  const LineEnd eol = outputEOL;
  const int64_t length = fixedLength;
  int64_t col = column;
  while (in != end) {
    if (col >= length) {
      col = 0;
      o = eol.put(o);
    }
    // Copy what is left of this record (at least the one byte that the rule
    // always writes) in one go.
    const int64_t room = std::max<int64_t>(1, length - col);
    const size_t run = static_cast<size_t>(std::min<int64_t>(room, end - in));
    std::memcpy(o, in, run);
    o += run;
    in += run;
    col += static_cast<int64_t>(run);
  }
  column = static_cast<int32_t>(col);
  return EmitBuffer(static_cast<size_t>(o - out));
}

void TFromFixedLineLengthConversion::Reset() {
  column = 0;
  TFromUnixConversion::Reset();
}

}  // namespace quorvel
