// The text form of a hive: REGEDIT4, as registry editors export it.
//
//   REGEDIT4
//
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Tolvane Software\Quorvel]
//   "fileSpec"="/home/ann/*.*"
//   "recursion"=dword:00000001
//   "path"=hex(2):41,00
#ifndef QUORVEL_PLATFORM_REGEDIT_TEXT_H_
#define QUORVEL_PLATFORM_REGEDIT_TEXT_H_

#include <string>
#include <string_view>

#include "platform/hive.h"
#include "platform/status.h"

namespace quorvel {

/// Parses REGEDIT4 text. Accepts LF or CR LF line ends, blank lines, ';'
/// comments, "[-key]" and "name"=- deletions, dword:, hex: and hex(N): with
/// '\' continuation lines. Any other line is an error (Status::kInvalid)
/// naming the line number. Text without any non-blank line is an empty hive.
Result<Hive> parseHive(std::string_view text);

/// REGEDIT4 text that `parseHive` reads back to an equal hive: every key,
/// also an empty one, under its full path.
std::string serializeHive(const Hive& hive);

}  // namespace quorvel

#endif  // QUORVEL_PLATFORM_REGEDIT_TEXT_H_
