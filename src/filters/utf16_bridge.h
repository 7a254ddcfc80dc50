// UTF-16 files through a chain of filters made for 8-bit and UTF-8 text: a
// file that starts with a UTF-16 byte order mark is converted to UTF-8 at
// the head of the chain and back to the same UTF-16 at its tail, so that
// line ends and every other filter work on its characters. Any other file
// passes both ends unchanged. The filters do not see the byte order mark,
// of UTF-16 or of UTF-8 (a prefix goes after it, a removal of binary
// characters keeps it): the tail writes it again, unless a character set
// conversion in the chain applies its own rule for the mark to the text
// (Mark::InText).
#ifndef QUORVEL_FILTERS_UTF16_BRIDGE_H_
#define QUORVEL_FILTERS_UTF16_BRIDGE_H_

#include <memory>
#include <string>
#include <string_view>

#include "filters/charset_conversion.h"
#include "filters/filter.h"

namespace quorvel {

/// What the head found in the current file; shared with the tail.
struct Utf16Found {
  std::string charset;  // "UTF-16LE", "UTF-16BE", or empty: not UTF-16
  bool utf8Mark = false;  // the file starts with UTF-8's mark, hidden from the filters
};

/// One end of the bridge: the head (decoding) or the tail (encoding).
class Utf16Bridge : public TFilter {
 public:
  enum class End { Head, Tail };
  /// Hidden: the tail writes the mark the head took; HiddenUtf8Dropped: as
  /// Hidden, but UTF-8's mark is not written again (text that leaves the
  /// chain in EBCDIC); InText: the text keeps its mark.
  enum class Mark { Hidden, HiddenUtf8Dropped, InText };
  Utf16Bridge(TFilter* next, End end, std::shared_ptr<Utf16Found> found, Mark mark = Mark::Hidden);

  bool Process(std::string_view text) override;
  void Reset() override;
  bool Flush() override;
  size_t heldBytes() const override;
  /// The tail of a text with no UTF-16 mark passes it on as it is, and lends
  /// the room after it.
  char* LendOutput(size_t size) override { return passesOn() ? Next->LendOutput(size) : nullptr; }
  bool ProcessLent(size_t size) override;
  std::string failure() const override { return converter_ ? converter_->failure() : std::string(); }

 private:
  bool passesOn() const { return end_ == End::Tail && found_->charset.empty() && !markPending() && Next != nullptr; }
  bool markPending() const { return found_->utf8Mark && !markWritten_ && mark_ == Mark::Hidden; }
  bool writeMark();
  bool start(bool whole);
  TFilter* target();

  End end_;
  Mark mark_;
  std::shared_ptr<Utf16Found> found_;
  bool started_ = false;
  bool markWritten_ = false;  // the tail's: UTF-8's mark is out
  std::string probe_;  // the head's first byte, while a mark may follow
  std::unique_ptr<CharsetConversion> converter_;
};

}  // namespace quorvel

#endif  // QUORVEL_FILTERS_UTF16_BRIDGE_H_
