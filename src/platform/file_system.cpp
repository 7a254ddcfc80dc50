#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>

namespace quorvel {
namespace {

constexpr std::string_view kTempPrefix = ".~qrv-";
constexpr std::string_view kTempSuffix = ".tmp";
constexpr size_t kTempRandomLength = 10;
constexpr char kTempAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

Status Errno() { return Status::FromErrno(errno); }

FileInfo InfoFrom(const struct stat& st) {
  FileInfo info;
  info.id = FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  info.isDirectory = S_ISDIR(st.st_mode);
  info.isRegular = S_ISREG(st.st_mode);
  info.mode = static_cast<uint32_t>(st.st_mode & 07777);
  info.owner = st.st_uid;
  info.group = st.st_gid;
  info.size = static_cast<uint64_t>(st.st_size);
  info.modified = FileTime{st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
  return info;
}

// The times for futimens and utimensat that set the last-write time and
// leave the access time alone.
std::array<struct timespec, 2> WriteTimeOnly(const FileTime& time) {
  std::array<struct timespec, 2> times{};
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(time.seconds);
  times[1].tv_nsec = static_cast<long>(time.nanoseconds);
  return times;
}

class PosixReadableFile : public ReadableFile {
 public:
  PosixReadableFile(int fd, const FileInfo& info) : fd_(fd), info_(info) {}
  ~PosixReadableFile() override { ::close(fd_); }

  Status Read(char* buffer, size_t size, size_t* got) override {
    for (;;) {
      ssize_t n = ::read(fd_, buffer, size);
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

 private:
  int fd_;
  FileInfo info_;
};

class PosixWritableFile : public WritableFile {
 public:
  PosixWritableFile(int fd, std::string path, const struct stat& st)
      : fd_(fd), path_(std::move(path)), owner_(st.st_uid), group_(st.st_gid), device_(st.st_dev) {}
  ~PosixWritableFile() override { Close(); }
  PosixWritableFile(const PosixWritableFile&) = delete;
  PosixWritableFile& operator=(const PosixWritableFile&) = delete;

  const std::string& path() const override { return path_; }

  Status Write(const char* data, size_t size) override {
    while (size > 0) {
      ssize_t n = ::write(fd_, data, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        return Errno();
      }
      data += n;
      size -= static_cast<size_t>(n);
    }
    return Status::Ok();
  }

  Status CopyAttributes(const FileInfo& original) override {
    mode_t mode = static_cast<mode_t>(original.mode & 07777);
    if (owner_ != original.owner || group_ != original.group) {
      if (::fchown(fd_, original.owner, original.group) != 0) {
        // Only the owner can follow; keep the group if that is allowed, and
        // never hand set-id bits to a file with another owner.
        if (::fchown(fd_, static_cast<uid_t>(-1), original.group) != 0 || owner_ != original.owner) {
          mode &= static_cast<mode_t>(~(S_ISUID | S_ISGID));
        }
      }
    }
    if (::fchmod(fd_, mode) != 0) return Errno();
    return Status::Ok();
  }

  Status SetModified(const FileTime& time) override {
    if (::futimens(fd_, WriteTimeOnly(time).data()) != 0) return Errno();
    return Status::Ok();
  }

  void StartWriteback() override {
#ifdef SYNC_FILE_RANGE_WRITE
    ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
  }

  void SyncInBackground() override {
    if (background_.joinable()) {
      if (!backgroundDone_.load()) return;
      background_.join();
    }
    backgroundDone_.store(false);
    background_ = std::thread([this] {
      if (::fdatasync(fd_) != 0) backgroundError_.store(errno);
      backgroundDone_.store(true);
    });
  }

  Status Sync() override {
    JoinBackground();
    // An error of the background sync may not be reported again here.
    if (int err = backgroundError_.load(); err != 0) return Status::FromErrno(err);
    if (::fsync(fd_) != 0) return Errno();
    return Status::Ok();
  }

  Status SyncFileSystem() override {
    JoinBackground();
    if (int err = backgroundError_.load(); err != 0) return Status::FromErrno(err);
    if (::syncfs(fd_) != 0) return Errno();
    return Status::Ok();
  }

  uint64_t device() const override { return static_cast<uint64_t>(device_); }

  Status Close() override {
    JoinBackground();
    if (fd_ < 0) return Status::Ok();
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) return Errno();
    return Status::Ok();
  }

 private:
  void JoinBackground() {
    if (background_.joinable()) background_.join();
  }

  int fd_;
  std::string path_;
  uid_t owner_;
  gid_t group_;
  dev_t device_;
  std::thread background_;
  std::atomic<bool> backgroundDone_{true};
  std::atomic<int> backgroundError_{0};
};

std::string RandomSuffix() {
  static std::atomic<uint64_t> counter{0};
  thread_local std::mt19937_64 rng(std::random_device{}() ^
                                   static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                                   (static_cast<uint64_t>(::getpid()) << 32) ^ counter.fetch_add(1));
  std::string s(kTempRandomLength, 'a');
  for (char& c : s) c = kTempAlphabet[rng() % (sizeof(kTempAlphabet) - 1)];
  return s;
}

class PosixFileSystem : public FileSystem {
 public:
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
    for (;;) {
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
          break;
        case DT_DIR:
          entry.type = DirEntry::Type::Directory;
          break;
        case DT_LNK:
          entry.type = DirEntry::Type::Symlink;
          break;
        case DT_UNKNOWN:
          entry.type = DirEntry::Type::Unknown;
          break;
        default:
          entry.type = DirEntry::Type::Other;
          break;
      }
      entries->push_back(std::move(entry));
    }
    int err = errno;
    ::closedir(d);
    if (err != 0) return Status::FromErrno(err);
    return Status::Ok();
  }

  Status Stat(const std::string& path, FileInfo* info) override {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
      int err = errno;
      if (::lstat(path.c_str(), &st) != 0) return Status::FromErrno(err);
    }
    *info = InfoFrom(st);
    return Status::Ok();
  }

