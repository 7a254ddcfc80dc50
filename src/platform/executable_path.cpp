#include "platform/executable_path.h"

#include <unistd.h>

#include <vector>

namespace quorvel {

std::string executablePath() {
  std::vector<char> buffer(256);
  while (true) {
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return std::string();
    if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<size_t>(n));
    buffer.resize(buffer.size() * 2);  // the name may have been cut: try again with more room
  }
}

}  // namespace quorvel
