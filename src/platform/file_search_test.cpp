#include "platform/file_search.h"

#include <unistd.h>

#include <algorithm>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/file_system_testutil.h"

namespace quorvel {
namespace {

using ::testing::ElementsAre;
using testing::ScratchDir;

std::vector<std::string> entryNames(const SearchResult& r) {
  std::vector<std::string> names;
  for (const FoundEntry& e : r.entries) names.push_back(e.name + (e.isDirectory ? "/" : ""));
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FileSearchTest, MatchesNamesAndTellsFoldersApart) {
  ScratchDir dir;
  dir.Write("a.txt", "");
  dir.Write("b.TXT", "");
  dir.Write(".hidden.txt", "");
  dir.Write("c.log", "");
  dir.MakeDir("sub.txt");
  ASSERT_EQ(::symlink("sub.txt", (dir / "link.txt").c_str()), 0);
  ASSERT_EQ(::symlink("missing", (dir / "dangling.txt").c_str()), 0);
  FileSystem& fs = *DefaultFileSystem();

  SearchResult r = FindFiles(fs, dir.path(), "*.txt");
  EXPECT_EQ(r.outcome, SearchOutcome::Found);
  EXPECT_THAT(entryNames(r), ElementsAre(".hidden.txt", "a.txt", "b.TXT", "dangling.txt", "link.txt/", "sub.txt/"));
  EXPECT_THAT(entryNames(FindFiles(fs, dir.path(), "*.*")).size(), 7u);
  EXPECT_EQ(FindFiles(fs, dir.path(), "*.doc").outcome, SearchOutcome::NothingFound);
  // The folders that a recursion needs come along, whatever their names.
  EXPECT_THAT(entryNames(FindFiles(fs, dir.path(), "*.log", {.allFolders = true})),
              ElementsAre("c.log", "link.txt/", "sub.txt/"));
}

TEST(FileSearchTest, MissingFolderIsPathNotFound) {
  ScratchDir dir;
  dir.Write("file", "");
  FileSystem& fs = *DefaultFileSystem();
  EXPECT_EQ(FindFiles(fs, dir / "nope/", "*.*").outcome, SearchOutcome::PathNotFound);
  EXPECT_EQ(FindFiles(fs, dir / "file/", "*.*").outcome, SearchOutcome::PathNotFound);  // ENOTDIR
}

}  // namespace
}  // namespace quorvel
