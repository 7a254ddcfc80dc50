#include "filters/line_filters.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "filters/blank_chunks.h"
#include "filters/byte_finder.h"
#include "filters/byte_packer.h"

namespace quorvel {

namespace {

constexpr char kTab = 9;
constexpr char kLf = 10;
constexpr char kCr = 13;

bool isBlank(char c) { return c == ' ' || c == kTab; }

using LineEnds = ByteSet<kCr, kLf>;
using TabOrLineEnd = ByteSet<kTab, kCr, kLf>;

// Past this column TTabsToSpaces keeps the column modulo the tab width only,
// which leaves every tab stop where it was and State within range.
constexpr int64_t kColumnLimit = int64_t{1} << 30;

}  // namespace

// The block loops below copy the stretches between the bytes that matter
// whole and apply the per-byte rules only at those bytes.


bool TRemoveBlanksFromSOL::Process(std::string_view text) {
  char* out = OutputBuffer(text.size());
  size_t n = 0;
  const char* p = text.data();
  const char* const end = p + text.size();
  int32_t state = State;
#if defined(QUORVEL_X86_SCANS)
  if (bestScanPath() == ScanPath::kAvx2) {
    KeptByRemoveBlanksFromSOL keeps{state == 0 ? 1u : 0u};
    char* o = out;
    p += packKept(p, text.size(), o, keeps);
    n = static_cast<size_t>(o - out);
    state = keeps.atLineStart != 0 ? 0 : 1;
  }
#endif
  while (p < end) {
    if (state == 0) {
      while (p < end && isBlank(*p)) ++p;
      if (p == end) break;
      state = 1;
    }
    // Within a line: everything up to and including the line end passes.
    const size_t left = static_cast<size_t>(end - p);
    size_t k = LineEnds::copyUntil(p, left, out + n);
    if (k < left) {
      out[n + k] = p[k];
      ++k;
      state = 0;
    }
    n += k;
    p += k;
  }
  State = state;
  return EmitBuffer(n);
}

bool TAddQuotesToSOL::Process(std::string_view text) {
  const size_t prefix = linePrefix.size();
  // Each input byte yields itself and at most one prefix; the buffer grows
  // only when lines are shorter than this first guess allows. Chunks and
  // short prefixes are stored 32 and 16 bytes at a time: the buffer has
  // that much to spare.
  constexpr size_t kSpare = 48;
  size_t cap = text.size() + prefix;
  char* out = OutputBuffer(cap + kSpare);
  size_t n = 0;
  const char* p = text.data();
  const char* const end = p + text.size();
  int32_t state = State;
  char shortPrefix[16] = {};
  if (prefix <= sizeof shortPrefix) std::memcpy(shortPrefix, linePrefix.data(), prefix);
  // Makes room for a prefix and the `unread` bytes from the one it goes
  // before; false when the output refused a piece.
  const auto roomForPrefix = [&](size_t unread) {
    // Invariant: cap >= n + unread bytes, so one byte per unread byte fits.
    size_t need = n + prefix + unread;
    if (need > cap && n > 0 && std::max(need, 2 * cap) > pieceLimit()) {
      // Rather than grow past a piece, hand on what is made so far.
      if (!EmitBuffer(n)) return false;
      n = 0;
      need = prefix + unread;
    }
    if (need > cap) {
      cap = std::max(need, 2 * cap);
      out = OutputBuffer(cap + kSpare);
    }
    if (prefix <= sizeof shortPrefix) {
      std::memcpy(out + n, shortPrefix, sizeof shortPrefix);
    } else {
      std::memcpy(out + n, linePrefix.data(), prefix);
    }
    n += prefix;
    return true;
  };
  const bool passed = withBestScanPath([&](auto on) -> size_t {
    constexpr ScanPath path = decltype(on)::path;
    while (p < end) {
      // 32 bytes at a time while 64 are left and every CR is followed by
      // LF: then a prefix goes before each byte after an LF (and before the
      // first when a line starts there), and none elsewhere. Each chunk is
      // copied whole and what follows a prefix is copied again behind it.
      // Not right after a CR, unless LF comes: after two CRs an LF has a
      // prefix of its own.
      while (end - p >= 64 && (state != 1 || *p == kLf)) {
        const uint32_t lfs = ByteSet<kLf>::template copyChunk<path>(p, out + n);
        const uint32_t crs = ByteSet<kCr>::template chunkMask<path>(p);
        const uint32_t followedByLf = lfs >> 1 | static_cast<uint32_t>(p[32] == kLf) << 31;
        if ((crs & ~followedByLf) != 0) break;
        uint32_t starts = lfs << 1 | (state == 0 ? 1u : 0u);
        size_t from = 0;  // p[from, from + 32) is in place at out + n
        for (; starts != 0; starts &= starts - 1) {
          const auto k = static_cast<size_t>(std::countr_zero(starts));
          n += k - from;
          if (!roomForPrefix(static_cast<size_t>(end - p) - k)) {
            State = state;
            return 0;
          }
          from = k;
          std::memcpy(out + n, p + from, 32);
        }
        n += 32 - from;
        state = (lfs >> 31) != 0 ? 0 : (crs >> 31) != 0 ? 1 : 2;
        p += 32;
      }
      if (p == end) break;
      if (state == 2) {  // within a line: copy up to and including its end
        const size_t k = LineEnds::copyUntilOn(on.path, p, static_cast<size_t>(end - p), out + n);
        n += k;
        p += k;
        if (p == end) break;
        char c = *p++;
        out[n++] = c;
        state = c == kLf ? 0 : 1;
        continue;
      }
      char c = *p++;
      if (state == 1 && c == kLf) {  // completes CR LF: no prefix of its own
        out[n++] = c;
        state = 0;
        continue;
      }
      if (!roomForPrefix(1 + static_cast<size_t>(end - p))) {
        State = state;
        return 0;
      }
      out[n++] = c;
      if (c == kCr) {
        state = state == 0 ? 1 : 0;
      } else if (c == kLf) {
        state = 0;
      } else {
        state = 2;
      }
    }
    return 1;
  });
  if (!passed) return false;
  State = state;
  return EmitBuffer(n);
}


bool TRemoveBlanksFromEOL::Process(std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  // Blanks held from before: they go when the line ends, pass when another
  // character follows, and stay held while only blanks come.
  bool release_held = false;
  if (!Held.empty()) {
    const char* q = p;
    while (q < end && isBlank(*q)) ++q;
    if (q == end) {
      Held.append(text);
      return EmitBuffer(0);
    }
    if (LineEnds::contains(*q)) {
      Held.clear();
    } else {
      release_held = true;
    }
  }
  // Lines are copied whole, blanks included; at a line end the blanks just
  // before it are taken back. Output from `line_start` on is the current line.
  // Released blanks lead the output, or go ahead on their own when that
  // would make it longer than a piece.
  size_t n = 0;
  char* out = nullptr;
  if (release_held && Held.size() + text.size() <= pieceLimit()) {
    const auto held = static_cast<size_t>(Held.size());
    out = OutputBuffer(held + text.size());
    Held.copyTo(out);
    n = held;
  } else if (release_held) {
    const auto piece = static_cast<size_t>(std::min<uint64_t>(Held.size(), pieceLimit()));
    const bool passed = Held.release(OutputBuffer(piece), piece, [&](size_t k) { return EmitBuffer(k); });
    if (!passed) {
      Held.clear();
      State = 0;
      return false;
    }
  }
  Held.clear();
  if (out == nullptr) out = OutputBuffer(text.size());
  size_t line_start = 0;
#if defined(QUORVEL_X86_SCANS)
  if (bestScanPath() == ScanPath::kAvx2) {
    // What it writes ends in a line end or another non-blank, if anything.
    char* o = out + n;
    p += trimBlanksInChunks(p, static_cast<size_t>(end - p), o);
    n = static_cast<size_t>(o - out);
    line_start = n;
  }
#endif
  while (true) {
    const size_t k = LineEnds::copyUntil(p, static_cast<size_t>(end - p), out + n);
    n += k;
    const char* const stop = p + k;
    if (stop == end) break;
    while (n > line_start && isBlank(out[n - 1])) --n;
    out[n++] = *stop;
    line_start = n;
    p = stop + 1;
  }
  // The blanks at the end stay held: a later character of the line may still
  // let them pass.
  size_t keep = n;
  while (keep > line_start && isBlank(out[keep - 1])) --keep;
  Held.append(std::string_view(out + keep, n - keep));
  State = Held.empty() ? 0 : 1;
  return EmitBuffer(keep);
}

void TRemoveBlanksFromEOL::Reset() {
  Held.clear();
  StatefulFilter::Reset();
}

bool TRemoveBlankLines::Process(std::string_view text) {
  char* out = OutputBuffer(text.size());
  size_t n = 0;
  const char* p = text.data();
  const char* const end = p + text.size();
  int32_t state = State;
  while (p < end) {
    const char c = *p;
    if (c == kLf) {
      if (state >= 2) out[n++] = c;  // ends a line with characters
      state = 0;
      ++p;
    } else if (c == kCr) {
      switch (state) {
        case 0: state = 1; break;                // empty line: dropped
        case 1: state = 0; break;                // second CR of empty lines
        case 2: out[n++] = c; state = 3; break;  // ends a line with characters
        default: state = 1; break;               // CR after CR: an empty line
      }
      ++p;
    } else {  // characters of a line
      const size_t k = LineEnds::copyUntil(p, static_cast<size_t>(end - p), out + n);
      n += k;
      p += k;
      state = 2;
    }
  }
  State = state;
  return EmitBuffer(n);
}

TTabsToSpaces::TTabsToSpaces(TFilter* next, int32_t tabWidth)
    : StatefulFilter(next), spacesPerTab(std::clamp<int32_t>(tabWidth, 1, 255)) {}

bool TTabsToSpaces::Process(std::string_view text) {
  // A TAB yields up to `width` spaces; the buffer grows only when the tabs
  // are denser than this first guess allows. Chunks and spaces are stored
  // 32 and 16 bytes at a time, so the buffer has that much to spare.
  constexpr size_t kSpare = 64;
  const char* const in = text.data();
  const size_t len = text.size();
  const size_t failed = len + 1;
  size_t n = 0;
  int64_t column = State;
  const size_t done = withBestScanPath([&](auto on) -> size_t {
    // The work is on locals of this function: the compiler keeps them in
    // registers, as the stores to the output cannot change them.
    const int64_t width = spacesPerTab;
    size_t cap = len + static_cast<size_t>(width);
    char* out = OutputBuffer(cap + kSpare);
    size_t w = 0;
    int64_t col = column;
    // The column's place in its tab, by a multiplication where the column
    // fits 32 bits (a division costs many times more).
#if defined(__SIZEOF_INT128__)
    const uint64_t inverse = UINT64_MAX / static_cast<uint64_t>(width) + 1;
    const auto columnInTab = [&] {
      if (col > UINT32_MAX) return col % width;
      const uint64_t low = inverse * static_cast<uint64_t>(col);
      __extension__ using Wide = unsigned __int128;
      return static_cast<int64_t>((static_cast<Wide>(low) * static_cast<uint64_t>(width)) >> 64);
    };
#else
    const auto columnInTab = [&] { return col % width; };
#endif
    static constexpr char kSpaces[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    // A TAB, CR or LF at in[k], with the output so far in out[0, w): writes
    // what it becomes; false when the output refused a piece.
    const auto hit = [&](size_t k) {
      const char c = in[k];
      const bool tab = c == kTab;
      const size_t spaces = static_cast<size_t>(width - columnInTab());
      const size_t made = tab ? spaces : 1;
      // Invariant: cap >= w + unread bytes.
      size_t need = w + made + (len - k - 1);
      if (need > cap && w > 0 && std::max(need, 2 * cap) > pieceLimit()) {
        // Rather than grow past a piece, hand on what is made so far.
        if (!EmitBuffer(w)) {
          column = columnInTab();
          return false;
        }
        w = 0;
        need = made + (len - k - 1);
      }
      if (need > cap) {
        cap = std::max(need, 2 * cap);
        out = OutputBuffer(cap + kSpare);
      }
      if (made <= sizeof kSpaces) {
        std::memcpy(out + w, kSpaces, sizeof kSpaces);
      } else {
        std::memset(out + w, ' ', made);
      }
      out[w] = tab ? ' ' : c;  // no branch on which of the three it is
      w += made;
      col = tab ? col + static_cast<int64_t>(spaces) : 0;
      return true;
    };
    // 32 bytes at a time while 64 are left: each chunk is copied whole, and
    // what follows a TAB in it is copied again behind its spaces. A CR or
    // LF only sets the column of what follows it: the column at a byte is
    // its distance from the last line end before it, if that is nearer
    // than the last TAB.
    constexpr ScanPath path = decltype(on)::path;
    size_t pos = 0;
    for (; pos + 64 <= len; pos += 32) {
      uint32_t tabs = ByteSet<kTab>::template copyChunk<path>(in + pos, out + w);
      const uint64_t ends = LineEnds::template chunkMask<path>(in + pos);
      size_t from = pos;  // in[from, from + 32) is in place at out + w; col is the column of in[from]
      const auto columnAt = [&](size_t at) {
        const uint64_t between = ends & ((uint64_t{1} << (at - pos)) - 1) & ~((uint64_t{1} << (from - pos)) - 1);
        const auto lastEnd = static_cast<int64_t>(pos) + 63 - std::countl_zero(between);
        return between != 0 ? static_cast<int64_t>(at) - lastEnd - 1 : col + static_cast<int64_t>(at - from);
      };
      for (; tabs != 0; tabs &= tabs - 1) {
        const size_t k = pos + static_cast<size_t>(std::countr_zero(tabs));
        col = columnAt(k);
        w += k - from;
        if (!hit(k)) return failed;
        from = k + 1;
        std::memcpy(out + w, in + from, 32);
      }
      col = columnAt(pos + 32);
      w += pos + 32 - from;
    }
    // The rest from one TAB, CR or LF to the next.
    while (pos < len) {
      const size_t k = TabOrLineEnd::copyUntilOn(on.path, in + pos, len - pos, out + w);
      w += k;
      pos += k;
      col += static_cast<int64_t>(k);
      if (pos == len) break;
      if (!hit(pos++)) return failed;
    }
    n = w;
    column = col;
    return pos;
  });
  if (done == failed) {
    State = static_cast<int32_t>(column);
    return false;
  }
  if (column >= kColumnLimit) column %= spacesPerTab;
  State = static_cast<int32_t>(column);
  return EmitBuffer(n);
}

}  // namespace quorvel
