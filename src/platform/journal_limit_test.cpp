#include "platform/journal_limit.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "platform/file_system_testutil.h"

namespace quorvel {
namespace {

using testing::ScratchDir;

TEST(JournalLimitTest, ReadsTheFigureOfTheFirstLine) {
  const struct {
    const char* text;
    std::optional<uint64_t> blocks;
  } cases[] = {
      {"12284 transactions (12278 requested), each up to 5461 blocks\naverage:\n  0ms waiting\n", 5461},
      {"0 transactions (0 requested), each up to 87381 blocks", 87381},
      {"12284 transactions (12278 requested)\neach up to 5461 blocks\n", std::nullopt},  // not the first line
      {"1 transactions, each up to blocks\n", std::nullopt},
      {"1 transactions, each up to 0 blocks\n", std::nullopt},
      {"1 transactions, each up to 12x blocks\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseJournalInfo(c.text), c.blocks) << c.text;
}

// A tree that stands for /sys/dev/block, /proc/fs/jbd2 and /sys/fs/ext4:
// the device of the scratch folder is "fakedisk1", whose journal says
// `info` and whose journal thread `task`; beside it journals of devices
// whose names only begin alike.
class JournalTree {
 public:
  explicit JournalTree(const std::string& info, const std::string& task = "") {
    struct stat st {};
    EXPECT_EQ(::stat(dir_.path().c_str(), &st), 0);
    dir_.MakeDir("devices");
    dir_.Write("block/fakedisk1", "");
    const std::string number = std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
    EXPECT_EQ(::symlink("../block/fakedisk1", (dir_ / ("devices/" + number)).c_str()), 0);
    dir_.Write("jbd2/fakedisk10-8/info", "1 transactions (1 requested), each up to 111 blocks\n");
    dir_.Write("jbd2/fakedisk1-x/info", "1 transactions (1 requested), each up to 222 blocks\n");
    if (!info.empty()) dir_.Write("jbd2/fakedisk1-8/info", info);
    dir_.Write("ext4/fakedisk10/journal_task", "<none>\n");
    if (!task.empty()) dir_.Write("ext4/fakedisk1/journal_task", task);
    paths_ = {.devices = dir_ / "devices", .journals = dir_ / "jbd2", .ext4 = dir_ / "ext4"};
  }
  const JournalPaths& paths() const { return paths_; }
  std::string folder() const { return dir_.path(); }

 private:
  ScratchDir dir_;
  JournalPaths paths_;
};

constexpr uint64_t kBtrfs = 0x9123683E, kExt4 = 0xEF53, kXfs = 0x58465342, kTmpfs = 0x01021994;

TEST(JournalLimitTest, FindsTheJournalOfTheDeviceThatHoldsThePath) {
  JournalTree tree("12284 transactions (12278 requested), each up to 5461 blocks\n");
  EXPECT_EQ(journalBoundFor(kExt4, tree.folder(), tree.paths()),
            (JournalBound{.kind = JournalBound::kTransaction, .transactionBlocks = 5461}));
}

// "No journal" lets the syncs in flight grow to the most, so it is said
// only where that is known; in doubt, nothing is known.
TEST(JournalLimitTest, NoJournalOnlyWhereTheKernelShowsNoneForTheDevice) {
  const JournalBound none{.kind = JournalBound::kNoJournal}, unknown{};
  JournalTree without("", "<none>\n");  // ext4 says it has no journal
  JournalTree external("", "1234\n");   // a journal thread, the journal elsewhere
  JournalTree untold("");               // ext4 says nothing (an older kernel)
  const JournalPaths nowhere{.devices = "/nonexistent", .journals = "/nonexistent", .ext4 = "/nonexistent"};
  const struct {
    const char* what;
    uint64_t magic;
    const JournalTree* tree;
    std::string path;  // else the tree's folder
    JournalBound bound;
  } cases[] = {
      {"ext4 without a journal", kExt4, &without, "", none},
      {"a journal on a device of its own", kExt4, &external, "", unknown},
      {"ext4 tells nothing", kExt4, &untold, "", unknown},
      {"xfs keeps its log elsewhere", kXfs, &without, "", unknown},
      {"a path that is not there", kExt4, &without, without.folder() + "missing", unknown},
      {"tmpfs syncs nothing", kTmpfs, nullptr, "/", none},
      {"no devices told", kExt4, nullptr, without.folder(), unknown},
  };
  for (const auto& c : cases) {
    const std::string path = c.path.empty() ? c.tree->folder() : c.path;
    EXPECT_EQ(journalBoundFor(c.magic, path, c.tree != nullptr ? c.tree->paths() : nowhere), c.bound) << c.what;
  }
  JournalTree garbled("a journal whose info says nothing of its size\n", "1234\n");
  EXPECT_EQ(journalBoundFor(kExt4, garbled.folder(), garbled.paths()), unknown);
}

TEST(JournalLimitTest, SyncsInFlightGrowWithTheJournal) {
  const auto journal = [](uint64_t blocks) {
    return JournalBound{.kind = JournalBound::kTransaction, .transactionBlocks = blocks};
  };
  const struct {
    JournalBound bound;
    size_t syncs;
  } cases[] = {
      {{}, 512},  // nothing known
      {{.kind = JournalBound::kNoJournal}, 1536},
      {journal(1024), 512},
      {journal(5461), 512},    // 64 MiB
      {journal(10922), 675},   // 128 MiB
      {journal(87381), 1536},  // 1 GiB
      {journal(1u << 30), 1536},
  };
  for (const auto& c : cases) EXPECT_EQ(syncsInFlightFor(c.bound), c.syncs) << c.bound.transactionBlocks;
}

// btrfs takes small saves side by side worst of the file systems measured:
// two threads there; every other one gets every core.
TEST(JournalLimitTest, SavingThreadsAreTwoOnBtrfs) {
  const struct {
    uint64_t magic;
    size_t cores, threads;
  } cases[] = {{kBtrfs, 15, 2}, {kBtrfs, 1, 1}, {kExt4, 15, 15}, {kXfs, 4, 4}};
  for (const auto& c : cases) EXPECT_EQ(savingThreadsFor(c.magic, c.cores), c.threads) << std::hex << c.magic;
  EXPECT_EQ(savingThreads("/nonexistent/folder", 6), 6u);  // in doubt, every core
}

}  // namespace
}  // namespace quorvel
