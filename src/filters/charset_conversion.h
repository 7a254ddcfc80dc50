// Conversion between character sets by ICU's converters: UTF-8, UTF-16LE,
// UTF-16BE, Windows-1252, ISO-8859-1, ISO-8859-15, code pages 437 and 850,
// and any other set ICU knows by name.
//
// Streaming: a character cut by a block edge is kept inside the converters
// until the rest arrives. Text that is not valid in the source set, or a
// character the target set lacks, fails the file (Process or Flush returns
// false and failure() says why and where) unless substitution is asked.
#ifndef QUORVEL_FILTERS_CHARSET_CONVERSION_H_
#define QUORVEL_FILTERS_CHARSET_CONVERSION_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "filters/filter.h"
#include "filters/pc_code_pages.h"

struct UConverter;

namespace quorvel {

/// What stands for input that is not valid, or a character the target lacks.
enum class CharsetSubstitution { None, ReplacementCharacter, QuestionMark };

/// What becomes of a byte order mark. Keep: the output has one when the
/// input had one; Remove: never; Add: always. Only Unicode targets get one.
enum class BomPolicy { Keep, Remove, Add };

struct CharsetConversionOptions {
  std::string from = "UTF-8";
  std::string to = "UTF-8";
  CharsetSubstitution substitution = CharsetSubstitution::None;
  BomPolicy bom = BomPolicy::Keep;
  /// Whether `to` was asked for, not taken by default: a chain that reads
  /// UTF-8 writes a UTF-16 file back in UTF-16 unless a target is named.
  bool toNamed = false;
  /// The text comes from other filters, not from the file: where a failure
  /// is, is told in that text, and said so.
  bool fromFilters = false;
};

class CharsetConversion : public TFilter {
 public:
  /// Throws std::invalid_argument when ICU knows no set by a name.
  CharsetConversion(TFilter* next, CharsetConversionOptions options);
  ~CharsetConversion() override;

  bool Process(std::string_view text) override;
  void Reset() override;
  bool Flush() override;
  size_t heldBytes() const override;

  /// Why the file failed ("invalid UTF-8 at byte 1234", "U+20AC has no
  /// form in ISO-8859-1 (at byte 17)"); empty while it has not.
  std::string failure() const override { return failure_; }

  /// Whether ICU has a converter by this name.
  static bool knows(const std::string& name);

 private:
  bool convert(std::string_view text, bool flush);
  // From a single-byte set to UTF-8: each byte by byteUtf8_, ICU only for
  // the bytes it lacks.
  void buildByteTable();
  bool convertBytes(std::string_view text);
  size_t mapBytes(std::string_view text);  // up to the first byte byteUtf8_ lacks
  bool toTarget(const char16_t* units, size_t count, const int32_t* offsets, uint64_t base, bool flush);
  // "at byte N", and whose text N counts in.
  std::string where(uint64_t at) const;
  // to_'s callback for a character the target lacks: the code page's own
  // byte, the substitute, or a stop.
  static void onUnmappable(const void* context, UConverterFromUnicodeArgs* args, const UChar* units, int32_t length,
                           UChar32 codePoint, UConverterCallbackReason reason, UErrorCode* err);

  CharsetConversionOptions options_;
  UConverter* from_ = nullptr;
  UConverter* to_ = nullptr;
  CodePageFixes fromFixes_, toFixes_;  // where ICU's tables differ from the PC's
  std::vector<char16_t> written_;      // units handed to to_ after toFixes_
  // Whether the mark is this filter's to write: a Unicode target that does
  // not write its own (ICU's UTF-16 and UTF-32 do, always).
  bool writesMark_ = false;
  bool readsOwnMark_ = false;  // from UTF-16 or UTF-32 with no byte order named: ICU drops the mark
  std::string rawStart_;       // the file's first bytes, while the mark is not decided
  bool atStart_ = true;    // no character of the file converted yet
  uint64_t consumed_ = 0;  // input bytes converted before this call
  uint64_t pendingStart_ = 0;  // where the first character of a conversion call began
  std::vector<char16_t> units_;
  std::vector<int32_t> offsets_;
  std::string out_;
  std::string failure_;
  // Per byte of a single-byte source set, its character's UTF-8 bytes, the
  // first in the low byte, with their count in the top byte; 0 for a byte
  // left to ICU. All 0 unless the target is UTF-8.
  std::array<uint32_t, 256> byteUtf8_{};
  bool byByte_ = false;       // whether byteUtf8_ is in use
  bool asciiKept_ = false;    // whether it keeps every ASCII byte as it is
  unsigned latinFrom_ = 0x100;  // from here to FF (hex) each byte is the code point of its value
};

}  // namespace quorvel

#endif  // QUORVEL_FILTERS_CHARSET_CONVERSION_H_
