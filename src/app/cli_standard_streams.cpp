#include "app/cli_standard_streams.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quorvel::cli {

Status FdInput::Read(char* buffer, size_t size, size_t* got) {
  for (;;) {
    ssize_t n = ::read(fd_, buffer, size);
    if (n >= 0) {
      *got = static_cast<size_t>(n);
      return Status::Ok();
    }
    if (errno != EINTR || stop_->load()) return Status::FromErrno(errno);
  }
}

size_t FdOutput::Write(const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd_, data + done, size - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR && !stop_->load()) {
      continue;
    } else {
      error_ = n < 0 ? errno : ENOSPC;
      break;
    }
  }
  return done;
}

bool isRegularFile(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<FileId> regularFileAt(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

}  // namespace quorvel::cli
