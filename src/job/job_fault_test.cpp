// The job under hard conditions: killed in the middle of a file, a full file
// system, a filter that runs out of memory, and files far larger than the
// memory the job may use.
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <new>
#include <stdexcept>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "filters/eol_filters.h"
#include "job/job_testutil.h"
#include "job/processing_thread.h"
#include "platform/file_search.h"
#include "platform/file_system_testutil.h"

namespace quorvel {
namespace {

using ::testing::ElementsAre;
using testing::JobRun;
using testing::RunJob;
using testing::ScratchDir;

constexpr char kLine[] = "The quick brown fox jumps over the lazy dog, 0123456789\r\n";

/// Writes `mib` MiB of DOS text to `path`; returns how many CRs it holds.
uint64_t WriteDosText(const std::string& path, size_t mib) {
  std::string block;
  while (block.size() < (1u << 20)) block += kLine;
  block.resize(1u << 20);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (size_t i = 0; i < mib; ++i) out.write(block.data(), static_cast<std::streamsize>(block.size()));
  EXPECT_TRUE(out.good());
  return static_cast<uint64_t>(std::count(block.begin(), block.end(), '\r')) * mib;
}

std::string WithoutCr(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
  return s;
}

FilterChain DosToUnix() {
  FilterChain chain;
  chain.Add<TFromDOSConversion>("\n", false);
  return chain;
}

// Passes text on after a pause, so that a kill lands while a file is being
// converted however fast the machine is.
class TSlowForTest : public TFilter {
 public:
  using TFilter::TFilter;
  bool Process(std::string_view text) override {
    if (!text.empty()) std::this_thread::sleep_for(std::chrono::microseconds(500));
    return Next->Process(text);
  }
};

FilterChain SlowDosToUnix() {
  FilterChain chain = DosToUnix();
  chain.Add<TSlowForTest>();
  return chain;
}

std::vector<std::string> TemporaryFiles(const std::string& dir, uint64_t* size = nullptr) {
  std::vector<DirEntry> entries;
  DefaultFileSystem()->ListDirectory(dir, &entries);
  std::vector<std::string> names;
  for (const DirEntry& e : entries) {
    if (!IsTemporaryName(e.name)) continue;
    names.push_back(e.name);
    struct stat st {};
    if (size != nullptr && ::stat((dir + e.name).c_str(), &st) == 0) *size = static_cast<uint64_t>(st.st_size);
  }
  return names;
}

// Whether process `pid` holds an unnamed file (O_TMPFILE) made in `dir`, and
// its size; such a file shows as "DIR#INODE (deleted)" among its descriptors.
bool HoldsUnnamedFile(pid_t pid, const std::string& dir, uint64_t* size) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd/";
  std::vector<DirEntry> entries;
  DefaultFileSystem()->ListDirectory(fds, &entries);
  for (const DirEntry& e : entries) {
    char link[4096];
    ssize_t n = ::readlink((fds + e.name).c_str(), link, sizeof link - 1);
    if (n <= 0) continue;
    std::string target(link, static_cast<size_t>(n));
    if (!target.starts_with(dir + "#") || !target.ends_with(" (deleted)")) continue;
    struct stat st {};
    if (::stat((fds + e.name).c_str(), &st) == 0) *size = static_cast<uint64_t>(st.st_size);
    return true;
  }
  return false;
}

// A job converting a large file in place is killed at several points of its
// work. Each time the file holds wholly the old or wholly the new text, and
// the dead job left nothing behind: its new file had no name yet.
TEST(JobFaultTest, KilledMidFileLeavesOldOrNewAndNothingALaterJobConverts) {
  const size_t mib = 48;
  ScratchDir dir;
  WriteDosText(dir / "big.txt", mib);
  const std::string oldText = dir.Read("big.txt");
  const std::string newText = WithoutCr(oldText);

  // Kill points: the temporary file has grown to this size; 0 means after
  // the rename, once the temporary file is gone again.
  int killedMidway = 0;
  for (uint64_t killAt : {uint64_t{1} << 20, uint64_t{8} << 20, uint64_t{24} << 20, uint64_t{0}}) {
    SCOPED_TRACE(killAt);
    testing::WriteFile(dir / "big.txt", oldText);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      JobRun run;
      JobOptions o;
      o.testMode = false;
      RunJob(run, {dir / "big.txt"}, SlowDosToUnix(), o);
      // Linger after the job, so that the last kill point finds it alive.
      std::this_thread::sleep_for(std::chrono::seconds(2));
      ::_exit(run.processed == 1 ? 0 : 1);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool exited = false;
    bool seen = false;
    for (;;) {
      uint64_t size = 0;
      bool present = HoldsUnnamedFile(child, dir.path(), &size);
      seen = seen || present;
      if (killAt != 0 ? present && size >= killAt : seen && !present) break;
      int status = 0;
      if (::waitpid(child, &status, WNOHANG) == child) {
        exited = true;
        break;
      }
      ASSERT_LT(std::chrono::steady_clock::now(), deadline);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (!exited) {
      if (killAt != 0) ++killedMidway;
      ::kill(child, SIGKILL);
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFSIGNALED(status));
    }

    std::string now = dir.Read("big.txt");
    ASSERT_TRUE(now == oldText || now == newText) << "size " << now.size();
    EXPECT_THAT(TemporaryFiles(dir.path()), ::testing::IsEmpty());
    if (killAt == 0) {
      EXPECT_TRUE(now == newText);
    }

    // A later job over every name in the folder sees the file alone.
    JobRun later;
    RunJob(later, {dir / "*"}, DosToUnix());
    EXPECT_THAT(later.files, ElementsAre(dir / "big.txt"));
    ::unlink((dir / "big.txt.qRv").c_str());
  }
  if (killedMidway == 0) {
    GTEST_SKIP() << "no unnamed temporary file was seen (no O_TMPFILE here?): no kill landed mid-file";
  }
}

// A full file system: the output does not fit, the original stays whole and
// no temporary file is left. Needs the right to mount (root); skipped else.
TEST(JobFaultTest, FullFileSystemLeavesTheOriginal) {
  ScratchDir dir;
  std::string mnt = dir / "small";
  ASSERT_EQ(::mkdir(mnt.c_str(), 0700), 0);
  if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=1m") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  }
  struct Unmount {
    std::string path;
    ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
  } unmount{mnt};

  // Unix to DOS line ends doubles a file of line feeds: 400 KiB fit, their
  // 800 KiB output does not. The small file is written from memory, the
  // large one spills into its temporary file while converting.
  for (size_t kib : {size_t{400}, size_t{600}}) {
    SCOPED_TRACE(kib);
    std::string original(kib * 1024, '\n');
    testing::WriteFile(mnt + "/a.txt", original);
    FilterChain chain;
    chain.Add<TFromUnixConversion>("\r\n", false);
    JobRun run;
    JobOptions o;
    o.testMode = false;
    RunJob(run, {mnt + "/a.txt"}, std::move(chain), o);
    EXPECT_EQ(testing::ReadFile(mnt + "/a.txt"), original);
    EXPECT_THAT(run.view.failures, ElementsAre("Couldn't convert " + mnt + "/a.txt: No space left on device"));
    EXPECT_EQ(run.view.statuses.back(), "Complete. 1 file failed.");
    EXPECT_THAT(TemporaryFiles(mnt + "/"), ::testing::IsEmpty());
  }
}

// Throws when it meets a marker: "NOMEM" as an allocation failure, "FAIL"
// with a reason of its own; passes everything else on.
class TThrowingForTest : public TFilter {
 public:
  using TFilter::TFilter;
  bool Process(std::string_view text) override {
    if (text.find("NOMEM") != std::string_view::npos) throw std::bad_alloc();
    if (text.find("FAIL") != std::string_view::npos) throw std::runtime_error("the filter gave up");
    return Next->Process(text);
  }
};

// A filter that throws fails its file with the reason, leaves the original
// and no temporary file, and the job goes on with the next file. The large
// file throws after its output has spilled into a temporary file.
TEST(JobFaultTest, FilterThatThrowsFailsItsFileAndTheJobGoesOn) {
  ScratchDir dir;
  const std::string large = std::string(3u << 20, 'x') + "NOMEM";
  dir.Write("a.txt", "fine");
  dir.Write("b.txt", "NOMEM");
  dir.Write("c.txt", large);
  dir.Write("d.txt", "FAIL");
  dir.Write("e.txt", "fine too");
  FilterChain chain;
  chain.Add<TThrowingForTest>();
  JobRun run;
  JobOptions o;
  o.testMode = false;
  RunJob(run, {dir / "*.txt"}, std::move(chain), o);
  EXPECT_THAT(run.view.failures, ElementsAre("Couldn't convert " + (dir / "b.txt") + ": out of memory",
                                             "Couldn't convert " + (dir / "c.txt") + ": out of memory",
                                             "Couldn't convert " + (dir / "d.txt") + ": the filter gave up"));
  EXPECT_EQ(run.processed, 2);
  EXPECT_EQ(run.view.statuses.back(), "Complete. 3 files failed.");
  EXPECT_EQ(dir.Read("c.txt"), large);
  EXPECT_EQ(dir.Read("d.txt"), "FAIL");
  EXPECT_THAT(TemporaryFiles(dir.path()), ::testing::IsEmpty());
}

/// Peak resident memory, in KiB, of the conversion driver converting `path`
/// with `filters` (its -f list; empty: its default), as the driver itself
/// reports it (its own high-water mark after exec).
long DriverPeakKiB(const std::string& path, const std::string& filters = "") {
  std::string driver = testing::builtProgram("quorvel_convert");
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    ::dup2(fds[1], 1);
    ::close(fds[0]);
    ::close(fds[1]);
    if (filters.empty()) {
      ::execl(driver.c_str(), driver.c_str(), "-m", path.c_str(), static_cast<char*>(nullptr));
    } else {
      ::execl(driver.c_str(), driver.c_str(), "-m", "-f", filters.c_str(), path.c_str(), static_cast<char*>(nullptr));
    }
    ::_exit(127);
  }
  ::close(fds[1]);
  std::string out;
  char buffer[256];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  size_t at = out.find("peak-kib ");
  return at == std::string::npos ? -1 : std::atol(out.c_str() + at + 9);
}

