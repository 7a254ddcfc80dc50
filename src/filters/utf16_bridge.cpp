/*
 * Converts UTF-16 to UTF-8 at one end of a chain and back at the other. The head gathers the first
 * bytes, records their mark in the shared found_ and builds its converter; the tail reads found_
 * at its first text or at Flush, so the head must decide before that. Without a converter, text
 * goes straight to Next.
 */
#include "filters/utf16_bridge.h"

#include <utility>

#include "filters/text_encoding.h"

namespace quorvel {

Utf16Bridge::Utf16Bridge(TFilter* next, End end, std::shared_ptr<Utf16Found> found, Mark mark)
    : TFilter(next), end_(end), mark_(mark), found_(std::move(found)) {}

void Utf16Bridge::Reset() {
  started_ = false;
  markWritten_ = false;
  probe_.clear();
  converter_.reset();
  // The findings belong to the head; the tail only reads them.
  if (end_ == End::Head) {
    found_->charset.clear();
    found_->utf8Mark = false;
  }
  TFilter::Reset();
}

size_t Utf16Bridge::heldBytes() const {
  return TFilter::heldBytes() + probe_.capacity() + (converter_ ? converter_->heldBytes() : 0);
}

TFilter* Utf16Bridge::target() {
  if (!converter_) return Next;
  converter_->Next = Next;  // the tail's sink is attached per file
  return converter_.get();
}

bool Utf16Bridge::start(bool whole) {
  started_ = true;
  if (end_ == End::Head) {
    const std::string mark = byteOrderMark(probe_);
    // UTF-16's mark stays in probe_ for the converter's BomPolicy; UTF-8's is cut here, as that
    // text gets no converter.
    if (mark.starts_with("UTF-16")) {
      found_->charset = mark;
    } else if (mark == "UTF-8" && mark_ != Mark::InText) {
      found_->utf8Mark = true;
      probe_.erase(0, 3);
    }
    (void)whole;
  }
  if (found_->charset.empty()) return true;
  CharsetConversionOptions o;
  o.from = end_ == End::Head ? found_->charset : "UTF-8";
  o.to = end_ == End::Head ? "UTF-8" : found_->charset;
  if (mark_ != Mark::InText) o.bom = end_ == End::Head ? BomPolicy::Remove : BomPolicy::Add;
  converter_ = std::make_unique<CharsetConversion>(nullptr, o);
  converter_->Next = Next;
  return true;
}

bool Utf16Bridge::writeMark() {
  if (!markPending()) return true;
  markWritten_ = true;
  return Next->Process("\xEF\xBB\xBF");
}

bool Utf16Bridge::Process(std::string_view text) {
  if (!started_) {
    if (end_ == End::Tail) {
      // The head sends empty text while it waits for mark bytes. Starting on it would read found_
      // too early and leave UTF-16 unconverted.
      if (text.empty()) return Next->Process(text);
      start(false);
      if (!writeMark()) return false;
    } else {
      // Two bytes tell, four after FF FE (UTF-32LE's mark begins so), three
      // after EF (UTF-8's mark).
      auto wanted = [this] {
        return probe_.starts_with("\xFF\xFE") ? size_t{4} : probe_.starts_with("\xEF") ? size_t{3} : size_t{2};
      };
      // The goal moves as bytes arrive: FF asks for 2, FF FE for 4.
      while (probe_.size() < wanted() && !text.empty()) {
        const size_t take = std::min(text.size(), wanted() - probe_.size());
        probe_.append(text.substr(0, take));
        text.remove_prefix(take);
      }
      if (probe_.size() < wanted()) return Next->Process({});
      start(false);
      std::string probe = std::move(probe_);
      probe_.clear();
      if (!target()->Process(probe)) return false;
      if (text.empty()) return true;
    }
  }
  return target()->Process(text);
}

bool Utf16Bridge::Flush() {
  // A file of UTF-8's mark alone brings the tail no text, so its mark goes out here.
  if (end_ == End::Tail && !writeMark()) {
    Next->Flush();
    return false;
  }
  // Input shorter than wanted() is judged now: EF BB passes as it is, FF FE is UTF-16LE.
  if (!started_) {
    start(true);
    std::string probe = std::move(probe_);
    probe_.clear();
    if (!probe.empty() && !target()->Process(probe)) {
      target()->Flush();
      return false;
    }
  }
  return target()->Flush();
}

bool Utf16Bridge::ProcessLent(size_t size) {
  started_ = true;  // a tail with nothing to convert starts as it is
  return Next->ProcessLent(size);
}

}  // namespace quorvel
