/*
 * Carries out file operations through POSIX calls and builds whole-file helpers on top of them. An
 * open call yields a descriptor, fstat takes the file's facts from that descriptor, and both move
 * into a readable or writable object that owns them from then on. Failures travel back as a Status
 * made from errno, so errno must be read before another call can change it. Replacing a file whole
 * depends on order: temporary file, attributes, contents, sync, commit. The file system object
 * adds no fields of its own; what the process shares is the remembered umask, the counter behind
 * random names and the descriptor limit.
 */
#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>

#include "platform/paths.h"
#include "platform/posix_file.h"
#include "platform/save_folder.h"
#include "platform/unique_fd.h"

namespace quorvel {
namespace {

// These constants both build temporary names and recognize them: 6 characters of prefix, 10 random
// ones and 4 of suffix make 20. After a change, IsTemporaryName no longer recognizes names left by
// earlier runs.
constexpr std::string_view kTempPrefix = ".~qrv-";
constexpr std::string_view kTempSuffix = ".tmp";
constexpr size_t kTempRandomLength = 10;
constexpr char kTempAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// Call it directly after the failing call, before anything else can overwrite errno.
Status Errno() { return Status::FromErrno(errno); }

}  // namespace

// Takes the result of stat, fstat or lstat alike. isSymlink can come out true just for lstat,
// which is how callers of Stat recognize a link that could not be followed.
FileInfo fileInfoFrom(const struct stat& st) {
  FileInfo info;
  info.id = FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  info.isDirectory = S_ISDIR(st.st_mode);
  info.isRegular = S_ISREG(st.st_mode);
  info.isSymlink = S_ISLNK(st.st_mode);
  // Keeps the permission, set-id and sticky bits and drops the file type, which the three flags
  // above hold.
  info.mode = static_cast<uint32_t>(st.st_mode & 07777);
  info.owner = st.st_uid;
  info.group = st.st_gid;
  info.size = static_cast<uint64_t>(st.st_size);
  info.modified = FileTime{st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
  info.changed = FileTime{st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
  info.links = static_cast<uint32_t>(st.st_nlink);
  return info;
}

namespace {

// The times for futimens and utimensat that set the last-write time and
// leave the access time alone.
std::array<struct timespec, 2> WriteTimeOnly(const FileTime& time) {
  std::array<struct timespec, 2> times{};
  // Entry 0 is the access time, entry 1 the write time. With UTIME_OMIT in the nanoseconds the
  // kernel ignores the seconds as well.
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(time.seconds);
  times[1].tv_nsec = static_cast<long>(time.nanoseconds);
  return times;
}

// Owns the descriptor. The info is a snapshot from the time of opening and does not follow later
// changes to the file.
class PosixReadableFile : public ReadableFile {
 public:
  PosixReadableFile(UniqueFd fd, const FileInfo& info) : fd_(std::move(fd)), info_(info) {}

  // Makes one successful read, which may give fewer bytes than asked for; zero bytes mean the end.
  // A read interrupted by a signal is repeated, and a failure sets the count to 0, on which
  // readToEnd relies when it trims its buffer.
  Status Read(char* buffer, size_t size, size_t* got) override {
    for (;;) {
      ssize_t n = ::read(fd_.get(), buffer, size);
      if (n >= 0) {
        *got = static_cast<size_t>(n);
        return Status::Ok();
      }
      if (errno != EINTR) {
        *got = 0;
        return Errno();
      }
    }
  }
  const FileInfo& info() const override { return info_; }
  int descriptor() const override { return fd_.get(); }
  int ReleaseDescriptor() override { return fd_.release(); }

 private:
  UniqueFd fd_;
  FileInfo info_;
};

// Owns the descriptor, and at times a thread that syncs it. That thread uses the descriptor, so
// whatever gives the descriptor up joins the thread first. Owner, group and mode are those at
// opening, and CopyAttributes compares against them to save system calls.
class PosixWritableFile : public WritableFile {
 public:
  PosixWritableFile(UniqueFd fd, std::string path, const struct stat& st)
      : fd_(std::move(fd)),
        path_(std::move(path)),
        owner_(st.st_uid),
        group_(st.st_gid),
        mode_(st.st_mode & 07777),
        device_(st.st_dev) {}
  // Joins the thread too: destroying a std::thread that is still joinable ends the program. An
  // error from closing is lost here, so a caller who needs it calls Close itself.
  ~PosixWritableFile() override { Close(); }
  PosixWritableFile(const PosixWritableFile&) = delete;
  PosixWritableFile& operator=(const PosixWritableFile&) = delete;

  const std::string& path() const override { return path_; }
  int descriptor() const override { return fd_.get(); }

  // write may take just part of the data, so the loop goes on from where it stopped. After an
  // error, an unknown part of the data may already be in the file.
  Status Write(const char* data, size_t size) override {
    while (size > 0) {
      ssize_t n = ::write(fd_.get(), data, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        return Errno();
      }
      data += n;
      size -= static_cast<size_t>(n);
    }
    return Status::Ok();
  }

  // A refused change of owner or group is no error; just a failing fchmod is. For example, an
  // original with mode 04755 that belongs to another user, copied by an unprivileged run, ends as
  // 0755: the first fchown fails, the owners differ, and the set-id bits are cleared.
  Status CopyAttributes(const FileInfo& original) override {
    mode_t mode = static_cast<mode_t>(original.mode & 07777);
    if (owner_ != original.owner || group_ != original.group) {
      if (::fchown(fd_.get(), original.owner, original.group) != 0) {
        // Only the owner can follow; keep the group if that is allowed, and
        // never hand set-id bits to a file with another owner.
        if (::fchown(fd_.get(), static_cast<uid_t>(-1), original.group) != 0 || owner_ != original.owner) {
          mode &= static_cast<mode_t>(~(S_ISUID | S_ISGID));
        }
      }
    }
    // A change of owner may have dropped set-id bits: set the mode again then.
    if (mode != mode_ || owner_ != original.owner || group_ != original.group) {
      if (::fchmod(fd_.get(), mode) != 0) return Errno();
    }
    return Status::Ok();
  }

  Status SetModified(const FileTime& time) override {
    if (::futimens(fd_.get(), WriteTimeOnly(time).data()) != 0) return Errno();
    return Status::Ok();
  }

  // Offset 0 with length 0 covers the whole file. The call starts the writing without waiting for
  // it and promises nothing about what is on the disk, so its result is ignored and Sync is still
  // needed.
  void StartWriteback() override {
#ifdef SYNC_FILE_RANGE_WRITE
    ::sync_file_range(fd_.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
  }

  // Runs at most one sync at a time. While one is running the call does nothing; a finished one is
  // joined first, since assigning to a std::thread that is still joinable ends the program.
  void SyncInBackground() override {
    if (background_.joinable()) {
      if (!backgroundDone_.load()) return;
      background_.join();
    }
    // Cleared before the thread starts: the other way round, this store could overwrite the
    // thread's own true, and later calls would take a finished sync for a running one.
    backgroundDone_.store(false);
    background_ = std::thread([this] {
      // The error is stored before the done flag. A later background sync that succeeds does not
      // clear it, so Sync still reports it.
      if (::fdatasync(fd_.get()) != 0) backgroundError_.store(errno);
      backgroundDone_.store(true);
    });
  }

  Status Sync() override {
    JoinBackground();
    // An error of the background sync may not be reported again here.
    if (int err = backgroundError_.load(); err != 0) return Status::FromErrno(err);
    // Needed even after a background sync that succeeded, because data may have been written since
    // that one began.
    if (::fdatasync(fd_.get()) != 0) return Errno();
    return Status::Ok();
  }

  // A background sync that ran must be joined, and its error told, by Sync.
  bool SyncsByDescriptor() const override { return !background_.joinable() && backgroundError_.load() == 0; }

  uint64_t device() const override { return static_cast<uint64_t>(device_); }

  Status Close() override {
    JoinBackground();
    if (int err = fd_.reset(); err != 0) return Status::FromErrno(err);
    return Status::Ok();
  }

  int ReleaseDescriptor() override {
    // The thread must be through with the descriptor before the caller gets it and may close it.
    JoinBackground();
    return fd_.release();
  }

 private:
  void JoinBackground() {
    if (background_.joinable()) background_.join();
  }

  UniqueFd fd_;
  std::string path_;
  uid_t owner_;
  gid_t group_;
  mode_t mode_;
  dev_t device_;
  std::thread background_;
  // Starts as true because no sync is running yet; it is consulted while there is a thread to
  // join.
  std::atomic<bool> backgroundDone_{true};
  std::atomic<int> backgroundError_{0};
};

// Closing the descriptor releases the lock.
class PosixFileLock : public FileLock {
 public:
  explicit PosixFileLock(UniqueFd fd) : fd_(std::move(fd)) {}

 private:
  UniqueFd fd_;
};

// Each thread has its own generator, so no lock is needed. The shared counter puts a different
// number into each thread's seed, beside the random device, the clock and the process id.
std::string RandomSuffix() {
  static std::atomic<uint64_t> counter{0};
  thread_local std::mt19937_64 rng(std::random_device{}() ^
                                   static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                                   (static_cast<uint64_t>(::getpid()) << 32) ^ counter.fetch_add(1));
  std::string s(kTempRandomLength, 'a');
  // The subtraction leaves out the string's terminating zero, so the index runs from 0 to 61.
  for (char& c : s) c = kTempAlphabet[rng() % (sizeof(kTempAlphabet) - 1)];
  return s;
}

// "alice (uid 1000)", or "uid 1000" for an owner the system does not name;
// the same for a group.
template <class Entry, class Id>
std::string nameOf(Id id, int (*lookup)(Id, Entry*, char*, size_t, Entry**), char* Entry::*name, const char* kind) {
  const std::string number = std::string(kind) + " " + std::to_string(id);
  Entry entry{};
  Entry* found = nullptr;
  // Holds the strings that the entry points to, so it must live until the name is copied below. An
  // entry too large for it makes the lookup fail, and the bare number is returned.
  std::vector<char> buffer(16384);
  // An id without an entry is reported as success with a null result, hence both tests.
  if (lookup(id, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return number;
  return std::string(found->*name) + " (" + number + ")";
}
std::string ownerName(uint32_t uid) { return nameOf<passwd, uid_t>(uid, ::getpwuid_r, &passwd::pw_name, "uid"); }
std::string groupName(uint32_t gid) { return nameOf<group, gid_t>(gid, ::getgrgid_r, &group::gr_name, "gid"); }

// Whether a new file of `user`'s in the place of `path` can be given the
// owner and group of `held`: only its owner may give it that owner, and only
// a member of that group, unless the folder gives its new files its own group
// (set-group-ID) and that is the group.
Status ownershipKept(const std::string& path, const FileInfo& held, const UserIdentity& user) {
  if (held.owner != user.uid) {
    return Status::Error(
        EPERM, "not replaced: it belongs to " + ownerName(held.owner) + ", and a new file in its place would be yours");
  }
  // An empty group list cannot tell membership, so the check passes.
  if (user.groups.empty() || std::find(user.groups.begin(), user.groups.end(), held.group) != user.groups.end()) {
    return Status::Ok();
  }
  // Example: a file of group 50 with mode 0664, whose owner is not in group 50, passes if its
  // folder has group 50 and the set-group-ID bit. With mode 02664 it is refused.
  const std::string dir = DirectoryPart(path);
  struct stat folder {};
  // Given so, the group is kept; but not a set-group-ID bit of the file's
  // own, which only a member may set.
  if (::stat(dir.empty() ? "." : dir.c_str(), &folder) == 0 && (folder.st_mode & S_ISGID) != 0 &&
      folder.st_gid == held.group && (held.mode & S_ISGID) == 0) {
    return Status::Ok();
  }
  return Status::Error(EPERM, "not replaced: its group is " + groupName(held.group) +
                                  ", not one of yours, and a new file in its place could not keep " +
                                  ((held.mode & S_ISGID) != 0 ? "its set-group-ID bit" : "it"));
}

class PosixFileSystem : public FileSystem {
 public:
  // Doubles the buffer as long as the path does not fit. Any other failure, such as a current
  // folder that has been removed, gives an empty string.
  std::string CurrentDirectory() override {
    std::string buffer(PATH_MAX, '\0');
    for (;;) {
      if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
        buffer.resize(std::strlen(buffer.c_str()));
        return buffer;
      }
      if (errno != ERANGE) return std::string();
      buffer.resize(buffer.size() * 2);
    }
  }

  Status ListDirectory(const std::string& dir, std::vector<DirEntry>* entries) override {
    entries->clear();
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return Errno();
    // The folder's device and file system, once, so that its regular files
    // need no stat of their own for their identity.
    struct stat folder {};
    // Where this is false, the identities filled in below are marked as not known, so a folder
    // record left at zero by a failed fstat is not relied on.
    const bool trueInodes = ::fstat(::dirfd(d), &folder) == 0 && isLocalPosixFileSystem(::dirfd(d));
    for (;;) {
      // readdir returns null both at the end and on an error; just errno tells them apart, and a
      // successful call does not reset it.
      errno = 0;
      struct dirent* e = ::readdir(d);
      if (e == nullptr) break;
      std::string_view name = e->d_name;
      if (name == "." || name == "..") continue;
      DirEntry entry;
      entry.name = std::string(name);
      switch (e->d_type) {
        case DT_REG:
          entry.type = DirEntry::Type::Regular;
          entry.id = FileId{static_cast<uint64_t>(folder.st_dev), static_cast<uint64_t>(e->d_ino)};
          entry.idKnown = trueInodes;
          break;
        case DT_DIR:
          entry.type = DirEntry::Type::Directory;
          break;
        case DT_LNK:
          entry.type = DirEntry::Type::Symlink;
          break;
        // Some file systems leave the type out of the listing; it then takes a stat to learn it.
        case DT_UNKNOWN:
          entry.type = DirEntry::Type::Unknown;
          break;
        default:
          entry.type = DirEntry::Type::Other;
          break;
      }
      entries->push_back(std::move(entry));
    }
    // Saved before closedir can change it. On an error, the entries read so far stay in the
    // caller's vector.
    int err = errno;
    ::closedir(d);
    if (err != 0) return Status::FromErrno(err);
    return Status::Ok();
  }

  // Follows links, but describes the link itself where following fails: a dangling link gives Ok
  // with isSymlink set. If lstat fails as well, the error returned is that of the first call.
  Status Stat(const std::string& path, FileInfo* info) override {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
      int err = errno;
      if (::lstat(path.c_str(), &st) != 0) return Status::FromErrno(err);
    }
    *info = fileInfoFrom(st);
    return Status::Ok();
  }

  Status LinkStat(const std::string& path, FileInfo* info) override {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return Errno();
    *info = fileInfoFrom(st);
    return Status::Ok();
  }

  UserIdentity CurrentUser() override {
    // The effective ids, since the kernel checks file access with those.
    const uid_t uid = ::geteuid();
    UserIdentity user{.uid = static_cast<uint32_t>(uid), .privileged = uid == 0};
    // Added separately because getgroups need not include the effective group; a duplicate does no
    // harm in a membership test.
    user.groups.push_back(static_cast<uint32_t>(::getegid()));
    if (int count = ::getgroups(0, nullptr); count > 0) {
      std::vector<gid_t> more(static_cast<size_t>(count));
      // Should this second call fail, the count is -1 and the loop adds nothing.
      count = ::getgroups(count, more.data());
      for (int i = 0; i < count; ++i) user.groups.push_back(static_cast<uint32_t>(more[static_cast<size_t>(i)]));
    }
    return user;
  }

  Status OpenForReading(const std::string& path, std::unique_ptr<ReadableFile>* file) override {
    return openRegularFile(AT_FDCWD, path, 0, file);
  }

  // Unlike OpenForReading it takes pipes and devices too, and opening a FIFO waits for a writer.
  Status OpenStream(const std::string& path, std::unique_ptr<ReadableFile>* file) override {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return Errno();
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return Errno();
    *file = std::make_unique<PosixReadableFile>(std::move(fd), fileInfoFrom(st));
    return Status::Ok();
  }

  Status OpenForWriting(const std::string& path, std::unique_ptr<WritableFile>* file) override {
    // An existing file loses its contents at this moment, before anything is written. A new one
    // gets 0666 less the umask.
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!fd.valid()) return Errno();
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return Errno();
    *file = std::make_unique<PosixWritableFile>(std::move(fd), path, st);
    return Status::Ok();
  }

  Status CreateScratchFile(const std::string& dir, std::unique_ptr<WritableFile>* file) override {
    // The folder must end in a separator, as the name is appended directly. mkostemp replaces the
    // X's in place, so afterwards the string holds the real path.
    std::string path = dir + "quorvel-XXXXXX";
    UniqueFd fd(::mkostemp(path.data(), O_CLOEXEC));
    if (!fd.valid()) return Errno();
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return Errno();
    *file = std::make_unique<PosixWritableFile>(std::move(fd), path, st);
    return Status::Ok();
  }

  Status MakeDirectory(const std::string& path, uint32_t mode) override {
    if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) != 0) return Errno();
    return Status::Ok();
  }

  Status LockFile(const std::string& path, std::unique_ptr<FileLock>* lock) override {
    // A symlink planted there would have the lock file created or opened
    // wherever it points: refused (ELOOP).
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600));
    if (!fd.valid()) return Errno().withContext("cannot open the lock file " + path);
    // Waits without limit for another holder. A signal that interrupts the wait does not end it.
    while (::flock(fd.get(), LOCK_EX) != 0) {
      if (errno != EINTR) return Errno().withContext("cannot lock " + path);
    }
    *lock = std::make_unique<PosixFileLock>(std::move(fd));
    return Status::Ok();
  }

