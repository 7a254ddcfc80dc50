/*
 * Checks the line rules on text in memory first, then reading, writing and processing on files in
 * a temporary folder. FaultyFileSystem makes an open, create, read or write fail with a chosen
 * errno, which lets the tests tell a file that could not be opened from one that broke off midway.
 * FakeCommandLineTarget records the added entries and the status line texts, so both can be
 * compared with what was expected.
 */
#include "config/list_file.h"

#include <sys/stat.h>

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
  // In "a\n\rb\n\n" the LF comes before the CR, so they are two line ends with an empty entry
  // between them. In "a\r\x1a\n" byte 26 stops the reading before the LF is looked at. The last
  // case is an entry of exactly the longest length, which still passes.
  const Case cases[] = {
      {"", {}},
      {"a\r\n\r\nb\r\n", {"a", "", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\nb\nc\n", {"a", "b", "c"}},  // LF, CR and CR LF each end an entry
      {"a\r\n\nb", {"a", "", "b"}},
      {"a\n\rb\n\n", {"a", "", "b", ""}},
      {"last", {"last"}},
      {"a\r\nlast", {"a", "last"}},
      {"a\r\nb\x1a" "c\r\n", {"a", "b"}},  // byte 26 ends the file
      {"\x1a" "a\r\n", {}},
      {"a\r\n\x1a", {"a"}},
      {"a\r\x1a\n", {"a"}},
      {"\r\n", {""}},
      {"\r\r\n", {"", ""}},
      {"a\x1a" + std::string("\0", 1), {"a"}},  // nothing after byte 26 is read
      {std::string(kMaxListEntry, 'x') + "\n", {std::string(kMaxListEntry, 'x')}},
  };
  for (const Case& c : cases) {
    Result<Entries> parsed = parseListFile(c.text);
    ASSERT_TRUE(parsed.ok()) << c.text << ": " << parsed.status().message();
    EXPECT_EQ(parsed.value(), c.entries) << c.text;
  }
}

TEST(ListFile, ANulOrAnOverlongEntryIsNotAListFile) {
  struct Case {
    std::string text;
    std::string message;
  };
  // Offsets count from 0 and include the LF skipped after a CR: a, CR, LF and n are 0 to 3, so the
  // NUL is at 4. The explicit lengths are needed because a plain literal would end at its NUL.
  const Case cases[] = {
      {std::string("a\r\nn\0ul\r\n", 8), "holds a NUL byte at offset 4: not a list file"},
      {std::string("\0", 1), "holds a NUL byte at offset 0: not a list file"},
      {"a\n" + std::string(kMaxListEntry + 1, 'x'), "entry 2 is longer than 65536 bytes: not a list file"},
  };
  for (const Case& c : cases) {
    Result<Entries> parsed = parseListFile(c.text);
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.status().code(), Status::kInvalid);
    EXPECT_EQ(parsed.status().message(), c.message);
  }
}

// The memory of a CR must outlast the call to feed: the LF that opens the second and the third
// block belongs to the CR before it. Only the last LF ends an entry of its own, the empty one.
TEST(ListFile, ALineEndSplitBetweenTwoBlocksIsOneLineEnd) {
  ListFileParser parser;
  ASSERT_TRUE(parser.feed("a\r").ok());
  ASSERT_TRUE(parser.feed("\nb\r").ok());
  ASSERT_TRUE(parser.feed("\n\n").ok());
  EXPECT_EQ(parser.finish(), (Entries{"a", "b", ""}));
}

TEST(ListFile, WritingEndsEveryEntryWithLfAndReadsBackTheSame) {
  EXPECT_EQ(formatListFile({}), "");
  EXPECT_EQ(formatListFile({"a", "", "b"}), "a\n\nb\n");
  const Entries entries = {"/home/ann/My Files/*.txt", "", "tab\tand blank ", "*.*"};
  EXPECT_EQ(parseListFile(formatListFile(entries)).value(), entries);
}

// GoogleTest makes a new fixture object for each test, so the files of one test are not seen by
// the next.
class ListFileOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-list-XXXXXX").string();
    // mkdtemp fills in the six X in the buffer it is given, so the pattern has to be a writable
    // string; dir_ copies the finished name.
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
  EXPECT_EQ(bytes.str(), "a\n\nb\n");
  ListFileRead read = readListFile(file("l.lst"));
  EXPECT_TRUE(read.opened.ok());
  EXPECT_TRUE(read.status().ok());
  EXPECT_EQ(read.entries, entries);

  // An empty list is a file of no bytes; a single LF would read back as one empty entry.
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
  // The errno stays the status code even though withContext has put the path before the message.
  EXPECT_EQ(nowhere.status().code(), ENOENT);
}

