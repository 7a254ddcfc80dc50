// The entries of a stateless console run turned into the files to convert:
// an existing file is that file, an existing folder (with recursion) every
// file under it, a missing name with * or ? a wildcard matched as a job
// matches one. Anything else is an error of that entry alone.
#ifndef QUORVEL_JOB_ENTRY_WALK_H_
#define QUORVEL_JOB_ENTRY_WALK_H_

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace quorvel {

struct EntryWalkOptions {
  bool recursive = false;
  /// Recursion leaves out the folders of version control (.git, .hg, .svn,
  /// .bzr, _darcs, CVS).
  bool skipVcs = true;
  /// Files that a folder or a wildcard gives whose names end in this, beside
  /// a file of the name without it, are left out: the run's own outputs
  /// (name.qRv beside name, the backup name~), which a run again would
  /// convert once more. Named, they are converted. Empty for none.
  std::string skipSuffix{};
};

/// A file to convert (`error` empty), or why an entry gave none.
struct WalkItem {
  std::string path;
  std::string error;
  bool missing = false;  // the error is that nothing of that name exists
  /// Another name (a hard link) of a file listed before: it can be read only
  /// once the earlier names are saved, whose renames change the file.
  bool laterLink = false;
  /// A symlink that a privileged run does not follow (see
  /// isUntrustedSymlink); `error` is kUntrustedSymlink. It is skipped, not
  /// failed.
  bool untrustedSymlink = false;
  /// A FIFO, socket or device met in a folder or matched by a wildcard:
  /// there is no text to convert in place, and it is skipped, not failed
  /// (`error` says why). Named itself, it is an error.
  bool special = false;
  /// The file the walk found, where it knows it. The file opened to be
  /// converted must still be this one: a folder on its path may have been
  /// swapped for a symlink since.
  std::optional<FileId> id = std::nullopt;
};

/// Whether `name` is a metadata folder of version control.
bool isVcsFolder(const std::string& name);

/// Takes each item as the walk finds it; false ends the walk.
using WalkSink = std::function<bool(WalkItem&& item)>;

class EntryWalk {
 public:
  EntryWalk(FileSystem& fs, EntryWalkOptions options) : EntryWalk(fs, options, nullptr) {}
  /// Hands the items to `sink` instead of keeping them in items().
  EntryWalk(FileSystem& fs, EntryWalkOptions options, WalkSink sink)
      : fs_(fs), options_(options), sink_(std::move(sink)), user_(fs.CurrentUser()) {}

  /// Adds what `entry` names. A `literal` entry (from a list file) is never
  /// a wildcard. The same file reached twice is listed once; hard links
  /// are names of their own (each is replaced on its own, so each is listed).
  /// Run with privileges, a symlink planted by another user (named, or met
  /// in a folder) is an item of its own, not followed.
  void add(const std::string& entry, bool literal);

  /// Everything added, in order; a folder's files sorted by name.
  const std::vector<WalkItem>& items() const { return items_; }
  /// Whether the sink ended the walk (add then adds nothing more).
  bool ended() const { return ended_; }

  /// What is known of a file's other names: a folder's listing tells its
  /// identity but not how many names it has (stat would, one call a file).
  enum class Links { One, Several, Unknown };

 private:
  void addFolder(const std::string& folder, std::set<FileId>& visited);
  bool addWildcard(const std::string& dir, const std::string& shown, const std::string& pattern,
                   std::set<FileId>& visited);
  /// `id` null when unknown.
  void addFile(const std::string& path, const FileId* id, Links links);
  // Whether `name` in the folder `dir` (ending in a separator) is a run's own
  // output beside its file (skipSuffix).
  bool isOwnOutput(const std::string& dir, const std::string& name) const;
  void error(const std::string& path, const std::string& reason);
  void untrustedSymlink(const std::string& path);
  void special(const std::string& path);
  void emit(WalkItem item);

  FileSystem& fs_;
  EntryWalkOptions options_;
  WalkSink sink_;
  const UserIdentity user_;
  bool ended_ = false;
  std::vector<WalkItem> items_;
  /// Each file listed, with its paths where it may have several names.
  std::map<FileId, std::vector<std::string>> files_;
  std::set<std::string> unknownFiles_;
  std::set<std::string> trustedFolders_;  // on the way to entries, looked at once (untrustedSymlinkOnPath)
};

}  // namespace quorvel

#endif  // QUORVEL_JOB_ENTRY_WALK_H_