  Status CheckWritable(const std::string& path) override {
    // AT_EACCESS asks for the effective ids, as an open would be judged; without it the real ids
    // count.
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return Errno();
    return Status::Ok();
  }

  Status CheckWritableHeld(const std::string& path, const FileInfo& held, const UserIdentity& user) override {
    // A read-only file system or an immutable file still fails, at the save.
    if (user.privileged) return Status::Ok();
    // The owner's own write bit answers the question without a system call. Otherwise the kernel
    // is asked, which also takes access lists into account. A file of another user with mode 0666
    // can pass here and is then refused by ownershipKept.
    if (held.owner != user.uid || (held.mode & S_IWUSR) == 0) {
      if (Status s = CheckWritable(path); !s.ok()) return s;
    }
    return ownershipKept(path, held, user);
  }

  // Resolves when the last part of the path is a symlink; otherwise the path comes back as
  // written, even if a folder on the way is a link. sameDirectoryEntry allows for this by
  // comparing folders by identity.
  Status RealPath(const std::string& path, std::string* real) override {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return Errno();
    if (!S_ISLNK(st.st_mode)) {
      *real = path;
      return Status::Ok();
    }
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return Errno();
    *real = resolved;
    std::free(resolved);
    return Status::Ok();
  }

  Status OpenSaveFolder(const std::string& dir, std::unique_ptr<SaveFolder>* folder) override {
    return openPosixSaveFolder(dir, {}, folder);
  }

