/*
 * Stands in for the real file system in tests, so that chosen operations fail or misbehave, and
 * adds helpers for scratch folders, sockets and running as another user. For opens, creates,
 * renames and write checks, FaultyFileSystem asks Hits with that operation's counter, then returns
 * the configured errno or goes on to the real object. Files that are hit come back in a wrapper
 * that can fail partway through the data. A save folder refers back to its file system, so both
 * use the same counters.
 */
#include "platform/file_system_testutil.h"

#include <grp.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quorvel::testing {
namespace {

// Keeps its own copy of the faults: changing them on the file system later does not affect a file
// already open.
class FaultyReadable : public ReadableFile {
 public:
  // Reads info through real_, not the moved-from parameter; this relies on real_ being declared
  // before info_.
  FaultyReadable(std::unique_ptr<ReadableFile> real, const Faults& faults)
      : real_(std::move(real)), faults_(faults), info_(real_->info()) {
    // With size 0, a caller must read until *got is 0 instead of relying on the size.
    if (faults_.readInPiecesOf != 0) info_.size = 0;
  }
  Status Read(char* buffer, size_t size, size_t* got) override {
    if (faults_.readInPiecesOf != 0) size = std::min(size, faults_.readInPiecesOf);
    // Bytes before readFailAt are still delivered. With readFailAt 10 and reads of 8, the first
    // gives 8, the second is cut to 2 and the third fails with *got 0. A file that ends earlier
    // never reaches the error.
    if (faults_.readErrno != 0 && read_ + size > faults_.readFailAt) {
      if (read_ >= faults_.readFailAt) {
        *got = 0;
        return Status::FromErrno(faults_.readErrno);
      }
      size = static_cast<size_t>(faults_.readFailAt - read_);
    }
    Status s = real_->Read(buffer, size, got);
    // Counts bytes delivered, not bytes asked for, so a short read does not bring the failure
    // forward.
    read_ += *got;
    // Gets the running total, also at the end of the file, where it no longer grows; an injected
    // error returns before this.
    if (faults_.onRead) faults_.onRead(read_);
    return s;
  }
  const FileInfo& info() const override { return info_; }
  int descriptor() const override { return real_->descriptor(); }

 private:
  std::unique_ptr<ReadableFile> real_;
  Faults faults_;
  FileInfo info_;
  uint64_t read_ = 0;
};

// SyncInBackground and SyncsByDescriptor keep their defaults, so callers are told not to batch the
// sync and it goes through Sync, where syncErrno applies.
class FaultyWritable : public WritableFile {
 public:
  FaultyWritable(std::unique_ptr<WritableFile> real, const Faults& faults) : real_(std::move(real)), faults_(faults) {}
  const std::string& path() const override { return real_->path(); }
  int descriptor() const override { return real_->descriptor(); }
  Status Write(const char* data, size_t size) override {
    // Leaves a partly written file behind, as a full disk would. With writeFailAt 10 and writes of
    // 8, the second write stores 2 bytes and fails; later ones store nothing and fail again.
    if (faults_.writeErrno != 0 && written_ + size > faults_.writeFailAt) {
      size_t part = written_ < faults_.writeFailAt ? static_cast<size_t>(faults_.writeFailAt - written_) : 0;
      real_->Write(data, part);
      written_ += part;
      return Status::FromErrno(faults_.writeErrno);
    }
    written_ += size;
    return real_->Write(data, size);
  }
  Status CopyAttributes(const FileInfo& original) override {
    if (faults_.attributesErrno != 0) return Status::FromErrno(faults_.attributesErrno);
    return real_->CopyAttributes(original);
  }
  Status SetModified(const FileTime& time) override { return real_->SetModified(time); }
  void StartWriteback() override { real_->StartWriteback(); }
  Status Sync() override {
    if (faults_.syncErrno != 0) return Status::FromErrno(faults_.syncErrno);
    return real_->Sync();
  }
  uint64_t device() const override { return real_->device(); }
  Status Close() override { return real_->Close(); }
  int ReleaseDescriptor() override { return real_->ReleaseDescriptor(); }

 private:
  std::unique_ptr<WritableFile> real_;
  Faults faults_;
  uint64_t written_ = 0;
};

}  // namespace

