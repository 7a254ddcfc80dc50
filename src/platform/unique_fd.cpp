#include "platform/unique_fd.h"

#include <unistd.h>

#include <cerrno>

namespace quorvel {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    reset();
    fd_ = other.release();
  }
  return *this;
}

int UniqueFd::release() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

int UniqueFd::reset() {
  if (fd_ < 0) return 0;
  int fd = release();
  // Linux has closed the descriptor even when close reports EINTR.
  if (::close(fd) != 0 && errno != EINTR) return errno;
  return 0;
}

}  // namespace quorvel
