// The file system as the core sees it: a narrow interface with one POSIX
// implementation, so that tests can inject failures. Errors come back as
// Status values carrying the system's error code.
#ifndef QUORVEL_PLATFORM_FILE_SYSTEM_H_
#define QUORVEL_PLATFORM_FILE_SYSTEM_H_

#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace quorvel {

/// A last-write time with nanoseconds.
struct FileTime {
  int64_t seconds = 0;
  int64_t nanoseconds = 0;
  bool operator==(const FileTime&) const = default;
};

/// The same file is the same (device, inode), whatever path reaches it.
struct FileId {
  uint64_t device = 0;
  uint64_t inode = 0;
  auto operator<=>(const FileId&) const = default;
};

struct FileInfo {
  FileId id;
  bool isDirectory = false;
  bool isRegular = false;
  bool isSymlink = false;  // from LinkStat, or from Stat of a dangling symlink
  uint32_t mode = 0;  // permission bits, setuid/setgid/sticky included
  uint32_t owner = 0;
  uint32_t group = 0;
  uint64_t size = 0;
  FileTime modified;
  FileTime changed;  // the change time of the inode (ctime)
  uint32_t links = 1;  // the names it has (hard links)
};

/// One name of a directory listing, with what the listing itself tells.
struct DirEntry {
  enum class Type { Unknown, Regular, Directory, Symlink, Other };
  std::string name;
  Type type = Type::Unknown;
  /// A regular file's identity as the listing tells it, where the folder's
  /// file system is known to list the inode numbers that stat gives (a name
  /// with a file mounted over it still lists the one beneath).
  FileId id;
  bool idKnown = false;
};

/// A file open for reading.
class ReadableFile {
 public:
  virtual ~ReadableFile() = default;
  /// Reads up to `size` bytes; `*got` is 0 at the end of the file.
  virtual Status Read(char* buffer, size_t size, size_t* got) = 0;
  /// What the file was when it was opened.
  virtual const FileInfo& info() const = 0;
  /// The open descriptor, for the save folder's checks; -1 when none.
  virtual int descriptor() const { return -1; }
  /// Hands the open descriptor to a caller that closes it (with others, see
  /// CallBatch); -1 when the file keeps it, to close it when destroyed.
  virtual int ReleaseDescriptor() { return -1; }
};

/// A file open for writing: a new temporary file of a SaveFolder (which
/// names or removes it) or a file written in place. Destroying it closes it.
class WritableFile {
 public:
  virtual ~WritableFile() = default;
  /// Empty for a file that has no name yet.
  virtual const std::string& path() const = 0;
  /// The open descriptor; -1 when none.
  virtual int descriptor() const { return -1; }
  /// Writes all of `data` or fails.
  virtual Status Write(const char* data, size_t size) = 0;
  /// Gives the file the owner (where allowed) and the permission bits of
  /// `original`, each only where it differs. Set-id bits are dropped when
  /// the owner could not follow.
  virtual Status CopyAttributes(const FileInfo& original) = 0;
  virtual Status SetModified(const FileTime& time) = 0;
  /// Asks the system to start writing the data out, without waiting.
  virtual void StartWriteback() {}
  /// Starts syncing what was written so far on another thread (unless one
  /// such sync is still running), so that the final Sync of a large file
  /// finds little left to do. A failure of it is returned by Sync.
  virtual void SyncInBackground() {}
  /// Waits until the data, and what is needed to read it back (the size),
  /// are on the device (fdatasync).
  virtual Status Sync() = 0;
  /// Whether Sync is exactly an fdatasync of descriptor(), so that it may
  /// be made together with those of other files (batch_sync.h).
  virtual bool SyncsByDescriptor() const { return false; }
  /// The device the file is on.
  virtual uint64_t device() const { return 0; }
  virtual Status Close() = 0;
  /// As ReadableFile::ReleaseDescriptor, once any background sync is done.
  virtual int ReleaseDescriptor() { return -1; }
};

/// An advisory lock on a lock file; destroying it releases the lock.
class FileLock {
 public:
  virtual ~FileLock() = default;
};

/// The user a process runs as, for the rules that depend on who reads.
struct UserIdentity {
  uint32_t uid = 0;         // the effective user
  bool privileged = false;  // may read and replace any user's files (effective uid 0)
  /// The groups a file of the user's may be given: the effective group and
  /// the supplementary ones. Empty when not known, which checks no group.
  std::vector<uint32_t> groups;
};

