// Test helpers for the file system: a scratch folder that removes itself, and
// a file system that passes everything to the real one except the failures
// a test asks for.
#ifndef QUORVEL_PLATFORM_FILE_SYSTEM_TESTUTIL_H_
#define QUORVEL_PLATFORM_FILE_SYSTEM_TESTUTIL_H_

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/save_folder.h"

namespace quorvel::testing {

/// Whether this build runs under ThreadSanitizer. Its runtime keeps a thread
/// of its own that does not block signals: a signal sent to a program under
/// test may land there and never reach the program, so tests that signal a
/// program of this build skip themselves under it.
#if defined(__SANITIZE_THREAD__)
inline constexpr bool kThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr bool kThreadSanitizer = true;
#else
inline constexpr bool kThreadSanitizer = false;
#endif
#else
inline constexpr bool kThreadSanitizer = false;
#endif
#define QUORVEL_SKIP_SIGNAL_TEST_UNDER_TSAN() \
  if (::quorvel::testing::kThreadSanitizer) GTEST_SKIP() << "ThreadSanitizer's own thread may take the signal"

/// A fresh folder under the system's temporary folder, removed with all its
/// contents on destruction. `path()` ends with a separator.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  /// path() + relative.
  std::string operator/(const std::string& relative) const { return path_ + relative; }

  /// Writes `content` to path()/relative, making parent folders.
  void Write(const std::string& relative, const std::string& content) const;
  std::string Read(const std::string& relative) const;
  void MakeDir(const std::string& relative) const;
  /// Every name below the folder, recursively, sorted, folders with a
  /// trailing "/".
  std::vector<std::string> Tree() const;

 private:
  std::string path_;
};

/// Runs `body` in a forked child as an ordinary user (root drops to
/// "nobody" there) and returns what it returned; false when the child could
/// not drop or did not end normally.
bool RunAsNobody(const std::function<bool()>& body);

/// Makes a Unix socket file at `path` (nothing listens on it); 0 or errno.
int makeSocket(const std::string& path);

/// The path of a program of this build (in $QUORVEL_BUILD_DIR, else the
/// build folder the tests were compiled for), e.g. "quorvel-cli".
std::string builtProgram(const std::string& name);

/// Reads a whole file; empty when it cannot be read.
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);

struct Faults {
  static constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();
  int readErrno = 0;  // reading fails once this many bytes were read
  uint64_t readFailAt = kNever;
  int writeErrno = 0;  // writing fails once this many bytes were written
  uint64_t writeFailAt = kNever;
  int createErrno = 0;
  int syncErrno = 0;
  int renameErrno = 0;
  int attributesErrno = 0;
  int checkWritableErrno = 0;
  /// Files read as if they had no size and came in pieces of this many
  /// bytes, as files in /proc do; 0 for the real behaviour.
  size_t readInPiecesOf = 0;
  /// The current directory cannot be found (it was removed).
  bool noCurrentDirectory = false;
  /// Listing this folder (with its final separator) fails with listErrno.
  std::string listFailsIn{};
  int listErrno = 0;
  /// The failures hit only the n-th file opened (reads), created (writes,
  /// attributes, sync), renamed or checked, counting from 0; -1 for all.
  int onlyCall = -1;
  /// OpenStream fails with this (it counts as an open).
  int openErrno = 0;
  /// LockFile fails with this, as if the lock could not be taken.
  int lockErrno = 0;
  /// Who the process runs as, in place of the real user.
  std::optional<UserIdentity> user{};
  /// LinkStat gives these symlinks (by path) this owner, as if another user
  /// had made them.
  std::map<std::string, uint32_t> linkOwners{};
  /// Save folders make named temporary files, as without O_TMPFILE.
  bool noUnnamedTemporaries = false;
  /// Run at the start of a save folder's Commit, before its checks.
  std::function<void()> beforeCommit{};
  /// Run inside Commit after its checks, just before the rename.
  std::function<void()> beforeRename{};
  /// Run after each read of a file opened for reading, with the bytes read
  /// from it so far (on the thread that reads).
  std::function<void(uint64_t)> onRead{};
};

