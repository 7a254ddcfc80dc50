// The job's saves when the files change under it: a folder swapped for a
// symlink, an original cut or appended to while it is converted, a stop in
// the middle of a file, files the job must not replace or remove.
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "job/job_testutil.h"
#include "job/processing_thread.h"
#include "job/temp_file_output.h"
#include "platform/file_system_testutil.h"

namespace quorvel {
namespace {

using ::testing::ElementsAre;
using testing::FaultyFileSystem;
using testing::JobRun;
using testing::RunJob;
using testing::ScratchDir;
using testing::UpperChain;

JobOptions Overwrite() {
  JobOptions o;
  o.testMode = false;
  return o;
}

// A user's folder that a job converts is renamed and replaced by a symlink
// to a folder the user may not touch, at each moment between the listing
// and the rename. Nothing in the other folder changes; the save lands in
// the user's own folder, or the file fails when the swap came before it
// was opened.
TEST(JobSaveTest, AFolderSwappedForASymlinkChangesNothingOutsideIt) {
  enum Moment { AfterListing, BeforeChecks, AfterChecks };
  struct Case {
    const char* name;
    Moment moment;
    size_t size;
  };
  const Case cases[] = {
      {"after the listing", AfterListing, 10},
      {"before the checks", BeforeChecks, 10},
      {"after the checks", AfterChecks, 10},
      {"after the checks, spilled output", AfterChecks, TempFileOutput::kMemoryLimit + 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string text(c.size, 'u');
    dir.Write("user/a.txt", text);
    dir.Write("other/a.txt", "not yours");
    ASSERT_EQ(::chmod((dir / "other/a.txt").c_str(), 0600), 0);
    bool swapped = false;
    auto swap = [&] {
      if (swapped) return;
      swapped = true;
      ASSERT_EQ(::rename((dir / "user").c_str(), (dir / "moved").c_str()), 0);
      ASSERT_EQ(::symlink((dir / "other").c_str(), (dir / "user").c_str()), 0);
    };
    FaultyFileSystem fs;
    JobRun run;
    if (c.moment == AfterListing) run.view.onProgress = [&](const std::string&, int) { swap(); };
    if (c.moment == BeforeChecks) fs.faults.beforeCommit = swap;
    if (c.moment == AfterChecks) fs.faults.beforeRename = swap;
    RunJob(run, {dir / "user/*"}, UpperChain(), Overwrite(), &fs);
    ASSERT_TRUE(swapped);
    EXPECT_EQ(dir.Read("other/a.txt"), "not yours");
    EXPECT_THAT(dir.Tree(), ElementsAre("moved/", "moved/a.txt", "other/", "other/a.txt", "user"));
    if (c.moment == AfterListing) {
      EXPECT_THAT(run.view.failures,
                  ElementsAre("Couldn't convert " + (dir / "user/a.txt") + ": the file changed while it was converted"));
      EXPECT_EQ(dir.Read("moved/a.txt"), text);
    } else {
      EXPECT_EQ(run.processed, 1);
      EXPECT_EQ(dir.Read("moved/a.txt"), std::string(c.size, 'U'));
    }
  }
}

// An original cut or appended to while it is converted is not replaced (nor
// its ".qRv" written): the file fails and says why.
TEST(JobSaveTest, AFileThatChangedWhileItWasConvertedIsNotReplaced) {
  struct Case {
    const char* name;
    bool testMode;
    size_t size;
    bool truncate;  // else lines are appended
  };
  const Case cases[] = {
      {"cut to 0 bytes", false, 100, true},
      {"cut to 0 bytes, spilled output", false, TempFileOutput::kMemoryLimit + 100, true},
      {"appended", false, 100, false},
      {"appended, test mode", true, 100, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    std::string text(c.size - 1, 'x');
    text += '\n';
    dir.Write("a.txt", text);
    const std::string changed = c.truncate ? std::string() : text + "more\n";
    FaultyFileSystem fs;
    fs.faults.beforeCommit = [&] { testing::WriteFile(dir / "a.txt", changed); };
    JobRun run;
    JobOptions o;
    o.testMode = c.testMode;
    RunJob(run, {dir / "a.txt"}, UpperChain(), o, &fs);
    EXPECT_THAT(run.view.failures,
                ElementsAre("Couldn't convert " + (dir / "a.txt") + ": the file changed while it was converted"));
    EXPECT_EQ(run.processed, 0);
    EXPECT_EQ(run.view.statuses.back(), "Complete. 1 file failed.");
    EXPECT_EQ(dir.Read("a.txt"), changed);
    EXPECT_THAT(dir.Tree(), ElementsAre("a.txt"));
  }
}

// A stop (Cancel, Ctrl-C) in the middle of a file abandons it at the next
// block: the rest is not read, the original stays, nothing is left beside
// it, and the file counts neither as processed nor as failed.
TEST(JobSaveTest, AStopAbandonsTheFileInWork) {
  for (JobOptions options : {Overwrite(), JobOptions{}}) {
    SCOPED_TRACE(options.testMode);
    ScratchDir dir;
    const std::string text(8u << 20, 'x');
    dir.Write("a.txt", text);
    std::atomic<ProcessingThread*> job{nullptr};
    uint64_t lastRead = 0;
    FaultyFileSystem fs;
    fs.faults.onRead = [&](uint64_t read) {
      lastRead = read;
      ProcessingThread* j = nullptr;
      while ((j = job.load()) == nullptr) std::this_thread::yield();
      if (read >= 2 * ProcessingThread::kBlockSize) j->requestStop();
    };
    testing::RecordingView view;
    options.fileList = {dir / "a.txt"};
    {
      ProcessingThread thread(options, UpperChain(), &view, nullptr, &fs);
      job.store(&thread);
      thread.join();
      if (view.threadDone) view.threadDone();
      EXPECT_EQ(thread.processedFiles(), 0);
      EXPECT_EQ(thread.failedFiles(), 0);
    }
    EXPECT_LT(lastRead, text.size());
    EXPECT_EQ(view.statuses.back(), "Interrupted.");
    EXPECT_TRUE(view.failures.empty());
    EXPECT_EQ(dir.Read("a.txt"), text);
    EXPECT_THAT(dir.Tree(), ElementsAre("a.txt"));
  }
}

// In test mode a read-only ".qRv" file left by an earlier run is refused the
// way a read-only original is in overwrite mode. As root the job runs in a
// child that dropped to "nobody", for whom the folder is open.
TEST(JobSaveTest, AReadOnlyTestOutputOfAnEarlierRunIsNotReplaced) {
  ScratchDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  dir.Write("a.txt", "a");
  dir.Write("a.txt.qRv", "old");
  ASSERT_EQ(::chmod((dir / "a.txt.qRv").c_str(), 0444), 0);
  EXPECT_TRUE(testing::RunAsNobody([&] {
    JobRun run;
    RunJob(run, {dir / "a.txt"}, UpperChain());
    return run.failed == 1 && run.processed == 0 &&
           run.view.failures == std::vector<std::string>{"Couldn't convert " + (dir / "a.txt") + ": Permission denied"} &&
           testing::ReadFile(dir / "a.txt.qRv") == "old";
  }));
}

// A folder that takes no new file fails its files with a message that
// names the folder: the file itself may be writable.
TEST(JobSaveTest, AFolderThatTakesNoNewFileIsNamedInTheFailure) {
  ScratchDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  dir.MakeDir("ro");
  dir.Write("ro/a.txt", "a");
  ASSERT_EQ(::chmod((dir / "ro/a.txt").c_str(), 0666), 0);
  // The runner's own file, so that only the folder stands in the way.
  if (::geteuid() == 0) ASSERT_EQ(::chown((dir / "ro/a.txt").c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod((dir / "ro").c_str(), 0755), 0);
  EXPECT_TRUE(testing::RunAsNobody([&] {
    JobRun run;
    RunJob(run, {dir / "ro/a.txt"}, UpperChain(), Overwrite());
    return run.failed == 1 &&
           run.view.failures == std::vector<std::string>{"Couldn't convert " + (dir / "ro/a.txt") +
                                                         ": cannot create a file in " + (dir / "ro/") +
                                                         ": Permission denied"} &&
           testing::ReadFile(dir / "ro/a.txt") == "a";
  }));
}

// The job removes nothing it did not make: a user's file with a temporary
// file's name stays, whatever the wildcard and the mode.
TEST(JobSaveTest, AFileThatLooksLikeATemporaryFileIsNeverRemoved) {
  const char* kLookAlike = ".~qrv-abcdefghij.tmp";
  ASSERT_TRUE(IsTemporaryName(kLookAlike));
  for (const char* pattern : {"*.none", "*"}) {
    for (JobOptions options : {JobOptions{}, Overwrite()}) {
      SCOPED_TRACE(std::string(pattern) + (options.testMode ? " test mode" : " overwrite"));
      ScratchDir dir;
      dir.Write(kLookAlike, "notes");
      dir.Write("a.txt", "a");
      JobRun run;
      RunJob(run, {dir / pattern}, UpperChain(), options);
      EXPECT_EQ(dir.Read(kLookAlike), "notes");
    }
  }
}

// Extended attributes survive the replacement, for an output held in memory
// and for one that spilled into its temporary file.
TEST(JobSaveTest, ExtendedAttributesSurviveTheConversion) {
  for (size_t size : {size_t{10}, TempFileOutput::kMemoryLimit + 10}) {
    SCOPED_TRACE(size);
    ScratchDir dir;
    dir.Write("a.txt", std::string(size, 'a'));
    if (::setxattr((dir / "a.txt").c_str(), "user.note", "kept", 4, 0) != 0) {
      GTEST_SKIP() << "user.* attributes refused here: " << std::strerror(errno);
    }
    JobRun run;
    RunJob(run, {dir / "a.txt"}, UpperChain(), Overwrite());
    EXPECT_EQ(run.processed, 1);
    EXPECT_EQ(dir.Read("a.txt"), std::string(size, 'A'));
    char value[16] = {};
    EXPECT_EQ(::getxattr((dir / "a.txt").c_str(), "user.note", value, sizeof value), 4);
    EXPECT_STREQ(value, "kept");
  }
}

// An attribute that cannot go over keeps the original: here a file
// capability, which only root may set, on a file that "nobody" converts.
TEST(JobSaveTest, AFileWhoseAttributesCannotGoOverIsNotReplaced) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file a capability";
  ScratchDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  dir.Write("a.txt", "a");
  ASSERT_EQ(::chown((dir / "a.txt").c_str(), 65534, 65534), 0);
  const uint32_t capability[5] = {0x02000000, 1u << 10, 0, 0, 0};  // revision 2, one permitted bit
  if (::setxattr((dir / "a.txt").c_str(), "security.capability", capability, sizeof capability, 0) != 0) {
    GTEST_SKIP() << "file capabilities refused here: " << std::strerror(errno);
  }
  EXPECT_TRUE(testing::RunAsNobody([&] {
    JobRun run;
    RunJob(run, {dir / "a.txt"}, UpperChain(), Overwrite());
    return run.failed == 1 &&
           run.view.failures == std::vector<std::string>{"Couldn't convert " + (dir / "a.txt") +
                                                         ": cannot carry over the extended attribute "
                                                         "security.capability: Operation not permitted"};
  }));
  EXPECT_EQ(dir.Read("a.txt"), "a");
  EXPECT_THAT(dir.Tree(), ElementsAre("a.txt"));
}

}  // namespace
}  // namespace quorvel
