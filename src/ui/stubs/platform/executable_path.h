// TEMPORARY stand-in until the executable path lands.
#pragma once
#include <unistd.h>
#include <string>
namespace quorvel {
inline std::string executablePath() {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
  // readlink writes no terminating zero, so the length must come from n; a failure, -1, gives an
  // empty string.
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}
inline std::string folderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  // Keeps the slash: "/opt/q/app" gives "/opt/q/".
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}
}  // namespace quorvel
