/*
 * Maps code page names to Windows' tables and patches the places where ICU's PC tables differ.
 * CodePageFixes::of probes a private converter through readSingleByte and records two kinds of
 * correction: code point swaps, looked up outside ICU's conversion, and filled bytes, supplied
 * inside its callbacks. installOn hooks the filled bytes into reading, while writeFilled serves
 * them to a from-Unicode callback.
 */
#include "filters/pc_code_pages.h"

#include <unicode/ucnv_cb.h>

#include <algorithm>
#include <cstring>
#include <optional>

namespace quorvel {

std::string windowsCodePageName(const std::string& name) {
  std::string key;
  for (char ch : name) {
    if (ch == '-' || ch == '_' || ch == ' ') continue;
    key.push_back(ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch);
  }
  static const std::pair<const char*, const char*> kWindows[] = {{"cp874", "windows-874"},
                                                                 {"cp949", "windows-949"},
                                                                 {"949", "windows-949"},
                                                                 {"cp950", "windows-950"},
                                                                 {"950", "windows-950"}};
  for (const auto& [alias, table] : kWindows) {
    if (key == alias) return table;
  }
  // The caller's spelling goes back, not the key: "ibm-949" keeps its hyphen although its key is
  // "ibm949".
  return name;
}

std::optional<char16_t> readSingleByte(UConverter* c, uint8_t byte) {
  ucnv_reset(c);
  const char in = static_cast<char>(byte);
  const char* src = &in;
  UChar units[4];
  UChar* t = units;
  UErrorCode err = U_ZERO_ERROR;
  ucnv_toUnicode(c, &t, units + 4, &src, src + 1, nullptr, true, &err);
  ucnv_reset(c);
  // With flush set, a lone lead byte fails instead of waiting for more input; a byte that yields
  // no unit or several also counts as unreadable.
  if (U_FAILURE(err) || t - units != 1) return std::nullopt;
  return static_cast<char16_t>(units[0]);
}

namespace {

bool named(const char* name, const char* const* names, size_t count) {
  return std::any_of(names, names + count, [&](const char* n) { return std::strcmp(n, name) == 0; });
}

}  // namespace

CodePageFixes CodePageFixes::of(UConverter* converter) {
  CodePageFixes fixes;
  if (ucnv_getType(converter) != UCNV_SBCS) return fixes;
  // Asked through a converter of its own, which stops at a byte its table
  // lacks (the caller's may substitute one).
  UErrorCode err = U_ZERO_ERROR;
  const char* name = ucnv_getName(converter, &err);
  if (U_FAILURE(err) || name == nullptr) return fixes;
  UConverter* c = ucnv_open(name, &err);
  if (U_FAILURE(err) || c == nullptr) return fixes;
  // With a substituting callback a missing byte would still read as something, and the test for
  // 0xAA below would not see the gap.
  ucnv_setToUCallBack(c, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  // SUB, FS and DEL read as FS, DEL and SUB: undone both ways.
  if (readSingleByte(c, 0x1A) == u'\x1C' && readSingleByte(c, 0x1C) == u'\x7F' && readSingleByte(c, 0x7F) == u'\x1A') {
    // Byte 0x1A arrives as U+001C and is turned back into U+001A; for writing, U+001A is handed
    // over as U+001C, which ICU stores as 0x1A.
    fixes.read_ = {{u'\x1C', u'\x1A'}, {u'\x7F', u'\x1C'}, {u'\x1A', u'\x7F'}};
    fixes.write_ = {{u'\x1A', u'\x1C'}, {u'\x1C', u'\x7F'}, {u'\x7F', u'\x1A'}};
  }
  static const char* const kMicroAtE6[] = {"ibm-437_P100-1995", "ibm-860_P100-1995", "ibm-861_P100-1995",
                                           "ibm-862_P100-1995", "ibm-863_P100-1995", "ibm-865_P100-1995"};
  // Name and probe must both agree, so a table outside the list keeps its Greek mu.
  if (named(name, kMicroAtE6, std::size(kMicroAtE6)) && readSingleByte(c, 0xE6) == u'\u03BC') {
    fixes.read_.emplace_back(u'\u03BC', u'\u00B5');
    fixes.filled_.emplace_back(0xE6, u'\u00B5');  // written; the Greek mu still writes there too
  }
  static const char* const kNotSignAtAA[] = {"ibm-852_P100-1995"};
  if (named(name, kNotSignAtAA, std::size(kNotSignAtAA)) && !readSingleByte(c, 0xAA)) {
    fixes.filled_.emplace_back(0xAA, u'\u00AC');
  }
  ucnv_close(c);
  return fixes;
}

void CodePageFixes::installOn(UConverter* c) const {
  // With nothing to fill, the converter keeps the callback it already has.
  if (filled_.empty()) return;
  UErrorCode err = U_ZERO_ERROR;
  ucnv_setToUCallBack(c, &CodePageFixes::toUnicode, this, nullptr, nullptr, &err);
}

void CodePageFixes::toUnicode(const void* context, UConverterToUnicodeArgs* args, const char* bytes, int32_t length,
                              UConverterCallbackReason reason, UErrorCode* err) {
  // The other reasons are reset, close and clone notices, which carry no bytes to convert.
  if (reason != UCNV_UNASSIGNED && reason != UCNV_ILLEGAL && reason != UCNV_IRREGULAR) return;
  const auto* fixes = static_cast<const CodePageFixes*>(context);
  // Filled entries are single bytes; returning with err still set makes the conversion stop there.
  if (length != 1) return;
  for (const auto& [byte, u] : fixes->filled_) {
    if (static_cast<uint8_t>(bytes[0]) != byte) continue;
    *err = U_ZERO_ERROR;
    const UChar unit = u;
    ucnv_cbToUWriteUChars(args, &unit, 1, 0, err);
    return;
  }
}

bool CodePageFixes::writeFilled(UConverterFromUnicodeArgs* args, UChar32 codePoint, UErrorCode* err) const {
  for (const auto& [byte, u] : filled_) {
    if (codePoint != u) continue;
    *err = U_ZERO_ERROR;
    const char out = static_cast<char>(byte);
    ucnv_cbFromUWriteBytes(args, &out, 1, 0, err);
    return true;
  }
  // err is left as it was, so the calling callback can still deal with the character.
  return false;
}

}  // namespace quorvel
