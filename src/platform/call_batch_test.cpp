#include "platform/call_batch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_system_testutil.h"

namespace quorvel {
namespace {

bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

// Each case runs through the kernel's ring (where this kernel has one) and
// a call at a time; the outcomes must be the same.
class CallBatchTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { CallBatch::setTogether(GetParam()); }
  void TearDown() override { CallBatch::setTogether(true); }

  int openFile(const std::string& name) { return ::open((dir_ / name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600); }
  bool exists(const std::string& name) {
    struct stat st {};
    return ::stat((dir_ / name).c_str(), &st) == 0;
  }

  testing::ScratchDir dir_;
};

TEST_P(CallBatchTest, LinksRenamesAndClosesTellEachOutcome) {
  const int dir = ::open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dir, 0);
  dir_.Write("a", "a");
  dir_.Write("taken", "t");
  CallBatch batch;
  // Links, renames and looks that succeed or fail each on its own.
  struct statx seen {
  }, none{};
  batch.linkAt(dir, "a", dir, "a2", 0);
  batch.linkAt(dir, "a", dir, "taken", 0);
  batch.renameAt(dir, "missing", dir, "d");
  batch.renameAt(dir, "taken", dir, "t2");
  batch.statAt(dir, "a", AT_SYMLINK_NOFOLLOW, &seen);
  batch.statAt(dir, "nothing", 0, &none);
  EXPECT_EQ(batch.run(), (std::vector<int>{0, EEXIST, ENOENT, 0, 0, ENOENT}));
  struct stat a {};
  ASSERT_EQ(::stat((dir_ / "a").c_str(), &a), 0);
  EXPECT_EQ(seen.stx_ino, a.st_ino);
  EXPECT_EQ(seen.stx_size, 1u);
  EXPECT_TRUE(batch.empty());
  EXPECT_EQ(dir_.Read("a2"), "a");
  EXPECT_EQ(dir_.Read("t2"), "t");
  EXPECT_FALSE(exists("taken"));
  EXPECT_FALSE(exists("d"));

  // More closes than the ring holds at once.
  std::vector<int> fds;
  for (int i = 0; i < 300; ++i) fds.push_back(openFile("f" + std::to_string(i)));
  for (int fd : fds) {
    ASSERT_GE(fd, 0);
    batch.close(fd);
  }
  EXPECT_EQ(batch.run(), std::vector<int>(fds.size(), 0));
  for (int fd : fds) EXPECT_FALSE(isOpen(fd)) << fd;

  // What the batch holds when it goes is made then.
  const int last = openFile("last");
  {
    CallBatch dropped;
    dropped.close(last);
  }
  EXPECT_FALSE(isOpen(last));
  ::close(dir);
}

INSTANTIATE_TEST_SUITE_P(Ways, CallBatchTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return std::string(param.param ? "InOneTrip" : "OneByOne");
                         });

}  // namespace
}  // namespace quorvel
