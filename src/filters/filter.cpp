/*
 * Text moves down the chain through calls on Next, and each bool result travels back up. Reset may
 * run before a sink is attached, but TFilter's own Process and Flush follow Next unchecked, so
 * they need the link that AttachedSink makes.
 */
#include "filters/filter.h"

namespace quorvel {

size_t MemoryOutput::Write(const char* data, size_t size) {
  data_.append(data, size);
  return size;
}

bool TFilter::Process(std::string_view text) { return Next->Process(text); }

void TFilter::Reset() {
  if (Next != nullptr) Next->Reset();
}

bool TFilter::Flush() { return Next->Flush(); }

void StatefulFilter::Reset() {
  State = 0;
  TFilter::Reset();
}

bool TFilter::FlushHeld(std::string_view held) {
  const bool passed = Next->Process(held);
  const bool flushed = Next->Flush();  // always: the rest of the chain ends the file too
  return passed && flushed;
}

bool TFileOutput::Process(std::string_view text) {
  // Tested before Stream, so an empty piece succeeds even after Reset has cleared the stream.
  if (text.empty()) return true;
  if (Stream == nullptr) return false;
  return Stream->Write(text.data(), text.size()) == text.size();
}

void TFileOutput::Reset() { Stream = nullptr; }

bool TFileOutput::Flush() { return true; }

std::string RepeatChar(uint8_t count, char ch) { return std::string(count, ch); }

void FilterChain::replace(size_t first, size_t count, std::unique_ptr<TFilter> filter) {
  // Both links are set while the old filters still exist. With tail-first filters A, B, C, D,
  // first 1 and count 2, the new filter leads to A and D leads to it; the move then destroys B and
  // the erase destroys C.
  filter->Next = filters_[first]->Next;
  if (first + count < filters_.size()) filters_[first + count]->Next = filter.get();
  filters_[first] = std::move(filter);
  filters_.erase(filters_.begin() + static_cast<std::ptrdiff_t>(first + 1),
                 filters_.begin() + static_cast<std::ptrdiff_t>(first + count));
}

TFilter* ChainTail(TFilter* head) {
  TFilter* tail = head;
  while (tail != nullptr && tail->Next != nullptr) tail = tail->Next;
  return tail;
}

AttachedSink::AttachedSink(TFilter* head, OutputStream* out) : tail_(ChainTail(head)), sink_(out) {
  if (tail_ != nullptr) tail_->Next = &sink_;
}

AttachedSink::~AttachedSink() {
  if (tail_ != nullptr) tail_->Next = nullptr;
}

bool TFilter::EmitInPieces(std::string& text) {
  bool ok = true;
  const size_t piece = pieceLimit();
  // Five bytes with a limit of 2 go out as 2, 2 and 1; after a refusal the remainder is discarded
  // with the text.
  for (size_t at = 0; at < text.size() && ok; at += piece) {
    ok = Next->Process(std::string_view(text).substr(at, piece));
  }
  if (text.empty()) ok = Next->Process({});
  text.clear();
  return ok;
}

std::string chainFailure(const TFilter* head) {
  for (const TFilter* f = head; f != nullptr; f = f->Next) {
    if (std::string why = f->failure(); !why.empty()) return why;
  }
  return {};
}

}  // namespace quorvel