// Holds a reference, so the FaultyFileSystem must outlive it. Commit reads the faults at each
// call, so a test may change them after opening the folder.
class FaultySaveFolder : public SaveFolder {
 public:
  FaultySaveFolder(std::unique_ptr<SaveFolder> real, FaultyFileSystem& fs) : real_(std::move(real)), fs_(fs) {}
  const std::string& path() const override { return real_->path(); }
  Status OpenForReading(const std::string& name, bool followSymlink, std::unique_ptr<ReadableFile>* file) override {
    std::unique_ptr<ReadableFile> real;
    // A failed real open returns before Hits is asked, and openErrno plays no part here.
    Status s = real_->OpenForReading(name, followSymlink, &real);
    if (!s.ok()) return s;
    *file = fs_.WrapReadable(fs_.Hits(fs_.opens), std::move(real));
    return s;
  }
  Status CreateTemporary(std::unique_ptr<WritableFile>* file, uint32_t mode) override {
    return fs_.Create([&](std::unique_ptr<WritableFile>* real) { return real_->CreateTemporary(real, mode); }, file);
  }
  Status Commit(WritableFile& temp, const std::string& name, const SaveCheck& check) override {
    // Hits stands first so that it is asked even when no errno is set. An injected failure leaves
    // the temporary file untouched, for the caller to discard.
    if (fs_.Hits(fs_.renames) && fs_.faults.renameErrno != 0) return Status::FromErrno(fs_.faults.renameErrno);
    // Runs before every commit that gets this far, whether hit or not, so a test can change the
    // target at the last moment.
    if (fs_.faults.beforeCommit) fs_.faults.beforeCommit();
    return real_->Commit(temp, name, check);
  }
  void Discard(WritableFile& temp) override { real_->Discard(temp); }

 private:
  std::unique_ptr<SaveFolder> real_;
  FaultyFileSystem& fs_;
};

Status FaultyFileSystem::OpenSaveFolder(const std::string& dir, std::unique_ptr<SaveFolder>* folder) {
  std::unique_ptr<SaveFolder> real;
  // Opens the POSIX folder directly instead of through real_, to pass these options; they are
  // fixed from here on.
  Status s = openPosixSaveFolder(
      dir, {.unnamedTemporaries = !faults.noUnnamedTemporaries, .beforeRename = faults.beforeRename}, &real);
  if (!s.ok()) return s;
  *folder = std::make_unique<FaultySaveFolder>(std::move(real), *this);
  return s;
}

std::unique_ptr<ReadableFile> FaultyFileSystem::WrapReadable(bool hit, std::unique_ptr<ReadableFile> real) {
  if (!hit) return real;
  return std::make_unique<FaultyReadable>(std::move(real), faults);
}

Status FaultyFileSystem::LinkStat(const std::string& path, FileInfo* info) {
  Status s = real_->LinkStat(path, info);
  // Lets a test give a symlink another owner without chown. The path must be spelled exactly as in
  // linkOwners.
  if (auto it = faults.linkOwners.find(path); s.ok() && info->isSymlink && it != faults.linkOwners.end()) {
    info->owner = it->second;
  }
  return s;
}

Status FaultyFileSystem::OpenForReading(const std::string& path, std::unique_ptr<ReadableFile>* file) {
  std::unique_ptr<ReadableFile> real;
  Status s = real_->OpenForReading(path, &real);
  if (!s.ok()) return s;
  *file = WrapReadable(Hits(opens), std::move(real));
  return s;
}

Status FaultyFileSystem::OpenStream(const std::string& path, std::unique_ptr<ReadableFile>* file) {
  // Asked before the real open, unlike in OpenForReading, so openErrno is returned even for a path
  // that does not exist.
  bool hit = Hits(opens);
  if (hit && faults.openErrno != 0) return Status::FromErrno(faults.openErrno);
  std::unique_ptr<ReadableFile> real;
  Status s = real_->OpenStream(path, &real);
  if (!s.ok()) return s;
  *file = WrapReadable(hit, std::move(real));
  return s;
}

// The common way for scratch files, files written in place and save temporaries, which therefore
// share the creates counter. An injected createErrno returns before anything is made on disk.
Status FaultyFileSystem::Create(const std::function<Status(std::unique_ptr<WritableFile>*)>& create,
                                std::unique_ptr<WritableFile>* file) {
  bool hit = Hits(creates);
  if (hit && faults.createErrno != 0) return Status::FromErrno(faults.createErrno);
  std::unique_ptr<WritableFile> real;
  Status s = create(&real);
  if (!s.ok()) return s;
  *file = hit ? std::make_unique<FaultyWritable>(std::move(real), faults) : std::move(real);
  return s;
}

