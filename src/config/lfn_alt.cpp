/*
 * Rebuilds a path from its last component back to its first, asking the file system at each step
 * whether the entry exists.
 */
#include "config/lfn_alt.h"

#include <sys/stat.h>

#include "platform/paths.h"

namespace quorvel {

std::string longNameOf(const std::string& path) {
  struct stat info;
  // lstat does not follow a final symbolic link, so a dangling link still has a name.
  if (::lstat(path.c_str(), &info) != 0) return std::string();
  return FileNamePart(path);
}

std::string longPathOf(const std::string& path) {
  std::string rest = path;
  std::string result;
  size_t slash;
  while ((slash = rest.rfind(kPathSeparator)) != std::string::npos) {
    std::string name = longNameOf(rest);
    if (name.empty()) name = FileNamePart(rest);
    result = std::string(kPathSeparator) + name + result;
    rest.erase(slash);
  }
  return rest + result;
}

}  // namespace quorvel
