#include "job/processing_thread.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <atomic>
#include <future>
#include <map>
#include <set>
#include <tuple>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/chain_assembly.h"
#include "filters/charset_conversion.h"
#include "filters/charset_filters.h"
#include "filters/filter_testutil.h"
#include "filters/line_filters.h"
#include "filters/markup_filters.h"
#include "job/job_testutil.h"
#include "job/temp_file_output.h"
#include "platform/file_system_testutil.h"

namespace quorvel {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using testing::FaultyFileSystem;
using testing::JobRun;
using testing::RunJob;
using testing::ScratchDir;
using testing::UpperChain;
using Started = testing::RecordingView::Started;
using Done = testing::RecordingView::Done;

class JobTest : public ::testing::Test {
 protected:
  ScratchDir dir;
  JobRun run;
  void Run(const std::vector<std::string>& list, const JobOptions& options = {}, FileSystem* fs = nullptr) {
    RunJob(run, list, UpperChain(), options, fs);
  }
  static JobOptions Overwrite() {
    JobOptions o;
    o.testMode = false;
    return o;
  }
};

TEST_F(JobTest, FindsFilesInCaseInsensitiveOrderAcrossSubfoldersWithPercentages) {
  dir.Write("b.TXT", "b");
  dir.Write("a.txt", "a");
  dir.Write("sub/c.txt", "c");
  dir.Write("sub/d.log", "d");
  Run({dir / "*.txt"});

  EXPECT_THAT(run.view.progress,
              ElementsAre(std::pair{"Processing " + (dir / "a.txt"), 0}, std::pair{"Processing " + (dir / "b.TXT"), 33},
                          std::pair{"Processing " + (dir / "sub/c.txt"), 66},
                          std::pair{"Processing " + (dir / "sub/c.txt"), 100}));
  EXPECT_THAT(run.view.statuses, ElementsAre("Building file list", "Processing files...", "Complete."));
  EXPECT_EQ(run.processed, 3);
  EXPECT_EQ(run.view.processed, 3);
  // Test mode: the originals stay byte for byte, the output goes beside them.
  EXPECT_THAT(dir.Tree(), ElementsAre("a.txt", "a.txt.qRv", "b.TXT", "b.TXT.qRv", "sub/", "sub/c.txt",
                                      "sub/c.txt.qRv", "sub/d.log"));
  EXPECT_EQ(dir.Read("a.txt"), "a");
  EXPECT_EQ(dir.Read("a.txt.qRv"), "A");
  EXPECT_EQ(dir.Read("sub/c.txt.qRv"), "C");
  EXPECT_EQ(run.view.jobDoneCalls, 2);  // at the end of the body and in threadDone
  EXPECT_TRUE(run.ended);
}

TEST_F(JobTest, RelativeEntriesAndNoRecursion) {
  dir.Write("a.txt", "a");
  dir.Write("sub/c.txt", "c");
  std::string cwd = DefaultFileSystem()->CurrentDirectory();
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  JobOptions o;
  o.recursion = false;
  Run({"*.txt"}, o);
  ASSERT_EQ(::chdir(cwd.c_str()), 0);
  EXPECT_THAT(run.files, ElementsAre(dir / "a.txt"));
}

// In a removed folder a relative entry names nothing: it is not taken
// against "/" or any other folder.
TEST_F(JobTest, RelativeEntriesNeedACurrentDirectory) {
  dir.Write("a.txt", "a");
  const std::string relative = dir.path().substr(1);  // from "/", but without it
  FaultyFileSystem fs;
  fs.faults.noCurrentDirectory = true;
  JobOptions o;
  o.recursion = false;  // should "/" be taken after all, only names no file has
  Run({relative + "a.txt", "quorvel-no-such-*.none", dir / "a.txt"}, o, &fs);
  EXPECT_THAT(run.view.statuses,
              ElementsAre("Building file list", "Path was not found: " + relative, "Path was not found: ./",
                          "Processing files...", "Complete. 2 entries matched nothing."));
  EXPECT_THAT(run.view.notFound, ElementsAre(relative, "./"));
  EXPECT_THAT(run.view.matchedNothing, IsEmpty());
  EXPECT_THAT(run.files, ElementsAre(dir / "a.txt"));
}

TEST_F(JobTest, SameFileMatchedTwiceIsConvertedOnce) {
  dir.Write("a.txt", "a");
  ASSERT_EQ(::symlink("a.txt", (dir / "link.txt").c_str()), 0);
  Run({dir / "a.txt", dir / "*.txt", dir / "A.TXT"});
  EXPECT_THAT(run.files, ElementsAre(dir / "a.txt"));
  EXPECT_EQ(run.processed, 1);
}

// One name reached by two paths (a symlinked folder) is converted once; two
// hard links are two names, each replaced on its own, so each is converted.
TEST_F(JobTest, HardLinksAreConvertedEachAndAFolderReachedTwiceOnce) {
  for (bool overwrite : {true, false}) {
    SCOPED_TRACE(overwrite ? "overwrite" : "test mode");
    ScratchDir d;
    d.Write("sub/a.txt", "a");
    ASSERT_EQ(::link((d / "sub/a.txt").c_str(), (d / "sub/b.txt").c_str()), 0);
    ASSERT_EQ(::symlink("sub", (d / "link").c_str()), 0);
    JobOptions o = overwrite ? Overwrite() : JobOptions{};
    o.recursion = false;
    JobRun r;
    RunJob(r, {d / "sub/*.txt", d / "link/*.txt"}, UpperChain(), o);
    EXPECT_EQ(r.processed, 2);
    EXPECT_EQ(r.files.size(), 2u);
    if (overwrite) {
      EXPECT_EQ(d.Read("sub/a.txt"), "A");
      EXPECT_EQ(d.Read("sub/b.txt"), "A");
    } else {
      EXPECT_EQ(d.Read("sub/a.txt.qRv"), "A");
      EXPECT_EQ(d.Read("sub/b.txt.qRv"), "A");
    }
  }
}

TEST_F(JobTest, RecursionDoesNotLoopThroughSymlinkedFolders) {
  dir.Write("sub/a.txt", "a");
  ASSERT_EQ(::symlink("..", (dir / "sub/up").c_str()), 0);
  ASSERT_EQ(::symlink(".", (dir / "sub/self").c_str()), 0);
  Run({dir / "*.txt"});
  EXPECT_THAT(run.files, ElementsAre(dir / "sub/a.txt"));
  EXPECT_THAT(run.view.statuses.back(), "Complete.");
}

TEST_F(JobTest, MissingFolderIsReportedAndTheJobGoesOn) {
  dir.Write("a.txt", "a");
  Run({dir / "nope/*.txt", dir / "a.txt"});
  EXPECT_THAT(run.view.statuses,
              ElementsAre("Building file list", "Path was not found: " + (dir / "nope/"), "Processing files...",
                          "Complete. 1 entry matched nothing."));
  EXPECT_EQ(run.processed, 1);
}

// A missing folder and an entry that matched no file are told as events,
// and counted in the final status. An entry that matched only files an
// earlier entry found, or only files in subfolders, did match.
TEST_F(JobTest, EntriesThatFindNothingAreTold) {
  dir.Write("a.txt", "a");
  dir.Write("sub/b.log", "b");
  Run({dir / "nope/*.txt", dir / "*.none", dir / "a.txt", dir / "A.TXT", dir / "*.log"});
  EXPECT_THAT(run.view.notFound, ElementsAre(dir / "nope/"));
  EXPECT_THAT(run.view.matchedNothing, ElementsAre(dir / "*.none"));
  EXPECT_THAT(run.view.statuses,
              ElementsAre("Building file list", "Path was not found: " + (dir / "nope/"), "Processing files...",
                          "Complete. 2 entries matched nothing."));
  EXPECT_THAT(run.files, ElementsAre(dir / "a.txt", dir / "sub/b.log"));
}

// Beside the texts, the view is told each file's start and outcome, and the
// job's end with its counts.
TEST_F(JobTest, EventsTellEachFileAndTheEnd) {
  dir.Write("a.txt", "a");
  dir.Write("b.txt", std::string(100, '\0'));
  dir.Write("c.txt", "c");
  FaultyFileSystem fs;
  fs.faults.writeErrno = ENOSPC;
  fs.faults.writeFailAt = 0;
  fs.faults.onlyCall = 1;  // c.txt: the binary b.txt is never written
  JobOptions o;
  o.skipBinary = SkipBinary::Skip;
  Run({dir / "*.txt"}, o, &fs);
  EXPECT_THAT(run.view.started,
              ElementsAre(Started{dir / "a.txt", 0, 3}, Started{dir / "b.txt", 1, 3}, Started{dir / "c.txt", 2, 3}));
  // Saves end in the background: a file's outcome may come after the next start.
  EXPECT_THAT(run.view.fileResults,
              UnorderedElementsAre(Done{dir / "a.txt", FileOutcome::Converted, ""},
                                   Done{dir / "b.txt", FileOutcome::Skipped, "a binary file"},
                                   Done{dir / "c.txt", FileOutcome::Failed, "No space left on device"}));
  EXPECT_THAT(run.view.finished, ElementsAre(JobEnd{.files = 3,
                                                    .processed = 1,
                                                    .skipped = 1,
                                                    .failed = 1,
                                                    .interrupted = false,
                                                    .statusText = "Complete. 1 file failed."}));
  EXPECT_EQ(run.view.statuses.back(), "Complete. 1 file failed.");  // the end's text is shown as a status
}

TEST_F(JobTest, AFolderThatCannotBeReadIsAFailureNotASuccess) {
  dir.Write("a.txt", "a");
  dir.Write("locked/b.txt", "b");
  FaultyFileSystem fs;
  fs.faults.listFailsIn = dir / "locked/";
  fs.faults.listErrno = EACCES;
  JobOptions o;
  Run({dir / "*.txt"}, o, &fs);
  EXPECT_THAT(run.view.failures, ElementsAre("Couldn't search " + (dir / "locked/") + ": Permission denied"));
  EXPECT_THAT(run.view.searchFailures, ElementsAre(dir / "locked/" + ": Permission denied"));
  EXPECT_EQ(run.view.statuses.back(), "Complete. 1 file failed.");
  EXPECT_EQ(run.view.finished.at(0).failed, 1);
  EXPECT_EQ(run.processed, 1);
  EXPECT_THAT(dir.Tree(), ElementsAre("a.txt", "a.txt.qRv", "locked/", "locked/b.txt"));
}

// Nothing to go through: the label is emptied and the bar stays empty.
TEST_F(JobTest, EmptyListCompletesWithEmptyLabelAndBar) {
  Run({});
  EXPECT_THAT(run.view.progress, ElementsAre(std::pair{std::string(), 0}));
  EXPECT_EQ(run.view.statuses.back(), "Complete.");
}

// The final status says what went wrong, failures first; the bar is full
// only when files were gone through.
TEST_F(JobTest, TheFinalStatusCountsFailuresAndEntriesThatMatchedNothing) {
  dir.Write("a.txt", "a");
  ASSERT_EQ(::mkfifo((dir / "fifo.txt").c_str(), 0644), 0);  // cannot be converted
  const struct {
    std::vector<std::string> list;
    std::string status;
    int lastPercent;
  } cases[] = {
      {{dir / "a.txt"}, "Complete.", 100},
      {{dir / "none.txt"}, "Complete. 1 entry matched nothing.", 0},
      {{dir / "nope/*.txt", dir / "*.none"}, "Complete. 2 entries matched nothing.", 0},
      {{dir / "a.txt", dir / "nope/a.txt", dir / "*.none"}, "Complete. 2 entries matched nothing.", 100},
      {{dir / "fifo.txt", dir / "*.none"}, "Complete. 1 file failed. 1 entry matched nothing.", 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    JobRun r;
    RunJob(r, c.list, UpperChain(), {});
    ASSERT_FALSE(r.view.finished.empty());
    EXPECT_EQ(r.view.finished.back().statusText, c.status);
    EXPECT_EQ(r.view.statuses.back(), c.status);
    ASSERT_FALSE(r.view.progress.empty());
    EXPECT_EQ(r.view.progress.back().second, c.lastPercent);
  }
}

TEST(JobOptionsTest, TakeTheJobsPartOfTheSettings) {
  EXPECT_EQ(jobOptionsFor(ConversionSettings{}, {}), JobOptions{});  // the same first-start values
  ConversionSettings s;
  s.recursion = false;
  s.testMode = false;
  s.skipBinary = SkipBinary::Prompt;
  s.retainDate = false;
  s.promptEachFile = true;
  s.fileList = {"not this list"};
  EXPECT_EQ(jobOptionsFor(s, {"a.txt", "*.log"}), (JobOptions{.fileList = {"a.txt", "*.log"},
                                                             .recursion = false,
                                                             .testMode = false,
                                                             .skipBinary = SkipBinary::Prompt,
                                                             .retainDate = false,
                                                             .promptEachFile = true}));
}

TEST_F(JobTest, SkipBinaryLeavesBinaryFilesAndConvertsEmptyOnes) {
  dir.Write("bin.txt", std::string(79, 'a') + std::string(21, '\x81') + "zzz");
  // A NUL byte far past the first block the test once needed.
  dir.Write("nul.txt", std::string(8000, 'a') + '\0');
  dir.Write("empty.txt", "");
  dir.Write("text.txt", std::string(80, 'a') + std::string(20, '\x80') + "zzz");
  JobOptions o;
  o.skipBinary = SkipBinary::Skip;
  Run({dir / "*.txt"}, o);
  EXPECT_EQ(run.skipped, 2);
  EXPECT_EQ(run.view.skipped, 2);
  EXPECT_EQ(run.processed, 2);
  EXPECT_THAT(dir.Tree(),
              ElementsAre("bin.txt", "empty.txt", "empty.txt.qRv", "nul.txt", "text.txt", "text.txt.qRv"));
  EXPECT_EQ(dir.Read("empty.txt.qRv"), "");
  EXPECT_EQ(dir.Read("text.txt.qRv"), std::string(80, 'A') + std::string(20, '\x80') + "ZZZ");
}

TEST_F(JobTest, PromptsAskInOrderAndBinaryAsksOnlyAfterYes) {
  dir.Write("a.txt", std::string(100, '\0'));
  dir.Write("b.txt", std::string(100, '\0'));
  dir.Write("c.txt", "text");
  JobOptions o;
  o.promptEachFile = true;
  o.skipBinary = SkipBinary::Prompt;
  run.view.answer = [this](const std::string& q) {
    return q.starts_with(dir / "b.txt") ? Answer::No : Answer::Yes;
  };
  Run({dir / "*.txt"}, o);
  EXPECT_THAT(run.view.questions, ElementsAre(dir / "a.txt" + "\r\n\r\nProcess this file?",
                                              dir / "a.txt" + "\r\n\r\nappears to be a binary file. Process it?",
                                              dir / "b.txt" + "\r\n\r\nProcess this file?",
                                              dir / "c.txt" + "\r\n\r\nProcess this file?"));
  EXPECT_EQ(run.processed, 2);
  EXPECT_EQ(run.skipped, 1);
  EXPECT_THAT(run.view.fileResults, ::testing::Contains(Done{dir / "b.txt", FileOutcome::Skipped, "answered No"}));
}

TEST_F(JobTest, CancelAtThePromptEndsTheJobAndTouchesNothingMore) {
  dir.Write("a.txt", "a");
  dir.Write("b.txt", "b");
  dir.Write("c.txt", "c");
  JobOptions o;
  o.promptEachFile = true;
  run.view.answer = [this](const std::string& q) {
    return q.starts_with(dir / "b.txt") ? Answer::Cancel : Answer::Yes;
  };
  Run({dir / "*.txt"}, o);
  EXPECT_EQ(run.view.questions.size(), 2u);
  EXPECT_EQ(run.processed, 1);
  EXPECT_EQ(run.skipped, 1);
  EXPECT_EQ(run.view.statuses.back(), "Interrupted.");
  EXPECT_THAT(dir.Tree(), ElementsAre("a.txt", "a.txt.qRv", "b.txt", "c.txt"));
  EXPECT_THAT(run.view.fileResults, ::testing::Contains(Done{dir / "b.txt", FileOutcome::Skipped, "answered Cancel"}));
  EXPECT_EQ(run.view.started.size(), 2u);
  ASSERT_EQ(run.view.finished.size(), 1u);
  EXPECT_TRUE(run.view.finished[0].interrupted);
  EXPECT_EQ(run.view.finished[0].files, 3);
}

TEST_F(JobTest, StopBeforeTheFirstFileConvertsNothing) {
  dir.Write("a.txt", "a");
  {
    // The stop comes while the job builds its list, whatever the threads'
    // timing.
    std::atomic<ProcessingThread*> started{nullptr};
    run.view.onStatus = [&](const std::string& text) {
      if (text != "Building file list") return;
      while (started.load() == nullptr) std::this_thread::yield();
      started.load()->requestStop();
    };
    ProcessingThread job(JobOptions{.fileList = {dir / "*.txt"}}, UpperChain(), &run.view, nullptr);
    started.store(&job);
    job.join();
    EXPECT_TRUE(job.stopRequested());
    EXPECT_EQ(job.processedFiles(), 0);
  }
  EXPECT_EQ(run.view.statuses.back(), "Interrupted.");
  EXPECT_THAT(dir.Tree(), ElementsAre("a.txt"));
}

TEST_F(JobTest, OverwriteKeepsRightsTimeAndSymlinks) {
  dir.Write("a.txt", "hello");
  dir.Write("real/b.txt", "world");
  ASSERT_EQ(::symlink("real/b.txt", (dir / "b.txt").c_str()), 0);
  ASSERT_EQ(::chmod((dir / "a.txt").c_str(), 0640), 0);
  FileTime old{1000000000, 987654321};
  ASSERT_TRUE(setFileDate(dir / "a.txt", old).ok());
  Run({dir / "*.txt"}, Overwrite());

  EXPECT_EQ(run.processed, 2);
  EXPECT_EQ(dir.Read("a.txt"), "HELLO");
  EXPECT_EQ(dir.Read("real/b.txt"), "WORLD");
  struct stat st {};
  ASSERT_EQ(::lstat((dir / "b.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(::stat((dir / "a.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  Result<FileTime> now = getFileDate(dir / "a.txt");
  ASSERT_TRUE(now.ok());
  EXPECT_EQ(now.value(), old);
  EXPECT_THAT(dir.Tree(), ElementsAre("a.txt", "b.txt", "real/", "real/b.txt"));
}

TEST_F(JobTest, WithoutRetainDateTheTimeIsTheTimeOfWriting) {
  dir.Write("a.txt", "x");
  ASSERT_TRUE(setFileDate(dir / "a.txt", FileTime{1000, 0}).ok());
  JobOptions o = Overwrite();
  o.retainDate = false;
  Run({dir / "a.txt"}, o);
  Result<FileTime> now = getFileDate(dir / "a.txt");
  ASSERT_TRUE(now.ok());
  EXPECT_GT(now.value().seconds, 1000);
}

TEST_F(JobTest, TestModeOutputKeepsTheOriginalsRights) {
  dir.Write("secret.txt", "x");
  ASSERT_EQ(::chmod((dir / "secret.txt").c_str(), 0600), 0);
  Run({dir / "secret.txt"});
  struct stat st {};
  ASSERT_EQ(::stat((dir / "secret.txt.qRv").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// Every failure leaves the original and an earlier ".qRv" as they were, no
// temporary file behind, is reported with the path and reason, counted, and
// the job goes on with the next file.
TEST_F(JobTest, AFileIsSavedOnlyWhole) {
  struct Case {
    const char* name;
    testing::Faults faults;
    bool overwrite;
    std::string reason;
  };
  struct Input {
    const char* name;
    std::string content;
    uint64_t midFile;  // where a read fails "mid-file"
  };
  // A small output is saved from memory, a large one spills into its
  // temporary file while it is converted: both ways are run. The large
  // input's mid-file read fails after the spill, at once after a full buffer
  // went to the writer thread, which is then still at work on the file.
  constexpr size_t kBlock = ProcessingThread::kBlockSize;
  const Input inputs[] = {
      {"small", std::string(3 * kBlock + 17, 'x'), kBlock + 5},
      {"large", std::string(TempFileOutput::kMemoryLimit + 5 * kBlock + 3, 'y'),
       TempFileOutput::kMemoryLimit + TempFileOutput::kBufferSize},
  };
  constexpr uint64_t kMidFile = testing::Faults::kNever - 1;  // the input's own mid-file point
  std::vector<Case> cases = {
      {"read fails mid-file", {.readErrno = EIO, .readFailAt = kMidFile}, true, "Input/output error"},
      {"read fails at once", {.readErrno = EIO, .readFailAt = 0}, false, "Input/output error"},
      {"disk full", {.writeErrno = ENOSPC, .writeFailAt = 1000}, true, "No space left on device"},
      {"disk full, test mode", {.writeErrno = ENOSPC, .writeFailAt = 0}, false, "No space left on device"},
      {"sync fails", {.syncErrno = EIO}, true, "Input/output error"},
      {"rename fails", {.renameErrno = EXDEV}, true, "Invalid cross-device link"},
      {"rename fails, test mode", {.renameErrno = EACCES}, false, "Permission denied"},
      {"no temporary file", {.createErrno = EACCES}, true, "Permission denied"},
      {"rights cannot be set", {.attributesErrno = EPERM}, false, "Operation not permitted"},
      {"not writable", {.checkWritableErrno = EACCES}, true, "Permission denied"},
      {"read-only file system", {.checkWritableErrno = EROFS}, true, "Read-only file system"},
  };
  for (const Input& input : inputs)
  for (Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ", " + input.name);
    const std::string& big = input.content;
    ScratchDir d;
    d.Write("a.txt", big);
    d.Write("a.txt.qRv", "earlier");
    d.Write("b.txt", "b");
    ASSERT_TRUE(setFileDate(d / "a.txt", FileTime{5000, 1}).ok());
    FaultyFileSystem fs;
    fs.faults = c.faults;
    if (fs.faults.readFailAt == kMidFile) fs.faults.readFailAt = input.midFile;
    fs.faults.onlyCall = 0;  // a.txt is the first file
    JobOptions o;
    o.testMode = !c.overwrite;
    JobRun r;
    RunJob(r, {d / "a.txt", d / "b.txt"}, UpperChain(), o, &fs);

    EXPECT_EQ(d.Read("a.txt"), big);
    EXPECT_EQ(d.Read("a.txt.qRv"), "earlier");
    Result<FileTime> t = getFileDate(d / "a.txt");
    ASSERT_TRUE(t.ok());
    EXPECT_EQ(t.value(), (FileTime{5000, 1}));
    EXPECT_THAT(r.view.failures, ElementsAre("Couldn't convert " + (d / "a.txt") + ": " + c.reason));
    EXPECT_EQ(r.failed, 1);
    EXPECT_EQ(r.view.failed, 1);
    EXPECT_EQ(r.processed, 1);
    EXPECT_EQ(r.view.statuses.back(), "Complete. 1 file failed.");
    if (c.overwrite) {
      EXPECT_EQ(d.Read("b.txt"), "B");
      EXPECT_THAT(d.Tree(), ElementsAre("a.txt", "a.txt.qRv", "b.txt"));
    } else {
      EXPECT_THAT(d.Tree(), ElementsAre("a.txt", "a.txt.qRv", "b.txt", "b.txt.qRv"));
    }
  }
}

// A file that may not be replaced fails only once it is to be converted: the
// questions come first, and a file not converted is skipped, not failed.
TEST_F(JobTest, AnUnwritableFileIsAskedAboutAndSkippedBeforeItCanFail) {
  struct Case {
    const char* name;
    bool prompt;
    SkipBinary skipBinary;
    Answer answer;
    int skipped, failed, questions;
  };
  const Case cases[] = {
      {"binary, skip", false, SkipBinary::Skip, Answer::Yes, 1, 0, 0},
      {"prompt, No", true, SkipBinary::Process, Answer::No, 1, 0, 1},
      {"binary prompt, No", false, SkipBinary::Prompt, Answer::No, 1, 0, 1},
      {"prompt, Yes", true, SkipBinary::Process, Answer::Yes, 0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir d;
    d.Write("a.txt", std::string(100, '\0'));
    FaultyFileSystem fs;
    fs.faults.checkWritableErrno = EACCES;
    JobOptions o = Overwrite();
    o.promptEachFile = c.prompt;
    o.skipBinary = c.skipBinary;
    JobRun r;
    r.view.answer = [&](const std::string&) { return c.answer; };
    RunJob(r, {d / "a.txt"}, UpperChain(), o, &fs);
    EXPECT_EQ(r.view.questions.size(), static_cast<size_t>(c.questions));
    EXPECT_EQ(r.skipped, c.skipped);
    EXPECT_EQ(r.failed, c.failed);
    EXPECT_EQ(r.view.failures.size(), static_cast<size_t>(c.failed));
    EXPECT_EQ(d.Read("a.txt"), std::string(100, '\0'));
  }
}

TEST_F(JobTest, FilesWithoutASizeAreReadToTheirEnd) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += std::to_string(i) + "\n";
  dir.Write("a.txt", text);
  FaultyFileSystem fs;
  fs.faults.readInPiecesOf = 150;
  JobOptions o;
  Run({dir / "a.txt"}, o, &fs);
  EXPECT_EQ(dir.Read("a.txt.qRv"), text);  // digits pass the upper-case filter as they are
}

// Within a file of many blocks the view hears of the bytes read, in steps of
// at least a hundredth of the file; a file of one block gives no such call.
TEST_F(JobTest, LargeFilesTellTheirBytesInBoundedSteps) {
  const uint64_t size = 40 * ProcessingThread::kBlockSize + 123;
  dir.Write("big.txt", std::string(size, 'a'));
  dir.Write("small.txt", "abc");
  Run({dir / "big.txt", dir / "small.txt"});
  EXPECT_EQ(dir.Read("big.txt.qRv"), std::string(size, 'A'));
  ASSERT_FALSE(run.view.bytes.empty());
  EXPECT_LE(run.view.bytes.size(), 40u);
  uint64_t last = 0;
  for (const auto& [done, total] : run.view.bytes) {
    EXPECT_EQ(total, size);
    EXPECT_GE((done - last) * 100, size);
    EXPECT_LT(done, size);
    last = done;
  }
  run.view.bytes.clear();
  Run({dir / "small.txt"});
  EXPECT_THAT(run.view.bytes, IsEmpty());
}

// A file whose text the chain gives back as it was is told as unchanged
// (and saved all the same); also one of many blocks.
TEST_F(JobTest, AFileWhoseTextStaysTheSameIsToldUnchanged) {
  dir.Write("lower.txt", "abc");
  dir.Write("upper.txt", "ABC");
  dir.Write("big.txt", std::string(3 * ProcessingThread::kBlockSize + 5, 'Z'));
  Run({dir / "*.txt"});
  EXPECT_THAT(run.view.fileResults, UnorderedElementsAre(Done{dir / "big.txt", FileOutcome::Unchanged, ""},
                                                         Done{dir / "lower.txt", FileOutcome::Converted, ""},
                                                         Done{dir / "upper.txt", FileOutcome::Unchanged, ""}));
  EXPECT_EQ(run.processed, 3);
  EXPECT_EQ(dir.Read("upper.txt.qRv"), "ABC");
}

// Seven stages and a UTF-8 check: a long file runs across threads.
FilterChain sevenStages() {
  FilterChain chain;
  chain.Add<CharsetConversion>(CharsetConversionOptions{});
  chain.Add<TRemoveBinary>();
  chain.Add<TRemoveBackspaces>();
  chain.Add<TRemoveBlanksFromEOL>();
  chain.Add<TRemoveANSIcolour>();
  chain.Add<TRemoveHTML>();
  chain.Add<TTabsToSpaces>(4);
  chain.Add<testing::TUpperForTest>();
  return chain;
}

// As the settings assemble it: the UTF-16 bridge at both ends, five
// conversions between.
FilterChain assembledStages() {
  ConversionSettings s;
  s.caseConvert = CaseConvert::Upper;
  s.tabsToSpaces = true;
  s.removeHTML = true;
  s.removeEOLblanks = true;
  s.enableEOL = true;
  s.convertTo = ConvertTo::Unix;
  return create_filters(s);
}

// A long file through a chain of several stages comes out as on one thread:
// converted, told unchanged, or failed with the reason the chain gives; and
// a UTF-16 file through the assembled chain, whose two ends share what the
// first found.
TEST_F(JobTest, LongFilesThroughSeveralStagesComeOutAsOnOneThread) {
  auto repeated = [](const std::string& line) {
    std::string s;
    while (s.size() < (3u << 20)) s += line;
    return s;
  };
  std::string utf16 = "\xff\xfe";
  for (char c : repeated("some <b>words</b>\there  \r\n")) utf16 += std::string{c, '\0'};
  struct Case {
    std::string input;
    FilterChain (*chain)();
  };
  const Case cases[] = {
      {repeated("some <b>words</b>\there  \r\n"), sevenStages},
      {repeated("SOME WORDS HERE\n"), sevenStages},
      {repeated("FINE\n") + "\xff" + repeated("LATER\n"), sevenStages},
      {utf16, assembledStages},
  };
  for (const Case& c : cases) {
    FilterChain plain = c.chain();
    std::string why;
    const std::string expected = testing::RunWhole(plain.head(), c.input);
    plain.head()->Reset();
    {
      MemoryOutput out;
      AttachedSink sink(plain.head(), &out);
      if (!plain.head()->Process(c.input)) why = chainFailure(plain.head());
    }
    ScratchDir d;
    d.Write("a.txt", c.input);
    JobRun r;
    RunJob(r, {d / "a.txt"}, c.chain(), Overwrite());
    if (!why.empty()) {
      EXPECT_THAT(r.view.failures, ElementsAre("Couldn't convert " + (d / "a.txt") + ": " + why));
      EXPECT_EQ(d.Read("a.txt"), c.input);
      continue;
    }
    const FileOutcome outcome = expected == c.input ? FileOutcome::Unchanged : FileOutcome::Converted;
    EXPECT_THAT(r.view.fileResults, ElementsAre(Done{d / "a.txt", outcome, ""}));
    EXPECT_TRUE(d.Read("a.txt") == expected);
  }
}

// A chain that refuses the text only at its end (a character cut off by the
// end of the file) fails the file; the original stays as it was.
TEST_F(JobTest, ARefusalAtTheEndOfTheTextFailsTheFile) {
  dir.Write("a.txt", "ok \xC3");
  FilterChain chain;
  chain.Add<CharsetConversion>(CharsetConversionOptions{"UTF-8", "ISO-8859-1"});
  MemoryOutput probe;
  {
    AttachedSink sink(chain.head(), &probe);
    ASSERT_TRUE(chain.head()->Process("ok \xC3"));
    ASSERT_FALSE(chain.head()->Flush());
  }
  const std::string why = chainFailure(chain.head());
  ASSERT_FALSE(why.empty());
  RunJob(run, {dir / "a.txt"}, std::move(chain), Overwrite());
  EXPECT_THAT(run.view.failures, ElementsAre("Couldn't convert " + (dir / "a.txt") + ": " + why));
  EXPECT_EQ(run.processed, 0);
  EXPECT_EQ(dir.Read("a.txt"), "ok \xC3");
}

TEST_F(JobTest, NotWritableInTestModeStillWritesTheTestOutput) {
  dir.Write("a.txt", "a");
  FaultyFileSystem fs;
  fs.faults.checkWritableErrno = EACCES;
  JobOptions o;
  Run({dir / "a.txt"}, o, &fs);
  EXPECT_EQ(run.processed, 1);
  EXPECT_EQ(dir.Read("a.txt.qRv"), "A");
}

TEST_F(JobTest, FailuresAreCountedInTheFinalStatus) {
  dir.Write("a.txt", "a");
  dir.Write("b.txt", "b");
  dir.Write("c.txt", "c");
  ASSERT_EQ(::mkfifo((dir / "fifo.txt").c_str(), 0600), 0);
  FaultyFileSystem fs;
  fs.faults.writeErrno = ENOSPC;
  fs.faults.writeFailAt = 0;
  fs.faults.onlyCall = 1;  // b.txt
  JobOptions o;
  Run({dir / "*.txt"}, o, &fs);
  EXPECT_EQ(run.view.statuses.back(), "Complete. 2 files failed.");
  EXPECT_THAT(run.view.failures, ElementsAre("Couldn't convert " + (dir / "b.txt") + ": No space left on device",
                                             "Couldn't convert " + (dir / "fifo.txt") + ": not a regular file"));
  EXPECT_EQ(run.processed, 2);
}

TEST_F(JobTest, ATestOutputOfAnEarlierJobIsReadAfterThisJobRewroteIt) {
  // The list names a.txt and the a.txt.qRv of an earlier run; converting
  // a.txt rewrites a.txt.qRv first, so the second file sees the new text.
  dir.Write("a.txt", "ab");
  dir.Write("a.txt.qRv", "old");
  Run({dir / "*", dir / "a.txt.qRv"});
  EXPECT_EQ(dir.Read("a.txt.qRv"), "AB");
  EXPECT_EQ(dir.Read("a.txt.qRv.qRv"), "AB");
}

// A view that runs threadDone on the worker thread, and a starter that
// destroys the job when told of its end: the destructor then runs on the
// worker itself and must not wait for itself.
TEST_F(JobTest, AStarterMayDestroyTheJobWhenToldOfItsEnd) {
  dir.Write("a.txt", "a");
  struct WorkerThreadView : testing::RecordingView {
    void threadEnded(std::function<void()> done) override { done(); }
  } view;
  std::promise<ProcessingThread*> created;
  std::promise<int> gone;
  std::shared_future<ProcessingThread*> job = created.get_future().share();
  created.set_value(new ProcessingThread(JobOptions{.fileList = {dir / "a.txt"}}, UpperChain(), &view, [&] {
    int processed = job.get()->processedFiles();
    delete job.get();
    gone.set_value(processed);
  }));
  auto done = gone.get_future();
  ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(done.get(), 1);
  EXPECT_EQ(dir.Read("a.txt.qRv"), "A");
}

// --- Several files at a time ------------------------------------------------

namespace pooled {

// A tree with what a job meets: many small files in a few folders, a binary
// one, another name of one of them, a long one and one of some length, and
// a FIFO; in test mode also the output of an earlier run, listed by name.
void MakeTree(const ScratchDir& d) {
  for (int i = 0; i < 300; ++i) d.Write("d" + std::to_string(i % 3) + "/f" + std::to_string(i) + ".txt",
                                        "file " + std::to_string(i) + "\r\n");
  d.Write("d0/bin.txt", std::string("\x7f" "ELF\0\0", 6));
  ASSERT_EQ(::link((d / "d0/f0.txt").c_str(), (d / "d0/link.txt").c_str()), 0);
  d.Write("d1/big.txt", std::string(2 << 20, 'b'));
  d.Write("d1/mid.txt", std::string(40 << 10, 'm'));
  ASSERT_EQ(::mkfifo((d / "d2/fifo.txt").c_str(), 0644), 0);
  d.Write("d2/old.txt", "old");
  d.Write("d2/old.txt.qRv", "earlier output");
}

// What a run told and left, with the scratch folder's path taken out.
struct Outcome {
  std::vector<std::string> started, statuses, tree;
  std::multiset<std::string> results;
  std::map<std::string, std::string> contents;
  int processed = 0, skipped = 0, failed = 0;
  bool bytesShown = false;
};

Outcome RunOn(const ScratchDir& d, JobOptions o, bool pool) {
  o.skipBinary = SkipBinary::Skip;
  JobRun run;
  RunJob(run, {d / "*.txt", d / "d2/old.txt.qRv"}, UpperChain(), o, nullptr,
         pool ? ChainFactory(UpperChain) : nullptr);
  auto local = [&](const std::string& path) { return path.substr(d.path().size()); };
  Outcome out;
  for (const auto& s : run.view.started) out.started.push_back(local(s.path) + " " + std::to_string(s.index));
  for (const auto& r : run.view.fileResults) {
    out.results.insert(local(r.path) + " " + std::to_string(static_cast<int>(r.outcome)) + " " + r.reason);
  }
  out.statuses = run.view.statuses;
  out.tree = d.Tree();
  for (const std::string& name : out.tree) {
    if (!name.ends_with("/") && name != "d2/fifo.txt") out.contents[name] = d.Read(name);
  }
  out.processed = run.processed;
  out.skipped = run.skipped;
  out.failed = run.failed;
  out.bytesShown = !run.view.bytes.empty();
  return out;
}

}  // namespace pooled

// Converting several files at a time changes nothing but the time: the same
// files, texts, counts and reasons, the files told in the order of the list.
TEST_F(JobTest, SeveralFilesAtATimeEndAsOneAtATime) {
  for (bool overwrite : {false, true}) {
    SCOPED_TRACE(overwrite ? "overwrite" : "test mode");
    ScratchDir one, several;
    pooled::MakeTree(one);
    pooled::MakeTree(several);
    const JobOptions o = overwrite ? Overwrite() : JobOptions{};
    const pooled::Outcome a = pooled::RunOn(one, o, false);
    const pooled::Outcome b = pooled::RunOn(several, o, true);
    EXPECT_EQ(a.started, b.started);
    EXPECT_EQ(a.results, b.results);
    EXPECT_EQ(a.statuses, b.statuses);
    EXPECT_EQ(a.tree, b.tree);
    EXPECT_EQ(a.contents, b.contents);
    EXPECT_EQ(std::tuple(a.processed, a.skipped, a.failed), std::tuple(b.processed, b.skipped, b.failed));
    EXPECT_EQ(b.processed, 305);
    EXPECT_EQ(b.skipped, 1);
    EXPECT_EQ(b.failed, 1);
    EXPECT_TRUE(b.bytesShown);  // the long file, on the job's thread
    EXPECT_EQ(b.contents.at(overwrite ? "d0/link.txt" : "d0/link.txt.qRv"), "FILE 0\r\n");
    if (!overwrite) {
      EXPECT_EQ(b.contents.at("d2/old.txt.qRv.qRv"), "OLD");  // this run's output, read after it was written
    }
  }
}

// A stop ends the files in work and starts no other; every file saved is
// told, and every file is whole.
TEST_F(JobTest, AStopOnSeveralFilesAtATimeTellsEverySavedFile) {
  for (int i = 0; i < 400; ++i) dir.Write("f" + std::to_string(1000 + i) + ".txt", "text\n");
  std::atomic<ProcessingThread*> job{nullptr};
  run.view.onProgress = [&](const std::string&, int) {
    if (run.view.started.size() == 100) {
      while (job.load() == nullptr) std::this_thread::yield();
      job.load()->requestStop();
    }
  };
  {
    JobOptions o = Overwrite();
    o.fileList = {dir / "*.txt"};
    ProcessingThread thread(o, UpperChain(), &run.view, nullptr, nullptr, UpperChain);
    job.store(&thread);
    thread.join();
    if (run.view.threadDone) run.view.threadDone();
  }
  int converted = 0;
  for (const std::string& name : dir.Tree()) {
    const std::string text = dir.Read(name);
    EXPECT_TRUE(text == "text\n" || text == "TEXT\n") << name;
    converted += text == "TEXT\n";
  }
  EXPECT_GE(converted, 100);
  EXPECT_EQ(run.view.processed, converted);
  EXPECT_EQ(static_cast<int>(run.view.fileResults.size()), converted);
  EXPECT_EQ(run.view.statuses.back(), "Interrupted.");
}

}  // namespace
}  // namespace quorvel