  Status OpenForReading(const std::string& path, std::unique_ptr<ReadableFile>* file) override {
    // Non-blocking, so that a FIFO or device does not hang the job before
    // the check below refuses it.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return Errno();
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      Status s = Errno();
      ::close(fd);
      return s;
    }
    if (!S_ISREG(st.st_mode)) {
      ::close(fd);
      return Status::FromErrno(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    }
    // O_NONBLOCK stays: it means nothing for a regular file.
#ifdef POSIX_FADV_SEQUENTIAL
    if (st.st_size > (1 << 20)) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    *file = std::make_unique<PosixReadableFile>(fd, InfoFrom(st));
    return Status::Ok();
  }

  Status CheckWritable(const std::string& path) override {
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return Errno();
    return Status::Ok();
  }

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

  Status CreateTemporary(const std::string& dir, std::unique_ptr<WritableFile>* file) override {
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string path = dir;
      path.append(kTempPrefix);
      path.append(RandomSuffix());
      path.append(kTempSuffix);
      int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
      if (fd < 0) {
        if (errno == EEXIST) continue;
        return Errno();
      }
      // The lock tells a later job that this file is in use. Should a cleaner
      // have removed the name between open and lock, start again.
      struct stat st {};
      if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &st) != 0 || st.st_nlink == 0) {
        ::close(fd);
        continue;
      }
      *file = std::make_unique<PosixWritableFile>(fd, path, st);
      return Status::Ok();
    }
    return Status::FromErrno(EEXIST);
  }

  Status Rename(const std::string& from, const std::string& to) override {
    if (::rename(from.c_str(), to.c_str()) != 0) return Errno();
    return Status::Ok();
  }

  Status Remove(const std::string& path) override {
    if (::unlink(path.c_str()) != 0) return Errno();
    return Status::Ok();
  }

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

  bool RemoveStaleTemporary(const std::string& path) override {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st {};
    bool removed = false;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      removed = ::unlink(path.c_str()) == 0;
    }
    ::close(fd);
    return removed;
  }
};

}  // namespace

std::string Status::message() const {
  if (code_ == 0) return "OK";
  if (code_ < 0) return "Unknown error";
  char buffer[256];
  // The GNU strerror_r returns the text, which may not be in `buffer`.
  return std::string(::strerror_r(code_, buffer, sizeof buffer));
}

FileSystem* DefaultFileSystem() {
  static PosixFileSystem fs;
  return &fs;
}

bool IsTemporaryName(std::string_view name) {
  if (!name.starts_with(kTempPrefix) || !name.ends_with(kTempSuffix)) return false;
  if (name.size() != kTempPrefix.size() + kTempRandomLength + kTempSuffix.size()) return false;
  std::string_view middle = name.substr(kTempPrefix.size(), kTempRandomLength);
  return middle.find_first_not_of(kTempAlphabet) == std::string_view::npos;
}

}  // namespace quorvel
