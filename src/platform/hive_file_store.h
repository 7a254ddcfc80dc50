// A hive kept in one REGEDIT4 file that several processes may share.
//
// Every change is written as a whole new file (temporary file, then rename)
// under an advisory lock on "<file>.lock" (never followed when it is a
// symlink), after reading the file again and applying only this process's
// changes to it, so that what another process wrote meanwhile survives. A
// file that cannot be parsed is moved aside (its name + ".corrupt", then
// ".corrupt.2" and so on, so that none is lost) and reads as an empty hive.
// A missing file reads as an empty hive; its folder is created on writing.
// A symlink is followed: its target is read and replaced, the link stays. A
// path that exists and is not a regular file (a device, a FIFO, a folder)
// or is a dangling symlink is neither read nor replaced: both fail. Every
// file access goes through a FileSystem, so that tests can make any step
// fail.
#ifndef QUORVEL_PLATFORM_HIVE_FILE_STORE_H_
#define QUORVEL_PLATFORM_HIVE_FILE_STORE_H_

#include <string>
#include <utility>
#include <vector>

#include "platform/file_system.h"
#include "platform/hive.h"
#include "platform/status.h"

namespace quorvel {

class FileHiveStore : public HiveStore {
 public:
  explicit FileHiveStore(std::string path, FileSystem* fs = DefaultFileSystem())
      : path_(std::move(path)), fs_(fs) {}
  Result<Hive> read() override;
  Status update(const std::vector<HiveChange>& changes) override;
  const std::string& path() const { return path_; }
  /// Ok when the path may be read and replaced; else why not (see above).
  Status checkPath();

  /// $QUORVEL_REGISTRY, else ${XDG_CONFIG_HOME:-$HOME/.config}/quorvel/registry.reg,
  /// where a missing HOME is taken from the password database. Empty when
  /// there is no home folder at all: such a store fails every access.
  static std::string defaultPath();

 private:
  // The file to read and replace: the path, or where its symlink leads.
  Result<std::string> target();
  Result<std::string> readText(const std::string& file);
  Status moveAside(const std::string& file);
  Result<Hive> readLocked(const std::string& file);

  std::string path_;
  FileSystem* fs_;
};

}  // namespace quorvel

#endif  // QUORVEL_PLATFORM_HIVE_FILE_STORE_H_