// Memory does not grow with the file. QUORVEL_BIG_TEST=1 adds a 1 GiB file.
TEST(JobFaultTest, MemoryDoesNotGrowWithTheFile) {
  ScratchDir dir;
  std::vector<size_t> sizes = {8, 128};
  const char* big = std::getenv("QUORVEL_BIG_TEST");
  if (big != nullptr && *big == '1') sizes.push_back(1024);
  std::vector<long> peaks;
  for (size_t mib : sizes) {
    uint64_t crs = WriteDosText(dir / "f.txt", mib);
    long peak = DriverPeakKiB(dir / "f.txt");
    ASSERT_GT(peak, 0) << "the conversion driver did not run";
    struct stat st {};
    ASSERT_EQ(::stat((dir / "f.txt").c_str(), &st), 0);
    EXPECT_EQ(static_cast<uint64_t>(st.st_size), (uint64_t{mib} << 20) - crs) << "not converted";
    peaks.push_back(peak);
    ::unlink((dir / "f.txt").c_str());
  }
  for (size_t i = 0; i < sizes.size(); ++i) {
    EXPECT_LT(peaks[i], 64 * 1024) << sizes[i] << " MiB file: peak " << peaks[i] << " KiB";
    EXPECT_LT(peaks[i] - peaks[0], 8 * 1024) << sizes[i] << " MiB file against " << sizes[0] << " MiB";
  }
}

