#include "filters/line_filters.h"

#include <algorithm>
#include <cstring>

namespace quorvel {

namespace {

constexpr char kTab = 9;
constexpr char kLf = 10;
constexpr char kCr = 13;

bool IsBlank(char c) { return c == ' ' || c == kTab; }
bool IsLineEnd(char c) { return c == kCr || c == kLf; }

// Past this column TTabsToSpaces keeps the column modulo the tab width only,
// which leaves every tab stop where it was and State within range.
constexpr int64_t kColumnLimit = int64_t{1} << 30;

}  // namespace

bool TRemoveBlanksFromSOL::Process(std::string_view text) {
  char* out = OutputBuffer(text.size());
  size_t n = 0;
  const char* p = text.data();
  const char* const end = p + text.size();
  int32_t state = State;
  while (p < end) {
    if (state == 0) {
      while (p < end && IsBlank(*p)) ++p;
      if (p == end) break;
      state = 1;
    }
    // Within a line: everything up to and including the line end passes.
    while (p < end) {
      char c = *p++;
      out[n++] = c;
      if (IsLineEnd(c)) {
        state = 0;
        break;
      }
    }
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
    if (state == 2) {
      while (p < end) {
        char c = *p++;
        out[n++] = c;
        if (c == kLf) {
          state = 0;
          break;
        }
        if (c == kCr) {
          state = 1;
          break;
        }
      }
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
  char* out = OutputBuffer(Held.size() + text.size());
  size_t n = 0;
  const char* p = text.data();
  const char* const end = p + text.size();
  bool holding = State == 1;
  while (true) {
    if (!holding) {
      while (p < end && !IsBlank(*p)) out[n++] = *p++;
      if (p == end) break;
    }
    // A run of blanks, continuing Held when blanks were held before.
    const char* run = p;
    while (p < end && IsBlank(*p)) ++p;
    if (p == end) {
      Held.append(run, static_cast<size_t>(p - run));
      break;
    }
    if (!IsLineEnd(*p)) {  // blanks between words pass
      std::memcpy(out + n, Held.data(), Held.size());
      n += Held.size();
      std::memcpy(out + n, run, static_cast<size_t>(p - run));
      n += static_cast<size_t>(p - run);
    }
    Held.clear();
    holding = false;
    out[n++] = *p++;
  }
  State = Held.empty() ? 0 : 1;
  return EmitBuffer(n);
}

void TRemoveBlanksFromEOL::Reset() {
  Held.clear();
  TRemoveANSIcolour::Reset();
}

bool TRemoveBlankLines::Process(std::string_view text) {
  char* out = OutputBuffer(text.size());
  size_t n = 0;
  const char* p = text.data();
  const char* const end = p + text.size();
  int32_t state = State;
  while (p < end) {
    char c = *p++;
    if (c == kLf) {
      if (state >= 2) out[n++] = c;  // ends a line with characters
      state = 0;
    } else if (c == kCr) {
      switch (state) {
        case 0: state = 1; break;              // empty line: dropped
        case 1: state = 0; break;              // second CR of empty lines
        case 2: out[n++] = c; state = 3; break;  // ends a line with characters
        default: state = 1; break;             // CR after CR: an empty line
      }
    } else {
      out[n++] = c;
      while (p < end && !IsLineEnd(*p)) out[n++] = *p++;
      state = 2;
    }
  }
  State = state;
  return EmitBuffer(n);
}

TTabsToSpaces::TTabsToSpaces(TFilter* next, int32_t tabWidth)
    : TRemoveANSIcolour(next), spacesPerTab(std::clamp<int32_t>(tabWidth, 1, 255)) {}

bool TTabsToSpaces::Process(std::string_view text) {
  const int64_t width = spacesPerTab;
  // A TAB yields up to `width` spaces; the buffer grows only when the tabs
  // are denser than this first guess allows.
  size_t cap = text.size() + static_cast<size_t>(width);
  char* out = OutputBuffer(cap);
  size_t n = 0;
  const char* p = text.data();
  const char* const end = p + text.size();
  int64_t column = State;
  while (p < end) {
    char c = *p++;
    if (c == kTab) {
      size_t spaces = static_cast<size_t>(width - column % width);
      // Invariant: cap >= n + unread bytes.
      size_t need = n + spaces + static_cast<size_t>(end - p);
      if (need > cap) {
        cap = std::max(need, 2 * cap);
        out = OutputBuffer(cap);
      }
      std::memset(out + n, ' ', spaces);
      n += spaces;
      column += static_cast<int64_t>(spaces);
    } else if (IsLineEnd(c)) {
      out[n++] = c;
      column = 0;
    } else {
      out[n++] = c;
      ++column;
    }
  }
  if (column >= kColumnLimit) column %= width;
  State = static_cast<int32_t>(column);
  return EmitBuffer(n);
}

}  // namespace quorvel
