#include "config/list_file.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "config/command_line_testutil.h"
#include "platform/file_system_testutil.h"

namespace quorvel {
namespace {

using Entries = std::vector<std::string>;

TEST(ListFile, ReadingFollowsTheLineRules) {
  struct Case {
    std::string text;
    Entries entries;
  };
  const Case cases[] = {
      {"", {}},
      {"a\r\n\r\nb\r\n", {"a", "", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\nb\nc\n", {"a\nb\nc\n"}},  // a lone LF stays inside the entry
      {"a\r\n\nb", {"a", "\nb"}},
      {"last", {"last"}},
      {"a\r\nlast", {"a", "last"}},
      {"a\r\nb\x1a" "c\r\n", {"a", "b"}},  // byte 26 ends the file
      {"\x1a" "a\r\n", {}},
      {"a\r\n\x1a", {"a"}},
      {"\r\n", {""}},
      {"\r\r\n", {"", ""}},
      {std::string("n\0ul\r\n", 6), {std::string("n\0ul", 4)}},
  };
  for (const Case& c : cases) EXPECT_EQ(parseListFile(c.text), c.entries) << c.text;
}

TEST(ListFile, WritingEndsEveryEntryWithCrLfAndReadsBackTheSame) {
  EXPECT_EQ(formatListFile({}), "");
  EXPECT_EQ(formatListFile({"a", "", "b"}), "a\r\n\r\nb\r\n");
  const Entries entries = {"/home/ann/My Files/*.txt", "", "rel\nlf", "*.*"};
  EXPECT_EQ(parseListFile(formatListFile(entries)), entries);
}

class ListFileOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-list-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string file(const std::string& name) const { return dir_ + "/" + name; }
  std::string dir_;
};

TEST_F(ListFileOnDisk, SavedListsLoadBackAndMissingFilesAreReported) {
  const Entries entries = {"a", "", "b"};
  ASSERT_TRUE(writeListFile(file("l.lst"), entries).status().ok());
  std::ifstream in(file("l.lst"), std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  EXPECT_EQ(bytes.str(), "a\r\n\r\nb\r\n");
  ListFileRead read = readListFile(file("l.lst"));
  EXPECT_TRUE(read.opened.ok());
  EXPECT_TRUE(read.status().ok());
  EXPECT_EQ(read.entries, entries);

  ASSERT_TRUE(writeListFile(file("empty.lst"), {}).status().ok());
  EXPECT_EQ(std::filesystem::file_size(file("empty.lst")), 0u);

  ListFileRead missing = readListFile(file("missing.lst"));
  EXPECT_FALSE(missing.opened.ok());
  EXPECT_EQ(missing.status().message(), file("missing.lst") + ": No such file or directory");
  ListFileRead unnamed = readListFile("");
  EXPECT_FALSE(unnamed.opened.ok());
  EXPECT_EQ(unnamed.status().message(), "no list file name given");
  ListFileWrite nowhere = writeListFile(file("no/such/dir.lst"), entries);
  EXPECT_FALSE(nowhere.created.ok());
  EXPECT_EQ(nowhere.status().code(), ENOENT);
}

TEST_F(ListFileOnDisk, ProcessListFileReportsInTheStatusLine) {
  ASSERT_TRUE(writeListFile(file("l.lst"), {"x", "y"}).status().ok());
  ASSERT_TRUE(writeListFile(file("empty.lst"), {}).status().ok());
  FakeCommandLineTarget target;
  processListFile(target, file("l.lst"));
  processListFile(target, file("empty.lst"));
  processListFile(target, file("gone.lst"));
  EXPECT_EQ(target.fileList, (Entries{"x", "y"}));
  EXPECT_EQ(target.status, (Entries{"Processing " + file("l.lst"), "Processing " + file("empty.lst"),
                                    "Processing " + file("gone.lst"), "Couldn't open " + file("gone.lst")}));
}

TEST_F(ListFileOnDisk, AFolderIsOpenedButCannotBeRead) {
  ListFileRead read = readListFile(dir_);
  EXPECT_TRUE(read.opened.ok());
  EXPECT_FALSE(read.complete.ok());
  EXPECT_EQ(read.status().message(), dir_ + ": Is a directory");
  EXPECT_TRUE(read.entries.empty());
}

TEST_F(ListFileOnDisk, AReadErrorKeepsTheWholeLinesBeforeItAndNamesTheFile) {
  ASSERT_TRUE(writeListFile(file("l.lst"), {"first", "second", "third"}).status().ok());
  testing::FaultyFileSystem fs;
  fs.faults.readErrno = EIO;
  fs.faults.readFailAt = 10;  // inside "second"
  FakeCommandLineTarget target;
  ListFileRead read = processListFile(target, file("l.lst"), &fs);
  EXPECT_TRUE(read.opened.ok());
  EXPECT_EQ(read.complete.code(), EIO);
  EXPECT_EQ(read.status().message(), file("l.lst") + ": Input/output error");
  EXPECT_EQ(target.fileList, Entries{"first"});
  EXPECT_EQ(target.status, Entries{"Processing " + file("l.lst")});  // opened: no "Couldn't open"

  fs.faults = {};
  fs.faults.openErrno = EACCES;
  read = processListFile(target, file("l.lst"), &fs);
  EXPECT_EQ(read.opened.message(), file("l.lst") + ": Permission denied");
  EXPECT_EQ(target.status.back(), "Couldn't open " + file("l.lst"));
}

TEST_F(ListFileOnDisk, AWriteErrorAfterCreatingIsNotACreationError) {
  testing::FaultyFileSystem fs;
  fs.faults.writeErrno = ENOSPC;
  fs.faults.writeFailAt = 3;
  ListFileWrite written = writeListFile(file("l.lst"), {"abc", "def"}, &fs);
  EXPECT_TRUE(written.created.ok());
  EXPECT_EQ(written.status().message(), file("l.lst") + ": No space left on device");
  EXPECT_EQ(testing::ReadFile(file("l.lst")), "abc");  // keeps what was written

  fs.faults = {};
  fs.faults.createErrno = EROFS;
  written = writeListFile(file("l.lst"), {"x"}, &fs);
  EXPECT_EQ(written.created.code(), EROFS);
  EXPECT_EQ(testing::ReadFile(file("l.lst")), "abc");
}

}  // namespace
}  // namespace quorvel
