#include "platform/standard_descriptors.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

bool isDevNull(int fd) {
  struct stat st {}, null {};
  return ::fstat(fd, &st) == 0 && ::stat("/dev/null", &null) == 0 && st.st_rdev == null.st_rdev &&
         S_ISCHR(st.st_mode);
}

// In a child with the given standard descriptors closed: afterwards every one
// is open, the closed ones on /dev/null with the right direction, the open
// ones untouched, and the next descriptor opened lands above 2.
TEST(StandardDescriptorsTest, ClosedOnesAreOpenedOnDevNull) {
  const int closedSets[][3] = {{1, 1, 1}, {0, 1, 1}, {1, 0, 0}, {0, 0, 1}, {0, 0, 0}};
  for (const auto& closed : closedSets) {
    SCOPED_TRACE(testing::Message() << closed[0] << closed[1] << closed[2]);
    int keep[2];
    ASSERT_EQ(::pipe(keep), 0);  // an open descriptor whose identity can be checked
    pid_t pid = ::fork();
    if (pid == 0) {
      for (int fd = 0; fd <= 2; ++fd) {
        if (closed[fd]) {
          ::close(fd);
        } else {
          ::dup2(keep[fd == 0 ? 0 : 1], fd);
        }
      }
      if (!openClosedStandardDescriptors()) ::_exit(10);
      for (int fd = 0; fd <= 2; ++fd) {
        if (closed[fd]) {
          if (!isDevNull(fd)) ::_exit(20 + fd);
          const int mode = ::fcntl(fd, F_GETFL) & O_ACCMODE;
          if (mode != (fd == 0 ? O_RDONLY : O_WRONLY)) ::_exit(30 + fd);
        } else {
          struct stat st {};
          if (::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) ::_exit(40 + fd);
        }
      }
      int next[2];
      if (::pipe(next) != 0 || next[0] <= 2) ::_exit(50);
      ::_exit(0);
    }
    ::close(keep[0]);
    ::close(keep[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

}  // namespace
}  // namespace quorvel
