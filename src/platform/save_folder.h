// The one way a file is saved: every step of one save happens relative to a
// handle on the target's folder, taken when the original is opened and held
// until the new file has its name. A folder renamed or swapped for a symlink
// in the meantime cannot redirect the save into another folder.
//
// The new file is made unnamed (O_TMPFILE) where the file system allows it,
// so that a process killed in the middle leaves nothing behind; it gets a
// name only at the end (linkat, then renameat over the target). Elsewhere it
// is a hidden, locked temporary file (IsTemporaryName) that keeps its lock
// until after the rename.
#ifndef QUORVEL_PLATFORM_SAVE_FOLDER_H_
#define QUORVEL_PLATFORM_SAVE_FOLDER_H_

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/file_system.h"
#include "platform/status.h"

namespace quorvel {

/// What Commit must still find before it gives the new file its name.
struct SaveCheck {
  /// The file that was read (held open), or null: its size (when it had one
  /// at the open), last-write and change time must be those of `read`.
  const ReadableFile* source = nullptr;
  FileInfo read{};
  /// The name being replaced must still be `source` itself.
  bool replacesSource = false;
};

/// One new file for SaveFolder::CommitAll.
struct CommitRequest {
  WritableFile* temp = nullptr;
  std::string name;
  SaveCheck check{};
  Status status{};  // the outcome, set by CommitAll
};

/// The message of a save refused because its original changed.
inline constexpr char kChangedWhileConverted[] = "the file changed while it was converted";

class SaveFolder {
 public:
  virtual ~SaveFolder() = default;
  /// The folder's path as it was opened, ending in a separator.
  virtual const std::string& path() const = 0;
  /// Opens `name` of this folder for reading, a regular file only. Without
  /// `followSymlink` a symlink fails (ELOOP).
  virtual Status OpenForReading(const std::string& name, bool followSymlink, std::unique_ptr<ReadableFile>* file) = 0;
  /// A new file in this folder, not yet visible under any name that a
  /// listing would return (path() is empty for an unnamed one). An unnamed
  /// file, which no other process can open, is made with the permission bits
  /// of `mode` (less the umask), so that the final rights seldom need a call
  /// of their own; a named one is always private (0600).
  virtual Status CreateTemporary(std::unique_ptr<WritableFile>* file, uint32_t mode = 0600) = 0;
  /// Carries the extended attributes of the source over to `temp` (ACLs,
  /// user.*, security.*), checks that the folder and the source are still
  /// the ones read, then gives `temp` the name `name`, replacing what is
  /// there. `temp` stays open; on failure nothing in the folder changed.
  virtual Status Commit(WritableFile& temp, const std::string& name, const SaveCheck& check) = 0;
  /// Commits each request as Commit does, each with its own outcome; every
  /// check is made before any name is given, and the names are given
  /// together (CallBatch) where the folder allows.
  virtual void CommitAll(std::vector<CommitRequest>& requests) {
    for (CommitRequest& r : requests) r.status = Commit(*r.temp, r.name, r.check);
  }
  /// Removes a temporary file that will not be committed, before its close:
  /// its data goes at once, unwritten, so that closing it need not wait for
  /// the device. Once per file; a write still running may go on meanwhile.
  virtual void Discard(WritableFile& temp) = 0;
};

struct SaveFolderOptions {
  /// False forces the named temporary files, as on a file system without
  /// O_TMPFILE.
  bool unnamedTemporaries = true;
  /// Run inside Commit after every check and just before the rename; for
  /// tests that change the folder at the worst moment.
  std::function<void()> beforeRename{};
};

/// Opens the folder `dir` (following symlinks on the way there once).
Status openPosixSaveFolder(const std::string& dir, const SaveFolderOptions& options,
                           std::unique_ptr<SaveFolder>* folder);

/// The folders that the threads of one job hold open for saving, so that a
/// folder whose files several threads convert side by side is opened once:
/// a SaveFolder is made to be used by several threads at once. Holds none
/// itself: a folder no thread holds any more is opened again.
class SharedSaveFolders {
 public:
  explicit SharedSaveFolders(FileSystem& fs) : fs_(fs) {}
  /// The folder `dir`, as another thread holds it, or opened now.
  Status open(const std::string& dir, std::shared_ptr<SaveFolder>* folder);

 private:
  FileSystem& fs_;
  std::mutex mutex_;
  static constexpr size_t kSweepAt = 1024;
  std::unordered_map<std::string, std::weak_ptr<SaveFolder>> held_;
};

/// The last folder opened for saving, kept for the next file in it: a run
/// over a tree opens each folder once, not once per file. Not thread-safe:
/// one per thread, all of them taking their folders from `shared` when one
/// is given.
class SaveFolderCache {
 public:
  explicit SaveFolderCache(FileSystem& fs, SharedSaveFolders* shared = nullptr) : fs_(fs), shared_(shared) {}
  /// The folder `dir`, opened now or kept from the call before.
  Status open(const std::string& dir, std::shared_ptr<SaveFolder>* folder);
  /// Lets the kept folder go.
  void clear() {
    last_.reset();
    lastDir_.clear();
  }

 private:
  FileSystem& fs_;
  SharedSaveFolders* shared_;
  std::shared_ptr<SaveFolder> last_;
  std::string lastDir_;
};

/// Copies every extended attribute of `from` to `to` and removes those of
/// `to` that `from` lacks (an inherited default ACL). Without `toMayHaveAny`
/// (its folder has no attribute to pass on) `to` is taken to have none.
/// The message names the attribute that could not be carried over.
Status copyExtendedAttributes(int from, int to, bool toMayHaveAny = true);

}  // namespace quorvel

#endif  // QUORVEL_PLATFORM_SAVE_FOLDER_H_
