// Search of one folder by wildcard, the way a job looks for its files.
#ifndef QUORVEL_PLATFORM_FILE_SEARCH_H_
#define QUORVEL_PLATFORM_FILE_SEARCH_H_

#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace quorvel {

enum class SearchOutcome {
  Found,         // at least one entry matched
  NothingFound,  // the folder exists, nothing matched
  PathNotFound,  // the folder does not exist (ENOENT, ENOTDIR)
  Failed,        // any other failure, e.g. access denied; see `status`
};

struct FoundEntry {
  std::string name;
  bool isDirectory = false;  // after following symlinks
  FileId id;                 // valid when `known`
  bool known = false;
  bool maybeSymlink = true;  // false when the listing says it is no symlink
};

struct SearchResult {
  SearchOutcome outcome = SearchOutcome::NothingFound;
  Status status;
  std::vector<FoundEntry> entries;  // in the order the folder lists them
};

struct SearchOptions {
  /// Also return every folder (and every symlink to one) whose name does not
  /// match, so that one listing serves both the matches and the recursion.
  bool allFolders = false;
};

/// The entries of `dir` (ending in a separator) whose names match `pattern`,
/// each with its identity when stat can tell it. Temporary files of our own
/// (IsTemporaryName) are never returned.
SearchResult FindFiles(FileSystem& fs, const std::string& dir, std::string_view pattern,
                       const SearchOptions& options = {});

}  // namespace quorvel

#endif  // QUORVEL_PLATFORM_FILE_SEARCH_H_