Status FaultyFileSystem::CreateScratchFile(const std::string& dir, std::unique_ptr<WritableFile>* file) {
  return Create([&](std::unique_ptr<WritableFile>* real) { return real_->CreateScratchFile(dir, real); }, file);
}

Status FaultyFileSystem::OpenForWriting(const std::string& path, std::unique_ptr<WritableFile>* file) {
  return Create([&](std::unique_ptr<WritableFile>* real) { return real_->OpenForWriting(path, real); }, file);
}

Status FaultyFileSystem::LockFile(const std::string& path, std::unique_ptr<FileLock>* lock) {
  // Not counted: every lock fails while lockErrno is set.
  if (faults.lockErrno != 0) return Status::FromErrno(faults.lockErrno).withContext("cannot lock " + path);
  return real_->LockFile(path, lock);
}

Status FaultyFileSystem::Rename(const std::string& from, const std::string& to) {
  if (Hits(renames) && faults.renameErrno != 0) return Status::FromErrno(faults.renameErrno);
  return real_->Rename(from, to);
}

Status FaultyFileSystem::CheckWritable(const std::string& path) {
  if (Hits(checks) && faults.checkWritableErrno != 0) return Status::FromErrno(faults.checkWritableErrno);
  return real_->CheckWritable(path);
}

std::string builtProgram(const std::string& name) {
  const char* dir = std::getenv("QUORVEL_BUILD_DIR");
  // The environment variable wins over the built-in folder; an empty value counts as unset.
  return std::string(dir != nullptr && *dir != '\0' ? dir : QUORVEL_BUILD_DIR) + "/" + name;
}

// Shares the checks counter and errno with CheckWritable, so the fault applies whichever of the
// two is called.
Status FaultyFileSystem::CheckWritableHeld(const std::string& path, const FileInfo& held, const UserIdentity& user) {
  if (Hits(checks) && faults.checkWritableErrno != 0) return Status::FromErrno(faults.checkWritableErrno);
  return real_->CheckWritableHeld(path, held, user);
}

int makeSocket(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Equal length is refused too, because the terminating null needs a place; the zeroed address
  // supplies it.
  if (path.size() >= sizeof(address.sun_path)) return ENAMETOOLONG;
  std::copy(path.begin(), path.end(), address.sun_path);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return errno;
  // Keeps errno before close can change it. The socket's name stays in the folder after the close.
  const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 ? 0 : errno;
  ::close(fd);
  return bound;
}

ScratchDir::ScratchDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/quorvel-test-XXXXXX";
  // mkdtemp fills in the X's in place, so pattern then holds the real name.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern + "/";
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // Make everything removable first: tests take rights away.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // is_directory follows symlinks, so links are excluded to keep rights outside the scratch
    // folder unchanged. The rights are added before the iterator steps into the folder.
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    }
  }
  std::filesystem::remove_all(path_, ec);
}

void ScratchDir::Write(const std::string& relative, const std::string& content) const {
  std::filesystem::path p(path_ + relative);
  std::filesystem::create_directories(p.parent_path());
  WriteFile(p.string(), content);
}

std::string ScratchDir::Read(const std::string& relative) const { return ReadFile(path_ + relative); }

void ScratchDir::MakeDir(const std::string& relative) const { std::filesystem::create_directories(path_ + relative); }

// Folders end in a slash, symlinks to folders do not: a file a.txt in sub gives "sub/" and
// "sub/a.txt". Sorted, since the iteration order is unspecified.
std::vector<std::string> ScratchDir::Tree() const {
  std::vector<std::string> names;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::string rel = it->path().lexically_relative(std::filesystem::path(path_)).string();
    if (it->is_directory(ec) && !it->is_symlink(ec)) rel += "/";
    names.push_back(rel);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The body runs in a forked child, so only its bool comes back; variables it sets are lost to the
// caller. Without root it runs as the current user.
bool RunAsNobody(const std::function<bool()>& body) {
  pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // The user ID goes last: once it is given up, the process may no longer change its groups.
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      ::_exit(3);
    }
    ::_exit(body() ? 0 : 1);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return false;
  // A child killed by a signal counts as false.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A file that cannot be opened reads as empty, with no error.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace quorvel::testing

namespace quorvel {

Result<FileTime> getFileDate(const std::string& path) {
  FileTime time;
  Status s = DefaultFileSystem()->GetModified(path, &time);
  if (!s.ok()) return s;
  return time;
}

Status setFileDate(const std::string& path, const FileTime& time) {
  return DefaultFileSystem()->SetModified(path, time);
}

}  // namespace quorvel
