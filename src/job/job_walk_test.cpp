// How a job builds its file list: which entries reach into subfolders,
// which names a wildcard never takes, symlinks a privileged run does not
// follow, folders deeper than a path can name, files that are not regular.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "job/job_testutil.h"
#include "job/processing_thread.h"
#include "platform/file_system_testutil.h"

namespace quorvel {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using testing::FaultyFileSystem;
using testing::JobRun;
using testing::RunJob;
using testing::ScratchDir;
using testing::UpperChain;
using Done = testing::RecordingView::Done;

// A name without "*" or "?" is that one file; Recurse takes wildcards into
// every subfolder and a folder named exactly whole. A wildcard never takes
// the outputs of test mode; named exactly, one is converted.
TEST(JobWalkTest, ExactNamesStayPutAndWildcardsSkipTestOutputs) {
  struct Case {
    std::vector<std::string> entries;  // relative to the scratch folder
    bool recursion;
    std::vector<std::string> files;    // relative, in the job's order
    bool noFolder = false;             // nothing found: the entry's folder is not there
  } cases[] = {
      {{"notes.txt"}, true, {"notes.txt"}},
      {{"notes.tx?"}, true, {"notes.txt", "old/notes.txt"}},
      {{"*.txt"}, true, {"docs/a.txt", "docs/deep/b.txt", "notes.txt", "old/notes.txt"}},
      {{"*"}, false, {"notes.txt"}},
      {{"*.qRv"}, true, {}},
      {{"notes.txt.qRv"}, true, {"notes.txt.qRv"}},
      {{"docs"}, true, {"docs/a.txt", "docs/deep/b.txt"}},
      {{"docs"}, false, {}},
      // A folder named with a separator after it is that folder.
      {{"docs/"}, true, {"docs/a.txt", "docs/deep/b.txt"}},
      {{"docs/."}, true, {"docs/a.txt", "docs/deep/b.txt"}},
      {{"."}, true, {"docs/a.txt", "docs/deep/b.txt", "notes.txt", "old/notes.txt"}},
      {{"notes.txt/"}, true, {}, true},  // a file is no folder
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries.front() + (c.recursion ? " with recursion" : " without recursion"));
    ScratchDir dir;
    for (const char* name : {"notes.txt", "notes.txt.qRv", "old/notes.txt", "old/notes.txt.qRv", "docs/a.txt",
                             "docs/deep/b.txt"}) {
      dir.Write(name, "x");
    }
    std::vector<std::string> entries, expected;
    for (const std::string& e : c.entries) entries.push_back(dir / e);
    for (const std::string& f : c.files) expected.push_back(dir / f);
    JobOptions o;
    o.recursion = c.recursion;
    JobRun run;
    RunJob(run, entries, UpperChain(), o);
    EXPECT_THAT(run.files, ElementsAreArray(expected));
    EXPECT_EQ(run.processed, static_cast<int>(expected.size()));
    if (expected.empty()) {
      EXPECT_THAT(c.noFolder ? run.view.notFound : run.view.matchedNothing, ElementsAreArray(entries));
    }
  }
}

// A FIFO or a device named in the list fails with the reason a user can
// read; named exactly, /dev/null does not send the job through all of /dev.
TEST(JobWalkTest, FilesThatAreNotRegularFailAsSuch) {
  ScratchDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo.txt").c_str(), 0600), 0);
  JobRun run;
  RunJob(run, {dir / "fifo.txt", "/dev/null"}, UpperChain());
  EXPECT_THAT(run.files, ElementsAre("/dev/null", dir / "fifo.txt"));
  EXPECT_THAT(run.view.failures, ElementsAre("Couldn't convert /dev/null: not a regular file",
                                             "Couldn't convert " + (dir / "fifo.txt") + ": not a regular file"));
  EXPECT_EQ(run.failed, 2);
}

