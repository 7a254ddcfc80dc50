// A hive kept in one REGEDIT4 file that several processes may share.
//
// Every change is written as a whole new file (temporary file, then rename)
// under an advisory lock on "<file>.lock", after reading the file again and
// applying only this process's changes to it, so that what another process
// wrote meanwhile survives. A file that cannot be parsed is moved aside (its
// name + ".corrupt") and reads as an empty hive. A missing file reads as an
// empty hive; its folder is created on writing. Every file access goes
// through a FileSystem, so that tests can make any step fail.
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

  /// $QUORVEL_REGISTRY, else ${XDG_CONFIG_HOME:-$HOME/.config}/quorvel/registry.reg.
  static std::string defaultPath();

 private:
  Result<std::string> readText();
  Result<Hive> readLocked();

  std::string path_;
  FileSystem* fs_;
};

}  // namespace quorvel

#endif  // QUORVEL_PLATFORM_HIVE_FILE_STORE_H_
