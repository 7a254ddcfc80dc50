// List files: a file list saved as plain 8-bit text, one entry per line.
// Writing ends every entry with CR LF. Reading ends an entry at CR (an LF
// right after it belongs to the line end), keeps a lone LF inside the entry,
// stops at a byte 26 wherever it stands, and keeps a last line without line
// end. Nothing is trimmed or tested: an empty line is an empty entry.
#ifndef QUORVEL_CONFIG_LIST_FILE_H_
#define QUORVEL_CONFIG_LIST_FILE_H_

#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

class CommandLineTarget;

/// The entries of list-file text.
std::vector<std::string> parseListFile(std::string_view text);
/// List-file text of `entries`.
std::string formatListFile(const std::vector<std::string>& entries);

struct ListFileRead {
  /// False when the file could not be opened: nothing was read.
  bool opened = false;
  /// Empty, or why the file could not be opened or read to its end.
  std::string error;
  /// The entries read; after a read error, those before it.
  std::vector<std::string> entries;
};
ListFileRead readListFile(const std::string& path);

/// Creates or replaces the file with the entries. Empty on success, else why
/// not; `opened`, when given, tells whether the file was created (a failure
/// after that is a write error, and the file keeps what was written).
std::string writeListFile(const std::string& path, const std::vector<std::string>& entries,
                          bool* opened = nullptr);

/// Reads a list file into a command-line target the way the window's list
/// button and "-F=" do: "Processing " and the name in the status line, then
/// every entry through testThenAdd, or "Couldn't open " and the name. The
/// result says why, for a caller that can show more than the status line.
ListFileRead processListFile(CommandLineTarget& target, const std::string& listFileName);

}  // namespace quorvel

#endif  // QUORVEL_CONFIG_LIST_FILE_H_
