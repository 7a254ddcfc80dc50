// A filter made for 8-bit text next to its counterpart for UTF-8, chosen per
// file by the file's start, as the case filters choose (text_encoding.h):
// a filter that maps bytes would cut UTF-8 characters into pieces.
#ifndef QUORVEL_FILTERS_ENCODING_SWITCH_H_
#define QUORVEL_FILTERS_ENCODING_SWITCH_H_

#include <memory>
#include <string>
#include <string_view>

#include "filters/filter.h"
#include "filters/text_encoding.h"

namespace quorvel {

/// Passes each file through `utf8` when its start is UTF-8 (or carries
/// UTF-8's mark) and through `eightBit` otherwise. It judges as soon as the
/// start is not valid UTF-8, else after kEncodingProbeBytes or at the
/// file's end; the start waits meanwhile. With `asciiEarly` (both filters
/// map ASCII alike) an ASCII start goes on at once, through `utf8` (text
/// from a pipe comes out line by line). Both are built with null as their
/// Next.
class EncodingSwitch : public TFilter {
 public:
  EncodingSwitch(TFilter* next, std::unique_ptr<TFilter>&& utf8, std::unique_ptr<TFilter>&& eightBit,
                 bool asciiEarly = true);

  bool Process(std::string_view text) override;
  void Reset() override;
  bool Flush() override;
  size_t heldBytes() const override;

  /// The encoding judged for the current file (Utf8 until judged).
  TextEncoding encoding() const { return encoding_; }

 protected:
  /// A file judged not UTF-8 whose ASCII start went through `utf8`: that
  /// filter hands on what it still holds of it, to its Next (set) or to
  /// `eightBit`. Nothing by default.
  virtual bool finishAsciiStart(TFilter& utf8, TFilter& eightBit) {
    (void)utf8;
    (void)eightBit;
    return true;
  }

 private:
  TFilter* chosen();
  bool decide(bool whole);

  std::unique_ptr<TFilter> utf8_, eightBit_;
  bool asciiEarly_;
  TFilter* active_ = nullptr;  // null until the file's start is judged
  TextEncoding encoding_ = TextEncoding::Utf8;
  std::string probe_;     // the start held back while it is judged
  size_t asciiSent_ = 0;  // the ASCII start that went on at once
};

}  // namespace quorvel

#endif  // QUORVEL_FILTERS_ENCODING_SWITCH_H_
