// Single-byte case mapping: what a byte becomes when it is upper-cased or
// lower-cased in the 8-bit character set of the user's locale.
//
// A single-byte charset that Quorvel knows (ISO-8859-1, ISO-8859-15,
// Windows-1252) maps its own letters; UTF-8, plain ASCII and every charset it
// does not know map the ASCII letters only, so that multi-byte text is never
// split or corrupted. Every byte maps to exactly one byte, bytes without a
// case partner in the same charset stay as they are, NUL stays NUL.
//
// The charset is that of the locale the environment selects (LC_ALL, else
// LC_CTYPE, else LANG), resolved as setlocale(LC_ALL, "") would resolve it but
// without changing the process's locale. Tests pick a charset explicitly.
#ifndef QUORVEL_PLATFORM_CASE_MAPPING_H_
#define QUORVEL_PLATFORM_CASE_MAPPING_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvel {

class CaseMapping {
 public:
  using Table = std::array<uint8_t, 256>;

  /// ASCII letters only.
  CaseMapping();

  /// The mapping of the charset `name`. Names are matched without regard to
  /// letter case, "-", "_" and blanks, with the usual aliases ("latin1",
  /// "ISO8859-15", "CP1252", ...). Any other name gives ASCII only.
  static CaseMapping ForCharset(std::string_view name);

  /// The mapping of the locale that the environment selects.
  static CaseMapping FromEnvironment();

  /// The charset name of the locale that the environment selects, as the C
  /// library reports it (for example "UTF-8" or "ISO-8859-1"); when that
  /// locale is not installed, the codeset part of its name ("de_DE.CP1252"
  /// gives "CP1252"); empty when neither tells.
  static std::string EnvironmentCharset();

  uint8_t Upper(uint8_t c) const { return upper_[c]; }
  uint8_t Lower(uint8_t c) const { return lower_[c]; }
  const Table& upper_table() const { return upper_; }
  const Table& lower_table() const { return lower_; }

  /// Canonical name of the mapped charset: "ISO-8859-1", "ISO-8859-15",
  /// "WINDOWS-1252", or "ASCII" for the ASCII-only mapping.
  const char* charset() const { return charset_; }

 private:
  Table upper_;
  Table lower_;
  const char* charset_;
};

/// The mapping of the user's locale, found on first use and kept for the life
/// of the process (safe to call from any thread).
const CaseMapping& LocaleCaseMapping();

}  // namespace quorvel

#endif  // QUORVEL_PLATFORM_CASE_MAPPING_H_