TEST_F(ListFileOnDisk, ProcessListFileReportsInTheStatusLine) {
  ASSERT_TRUE(writeListFile(file("l.lst"), {"x", "y"}).status().ok());
  ASSERT_TRUE(writeListFile(file("empty.lst"), {}).status().ok());
  FakeCommandLineTarget target;
  processListFile(target, file("l.lst"));
  // An empty file opens without error, so it adds no entry and leaves only its "Processing" text.
  processListFile(target, file("empty.lst"));
  processListFile(target, file("gone.lst"));
  EXPECT_EQ(target.fileList, (Entries{"x", "y"}));
  EXPECT_EQ(target.status, (Entries{"Processing " + file("l.lst"), "Processing " + file("empty.lst"),
                                    "Processing " + file("gone.lst"), "Couldn't open " + file("gone.lst")}));
}

TEST_F(ListFileOnDisk, WhatIsNotATextFileCannotBeOpened) {
  ASSERT_EQ(::mkfifo(file("fifo").c_str(), 0600), 0);  // no writer: opening it would wait
  std::ofstream(file("nul.lst"), std::ios::binary) << std::string("a\r\nb\0c\r\n", 8);
  std::ofstream(file("long.lst"), std::ios::binary) << "a\n" << std::string(kMaxListEntry + 1, 'x');
  // The first three are turned away by their type before a byte is read, the last two by the
  // parser.
  const std::pair<std::string, std::string> cases[] = {
      {dir_, dir_ + ": not a regular file"},
      {"/dev/zero", "/dev/zero: not a regular file"},
      {file("fifo"), file("fifo") + ": not a regular file"},
      {file("nul.lst"), file("nul.lst") + ": holds a NUL byte at offset 4: not a list file"},
      {file("long.lst"), file("long.lst") + ": entry 2 is longer than 65536 bytes: not a list file"},
  };
  for (const auto& [path, message] : cases) {
    FakeCommandLineTarget target;
    ListFileRead read = processListFile(target, path);
    EXPECT_FALSE(read.opened.ok()) << path;
    EXPECT_EQ(read.status().message(), message);
    // Both text files begin with a whole entry "a", which must not reach the target once the file
    // is rejected.
    EXPECT_TRUE(target.fileList.empty()) << path;
    EXPECT_EQ(target.status, (Entries{"Processing " + path, "Couldn't open " + path}));
  }
}

TEST_F(ListFileOnDisk, ALineEndAcrossTwoReadBlocksIsOneLineEnd) {
  // The file is read 64 KiB at a time: this CR is the first block's last byte.
  const std::string first(65535, 'x');
  // The LF is the first byte of the second block. If the parser forgot the CR there, an empty
  // entry would appear between the two.
  std::ofstream(file("big.lst"), std::ios::binary) << first << "\r\nb\n";
  ListFileRead read = readListFile(file("big.lst"));
  ASSERT_TRUE(read.status().ok()) << read.status().message();
  EXPECT_EQ(read.entries, (Entries{first, "b"}));
}

TEST_F(ListFileOnDisk, AReadErrorKeepsTheWholeLinesBeforeItAndNamesTheFile) {
  ASSERT_TRUE(writeListFile(file("l.lst"), {"first", "second", "third"}).status().ok());
  testing::FaultyFileSystem fs;
  fs.faults.readErrno = EIO;
  // "first" and its LF are bytes 0 to 5 and "second" starts at 6, so the four bytes read of it are
  // dropped as an unfinished entry.
  fs.faults.readFailAt = 10;  // inside "second"
  FakeCommandLineTarget target;
  ListFileRead read = processListFile(target, file("l.lst"), &fs);
  EXPECT_TRUE(read.opened.ok());
  EXPECT_EQ(read.complete.code(), EIO);
  EXPECT_EQ(read.status().message(), file("l.lst") + ": Input/output error");
  EXPECT_EQ(target.fileList, Entries{"first"});
  EXPECT_EQ(target.status, Entries{"Processing " + file("l.lst")});  // opened: no "Couldn't open"

  // The read fault is cleared so that the second run fails at opening alone.
  fs.faults = {};
  fs.faults.openErrno = EACCES;
  read = processListFile(target, file("l.lst"), &fs);
  EXPECT_EQ(read.opened.message(), file("l.lst") + ": Permission denied");
  EXPECT_EQ(target.status.back(), "Couldn't open " + file("l.lst"));
}

TEST_F(ListFileOnDisk, AWriteErrorAfterCreatingIsNotACreationError) {
  testing::FaultyFileSystem fs;
  fs.faults.writeErrno = ENOSPC;
  // The text is "abc\ndef\n", so stopping after 3 bytes leaves "abc" without its LF.
  fs.faults.writeFailAt = 3;
  ListFileWrite written = writeListFile(file("l.lst"), {"abc", "def"}, &fs);
  EXPECT_TRUE(written.created.ok());
  EXPECT_EQ(written.status().message(), file("l.lst") + ": No space left on device");
  EXPECT_EQ(testing::ReadFile(file("l.lst")), "abc");  // keeps what was written

  fs.faults = {};
  fs.faults.createErrno = EROFS;
  written = writeListFile(file("l.lst"), {"x"}, &fs);
  EXPECT_EQ(written.created.code(), EROFS);
  // A create that fails must leave the earlier file as it was, not emptied.
  EXPECT_EQ(testing::ReadFile(file("l.lst")), "abc");
}

}  // namespace
}  // namespace quorvel
