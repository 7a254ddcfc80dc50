#include "platform/batch_sync.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system_testutil.h"

namespace quorvel {
namespace {

using testing::ScratchDir;

// Real files are synced together, the others one by one, and each outcome
// lands at its file's place, a failure too.
TEST(BatchSyncTest, EveryFileGetsItsOwnOutcome) {
  ScratchDir dir;
  std::vector<std::unique_ptr<WritableFile>> real;
  for (int i = 0; i < 5; ++i) {
    std::unique_ptr<WritableFile> file;
    ASSERT_TRUE(DefaultFileSystem()->OpenForWriting(dir / ("f" + std::to_string(i)), &file).ok());
    ASSERT_TRUE(file->Write("text", 4).ok());
    EXPECT_TRUE(file->SyncsByDescriptor());
    real.push_back(std::move(file));
  }
  // Files that cannot be synced by their descriptor.
  testing::NullWritableFile good, bad(EIO);
  std::vector<WritableFile*> files = {real[0].get(), &good, real[1].get(), real[2].get(), &bad,
                                      real[3].get(), real[4].get()};
  std::vector<Status> results = syncFiles(files);
  ASSERT_EQ(results.size(), files.size());
  for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(results[i].ok(), files[i] != &bad) << i;
  EXPECT_EQ(results[4].code(), EIO);
  EXPECT_EQ(good.syncs, 1);
  EXPECT_EQ(bad.syncs, 1);
  EXPECT_TRUE(syncFiles({}).empty());
}

// The kernel's AIO contexts this process has open: each maps its ring as
// "[aio]" in /proc/self/maps.
int aioContextsOpen() {
  std::ifstream maps("/proc/self/maps");
  int n = 0;
  for (std::string line; std::getline(maps, line);) n += line.find("[aio]") != std::string::npos;
  return n;
}

std::vector<std::unique_ptr<WritableFile>> writtenFiles(ScratchDir& dir, int count) {
  std::vector<std::unique_ptr<WritableFile>> files;
  for (int i = 0; i < count; ++i) {
    std::unique_ptr<WritableFile> file;
    EXPECT_TRUE(DefaultFileSystem()->OpenForWriting(dir / ("g" + std::to_string(i)), &file).ok());
    EXPECT_TRUE(file->Write("text", 4).ok());
    files.push_back(std::move(file));
  }
  return files;
}

// An open AIO context makes the process's exit wait tens of milliseconds:
// in a short-lived program a run over a few files must not open one, a run
// over many may.
TEST(BatchSyncTest, AFewFilesDoNotOpenTheKernelsAio) {
  ScratchDir dir;
  const int before = aioContextsOpen();
  if (before > 0) GTEST_SKIP() << "an earlier test in this process opened a context";
  syncFewFilesOneByOne(true);
  auto few = writtenFiles(dir, 3);
  for (const Status& s : syncFiles({few[0].get(), few[1].get(), few[2].get()})) EXPECT_TRUE(s.ok());
  EXPECT_EQ(aioContextsOpen(), before);

  auto many = writtenFiles(dir, 40);
  std::vector<WritableFile*> all;
  for (auto& file : many) all.push_back(file.get());
  for (const Status& s : syncFiles(all)) EXPECT_TRUE(s.ok());
  const int opened = aioContextsOpen() - before;
  // One is enough: a few files later go through it and open no other.
  for (const Status& s : syncFiles({few[0].get(), few[1].get()})) EXPECT_TRUE(s.ok());
  EXPECT_EQ(aioContextsOpen() - before, opened);
  syncFewFilesOneByOne(false);
  if (opened == 0) GTEST_SKIP() << "no AIO here";
  EXPECT_EQ(opened, 1);
}

}  // namespace
}  // namespace quorvel
