// List files: a file list saved as plain 8-bit text, one entry per line.
// Writing ends every entry with LF. Reading ends an entry at LF, CR or CR LF,
// stops at a byte 26 wherever it stands, and keeps a last line without line
// end. Nothing is trimmed: an empty line is an empty entry. A list file is
// text: a NUL byte, or an entry longer than kMaxListEntry, makes the whole
// file unreadable, and so does a path that is not a regular file.
#ifndef QUORVEL_CONFIG_LIST_FILE_H_
#define QUORVEL_CONFIG_LIST_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "platform/status.h"

namespace quorvel {

class CommandLineTarget;

/// The longest entry a list file may hold (a path is at most 4096 bytes).
inline constexpr size_t kMaxListEntry = 65536;

/// Reads list-file text one block at a time; memory holds the entries and
/// at most one unfinished entry.
class ListFileParser {
 public:
  /// Takes the next bytes. Fails (Status::kInvalid, with the reason) at a
  /// NUL or an entry longer than kMaxListEntry; nothing after it counts.
  Status feed(std::string_view bytes);
  /// Whether a byte 26 ended the text: what follows it is not read.
  bool ended() const { return ended_; }
  /// The entries, the last one without line end included.
  std::vector<std::string> finish();
  /// The entries whose line end was read; the unfinished one is dropped.
  std::vector<std::string> wholeEntries();

 private:
  std::vector<std::string> entries_;
  std::string line_;
  bool afterCR_ = false;  // an LF now belongs to the line end before it
  bool ended_ = false;
  uint64_t offset_ = 0;
};

/// The entries of list-file text, or why it is not a list file.
Result<std::vector<std::string>> parseListFile(std::string_view text);
/// List-file text of `entries`.
std::string formatListFile(const std::vector<std::string>& entries);

/// What reading a list file came to. Messages are the file's name, ": " and
/// the reason.
struct ListFileRead {
  /// Why the file could not be opened, or is not a list file (not a regular
  /// file, a NUL, an entry too long); then no entry was read.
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