// Symlinks planted by another user in a folder that a privileged run
// converts: a link to a file outside and a link to a folder outside.
class PlantedSymlinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.Write("own.txt", "own");
    outside.Write("secret.txt", "secret");
    outside.Write("inner/hidden.txt", "hidden");
    ASSERT_EQ(::symlink((outside / "secret.txt").c_str(), (dir / "link.txt").c_str()), 0);
    ASSERT_EQ(::symlink((outside / "inner").c_str(), (dir / "folder-link").c_str()), 0);
  }
  void ExpectLinksSkipped(const JobRun& run) {
    EXPECT_THAT(run.files, ElementsAre(dir / "own.txt"));
    EXPECT_THAT(run.view.failures,
                ElementsAre("Not following a symlink owned by another user: " + (dir / "folder-link"),
                            "Not following a symlink owned by another user: " + (dir / "link.txt")));
    EXPECT_THAT(run.view.fileResults,
                Contains(Done{dir / "link.txt", FileOutcome::Skipped, "a symlink owned by another user"}));
    EXPECT_EQ(run.skipped, 2);
    EXPECT_EQ(run.failed, 0);
    EXPECT_EQ(run.view.finished.at(0).skipped, 2);
    EXPECT_EQ(outside.Tree(), (std::vector<std::string>{"inner/", "inner/hidden.txt", "secret.txt"}));
  }
  ScratchDir dir, outside;
  static constexpr uint32_t kOtherUser = 4242;
};

TEST_F(PlantedSymlinkTest, APrivilegedRunDoesNotFollowThemAndOthersDo) {
  for (bool privileged : {true, false}) {
    SCOPED_TRACE(privileged ? "privileged" : "unprivileged");
    FaultyFileSystem fs;
    fs.faults.user = UserIdentity{.uid = static_cast<uint32_t>(::geteuid()), .privileged = privileged};
    fs.faults.linkOwners = {{dir / "link.txt", kOtherUser}, {dir / "folder-link", kOtherUser}};
    JobOptions o;
    o.testMode = false;
    JobRun run;
    RunJob(run, {dir / "*.txt"}, UpperChain(), o, &fs);
    if (privileged) {
      ExpectLinksSkipped(run);
      EXPECT_EQ(outside.Read("secret.txt"), "secret");
    } else {
      EXPECT_THAT(run.files, ElementsAre(dir / "folder-link/hidden.txt", dir / "link.txt", dir / "own.txt"));
      EXPECT_EQ(run.skipped, 0);
      EXPECT_EQ(outside.Read("secret.txt"), "SECRET");  // a symlink is followed, as before
    }
    EXPECT_EQ(dir.Read("own.txt"), "OWN");
    dir.Write("own.txt", "own");
    outside.Write("secret.txt", "secret");
    outside.Write("inner/hidden.txt", "hidden");
  }
}

// Nor is a planted folder link followed on the way to an entry.
TEST_F(PlantedSymlinkTest, APrivilegedRunDoesNotFollowThemOnTheWayToAnEntry) {
  FaultyFileSystem fs;
  fs.faults.user = UserIdentity{.uid = static_cast<uint32_t>(::geteuid()), .privileged = true};
  fs.faults.linkOwners = {{dir / "folder-link", kOtherUser}};
  JobOptions o;
  o.testMode = false;
  JobRun run;
  const std::vector<std::string> entries = {dir / "folder-link/hidden.txt", dir / "folder-link/*.txt",
                                            dir / "folder-link/", dir / "folder-link"};
  RunJob(run, entries, UpperChain(), o, &fs);
  EXPECT_TRUE(run.files.empty());
  EXPECT_EQ(run.skipped, 4);
  EXPECT_EQ(run.failed, 0);
  EXPECT_TRUE(run.view.matchedNothing.empty());  // skipped, not missing
  EXPECT_EQ(outside.Read("inner/hidden.txt"), "hidden");
}