  Status Rename(const std::string& from, const std::string& to) override {
    if (::rename(from.c_str(), to.c_str()) != 0) return Errno();
    return Status::Ok();
  }

  Status Remove(const std::string& path) override {
    if (::unlink(path.c_str()) != 0) return Errno();
    return Status::Ok();
  }

  // Follows links and, unlike Stat, fails for a dangling one.
  Status GetModified(const std::string& path, FileTime* time) override {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return Errno();
    *time = FileTime{st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
    return Status::Ok();
  }

  Status SetModified(const std::string& path, const FileTime& time) override {
    if (::utimensat(AT_FDCWD, path.c_str(), WriteTimeOnly(time).data(), 0) != 0) return Errno();
    return Status::Ok();
  }
};

}  // namespace

// A relative name is looked up from dirFd. The type is checked on the open descriptor, not on the
// name, so the check holds for the very file that will be read even if the name is replaced
// meanwhile.
Status openRegularFile(int dirFd, const std::string& name, int flags, std::unique_ptr<ReadableFile>* file) {
  // Non-blocking, so that a FIFO or device does not hang the job before
  // the check below refuses it.
  UniqueFd fd(::openat(dirFd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | flags));
  // A socket cannot be opened at all (nor can a device without its
  // hardware); a regular file never gives ENXIO.
  if (!fd.valid() && errno == ENXIO) return Status::Error(ENXIO, "not a regular file");
  if (!fd.valid()) return Errno();
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return Errno();
  // Opening a folder for reading succeeds, so it has to be refused here.
  if (S_ISDIR(st.st_mode)) return Status::FromErrno(EISDIR);
  if (!S_ISREG(st.st_mode)) return Status::Error(EINVAL, "not a regular file");  // a FIFO, a device, a socket
  // O_NONBLOCK stays: it means nothing for a regular file.
#ifdef POSIX_FADV_SEQUENTIAL
  if (st.st_size > (1 << 20)) ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  *file = std::make_unique<PosixReadableFile>(std::move(fd), fileInfoFrom(st));
  return Status::Ok();
}

