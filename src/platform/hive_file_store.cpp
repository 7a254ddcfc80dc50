#include "platform/hive_file_store.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "platform/regedit_text.h"

namespace quorvel {
namespace {

// At most this many unreadable files are kept aside: ".corrupt", ".corrupt.2", ...
constexpr int kMaxCorruptCopies = 100;

// The home folder: $HOME, else the user's entry in the password database;
// empty when neither names one.
std::string homeFolder() {
  const char* home = std::getenv("HOME");
  if (home && *home) return home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::string buffer(size > 0 ? static_cast<size_t>(size) : 16384, '\0');
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return {};
  if (!found->pw_dir || *found->pw_dir != '/') return {};
  return found->pw_dir;
}

}  // namespace

Result<std::string> FileHiveStore::target() {
  if (path_.empty()) {
    return Status::Error(Status::kInvalid, "no settings file: HOME is not set and the user has no home folder");
  }
  std::string real;
  if (Status resolved = fs_->RealPath(path_, &real); !resolved.ok()) {
    // Stat describes a dangling symlink by the link itself: the link would
    // be replaced, and it has no target to write. A file that another
    // process created since is no symlink, and is simply there now.
    FileInfo link;
    if (resolved.code() == ENOENT && fs_->Stat(path_, &link).ok() && link.isSymlink) {
      return Status::Error(Status::kInvalid, "the settings file " + path_ + " is a symlink to a missing file");
    }
    return path_;  // missing (created on writing), or an error that reading reports
  }
  FileInfo info;
  if (fs_->Stat(real, &info).ok() && !info.isRegular) {
    return Status::Error(Status::kInvalid, "the settings file " + path_ + " is not a regular file");
  }
  return real;
}

Status FileHiveStore::checkPath() { return target().status(); }

// A missing file is empty text, which parses as an empty hive.
Result<std::string> FileHiveStore::readText(const std::string& file) {
  std::unique_ptr<ReadableFile> opened;
  Status s = fs_->OpenStream(file, &opened);
  if (s.code() == ENOENT) return std::string();
  if (s.ok() && !opened->info().isRegular) {
    return Status::Error(Status::kInvalid, "the settings file " + path_ + " is not a regular file");
  }
  std::string text;
  if (s.ok()) s = readToEnd(*opened, &text);
  if (!s.ok()) return s.withContext("cannot read " + file);
  return text;
}

// Moves an unparsable file aside under the first free numbered name, so that
// an earlier one is kept.
Status FileHiveStore::moveAside(const std::string& file) {
  for (int n = 1; n <= kMaxCorruptCopies; ++n) {
    std::string aside = file + ".corrupt" + (n == 1 ? std::string() : "." + std::to_string(n));
    FileInfo taken;
    if (fs_->Stat(aside, &taken).ok()) continue;
    Status moved = fs_->Rename(file, aside);
    if (!moved.ok()) return moved.withContext("cannot move the unreadable file aside " + file);
    return Status::Ok();
  }
  return Status::FromErrno(EEXIST).withContext("cannot move the unreadable file aside " + file);
}

// Reads and parses the file; a file that does not parse is moved aside.
// Must run under the lock.
Result<Hive> FileHiveStore::readLocked(const std::string& file) {
  Result<std::string> text = readText(file);
  if (!text.ok()) return text.status();
  Result<Hive> parsed = parseHive(text.value());
  if (parsed.ok()) return parsed;
  if (Status moved = moveAside(file); !moved.ok()) return moved;
  // A symlink to the file would now dangle, and such a path is not written:
  // an empty hive takes the file's place.
  if (file != path_) replaceFileWhole(*fs_, file, serializeHive(Hive()));
  return Hive();
}

Result<Hive> FileHiveStore::read() {
  Result<std::string> file = target();
  if (!file.ok()) return file.status();
  Result<std::string> text = readText(file.value());
  if (!text.ok()) return text.status();
  Result<Hive> parsed = parseHive(text.value());
  if (parsed.ok()) return parsed;
  // Look again under the lock: another process may just have replaced it.
  std::unique_ptr<FileLock> lock;
  if (!fs_->LockFile(file.value() + ".lock", &lock).ok()) return Hive();
  Result<Hive> again = readLocked(file.value());
  return again.ok() ? again : Result<Hive>(Hive());
}

Status FileHiveStore::update(const std::vector<HiveChange>& changes) {
  Result<std::string> file = target();
  if (!file.ok()) return file.status();
  const std::string& path = file.value();
  makeParentFolders(*fs_, path);
  std::unique_ptr<FileLock> lock;
  if (Status locked = fs_->LockFile(path + ".lock", &lock); !locked.ok()) return locked;
  Result<Hive> current = readLocked(path);
  if (!current.ok()) return current.status();
  Hive hive = std::move(current.value());
  for (const HiveChange& change : changes) {
    Status status = applyChange(hive, change);
    if (!status.ok()) return Status::Error(status.code(), status.message() + " in " + path);
  }
  return replaceFileWhole(*fs_, path, serializeHive(hive));
}

std::string FileHiveStore::defaultPath() {
  const char* named = std::getenv("QUORVEL_REGISTRY");
  if (named && *named) return named;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && *config == '/') return std::string(config) + "/quorvel/registry.reg";
  std::string home = homeFolder();
  if (home.empty()) return {};  // never the current folder
  return home + "/.config/quorvel/registry.reg";
}

}  // namespace quorvel