// The same on the real file system: links handed to another user with lchown.
TEST_F(PlantedSymlinkTest, ARootRunDoesNotFollowLinksChownedToAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: only root can give a symlink to another user";
  ASSERT_EQ(::lchown((dir / "link.txt").c_str(), kOtherUser, kOtherUser), 0);
  ASSERT_EQ(::lchown((dir / "folder-link").c_str(), kOtherUser, kOtherUser), 0);
  JobOptions o;
  o.testMode = false;
  JobRun run;
  RunJob(run, {dir / "*.txt"}, UpperChain(), o);
  ExpectLinksSkipped(run);
  EXPECT_EQ(outside.Read("secret.txt"), "secret");
}

// A chain of folders deeper than a path can name (PATH_MAX), made and
// removed through directory handles.
class DeepChain {
 public:
  static constexpr int kDepth = 25;
  static constexpr size_t kNameLength = 200;

  explicit DeepChain(const std::string& base) : base_(base) {
    int fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::string path = base;
    for (int depth = 0; depth <= kDepth; ++depth) {
      int file = ::openat(fd, "f.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      EXPECT_EQ(::write(file, "f", 1), 1);
      ::close(file);
      files_.push_back(path + "f.txt");
      if (depth == kDepth) break;
      const std::string name = std::string(kNameLength - 2, 'd') + std::to_string(10 + depth);
      EXPECT_EQ(::mkdirat(fd, name.c_str(), 0755), 0);
      int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ::close(fd);
      fd = next;
      path += name + "/";
      folders_.push_back(path);
    }
    ::close(fd);
  }
  ~DeepChain() {
    int fd = ::open(base_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    RemoveBelow(fd);
    ::close(fd);
  }

  /// f.txt of the top folder and of each folder below it, top first.
  const std::vector<std::string>& files() const { return files_; }
  /// Folder n + 1 of the chain (with its final separator).
  const std::vector<std::string>& folders() const { return folders_; }

 private:
  static void RemoveBelow(int fd) {
    DIR* d = ::fdopendir(::dup(fd));
    std::vector<std::string> names;
    while (struct dirent* e = ::readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(d);
    for (const std::string& name : names) {
      struct stat st {};
      ::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW);
      if (S_ISDIR(st.st_mode)) {
        int sub = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        RemoveBelow(sub);
        ::close(sub);
      }
      ::unlinkat(fd, name.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0);
    }
  }

  std::string base_;
  std::vector<std::string> files_, folders_;
};

// Every folder that a path can still name is converted; the first folder
// that no path can name is reported and counted as failed, never skipped
// without a word.
TEST(JobWalkTest, AFolderDeeperThanAPathCanNameIsReportedAndCounted) {
  ScratchDir dir;
  DeepChain chain(dir.path());
  // The deepest folder a path reaches, and whether its file fits with its
  // temporary file and its output.
  size_t reachable = 0;
  while (reachable < chain.folders().size() && chain.folders()[reachable].size() < PATH_MAX) ++reachable;
  ASSERT_LT(reachable, chain.folders().size()) << "the chain must reach past PATH_MAX";
  const std::string deepestFile = chain.files()[reachable];
  if (deepestFile.size() + sizeof(".~qrv-0123456789.tmp") > PATH_MAX) {
    GTEST_SKIP() << "the scratch folder's path is too long for this test: " << dir.path();
  }
  JobRun run;
  RunJob(run, {dir / "*.txt"}, UpperChain());
  // Deepest first: "d..." sorts before "f.txt".
  std::vector<std::string> expected(chain.files().rend() - reachable - 1, chain.files().rend());
  EXPECT_THAT(run.files, ElementsAreArray(expected));
  EXPECT_EQ(run.processed, static_cast<int>(expected.size()));
  EXPECT_THAT(run.view.failures,
              ElementsAre("Couldn't search " + chain.folders()[reachable] + ": File name too long"));
  EXPECT_EQ(run.failed, 1);
  EXPECT_EQ(run.view.statuses.back(), "Complete. 1 file failed.");
  EXPECT_EQ(testing::ReadFile(deepestFile + ".qRv"), "F");
}

}  // namespace
}  // namespace quorvel