// A huge run of tabs and spaces mixed, followed by a word, with blanks
// removed at line ends alone and with every filter that could hold it: the
// job stays under the same bound, and the blanks pass unchanged.
// QUORVEL_BIG_TEST=1 makes the run 1 GiB.
TEST(JobFaultTest, MemoryStaysBoundedOnAHugeRunOfBlanks) {
  const char* big = std::getenv("QUORVEL_BIG_TEST");
  const size_t mib = big != nullptr && *big == '1' ? 1024 : 256;
  ScratchDir dir;
  std::string blanks;
  while (blanks.size() < (1u << 20)) blanks += " \t \t\t  ";
  blanks.resize(1u << 20);
  struct Case {
    const char* filters;
    uint64_t grows;  // bytes the other filters add
  };
  const Case cases[] = {
      {"eol-blanks", 0},
      {"auto,fix-bs,prefix,tags,colour,eol-blanks,blank-lines,search,upper", 3},  // "> " and CR
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filters);
    {
      std::ofstream out(dir / "f.txt", std::ios::binary | std::ios::trunc);
      out << "a";
      for (size_t i = 0; i < mib; ++i) out.write(blanks.data(), static_cast<std::streamsize>(blanks.size()));
      out << "x\n";
      ASSERT_TRUE(out.good());
    }
    long peak = DriverPeakKiB(dir / "f.txt", c.filters);
    ASSERT_GT(peak, 0) << "the conversion driver did not run";
    EXPECT_LT(peak, 64 * 1024);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "f.txt").c_str(), &st), 0);
    EXPECT_EQ(static_cast<uint64_t>(st.st_size), (uint64_t{mib} << 20) + 3 + c.grows) << "not converted";
    ::unlink((dir / "f.txt").c_str());
  }
}

}  // namespace
}  // namespace quorvel
