#include "platform/hive_file_store.h"

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "platform/regedit_text.h"

namespace quorvel {

// A missing file is empty text, which parses as an empty hive.
Result<std::string> FileHiveStore::readText() {
  Result<std::string> text = readWholeFile(*fs_, path_);
  if (text.ok()) return text;
  if (text.status().code() == ENOENT) return std::string();
  return text.status().withContext("cannot read " + path_);
}

// Reads and parses the file; a file that does not parse is moved aside.
// Must run under the lock.
Result<Hive> FileHiveStore::readLocked() {
  Result<std::string> text = readText();
  if (!text.ok()) return text.status();
  Result<Hive> parsed = parseHive(text.value());
  if (parsed.ok()) return parsed;
  Status moved = fs_->Rename(path_, path_ + ".corrupt");
  if (!moved.ok()) return moved.withContext("cannot move the unreadable file aside " + path_);
  return Hive();
}

Result<Hive> FileHiveStore::read() {
  Result<std::string> text = readText();
  if (!text.ok()) return text.status();
  Result<Hive> parsed = parseHive(text.value());
  if (parsed.ok()) return parsed;
  // Look again under the lock: another process may just have replaced it.
  std::unique_ptr<FileLock> lock;
  if (!fs_->LockFile(path_ + ".lock", &lock).ok()) return Hive();
  Result<Hive> again = readLocked();
  return again.ok() ? again : Result<Hive>(Hive());
}

Status FileHiveStore::update(const std::vector<HiveChange>& changes) {
  makeParentFolders(*fs_, path_);
  std::unique_ptr<FileLock> lock;
  if (Status locked = fs_->LockFile(path_ + ".lock", &lock); !locked.ok()) return locked;
  Result<Hive> current = readLocked();
  if (!current.ok()) return current.status();
  Hive hive = std::move(current.value());
  for (const HiveChange& change : changes) {
    Status status = applyChange(hive, change);
    if (!status.ok()) return Status::Error(status.code(), status.message() + " in " + path_);
  }
  return replaceFileWhole(*fs_, path_, serializeHive(hive));
}

std::string FileHiveStore::defaultPath() {
  const char* named = std::getenv("QUORVEL_REGISTRY");
  if (named && *named) return named;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  if (config && *config == '/') {
    base = config;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home && *home ? home : ".") + "/.config";
  }
  return base + "/quorvel/registry.reg";
}

}  // namespace quorvel
