#include "platform/batch_sync.h"

#include <cerrno>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace quorvel
