#include "platform/file_system.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/file_search.h"
#include "platform/file_system_testutil.h"
#include "platform/posix_file.h"
#include "platform/unique_fd.h"

namespace quorvel {
namespace {

using testing::ScratchDir;

TEST(FileSystemTest, SameFileHasSameIdentity) {
  ScratchDir dir;
  dir.Write("a.txt", "x");
  ASSERT_EQ(::link((dir / "a.txt").c_str(), (dir / "hard.txt").c_str()), 0);
  ASSERT_EQ(::symlink("a.txt", (dir / "soft.txt").c_str()), 0);
  dir.Write("other.txt", "x");
  FileSystem& fs = *DefaultFileSystem();
  FileInfo a, hard, soft, other;
  ASSERT_TRUE(fs.Stat(dir / "a.txt", &a).ok());
  ASSERT_TRUE(fs.Stat(dir / "hard.txt", &hard).ok());
  ASSERT_TRUE(fs.Stat(dir / "soft.txt", &soft).ok());
  ASSERT_TRUE(fs.Stat(dir / "other.txt", &other).ok());
  EXPECT_EQ(a.id, hard.id);
  EXPECT_EQ(a.id, soft.id);
  EXPECT_NE(a.id, other.id);
}

// Listings are trusted for identities only on local file systems.
TEST(FileSystemTest, ProcIsNoLocalFileSystem) {
  UniqueFd proc(::open("/proc/self", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(proc.valid());
  EXPECT_FALSE(isLocalPosixFileSystem(proc.get()));
}

// The root folder is the root of a mount; a file made in a scratch folder
// is not.
TEST(FileSystemTest, MountRootsAreTold) {
  testing::ScratchDir dir;
  dir.Write("f", "x");
  const int root = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int file = ::open((dir / "f").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(root, 0);
  ASSERT_GE(file, 0);
  EXPECT_TRUE(isMountRoot(root));
  EXPECT_FALSE(isMountRoot(file));
  ::close(root);
  ::close(file);
}

TEST(FileSystemTest, FileDateKeepsNanoseconds) {
  ScratchDir dir;
  dir.Write("a.txt", "x");
  FileSystem& fs = *DefaultFileSystem();
  FileTime t{1234567890, 123456789};
  ASSERT_TRUE(fs.SetModified(dir / "a.txt", t).ok());
  FileTime back;
  ASSERT_TRUE(fs.GetModified(dir / "a.txt", &back).ok());
  EXPECT_EQ(back, t);
  EXPECT_EQ(fs.GetModified(dir / "missing", &back).code(), ENOENT);
  EXPECT_EQ(fs.SetModified(dir / "missing", t).code(), ENOENT);
}

TEST(FileSystemTest, OpenForReadingRefusesWhatIsNotARegularFile) {
  ScratchDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  dir.MakeDir("sub");
  std::unique_ptr<ReadableFile> file;
  EXPECT_EQ(DefaultFileSystem()->OpenForReading(dir / "fifo", &file).code(), EINVAL);  // and does not hang
  EXPECT_EQ(DefaultFileSystem()->OpenForReading(dir / "sub", &file).code(), EISDIR);
  Status missing = DefaultFileSystem()->OpenForReading(dir / "none", &file);
  EXPECT_EQ(missing.code(), ENOENT);
  EXPECT_EQ(missing.message(), "No such file or directory");
}

// As an unprivileged user (root drops to "nobody" in a child), a read-only
// file is reported as not writable.
TEST(FileSystemTest, CheckWritableRefusesReadOnlyFileForOrdinaryUser) {
  ScratchDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  dir.Write("ro.txt", "x");
  dir.Write("rw.txt", "x");
  ASSERT_EQ(::chmod((dir / "ro.txt").c_str(), 0444), 0);
  ASSERT_EQ(::chmod((dir / "rw.txt").c_str(), 0666), 0);
  EXPECT_TRUE(testing::RunAsNobody([&] {
    FileSystem& fs = *DefaultFileSystem();
    return fs.CheckWritable(dir / "ro.txt").code() == EACCES && fs.CheckWritable(dir / "rw.txt").ok();
  }));
}

// The check from the held fstat gives CheckWritable's answers without
// asking again: the owner by the owner's bit, anyone else as before. Then a
// file that a new file of the user's would take from its owner or its group
// is not to be replaced.
TEST(FileSystemTest, CheckWritableHeldAnswersAsCheckWritableAndKeepsOwners) {
  const bool root = ::geteuid() == 0;
  ScratchDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  dir.Write("theirs-ro.txt", "x");
  dir.Write("theirs-rw.txt", "x");
  ASSERT_EQ(::chmod((dir / "theirs-ro.txt").c_str(), 0444), 0);
  ASSERT_EQ(::chmod((dir / "theirs-rw.txt").c_str(), 0666), 0);
  if (root) {
    // Nobody's, in a group that nobody is not in; and the same in a folder
    // that gives its new files that group.
    dir.Write("own-their-group.txt", "x");
    dir.Write("sgid/own-their-group.txt", "x");
    dir.Write("sgid/own-their-group-setgid.txt", "x");
    ASSERT_EQ(::chmod((dir / "sgid").c_str(), 02777), 0);
    for (const char* name : {"own-their-group.txt", "sgid/own-their-group.txt", "sgid/own-their-group-setgid.txt"}) {
      ASSERT_EQ(::chown((dir / name).c_str(), 65534, 0), 0);
    }
    ASSERT_EQ(::chmod((dir / "sgid/own-their-group-setgid.txt").c_str(), 02755), 0);
  }
  EXPECT_TRUE(testing::RunAsNobody([&] {
    testing::WriteFile(dir / "own-ro.txt", "x");
    testing::WriteFile(dir / "own-rw.txt", "x");
    testing::WriteFile(dir / "own-group-only.txt", "x");
    if (::chmod((dir / "own-ro.txt").c_str(), 0444) != 0 || ::chmod((dir / "own-rw.txt").c_str(), 0644) != 0 ||
        ::chmod((dir / "own-group-only.txt").c_str(), 0474) != 0) {
      return false;
    }
    FileSystem& fs = *DefaultFileSystem();
    const UserIdentity user = fs.CurrentUser();
    for (const char* name : {"own-ro.txt", "own-rw.txt", "own-group-only.txt", "theirs-ro.txt"}) {
      FileInfo held;
      if (!fs.Stat(dir / name, &held).ok()) return false;
      const Status expected = fs.CheckWritable(dir / name);
      const Status got = fs.CheckWritableHeld(dir / name, held, user);
      if (got.code() != expected.code() || got.message() != expected.message()) return false;
    }
    const struct {
      const char* name;
      std::string message;  // empty: may be replaced
    } rows[] = {
        {"own-ro.txt", "Permission denied"},
        {"own-rw.txt", ""},
        {"theirs-rw.txt",
         root ? "not replaced: it belongs to root (uid 0), and a new file in its place would be yours" : ""},
        {"own-their-group.txt",
         "not replaced: its group is root (gid 0), not one of yours, and a new file in its place could not keep it"},
        {"sgid/own-their-group.txt", ""},
        // Its own set-group-ID bit would be lost.
        {"sgid/own-their-group-setgid.txt",
         "not replaced: its group is root (gid 0), not one of yours, and a new file in its place could not keep its "
         "set-group-ID bit"},
    };
    for (const auto& row : rows) {
      FileInfo held;
      if (!fs.Stat(dir / row.name, &held).ok()) {
        if (!root) continue;  // made by root only
        return false;
      }
      if (fs.CheckWritableHeld(dir / row.name, held, user).message() != (row.message.empty() ? "OK" : row.message)) {
        std::fprintf(stderr, "%s: %s\n", row.name, fs.CheckWritableHeld(dir / row.name, held, user).message().c_str());
        return false;
      }
    }
    return true;
  }));
}

TEST(FileSystemTest, RaiseOpenFileLimitRaisesWithinTheHardLimitAndNeverLowers) {
  struct rlimit before {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
  if (before.rlim_max != RLIM_INFINITY && before.rlim_max < 300) GTEST_SKIP() << "hard limit below 300";
  struct rlimit low = before;
  low.rlim_cur = 100;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  EXPECT_EQ(raiseOpenFileLimit(200), 200u);
  EXPECT_EQ(raiseOpenFileLimit(150), 200u);
  if (before.rlim_max != RLIM_INFINITY) {
    EXPECT_EQ(raiseOpenFileLimit(static_cast<size_t>(before.rlim_max) + 1000), static_cast<size_t>(before.rlim_max));
  }
  ::setrlimit(RLIMIT_NOFILE, &before);
}

// The size of this process's descriptor table ("FDSize" in /proc/self/status).
size_t descriptorTableSize() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("FDSize:")) return std::stoul(line.substr(7));
  }
  return 0;
}

TEST(FileSystemTest, RaiseOpenFileLimitGrowsTheDescriptorTableAtOnce) {
  const size_t before = descriptorTableSize();
  if (before == 0) GTEST_SKIP() << "no FDSize in /proc/self/status";
  struct rlimit limit {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  const size_t wanted = 2 * before;
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < wanted) GTEST_SKIP() << "hard limit below " << wanted;
  // Threads sharing the table are what makes its growth slow; it must be
  // grown before they open their files, not one doubling at a time.
  EXPECT_GE(raiseOpenFileLimit(wanted), wanted);
  EXPECT_GE(descriptorTableSize(), wanted);
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace
}  // namespace quorvel
