#include "filters/markup_filters.h"

namespace quorvel {

namespace {
constexpr char kEsc = 27;
// States of the colour filter.
constexpr int32_t kPlain = 0;
constexpr int32_t kEscSeen = 1;
constexpr int32_t kInSequence = 2;

bool IsParameterByte(unsigned char c) { return c >= 0x30 && c <= 0x3F; }
}  // namespace

bool TRemoveANSIcolour::Process(std::string_view text) {
  // Output never exceeds what is held plus the input.
  char* out = OutputBuffer(held_.size() + text.size());
  size_t n = 0;
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    switch (State) {
      case kPlain:
        if (c == kEsc) {
          held_.assign(1, c);
          State = kEscSeen;
        } else {
          out[n++] = c;
        }
        break;
      case kEscSeen:
        if (c == '[') {
          held_.push_back(c);
          State = kInSequence;
          break;
        }
        // Not a sequence: ESC goes out as it came, and c is plain text again
        // (a second ESC starts a new attempt).
        out[n++] = kEsc;
        held_.clear();
        State = kPlain;
        if (c == kEsc) {
          held_.assign(1, c);
          State = kEscSeen;
        } else {
          out[n++] = c;
        }
        break;
      default:  // kInSequence
        if (c == 'm') {
          held_.clear();
          State = kPlain;
        } else if (IsParameterByte(u) && held_.size() < kMaxParameterBytes + 2) {
          held_.push_back(c);
        } else {
          for (char h : held_) out[n++] = h;
          held_.clear();
          State = kPlain;
          if (c == kEsc) {
            held_.assign(1, c);
            State = kEscSeen;
          } else {
            out[n++] = c;
          }
        }
        break;
    }
  }
  return EmitBuffer(n);
}

void TRemoveANSIcolour::Reset() {
  held_.clear();
  State = 0;
  TFilter::Reset();
}

bool TRemoveANSIcolour::Flush() {
  // Subclasses use State for their own purposes and never fill held_, so for
  // them this is the plain end of input.
  if (held_.empty()) return TFilter::Flush();
  bool ok = Next->Process(held_);
  TFilter::Flush();
  return ok;
}

}  // namespace quorvel
