// A pseudo-terminal for the console program's tests: its slave end stands
// for the terminal a user types at and reads from.
#ifndef QUORVEL_APP_PTY_TESTUTIL_H_
#define QUORVEL_APP_PTY_TESTUTIL_H_

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

namespace quorvel::testing {

class Pty {
 public:
  Pty() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    ::grantpt(master_);
    ::unlockpt(master_);
    slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
  }
  ~Pty() {
    ::close(slave_);
    ::close(master_);
  }
  int slave() const { return slave_; }
  void type(const std::string& text) { EXPECT_EQ(::write(master_, text.data(), text.size()), ssize_t(text.size())); }
  // What the program wrote to the terminal so far.
  std::string written() {
    std::string text;
    char buffer[4096];
    pollfd ready = {master_, POLLIN, 0};
    while (::poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN)) {
      ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, static_cast<size_t>(n));
    }
    return text;
  }

 private:
  int master_ = -1, slave_ = -1;
};

}  // namespace quorvel::testing

#endif  // QUORVEL_APP_PTY_TESTUTIL_H_
