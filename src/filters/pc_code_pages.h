// Corrections to ICU's tables of the IBM PC code pages (437, 850, 852, 866
// and the others of DOS), so that they read and write text as the PC's own
// tables do, and as Windows, iconv and Quorvel's own OEM table do:
//  - ICU's tables swap three control characters (0x1A SUB, 0x1C FS and
//    0x7F DEL come out as U+001C, U+007F and U+001A), a convention of IBM's
//    for PC data that no other tool follows: a DEL written to CP437 came out
//    as FS;
//  - 0xE6 of 437, 860, 861, 862, 863 and 865 is the micro sign U+00B5, not
//    the Greek letter mu, and the micro sign can be written there;
//  - 0xAA of 852 is the not sign U+00AC, which ICU's table lacks.
#ifndef QUORVEL_FILTERS_PC_CODE_PAGES_H_
#define QUORVEL_FILTERS_PC_CODE_PAGES_H_

#include <unicode/ucnv.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvel {

/// The name ICU knows the table by that `name` means on Windows, in iconv
/// and in Python: ICU takes cp874, cp949 and cp950 (and 949, 950) for IBM's
/// tables, which differ from Windows' (cp949 read Hangul of Windows' table
/// as private-use characters; cp874 and cp950 lacked the euro sign).
/// Case, '-', '_' and spaces are ignored, as ICU ignores them. Any other
/// name is returned as it is.
std::string windowsCodePageName(const std::string& name);

/// The one code unit that `byte` alone reads as through `converter` (which
/// is reset before and after), if any.
std::optional<char16_t> readSingleByte(UConverter* converter, uint8_t byte);

class CodePageFixes {
 public:
  /// What `converter`'s table needs, found by asking a converter of the
  /// same table.
  static CodePageFixes of(UConverter* converter);

  bool any() const { return !read_.empty() || !filled_.empty(); }
  /// The code point a byte stands for, given the one ICU read for it.
  char16_t onRead(char16_t u) const { return lookUp(read_, u); }
  /// The code point to hand ICU for writing `u`.
  char16_t onWrite(char16_t u) const { return lookUp(write_, u); }
  /// Whether onRead and onWrite change anything.
  bool changesReads() const { return !read_.empty(); }
  bool changesWrites() const { return !write_.empty(); }

  /// Makes `converter` read the bytes its table lacks; other invalid input
  /// still stops it, as UCNV_TO_U_CALLBACK_STOP does. `this` must outlive
  /// the converter's use.
  void installOn(UConverter* converter) const;
  /// From a from-Unicode callback: writes the byte that the table lacks for
  /// `codePoint`, if it is one of them, and clears `err`.
  bool writeFilled(UConverterFromUnicodeArgs* args, UChar32 codePoint, UErrorCode* err) const;

 private:
  using Pairs = std::vector<std::pair<char16_t, char16_t>>;
  static char16_t lookUp(const Pairs& pairs, char16_t u) {
    for (const auto& [from, to] : pairs) {
      if (from == u) return to;
    }
    return u;
  }
  static void toUnicode(const void* context, UConverterToUnicodeArgs* args, const char* bytes, int32_t length,
                        UConverterCallbackReason reason, UErrorCode* err);

  Pairs read_;                                        // ICU's code point -> the table's
  Pairs write_;                                       // the table's code point -> the one ICU writes as its byte
  std::vector<std::pair<uint8_t, char16_t>> filled_;  // bytes ICU lacks both ways
};

}  // namespace quorvel

#endif  // QUORVEL_FILTERS_PC_CODE_PAGES_H_
