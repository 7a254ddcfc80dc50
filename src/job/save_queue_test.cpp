// The save queue with fake folders and files: what each save goes through,
// and the order the results come back in.
#include "job/save_queue.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "platform/file_system_testutil.h"

namespace quorvel {
namespace {

// What happened to the files, in the order it happened.
struct Journal {
  std::mutex mu;
  std::vector<std::string> events;
  void add(const std::string& e) {
    std::lock_guard<std::mutex> lock(mu);
    events.push_back(e);
  }
  size_t indexOf(const std::string& e) {
    std::lock_guard<std::mutex> lock(mu);
    for (size_t i = 0; i < events.size(); ++i) {
      if (events[i] == e) return i;
    }
    return events.size();
  }
};

class FakeFolder : public SaveFolder {
 public:
  FakeFolder(Journal& journal, std::string path, int commitMillis)
      : journal_(journal), path_(std::move(path)), commitMillis_(commitMillis) {}
  const std::string& path() const override { return path_; }
  Status OpenForReading(const std::string&, bool, std::unique_ptr<ReadableFile>*) override {
    return Status::FromErrno(ENOSYS);
  }
  Status CreateTemporary(std::unique_ptr<WritableFile>* file, uint32_t) override {
    *file = std::make_unique<testing::NullWritableFile>();
    return Status::Ok();
  }
  Status Commit(WritableFile& temp, const std::string& name, const SaveCheck&) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(commitMillis_));
    if (slowFirst_.exchange(false)) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    journal_.add("commit " + path_ + name);
    if (static_cast<testing::NullWritableFile&>(temp).syncs == 0) journal_.add("unsynced " + path_ + name);
    return name.starts_with("bad") ? Status::FromErrno(EACCES) : Status::Ok();
  }
  void Discard(WritableFile&) override { journal_.add("discard"); }
  /// The first commit takes long, so that the next batch grows large.
  std::atomic<bool> slowFirst_{false};

 private:
  Journal& journal_;
  std::string path_;
  int commitMillis_;
};

// An original whose close is journaled.
class FakeOriginal : public ReadableFile {
 public:
  FakeOriginal(Journal& journal, std::string name) : journal_(journal), name_(std::move(name)) {}
  ~FakeOriginal() override { journal_.add("close " + name_); }
  Status Read(char*, size_t, size_t* got) override {
    *got = 0;
    return Status::Ok();
  }
  const FileInfo& info() const override { return info_; }

 private:
  Journal& journal_;
  std::string name_;
  FileInfo info_;
};

// Files of several folders, some slow to commit, saved by several savers
// come back in the order they were submitted, failures in their place;
// each file is synced before its commit, and its original is closed only
// after the commit.
TEST(SaveQueueTest, ResultsComeInSubmissionOrderAndEachFileIsSyncedBeforeItsCommit) {
  Journal journal;
  std::vector<std::shared_ptr<SaveFolder>> folders;
  for (int i = 0; i < 6; ++i) {
    folders.push_back(std::make_shared<FakeFolder>(journal, "/d" + std::to_string(i) + "/", i % 2 == 0 ? 5 : 0));
  }
  std::vector<std::string> expected;
  std::vector<PendingSave> results;
  {
    SaveQueue queue(/*maxPending=*/16, /*maxPendingBytes=*/1 << 20, /*savers=*/4);
    for (int i = 0; i < 40; ++i) {
      PendingSave save;
      const std::string name = (i % 7 == 3 ? "bad" : "f") + std::to_string(i);
      save.displayPath = name;
      if (i % 11 == 5) {
        save.failure = "failed before";
      } else {
        save.folder = folders[i % folders.size()];
        save.name = name;
        const std::string full = save.folder->path() + name;
        if (i % 2 == 0) {
          save.file = std::make_unique<testing::NullWritableFile>();
        } else {
          save.content = "text";
        }
        save.source = std::make_unique<FakeOriginal>(journal, full);
      }
      expected.push_back(name);
      queue.Submit(std::move(save));
      for (PendingSave& done : queue.TakeDone()) results.push_back(std::move(done));
    }
    for (PendingSave& done : queue.Drain()) results.push_back(std::move(done));
    EXPECT_EQ(queue.outstanding(), 0u);
  }
  ASSERT_EQ(results.size(), expected.size());
  for (size_t i = 0; i < results.size(); ++i) {
    SCOPED_TRACE(expected[i]);
    EXPECT_EQ(results[i].displayPath, expected[i]);
    if (i % 11 == 5) {
      EXPECT_EQ(results[i].failure, "failed before");
      continue;
    }
    EXPECT_EQ(results[i].status.ok(), !expected[i].starts_with("bad")) << results[i].status.message();
    const std::string full = "/d" + std::to_string(i % folders.size()) + "/" + expected[i];
    EXPECT_LT(journal.indexOf("commit " + full), journal.indexOf("close " + full));
    EXPECT_EQ(journal.indexOf("unsynced " + full), journal.events.size());
  }
}

// A batch far larger than the originals that wait for their close at a
// time: the saver hands them over in turns and every result comes back.
TEST(SaveQueueTest, ALargeBatchOfOriginalsIsClosedInTurns) {
  Journal journal;
  auto folder = std::make_shared<FakeFolder>(journal, "/d/", 0);
  folder->slowFirst_ = true;
  size_t results = 0;
  {
    SaveQueue queue(/*maxPending=*/1000, /*maxPendingBytes=*/1 << 20, /*savers=*/1);
    for (int i = 0; i < 500; ++i) {
      PendingSave save;
      save.folder = folder;
      save.name = "f" + std::to_string(i);
      save.file = std::make_unique<testing::NullWritableFile>();
      save.source = std::make_unique<FakeOriginal>(journal, save.name);
      queue.Submit(std::move(save));
    }
    results = queue.Drain().size();
  }
  EXPECT_EQ(results, 500u);
  size_t closed = 0;
  for (const std::string& e : journal.events) closed += e.starts_with("close ");
  EXPECT_EQ(closed, 500u);
}

}  // namespace
}  // namespace quorvel