class SaveFolder;

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  /// The absolute path of the current directory; empty when it cannot be
  /// found (for example when it was removed).
  virtual std::string CurrentDirectory() = 0;
  /// The names of `dir` without "." and "..". ENOENT and ENOTDIR mean the
  /// path does not exist.
  virtual Status ListDirectory(const std::string& dir, std::vector<DirEntry>* entries) = 0;
  /// Follows symlinks. A dangling symlink is described by the link itself.
  virtual Status Stat(const std::string& path, FileInfo* info) = 0;
  /// Does not follow a symlink: describes the link itself (its owner).
  virtual Status LinkStat(const std::string& path, FileInfo* info) = 0;
  /// Who the process runs as.
  virtual UserIdentity CurrentUser() = 0;
  /// Opens a regular file for reading; anything else fails.
  virtual Status OpenForReading(const std::string& path, std::unique_ptr<ReadableFile>* file) = 0;
  /// Opens whatever can be read from start to end: a regular file, a pipe,
  /// a device. A folder opens and fails at the first Read; a FIFO waits for
  /// its writer. For the small files that are read whole (settings, lists).
  virtual Status OpenStream(const std::string& path, std::unique_ptr<ReadableFile>* file) = 0;
  /// Creates `path` (mode 0666 less the umask) or empties it, to be written
  /// in place.
  virtual Status OpenForWriting(const std::string& path, std::unique_ptr<WritableFile>* file) = 0;
  /// A new file of a unique name in `dir` (ending in a separator), mode
  /// 0600, for scratch data outside any save; the caller removes it by its
  /// path. Never an existing file, nor one reached through a symlink.
  virtual Status CreateScratchFile(const std::string& dir, std::unique_ptr<WritableFile>* file) = 0;
  /// Creates one folder with `mode` less the umask.
  virtual Status MakeDirectory(const std::string& path, uint32_t mode) = 0;
  /// Creates the lock file `path` (mode 0600) when missing and waits for an
  /// exclusive advisory lock on it; a symlink at `path` is not followed (it
  /// fails). The message names the lock file.
  virtual Status LockFile(const std::string& path, std::unique_ptr<FileLock>* lock) = 0;
  /// Whether the caller may write `path` (its own rights, not the directory's).
  virtual Status CheckWritable(const std::string& path) = 0;
  /// Whether `path` may be replaced by a new file of the user's. As
  /// CheckWritable, answered from `held` (what the fstat of the open file
  /// told) where its rights alone decide: for the privileged user, and for
  /// the owner when the owner may write (no access list changes the owner's
  /// rights); anything else asks as CheckWritable does. Then, for a user
  /// without privileges, the new file must be able to keep the file's owner
  /// and group: a file that changed hands would leave its owner, or its
  /// group, without the rights they had on it.
  virtual Status CheckWritableHeld(const std::string& path, const FileInfo& /*held*/, const UserIdentity& /*user*/) {
    return CheckWritable(path);
  }
  /// `path` with every symlink resolved; `path` itself (absolute) when it
  /// is not a symlink.
  virtual Status RealPath(const std::string& path, std::string* real) = 0;
  /// Opens the folder `dir` for saving into it (see save_folder.h): every
  /// save goes through one.
  virtual Status OpenSaveFolder(const std::string& dir, std::unique_ptr<SaveFolder>* folder) = 0;
  virtual Status Rename(const std::string& from, const std::string& to) = 0;
  virtual Status Remove(const std::string& path) = 0;
  virtual Status GetModified(const std::string& path, FileTime* time) = 0;
  virtual Status SetModified(const std::string& path, const FileTime& time) = 0;
};

/// The real file system of the process.
FileSystem* DefaultFileSystem();

/// How many files this process may hold open at once (its soft limit);
/// SIZE_MAX when there is none.
size_t openFileLimit();

/// Whether the file open at `fd` is the root of a mount (a file bind-mounted
/// over a name): its folder's listing tells the identity of the file beneath.
bool isMountRoot(int fd);

/// Whether the paths `a` and `b`, which name the same file, are one name in
/// one folder, whatever symlinks lead there; hard links are names of their
/// own. When that cannot be told, they are taken as one.
bool sameDirectoryEntry(FileSystem& fs, const std::string& a, const std::string& b);

/// Raises the soft limit of open files towards `wanted`, as far as the hard
/// limit allows, and returns the limit then in force (openFileLimit). The
/// descriptor table is grown at once to hold that many, so that threads
/// opening files later do not wait while the kernel grows it.
size_t raiseOpenFileLimit(size_t wanted);

/// Whether `name` is one of the names that a save gives its temporary file:
/// hidden, ".~qrv-" followed by random letters and ".tmp". Jobs never
/// convert such files (nor remove them: only the run that made one does).
bool IsTemporaryName(std::string_view name);

Status readToEnd(ReadableFile& file, std::string* data);

/// The whole content of a small file (opened with OpenStream). The status
/// carries the bare system code, so that a caller can tell ENOENT apart.
Result<std::string> readWholeFile(FileSystem& fs, const std::string& path);

/// Replaces `path` with `data` whole: written to a temporary file in its
/// folder (a SaveFolder), synced, then renamed over it, so that `path` is either the old file
/// or the new one. The new file takes the permission bits of the old one
/// (0600 when there was none); on failure the temporary file is removed.
/// Messages: "cannot create a temporary file for PATH: reason" or
/// "cannot write PATH: reason".
Status replaceFileWhole(FileSystem& fs, const std::string& path, std::string_view data);

/// Creates every missing folder above `path` (mode 0700), the way `mkdir -p`
/// would for its parent. Failures are left to the caller's next step.
void makeParentFolders(FileSystem& fs, const std::string& path);

}  // namespace quorvel

#endif  // QUORVEL_PLATFORM_FILE_SYSTEM_H_
