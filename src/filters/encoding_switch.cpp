/*
 * Keeps the start of a file back until it is clear whether the text is UTF-8, then sends it and
 * all later blocks through one of two inner filters. Process gathers the start in probe_, decide
 * sets active_ and releases the probe, and Flush forces the choice when the file ends first. Reset
 * makes the next file undecided again.
 */
#include "filters/encoding_switch.h"

#include <algorithm>
#include <utility>

namespace quorvel {

EncodingSwitch::EncodingSwitch(TFilter* next, std::unique_ptr<TFilter>&& utf8, std::unique_ptr<TFilter>&& eightBit,
                               bool asciiEarly)
    : TFilter(next), utf8_(std::move(utf8)), eightBit_(std::move(eightBit)), asciiEarly_(asciiEarly) {}

TFilter* EncodingSwitch::chosen() {
  // The chain's tail gets its sink attached per file: follow Next.
  active_->Next = Next;
  return active_;
}

// `whole` says that no more text follows: a character cut off at the probe's end then counts as
// invalid, not as still to come.
bool EncodingSwitch::decide(bool whole) {
  if (asciiSent_ == 0) {
    encoding_ = DetectEncoding(probe_, whole);
  } else {
    // After ASCII no byte order mark can follow: only validity counts.
    const size_t valid = ValidUtf8Prefix(probe_) + (whole ? 0 : CutUtf8Tail(probe_));
    encoding_ = valid == probe_.size() ? TextEncoding::Utf8 : TextEncoding::EightBit;
  }
  const bool utf8 = encoding_ == TextEncoding::Utf8 || encoding_ == TextEncoding::Utf8Bom;
  bool finished = true;
  // What `utf8_` still holds of the ASCII start must come out before the probe does, or the output
  // would be out of order.
  if (!utf8 && asciiSent_ > 0) {
    utf8_->Next = Next;
    finished = finishAsciiStart(*utf8_, *eightBit_);
  }
  active_ = utf8 ? utf8_.get() : eightBit_.get();
  std::string probe = std::move(probe_);
  probe_.clear();
  const bool passed = chosen()->Process(probe);
  return finished && passed;
}

bool EncodingSwitch::Process(std::string_view text) {
  if (active_ != nullptr) return chosen()->Process(text);
  if (asciiEarly_ && probe_.empty()) {
    const size_t sent = AsciiPrefix(text.substr(0, kEncodingProbeBytes - asciiSent_));
    if (sent > 0) {
      utf8_->Next = Next;
      asciiSent_ += sent;
      if (!utf8_->Process(text.substr(0, sent))) return false;
      text.remove_prefix(sent);
    }
  }
  // asciiSent_ and probe_ share one budget of kEncodingProbeBytes, so this subtraction cannot
  // wrap; bytes beyond the budget follow once the choice is made.
  const size_t take = std::min(text.size(), kEncodingProbeBytes - asciiSent_ - probe_.size());
  probe_.append(text.substr(0, take));
  // A probe of the lone byte C3 gives 0 + 1, not below 1, and waits; C3 and a space give 0 + 0 <
  // 2, which settles it.
  const bool conclusive = asciiSent_ + probe_.size() >= kEncodingProbeBytes ||
                          ValidUtf8Prefix(probe_) + CutUtf8Tail(probe_) < probe_.size();
  if (!conclusive) return Next->Process({});
  if (!decide(false)) return false;
  return take == text.size() || chosen()->Process(text.substr(take));
}

void EncodingSwitch::Reset() {
  // The inner filters' state only: the rest of the chain is reset once, here.
  for (TFilter* f : {utf8_.get(), eightBit_.get()}) {
    f->Next = nullptr;
    f->Reset();
  }
  active_ = nullptr;
  encoding_ = TextEncoding::Utf8;
  probe_.clear();
  asciiSent_ = 0;
  TFilter::Reset();
}

bool EncodingSwitch::Flush() {
  if (active_ == nullptr && !decide(true)) {
    Next->Flush();
    return false;
  }
  return chosen()->Flush();
}

size_t EncodingSwitch::heldBytes() const {
  return TFilter::heldBytes() + probe_.capacity() + utf8_->heldBytes() + eightBit_->heldBytes();
}

}  // namespace quorvel