// Tells whether inode numbers from a listing may stand for those of stat. A kind that is not in
// the list, or a failed query, gives false, which costs FindFiles no more than a stat for each
// file.
bool isLocalPosixFileSystem(int fd) {
  struct statfs fs {};
  if (::fstatfs(fd, &fs) != 0) return false;
  // f_type is signed on some platforms. The cast keeps a value with its top bit set, such as that
  // of Btrfs, from being sign-extended and missing its case.
  switch (static_cast<uint32_t>(fs.f_type)) {
    case 0xEF53u:      // ext2, ext3, ext4
    case 0x58465342u:  // XFS
    case 0x9123683Eu:  // Btrfs
    case 0x01021994u:  // tmpfs
    case 0xF2F52010u:  // F2FS
      return true;
    default:
      return false;
  }
}

std::optional<uint32_t> processUmask() {
  // umask(2) can only be read by setting it, which would race with files
  // being created on other threads; the kernel tells it in the status file.
  static const std::optional<uint32_t> mask = []() -> std::optional<uint32_t> {
    std::string status;
    std::unique_ptr<ReadableFile> file;
    if (!openRegularFile(AT_FDCWD, "/proc/self/status", 0, &file).ok() || !readToEnd(*file, &status).ok()) {
      return std::nullopt;
    }
    // The leading newline ties the key to the start of a line.
    constexpr std::string_view kKey = "\nUmask:";
    const size_t at = status.find(kKey);
    if (at == std::string::npos) return std::nullopt;
    const char* digits = status.c_str() + at + kKey.size();
    char* end = nullptr;
    // The digits are octal: "0022" gives 18. strtoul skips the blank space before them, and no
    // digits at all leave end where it began.
    const unsigned long value = std::strtoul(digits, &end, 8);
    if (end == digits || value > 0777) return std::nullopt;
    return static_cast<uint32_t>(value);
  }();
  return mask;
}

