#include "filters/line_filters.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "filters/byte_finder.h"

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
  // only when lines are shorter than this first guess allows.
  size_t cap = text.size() + prefix;
  char* out = OutputBuffer(cap);
  size_t n = 0;
  const char* p = text.data();
  const char* const end = p + text.size();
  int32_t state = State;
  while (p < end) {
    if (state == 2) {  // within a line: copy up to and including its end
      const size_t k = LineEnds::copyUntil(p, static_cast<size_t>(end - p), out + n);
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
    // Invariant: cap >= n + unread bytes, so one byte per unread byte fits.
    size_t need = n + prefix + 1 + static_cast<size_t>(end - p);
    if (need > cap && n > 0 && std::max(need, 2 * cap) > pieceLimit()) {
      // Rather than grow past a piece, hand on what is made so far.
      if (!EmitBuffer(n)) {
        State = state;
        return false;
      }
      n = 0;
      need = prefix + 1 + static_cast<size_t>(end - p);
    }
    if (need > cap) {
      cap = std::max(need, 2 * cap);
      out = OutputBuffer(cap);
    }
    if (prefix != 0) std::memcpy(out + n, linePrefix.data(), prefix);
    n += prefix;
    out[n++] = c;
    if (c == kCr) {
      state = state == 0 ? 1 : 0;
    } else if (c == kLf) {
      state = 0;
    } else {
      state = 2;
    }
  }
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
  const int64_t width = spacesPerTab;
  // A TAB yields up to `width` spaces; the buffer grows only when the tabs
  // are denser than this first guess allows. Spaces are stored 16 at a
  // time, so the buffer has that much to spare.
  constexpr size_t kSpare = 16;
  size_t cap = text.size() + static_cast<size_t>(width);
  char* out = OutputBuffer(cap + kSpare);
  size_t n = 0;
  const char* p = text.data();
  const char* const end = p + text.size();
  int64_t column = State;
  const auto columnInTab = [&] {
    // The division on 32 bits where the column allows: it is much cheaper.
    return column <= UINT32_MAX ? static_cast<int64_t>(static_cast<uint32_t>(column) % static_cast<uint32_t>(width))
                                : column % width;
  };
  static constexpr char kSpaces[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  const bool ok = withBestScanPath([&](auto on) -> size_t {
    while (p < end) {
      const size_t k = TabOrLineEnd::copyUntilOn(on.path, p, static_cast<size_t>(end - p), out + n);
      n += k;
      p += k;
      column += static_cast<int64_t>(k);
      if (p == end) break;
      const char c = *p++;
      if (c == kTab) {
        size_t spaces = static_cast<size_t>(width - columnInTab());
        // Invariant: cap >= n + unread bytes.
        size_t need = n + spaces + static_cast<size_t>(end - p);
        if (need > cap && n > 0 && std::max(need, 2 * cap) > pieceLimit()) {
          // Rather than grow past a piece, hand on what is made so far.
          if (!EmitBuffer(n)) {
            State = static_cast<int32_t>(columnInTab());
            return 0;
          }
          n = 0;
          need = spaces + static_cast<size_t>(end - p);
        }
        if (need > cap) {
          cap = std::max(need, 2 * cap);
          out = OutputBuffer(cap + kSpare);
        }
        if (spaces <= sizeof kSpaces) {
          std::memcpy(out + n, kSpaces, sizeof kSpaces);
        } else {
          std::memset(out + n, ' ', spaces);
        }
        n += spaces;
        column += static_cast<int64_t>(spaces);
      } else {  // CR or LF
        out[n++] = c;
        column = 0;
      }
    }
    return 1;
  });
  if (!ok) return false;
  if (column >= kColumnLimit) column %= width;
  State = static_cast<int32_t>(column);
  return EmitBuffer(n);
}

}  // namespace quorvel
