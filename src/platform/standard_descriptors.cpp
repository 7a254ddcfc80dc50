#include "platform/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace quorvel {
namespace {

bool closedAtStart[3] = {false, false, false};

}  // namespace

bool openClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    closedAtStart[fd] = true;
    // open takes the lowest free descriptor, which is `fd`: every lower one
    // is open by now. Input reads nothing; output is dropped.
    int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened < 0) return false;
    if (opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
  return true;
}

bool wasClosedAtStart(int fd) { return fd >= 0 && fd <= 2 && closedAtStart[fd]; }

}  // namespace quorvel