std::unique_ptr<WritableFile> makePosixWritable(UniqueFd fd, std::string path, const struct stat& st) {
  return std::make_unique<PosixWritableFile>(std::move(fd), std::move(path), st);
}

// The name is random, but it is not checked here against the names in any folder.
std::string newTemporaryName() {
  std::string name(kTempPrefix);
  name.append(RandomSuffix());
  name.append(kTempSuffix);
  return name;
}

// One object for the whole process, made at the first call; callers must not delete it.
FileSystem* DefaultFileSystem() {
  static PosixFileSystem fs;
  return &fs;
}

bool IsTemporaryName(std::string_view name) {
  if (!name.starts_with(kTempPrefix) || !name.ends_with(kTempSuffix)) return false;
  // With the length fixed at 20, the middle is exactly the random part. ".~qrv-abc.tmp" has 13
  // characters and is no temporary name.
  if (name.size() != kTempPrefix.size() + kTempRandomLength + kTempSuffix.size()) return false;
  std::string_view middle = name.substr(kTempPrefix.size(), kTempRandomLength);
  return middle.find_first_not_of(kTempAlphabet) == std::string_view::npos;
}

// Appends to what the string already holds. It does not ask for the size, since pipes and files
// under /proc do not tell a usable one. With full reads, 100000 bytes arrive as 65536, then 34464,
// then 0, which ends the loop.
Status readToEnd(ReadableFile& file, std::string* data) {
  constexpr size_t kChunk = 65536;
  for (;;) {
    size_t used = data->size();
    data->resize(used + kChunk);
    size_t got = 0;
    Status s = file.Read(data->data() + used, kChunk, &got);
    // Trimmed before the error check, so that a failed read leaves just real data in the string.
    data->resize(used + got);
    if (!s.ok()) return s;
    if (got == 0) return Status::Ok();
  }
}

