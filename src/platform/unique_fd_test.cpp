/*
 * Follows real descriptors through moves, release and reset, asking the kernel each time whether
 * the number is still open.
 */
#include "platform/unique_fd.h"

#include <fcntl.h>
#include <unistd.h>

#include <utility>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// F_GETFD only reads flags. It tells about the number, not the file behind it, so check before
// another open can reuse the number.
bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(UniqueFd, ClosesOnceWhateverPathItTakes) {
  int raw = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(raw, 0);
  {
    UniqueFd first(raw);
    UniqueFd second(std::move(first));
    EXPECT_FALSE(first.valid());  // NOLINT(bugprone-use-after-move): moved-from is empty by contract
    EXPECT_EQ(second.get(), raw);
    UniqueFd third;
    third = std::move(second);
    EXPECT_TRUE(isOpen(raw));
  }
  // Of the three owners gone by now only `third` still held `raw`; the other two held -1, for
  // which reset() closes nothing.
  EXPECT_FALSE(isOpen(raw));

  int other = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  UniqueFd kept(other);
  EXPECT_EQ(kept.release(), other);
  EXPECT_FALSE(kept.valid());
  EXPECT_EQ(kept.reset(), 0);  // holds nothing: nothing closed
  EXPECT_TRUE(isOpen(other));
  ::close(other);
}

TEST(UniqueFd, AssigningClosesWhatWasHeld) {
  int a = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  int b = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  UniqueFd held(a);
  // The temporary is left holding -1, so its destructor does not close `b`.
  held = UniqueFd(b);
  EXPECT_FALSE(isOpen(a));
  EXPECT_EQ(held.get(), b);
  EXPECT_EQ(held.reset(), 0);
  EXPECT_FALSE(isOpen(b));
}

}  // namespace
}  // namespace quorvel
