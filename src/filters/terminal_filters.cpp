#include "filters/terminal_filters.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "filters/byte_finder.h"

namespace quorvel {

namespace {

constexpr char kEscByte = 27;
constexpr unsigned char kBel = 7;

// States of the sequence removal: where in a sequence the held bytes end.
enum SequenceState : int32_t {
  kPlain = 0,
  kEscSeen,
  kCsiParameters,
  kCsiIntermediates,
  kEscIntermediates,
  kControlString,
  kControlStringEsc,  // an ESC inside a control string: ST if "\" follows
};

// What the next byte does to a sequence in progress.
enum class Step { kHold, kComplete, kBreak };

bool isIntermediate(unsigned char c) { return c >= 0x20 && c <= 0x2f; }

Step stepFor(int32_t& state, unsigned char c) {
  switch (state) {
    case kEscSeen:
      if (c == '[') {
        state = kCsiParameters;
        return Step::kHold;
      }
      if (c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_') {
        state = kControlString;
        return Step::kHold;
      }
      if (isIntermediate(c)) {
        state = kEscIntermediates;
        return Step::kHold;
      }
      return c >= 0x30 && c <= 0x7e ? Step::kComplete : Step::kBreak;
    case kCsiParameters:
      if (c >= 0x30 && c <= 0x3f) return Step::kHold;
      [[fallthrough]];
    case kCsiIntermediates:
      if (isIntermediate(c)) {
        state = kCsiIntermediates;
        return Step::kHold;
      }
      return c >= 0x40 && c <= 0x7e ? Step::kComplete : Step::kBreak;
    case kEscIntermediates:
      if (isIntermediate(c)) return Step::kHold;
      return c >= 0x30 && c <= 0x7e ? Step::kComplete : Step::kBreak;
    case kControlString:
      if (c == kBel) return Step::kComplete;
      if (c == static_cast<unsigned char>(kEscByte)) {
        state = kControlStringEsc;
        return Step::kHold;
      }
      return c < 0x20 ? Step::kBreak : Step::kHold;  // a line end is no part of a title
    case kControlStringEsc:
      return c == '\\' ? Step::kComplete : Step::kBreak;
    default:
      return Step::kBreak;
  }
}

}  // namespace

bool RemoveTerminalSequences::Process(std::string_view text) {
  // Output never exceeds what is held plus the input.
  char* out = OutputBuffer(held_.size() + text.size());
  size_t n = 0;
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    if (State == kPlain) {  // plain text up to the next ESC goes out whole
      const size_t k = ByteSet<kEscByte>::copyUntil(p, static_cast<size_t>(end - p), out + n);
      n += k;
      p += k;
      if (p == end) break;
      held_.assign(1, *p++);
      State = kEscSeen;
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(*p);
    const int32_t before = State;
    const size_t bound = before >= kControlString ? kMaxStringBytes : kMaxControlBytes;
    const Step step = held_.size() < bound ? stepFor(State, c) : Step::kBreak;
    if (step == Step::kHold) {
      held_.push_back(static_cast<char>(c));
      ++p;
      continue;
    }
    if (step == Step::kComplete) {  // a whole sequence: dropped
      held_.clear();
      State = kPlain;
      ++p;
      continue;
    }
    // Not a sequence: the held bytes go out as they came and c is read again
    // as plain text. An ESC inside a control string that is not its ST may
    // start a sequence of its own, so it is read again too.
    const bool escAgain = before == kControlStringEsc;
    const size_t keep = held_.size() - (escAgain ? 1 : 0);
    std::memcpy(out + n, held_.data(), keep);
    n += keep;
    if (escAgain) {
      held_.assign(1, kEscByte);
      State = kEscSeen;
      continue;
    }
    held_.clear();
    State = kPlain;
  }
  return EmitBuffer(n);
}

void RemoveTerminalSequences::Reset() {
  held_.clear();
  StatefulFilter::Reset();
}

bool RemoveTerminalSequences::Flush() {
  if (held_.empty()) return TFilter::Flush();
  const bool ok = FlushHeld(held_);
  held_.clear();
  State = kPlain;
  return ok;
}

namespace {
// States of the carriage return filter.
constexpr int32_t kInLine = 0;
constexpr int32_t kCrSeen = 1;  // a CR came last: a line end if LF follows

// Where every CR is followed by LF, every line goes out as it came: copies
// in[0, size) to `out` 32 bytes at a time while 33 are left and up to the
// first chunk with a lone CR (the byte after a chunk decides about its
// last CR), and returns how much of it goes out: up to the last LF. out[0,
// size) may be written.
size_t passWholeLines(const char* in, size_t size, char* out) {
  return withBestScanPath([&](auto on) -> size_t {
    constexpr ScanPath path = decltype(on)::path;
    size_t passed = 0;
    for (size_t pos = 0; pos + 33 <= size; pos += 32) {
      const uint32_t crs = ByteSet<'\r'>::copyChunk<path>(in + pos, out + pos);
      const uint32_t lfs = ByteSet<'\n'>::copyChunk<path>(in + pos, out + pos);
      const uint32_t followedByLf = lfs >> 1 | static_cast<uint32_t>(in[pos + 32] == '\n') << 31;
      if ((crs & ~followedByLf) != 0) break;
      if (lfs != 0) passed = pos + 32 - static_cast<size_t>(std::countl_zero(lfs));
    }
    return passed;
  });
}
}  // namespace

bool ApplyCarriageReturns::Process(std::string_view text) {
  // Out go the line held before this call, a CR held from the call before,
  // and the input; one byte more, for a line end stored as two bytes.
  char* out = OutputBuffer(line_.size() + 2 + text.size());
  size_t n = 0;
  auto emit = [&](const char* data, size_t size) {
    std::memcpy(out + n, data, size);
    n += size;
  };
  auto release = [&](std::string_view lineEnd) {
    emit(line_.data(), line_.size());
    emit(lineEnd.data(), lineEnd.size());
    line_.clear();
  };
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    if (line_.empty() && State != kCrSeen) {
      const size_t passed = passWholeLines(p, static_cast<size_t>(end - p), out + n);
      n += passed;
      p += passed;
      if (p == end) break;
    }
    // Copied to the output as it is found: a whole line of this block with
    // nothing held before it goes straight out; else the copy is not used.
    const size_t run = ByteSet<'\r', '\n'>::copyUntil(p, static_cast<size_t>(end - p), out + n);
    const char* const stop = p + run;
    if (stop > p) {
      if (State == kCrSeen) {  // text after a lone CR replaces the line
        line_.clear();
        State = kInLine;
      }
      const size_t eol = stop == end                                     ? 0
                         : *stop == '\n'                                 ? 1
                         : stop + 1 < end && stop[1] == '\n'              ? 2
                                                                          : 0;
      if (line_.empty() && eol > 0) {
        out[n + run] = *stop;
        out[n + run + 1] = '\n';  // one past the line when the end is LF alone: overwritten or unused
        n += run + eol;
        p = stop + eol;
        continue;
      }
      while (p < stop) {
        const size_t m = std::min(static_cast<size_t>(stop - p), kMaxHeldLine - line_.size());
        line_.append(p, m);
        p += m;
        if (line_.size() >= kMaxHeldLine) release("");
      }
      if (p == end) break;
    }
    if (*p++ == '\r') {
      State = kCrSeen;  // a CR before this one was lone, and nothing came after it
      continue;
    }
    release(State == kCrSeen ? "\r\n" : "\n");
    State = kInLine;
  }
  return EmitBuffer(n);
}

void ApplyCarriageReturns::Reset() {
  line_.clear();
  StatefulFilter::Reset();
}

bool ApplyCarriageReturns::Flush() {
  if (State == kCrSeen) line_.push_back('\r');
  State = kInLine;
  if (line_.empty()) return TFilter::Flush();
  const bool ok = FlushHeld(line_);
  line_.clear();
  return ok;
}

}  // namespace quorvel
