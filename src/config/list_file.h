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

#include "platform/file_system.h"
#include "platform/status.h"

namespace quorvel {

class CommandLineTarget;

/// The entries of list-file text.
std::vector<std::string> parseListFile(std::string_view text);
/// List-file text of `entries`.
std::string formatListFile(const std::vector<std::string>& entries);

/// What reading a list file came to. Messages are the file's name, ": " and
/// the reason.
struct ListFileRead {
  /// Why the file could not be opened; then nothing was read.
  Status opened;
  /// Why the opened file could not be read to its end.
  Status complete;
  /// The entries read; after a read error, those before it.
  std::vector<std::string> entries;

  /// The first failure: of opening, else of reading; Ok when neither failed.
  const Status& status() const { return opened.ok() ? complete : opened; }
};
ListFileRead readListFile(const std::string& path, FileSystem* fs = DefaultFileSystem());

/// What writing a list file came to, as ListFileRead.
struct ListFileWrite {
  /// Why the file could not be created; then nothing was written.
  Status created;
  /// Why the created file could not be written to its end; it keeps what
  /// was written.
  Status complete;

  const Status& status() const { return created.ok() ? complete : created; }
};
/// Creates or replaces the file, in place, with the entries.
ListFileWrite writeListFile(const std::string& path, const std::vector<std::string>& entries,
                            FileSystem* fs = DefaultFileSystem());

/// Reads a list file into a command-line target the way the window's list
/// button and "-F=" do: "Processing " and the name in the status line, then
/// every entry through testThenAdd, or "Couldn't open " and the name. The
/// result says why, for a caller that can show more than the status line.
ListFileRead processListFile(CommandLineTarget& target, const std::string& listFileName,
                             FileSystem* fs = DefaultFileSystem());

}  // namespace quorvel

#endif  // QUORVEL_CONFIG_LIST_FILE_H_