Result<std::string> readWholeFile(FileSystem& fs, const std::string& path) {
  std::unique_ptr<ReadableFile> file;
  Status s = fs.OpenStream(path, &file);
  if (!s.ok()) return s;
  std::string data;
  s = readToEnd(*file, &data);
  if (!s.ok()) return s;
  return data;
}

// The temporary file is made in the target's own folder and takes the target's name at Commit,
// after its contents were written and synced. The first failing step skips those after it, and the
// temporary file is then discarded.
Status replaceFileWhole(FileSystem& fs, const std::string& path, std::string_view data) {
  std::unique_ptr<SaveFolder> folder;
  std::unique_ptr<WritableFile> temp;
  Status s = fs.OpenSaveFolder(DirectoryPart(path), &folder);
  if (s.ok()) s = folder->CreateTemporary(&temp);
  if (!s.ok()) return s.withContext("cannot create a temporary file for " + path);
  // Only the permission bits follow: the writer owns the new file.
  FileInfo old;
  if (fs.Stat(path, &old).ok()) {
    struct stat own {};
    if (::fstat(temp->descriptor(), &own) == 0) {
      // With the new file's own owner and group filled in, CopyAttributes finds no difference
      // there and goes straight to the mode. Its result is not used: a mode that cannot be set
      // does not stop the replacement.
      old.owner = own.st_uid;
      old.group = own.st_gid;
      temp->CopyAttributes(old);
    }
  }
  s = temp->Write(data.data(), data.size());
  if (s.ok()) s = temp->Sync();
  if (s.ok()) s = folder->Commit(*temp, FileNamePart(path), SaveCheck{});
  if (!s.ok()) folder->Discard(*temp);
  // Close runs in either case, but its error counts just when nothing failed earlier.
  if (Status closed = temp->Close(); s.ok()) s = closed;
  if (!s.ok()) return s.withContext("cannot write " + path);
  return Status::Ok();
}

