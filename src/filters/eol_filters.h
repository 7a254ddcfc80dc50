// End-of-line conversion: each filter recognises the line ends of one input
// convention (or of all three) and writes `outputEOL` in their place; the
// fixed-length filter cuts the text into records instead. Every rule works per
// input byte, looking back at most one held CR, so the result never depends on
// how the input is cut into blocks.
#ifndef QUORVEL_FILTERS_EOL_FILTERS_H_
#define QUORVEL_FILTERS_EOL_FILTERS_H_

#include <cstdint>
#include <string_view>

#include "filters/filter.h"

namespace quorvel {

/// The output line end: 0, 1 or 2 characters kept inside the filter (LF,
/// CR, CR LF or none). Built from any text; only its first two characters
/// are kept.
class LineEnd {
 public:
  explicit LineEnd(std::string_view text);
  std::string_view view() const { return std::string_view(chars_, length_); }
  size_t size() const { return length_; }

  /// Writes the line end at `out` and returns the position after it. Always
  /// stores two bytes, so `out` needs room for two.
  char* put(char* out) const {
    out[0] = chars_[0];
    out[1] = chars_[1];
    return out + length_;
  }

 private:
  uint8_t length_;
  char chars_[2];
};

/// Unix input: every LF is a line end. With `removeBad` every CR is deleted;
/// without it a CR is an ordinary byte.
class TFromUnixConversion : public TFilter {
 public:
  TFromUnixConversion(TFilter* next, std::string_view outputEOL, bool removeBad);
  bool Process(std::string_view text) override;

  LineEnd outputEOL;
  bool removeBad;
};

/// Macintosh input: every CR is a line end; `removeBad` deletes every LF.
class TFromMacConversion : public TFromUnixConversion {
 public:
  TFromMacConversion(TFilter* next, std::string_view outputEOL, bool removeBad);
  bool Process(std::string_view text) override;
};

/// DOS input: the pair CR LF is a line end. A lone CR or LF is copied, or
/// deleted with `removeBad`. A CR at the end of a block is held until the next
/// byte decides it; a CR that ends the file is written by Flush.
class TFromDOSConversion : public TFromUnixConversion {
 public:
  TFromDOSConversion(TFilter* next, std::string_view outputEOL, bool removeBad);
  bool Process(std::string_view text) override;
  void Reset() override;
  bool Flush() override;

  /// The previous input byte; a CR here is held back.
  char lastChar;
};

/// Automatic detection: every CR, every LF and every pair CR LF is one line
/// end, decided per line end; nothing is deleted. A CR is held until the next
/// byte shows whether an LF belongs to it; at the end of the file it is a line
/// end of its own.
class TAutoConversion : public TFromUnixConversion {
 public:
  TAutoConversion(TFilter* next, std::string_view outputEOL);
  bool Process(std::string_view text) override;
  void Reset() override;
  bool Flush() override;

  /// 1 while a CR has been read whose line end is not yet written, else 0.
  int32_t crPending;
};

/// Fixed-length records: writes `outputEOL` in front of every byte that would
/// start a record after `fixedLength` bytes; CR and LF of the input are
/// ordinary bytes. No line end follows the last byte. A length below 1 puts a
/// line end in front of every byte. Holds nothing back: there is nothing to
/// release at Flush.
class TFromFixedLineLengthConversion : public TFromUnixConversion {
 public:
  TFromFixedLineLengthConversion(TFilter* next, std::string_view outputEOL, int32_t fixedLength);
  bool Process(std::string_view text) override;
  void Reset() override;

  int32_t fixedLength;
  /// Bytes written since the last inserted line end.
  int32_t column;
};

}  // namespace quorvel

#endif  // QUORVEL_FILTERS_EOL_FILTERS_H_
