#include "config/list_file.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "config/command_line_testutil.h"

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
  ASSERT_EQ(writeListFile(file("l.lst"), entries), "");
  std::ifstream in(file("l.lst"), std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  EXPECT_EQ(bytes.str(), "a\r\n\r\nb\r\n");
  ListFileRead read = readListFile(file("l.lst"));
  EXPECT_TRUE(read.opened);
  EXPECT_EQ(read.error, "");
  EXPECT_EQ(read.entries, entries);

  ASSERT_EQ(writeListFile(file("empty.lst"), {}), "");
  EXPECT_EQ(std::filesystem::file_size(file("empty.lst")), 0u);

  ListFileRead missing = readListFile(file("missing.lst"));
  EXPECT_FALSE(missing.opened);
  EXPECT_NE(missing.error.find("missing.lst"), std::string::npos);
  ListFileRead unnamed = readListFile("");
  EXPECT_FALSE(unnamed.opened);
  EXPECT_EQ(unnamed.error, "no list file name given");
  EXPECT_NE(writeListFile(file("no/such/dir.lst"), entries), "");
}

TEST_F(ListFileOnDisk, ProcessListFileReportsInTheStatusLine) {
  ASSERT_EQ(writeListFile(file("l.lst"), {"x", "y"}), "");
  ASSERT_EQ(writeListFile(file("empty.lst"), {}), "");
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
  EXPECT_TRUE(read.opened);
  EXPECT_NE(read.error, "");
  EXPECT_TRUE(read.entries.empty());
}

}  // namespace
}  // namespace quorvel