/// A file that takes everything and keeps nothing; its syncs are counted
/// and fail with `syncErrno` when it is set.
class NullWritableFile : public WritableFile {
 public:
  explicit NullWritableFile(int syncErrno = 0) : syncErrno_(syncErrno) {}
  const std::string& path() const override { return path_; }
  Status Write(const char*, size_t) override { return Status::Ok(); }
  Status CopyAttributes(const FileInfo&) override { return Status::Ok(); }
  Status SetModified(const FileTime&) override { return Status::Ok(); }
  Status Sync() override {
    ++syncs;
    return syncErrno_ == 0 ? Status::Ok() : Status::FromErrno(syncErrno_);
  }
  Status Close() override { return Status::Ok(); }
  int syncs = 0;

 private:
  std::string path_;
  int syncErrno_;
};

class FaultySaveFolder;

/// The real file system with injected failures.
class FaultyFileSystem : public FileSystem {
 public:
  Faults faults;
  int opens = 0, creates = 0, renames = 0, checks = 0;

  std::string CurrentDirectory() override {
    return faults.noCurrentDirectory ? std::string() : real_->CurrentDirectory();
  }
  Status ListDirectory(const std::string& dir, std::vector<DirEntry>* entries) override {
    if (faults.listErrno != 0 && dir == faults.listFailsIn) return Status::FromErrno(faults.listErrno);
    return real_->ListDirectory(dir, entries);
  }
  Status Stat(const std::string& path, FileInfo* info) override { return real_->Stat(path, info); }
  /// The real link, with the owner of linkOwners where it names one.
  Status LinkStat(const std::string& path, FileInfo* info) override;
  UserIdentity CurrentUser() override { return faults.user.value_or(real_->CurrentUser()); }
  Status OpenForReading(const std::string& path, std::unique_ptr<ReadableFile>* file) override;
  /// Counts as an open: openErrno, then the read faults.
  Status OpenStream(const std::string& path, std::unique_ptr<ReadableFile>* file) override;
  /// Counts as a creation: createErrno, then the write faults.
  Status OpenForWriting(const std::string& path, std::unique_ptr<WritableFile>* file) override;
  Status CreateScratchFile(const std::string& dir, std::unique_ptr<WritableFile>* file) override;
  Status MakeDirectory(const std::string& path, uint32_t mode) override { return real_->MakeDirectory(path, mode); }
  Status LockFile(const std::string& path, std::unique_ptr<FileLock>* lock) override;
  Status CheckWritable(const std::string& path) override;
  /// Takes checkWritableErrno as CheckWritable does.
  Status CheckWritableHeld(const std::string& path, const FileInfo& held, const UserIdentity& user) override;
  Status RealPath(const std::string& path, std::string* real) override { return real_->RealPath(path, real); }
  /// A save folder whose reads, temporary files and commits (as renames)
  /// take the faults.
  Status OpenSaveFolder(const std::string& dir, std::unique_ptr<SaveFolder>* folder) override;
  Status Rename(const std::string& from, const std::string& to) override;
  Status Remove(const std::string& path) override { return real_->Remove(path); }
  Status GetModified(const std::string& path, FileTime* time) override { return real_->GetModified(path, time); }
  Status SetModified(const std::string& path, const FileTime& time) override {
    return real_->SetModified(path, time);
  }

 private:
  friend class FaultySaveFolder;
  std::unique_ptr<ReadableFile> WrapReadable(bool hit, std::unique_ptr<ReadableFile> real);
  // Counts a creation and wraps what `create` made in the write faults.
  Status Create(const std::function<Status(std::unique_ptr<WritableFile>*)>& create,
                std::unique_ptr<WritableFile>* file);
  bool Hits(int& counter) { return faults.onlyCall < 0 || counter++ == faults.onlyCall; }
  FileSystem* real_ = DefaultFileSystem();
};

}  // namespace quorvel::testing

namespace quorvel {

/// Shorthands for setting up and checking last-write times in tests: the
/// last-write time of `path` through the real file system.
Result<FileTime> getFileDate(const std::string& path);
/// Sets only the last-write time of `path`.
Status setFileDate(const std::string& path, const FileTime& time);

}  // namespace quorvel

#endif  // QUORVEL_PLATFORM_FILE_SYSTEM_TESTUTIL_H_
