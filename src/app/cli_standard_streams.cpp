/*
 * Moves bytes through raw descriptors and brings out write errors that stdio's buffer would hide.
 * printToStdout ends in stdoutWriteError, which flushes. FdInput and FdOutput consult a stop flag
 * they do not own before repeating an interrupted call.
 */
#include "app/cli_standard_streams.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/standard_descriptors.h"

namespace quorvel::cli {

int stdoutWriteError(int seen) {
  errno = 0;
  // ferror stays set after an earlier failed write even if this flush succeeds; errno may then
  // still be 0, and seen supplies the reason.
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return 0;
  return errno != 0 ? errno : seen != 0 ? seen : EIO;
}

int printToStdout(const std::string& text) {
  errno = 0;
  std::fputs(text.c_str(), stdout);
  const int seen = errno;
  // A closed standard output reads as /dev/null (openClosedStandardDescriptors).
  if (wasClosedAtStart(STDOUT_FILENO)) return EBADF;
  return stdoutWriteError(seen);
}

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
      // A write that returns 0 sets no errno, so ENOSPC is reported for it.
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

// Device and inode together identify a file, so two descriptors on the same file give equal
// results.
std::optional<FileId> regularFileAt(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

}  // namespace quorvel::cli
