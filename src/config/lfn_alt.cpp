#include "config/lfn_alt.h"

#include <sys/stat.h>

namespace quorvel {

namespace {
constexpr char kSeparator = '/';
}

std::string longNameOf(const std::string& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) return std::string();
  size_t slash = path.rfind(kSeparator);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string longPathOf(const std::string& path) {
  std::string rest = path;
  std::string result;
  size_t slash;
  while ((slash = rest.rfind(kSeparator)) != std::string::npos) {
    std::string name = longNameOf(rest);
    if (name.empty()) name = rest.substr(slash + 1);
    result = kSeparator + name + result;
    rest.erase(slash);
  }
  return rest + result;
}

}  // namespace quorvel
