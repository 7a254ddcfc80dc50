#include "filters/eol_filters.h"

#include <algorithm>
#include <cstring>

#include "filters/byte_finder.h"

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

// The Unix and Macintosh rules: every `End` byte becomes the line end; the
// other of CR and LF is deleted with `dropOther`, else copied. The stretches
// between them are copied a block at a time.
template <char End, char Other>
size_t convertSingleEnds(std::string_view text, char* const out, const LineEnd eol, bool dropOther) {
  return withBestScanPath([&](auto on) {
    char* o = out;
    const char* p = text.data();
    const char* const stop = p + text.size();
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
  return EmitBuffer(convertSingleEnds<'\n', '\r'>(text, OutputBuffer(2 * text.size()), outputEOL, removeBad));
}

TFromMacConversion::TFromMacConversion(TFilter* next, std::string_view outputEOL_,
                                       bool removeBad_)
    : TFromUnixConversion(next, outputEOL_, removeBad_) {}

bool TFromMacConversion::Process(std::string_view text) {
  return EmitBuffer(convertSingleEnds<'\r', '\n'>(text, OutputBuffer(2 * text.size()), outputEOL, removeBad));
}

TFromDOSConversion::TFromDOSConversion(TFilter* next, std::string_view outputEOL_,
                                       bool removeBad_)
    : TFromUnixConversion(next, outputEOL_, removeBad_), lastChar(0) {}

bool TFromDOSConversion::Process(std::string_view text) {
  // A lone CR and the byte after it give at most two bytes; so does a line end.
  char* const out = OutputBuffer(2 * text.size());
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
  char* const out = OutputBuffer(3 * text.size());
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