void makeParentFolders(FileSystem& fs, const std::string& path) {
  // Starting at 1 skips the root's slash. "/a/b/c.txt" makes "/a" and then "/a/b"; the last part
  // is left to the caller. Results are ignored because a folder that exists already fails with
  // EEXIST, and a real failure shows when the path is used.
  size_t slash = path.find('/', 1);
  while (slash != std::string::npos) {
    fs.MakeDirectory(path.substr(0, slash), 0700);
    slash = path.find('/', slash + 1);
  }
}

// Compares names in folders, not files: two hard links with different names are different entries.
// "d/f" and "./d/f" are the same, since the last parts match and both folders have one identity.
// If a path or folder cannot be looked up, the answer is true, so false means the entries were
// found to differ.
bool sameDirectoryEntry(FileSystem& fs, const std::string& a, const std::string& b) {
  if (a == b) return true;
  std::string realA, realB;
  if (!fs.RealPath(a, &realA).ok() || !fs.RealPath(b, &realB).ok()) return true;
  if (FileNamePart(realA) != FileNamePart(realB)) return false;
  FileInfo folderA, folderB;
  if (!fs.Stat(DirectoryPart(realA), &folderA).ok() || !fs.Stat(DirectoryPart(realB), &folderB).ok()) return true;
  return folderA.id == folderB.id;
}

