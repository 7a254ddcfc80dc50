// Search of one folder by wildcard, the way a job looks for its files.
#ifndef QUORVEL_PLATFORM_FILE_SEARCH_H_
#define QUORVEL_PLATFORM_FILE_SEARCH_H_

#include <set>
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
  bool isDirectory = false;  // after following symlinks; from the listing when stat fails
  FileId id;                 // valid when `known`
  bool known = false;
  bool hardLinked = false;  // a file (not a folder) with more than one name, when `known`
  /// `known` from the listing alone (identityFromListing): `hardLinked` is
  /// not told.
  bool idFromListing = false;
  bool maybeSymlink = true;  // false when the listing says it is no symlink
  /// A symlink that a privileged run must not follow: its owner is neither
  /// the running user nor the owner of what it points to (or it dangles).
  /// The rule of the kernel's protected symlinks, for every folder: such a
  /// link may have been planted to make the run read or replace another
  /// file. Unprivileged runs follow every symlink.
  bool untrustedSymlink = false;
  /// Neither a regular file nor a folder, after following symlinks: a FIFO,
  /// a socket, a device, or a symlink that leads nowhere (dangling, or a
  /// loop).
  bool special = false;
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
  /// Names ending in this (ASCII case ignored) never match a pattern with
  /// wildcards; named exactly, they still do. Empty for none.
  std::string_view wildcardsSkipSuffix{};
  /// A regular file whose identity the listing tells (DirEntry::idKnown) is
  /// not stat'ed: it is `known` with that identity, and `hardLinked` stays
  /// false though it may have other names. For a caller that checks the
  /// identity against the open file and tells hard links by identity alone.
  bool identityFromListing = false;
};

/// Whether a privileged run must not follow `path`: a symlink whose owner is
/// neither `user` nor the owner of what it points to (`target`, null when it
/// points nowhere). False for anything else and for an unprivileged `user`.
bool isUntrustedSymlink(FileSystem& fs, const std::string& path, const UserIdentity& user, const FileInfo* target);
/// The first symlink on the way to `path` (a folder of it, or `path` itself,
/// also when written with a trailing "/" or "/.") that a privileged run must
/// not follow by isUntrustedSymlink; empty when there is none or `user` is
/// not privileged. `checked` keeps the folders already found trusted, for
/// the next path of a list.
std::string untrustedSymlinkOnPath(FileSystem& fs, const std::string& path, const UserIdentity& user,
                                   std::set<std::string>* checked = nullptr);
/// What a run says of such a symlink, before its path.
inline constexpr char kUntrustedSymlink[] = "Not following a symlink owned by another user";

/// The entries of `dir` (ending in a separator) whose names match `pattern`,
/// each with its identity when stat can tell it. Temporary files of our own
/// (IsTemporaryName) are never returned.
SearchResult FindFiles(FileSystem& fs, const std::string& dir, std::string_view pattern,
                       const SearchOptions& options = {});

}  // namespace quorvel

#endif  // QUORVEL_PLATFORM_FILE_SEARCH_H_