size_t openFileLimit() {
  struct rlimit limit {};
  // No limit and an unreadable limit both become SIZE_MAX, so callers can take a minimum without a
  // special case.
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
  return static_cast<size_t>(limit.rlim_cur);
}

bool isMountRoot(int fd) {
#ifdef STATX_ATTR_MOUNT_ROOT
  struct statx stx {};
  // The empty path with AT_EMPTY_PATH asks about the descriptor itself.
  if (::statx(fd, "", AT_EMPTY_PATH, 0, &stx) != 0) return false;
  // The mask tells whether the kernel and file system report this attribute at all. False
  // therefore also covers "not known".
  return (stx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 && (stx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
#else
  (void)fd;
  return false;
#endif
}

namespace {

// Grows the process's table of descriptors to hold `count` of them now. The
// kernel grows it on demand, doubling it, and once threads share it each
// growth waits for an RCU grace period (tens of milliseconds) while every
// thread that opens a file waits too: a run that keeps thousands of files
// open would otherwise stall at 128, 256, 512... descriptors. The table
// never shrinks; a descriptor duplicated at the top and closed again is
// enough.
void growDescriptorTable(size_t count) {
  if (count < 2 || count > static_cast<size_t>(INT_MAX)) return;
  // Any of the three standard descriptors may be closed; the first open one serves as the source.
  for (int open = 0; open <= 2; ++open) {
    // Gives the lowest free descriptor from count - 1 upward: for 4096 that is 4095 or higher, so
    // the table must have at least 4096 places.
    const int top = ::fcntl(open, F_DUPFD_CLOEXEC, static_cast<int>(count - 1));
    if (top >= 0) {
      ::close(top);
      return;
    }
    if (errno != EBADF) return;  // EINVAL or EMFILE: no room up there
  }
}

}  // namespace

// Raises the soft limit as far as the hard one allows and does not lower it. With soft 1024, hard
// 4096 and 10000 wanted, it sets and returns 4096. The result can be less than wanted, so callers
// must use it instead of their wish.
size_t raiseOpenFileLimit(size_t wanted) {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return openFileLimit();
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
    const rlim_t raised = limit.rlim_max == RLIM_INFINITY ? wanted : std::min<rlim_t>(limit.rlim_max, wanted);
    if (raised > limit.rlim_cur) {
      limit.rlim_cur = raised;
      ::setrlimit(RLIMIT_NOFILE, &limit);
    }
  }
  // Read again from the system, so a refused setrlimit shows up as the old limit.
  const size_t allowed = openFileLimit();
  // The minimum keeps an unlimited or very high limit from growing the table beyond what was
  // wanted.
  growDescriptorTable(std::min(wanted, allowed));
  return allowed;
}

}  // namespace quorvel
