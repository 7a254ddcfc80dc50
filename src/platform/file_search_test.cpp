/*
 * Runs FindFiles on real files, folders and links that each test makes in its own scratch
 * directory, and checks which entries come back and what is told of each. Results pass through one
 * helper that sorts them and marks folders, so that a single list shows both the matching and the
 * following of links. Four tests use the default file system. The one on link owners uses
 * FaultyFileSystem, which is told the running user and each link's owner, because giving files
 * away for real needs privilege.
 */
#include "platform/file_search.h"

#include <unistd.h>

#include <algorithm>
#include <optional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/file_system_testutil.h"

namespace quorvel {
namespace {

using ::testing::ElementsAre;
using testing::FaultyFileSystem;
using testing::ScratchDir;

// FindFiles keeps the order of the folder's listing, which the system does not define, so the
// names are sorted before a comparison. The "/" reflects isDirectory, which is set after following
// links: a link to a folder gets one too.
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
  // Stat falls back to the link itself here, so the entry is still returned, as a name that is no
  // folder.
  ASSERT_EQ(::symlink("missing", (dir / "dangling.txt").c_str()), 0);
  FileSystem& fs = *DefaultFileSystem();

  SearchResult r = FindFiles(fs, dir.path(), "*.txt");
  EXPECT_EQ(r.outcome, SearchOutcome::Found);
  EXPECT_THAT(entryNames(r), ElementsAre(".hidden.txt", "a.txt", "b.TXT", "dangling.txt", "link.txt/", "sub.txt/"));
  // The seven are the five entries made through ScratchDir and the two links; a leading dot hides
  // nothing from a pattern.
  EXPECT_THAT(entryNames(FindFiles(fs, dir.path(), "*.*")).size(), 7u);
  EXPECT_EQ(FindFiles(fs, dir.path(), "*.doc").outcome, SearchOutcome::NothingFound);
  // The folders that a recursion needs come along, whatever their names.
  EXPECT_THAT(entryNames(FindFiles(fs, dir.path(), "*.log", {.allFolders = true})),
              ElementsAre("c.log", "link.txt/", "sub.txt/"));
}

// On a local file system a regular file's identity comes from the listing
// and is stat's; symlinks and folders are still looked at.
TEST(FileSearchTest, TheListingsIdentityOfARegularFileIsStats) {
  ScratchDir dir;
  dir.Write("a.txt", "");
  // A second name of the same inode: of the four entries below, a.txt, b.txt and link.txt
  // (followed) share one identity and sub.txt has its own.
  ASSERT_EQ(::link((dir / "a.txt").c_str(), (dir / "b.txt").c_str()), 0);
  dir.MakeDir("sub.txt");
  ASSERT_EQ(::symlink("a.txt", (dir / "link.txt").c_str()), 0);
  FileSystem& fs = *DefaultFileSystem();
  FileInfo file, folder;
  ASSERT_TRUE(fs.Stat(dir / "a.txt", &file).ok());
  ASSERT_TRUE(fs.Stat(dir / "sub.txt", &folder).ok());
  std::vector<DirEntry> listing;
  ASSERT_TRUE(fs.ListDirectory(dir.path(), &listing).ok());
  for (const DirEntry& e : listing) {
    // Identities from the listing are marked known just on the file systems that
    // isLocalPosixFileSystem accepts; elsewhere this loop compares nothing.
    if (e.type == DirEntry::Type::Regular && e.idKnown) {
      EXPECT_EQ(e.id, file.id) << e.name;
    }
  }
  // With true, a regular file may skip Stat, while the link and the folder still go through it;
  // both ways must give equal identities.
  for (bool fromListing : {false, true}) {
    SearchResult r = FindFiles(fs, dir.path(), "*.txt", {.identityFromListing = fromListing});
    ASSERT_EQ(r.entries.size(), 4u);
    for (const FoundEntry& e : r.entries) {
      EXPECT_TRUE(e.known) << e.name;
      EXPECT_EQ(e.id, e.isDirectory ? folder.id : file.id) << e.name;
      EXPECT_EQ(e.maybeSymlink, e.name == "link.txt") << e.name;
    }
  }
}

TEST(FileSearchTest, MissingFolderIsPathNotFound) {
  ScratchDir dir;
  dir.Write("file", "");
  FileSystem& fs = *DefaultFileSystem();
  // The trailing separator is needed: FindFiles puts the entry's name straight after the folder's.
  EXPECT_EQ(FindFiles(fs, dir / "nope/", "*.*").outcome, SearchOutcome::PathNotFound);
  EXPECT_EQ(FindFiles(fs, dir / "file/", "*.*").outcome, SearchOutcome::PathNotFound);  // ENOTDIR
}

TEST(FileSearchTest, WildcardsSkipTheSuffixThatAnExactNameStillMatches) {
  ScratchDir dir;
  dir.Write("a.txt", "");
  dir.Write("a.txt.qRv", "");
  dir.Write("B.TXT.QRV", "");
  dir.MakeDir("old.qRv");
  FileSystem& fs = *DefaultFileSystem();
  const SearchOptions skip{.wildcardsSkipSuffix = ".qRv"};
  EXPECT_THAT(entryNames(FindFiles(fs, dir.path(), "*", skip)), ElementsAre("a.txt"));
  // The pattern spells out the suffix but still has a wildcard, so the suffix rule wins; the next
  // pattern has none and the rule is off.
  EXPECT_EQ(FindFiles(fs, dir.path(), "*.qRv", skip).outcome, SearchOutcome::NothingFound);
  EXPECT_THAT(entryNames(FindFiles(fs, dir.path(), "a.txt.qRv", skip)), ElementsAre("a.txt.qRv"));
  // A folder of that name is still there for the recursion.
  EXPECT_THAT(entryNames(FindFiles(fs, dir.path(), "*.txt", {.allFolders = true, .wildcardsSkipSuffix = ".qRv"})),
              ElementsAre("a.txt", "old.qRv/"));
  EXPECT_THAT(entryNames(FindFiles(fs, dir.path(), "*")).size(), 4u);  // no suffix given: every name
}

// A privileged run does not follow a symlink that neither the running user
// nor the owner of its target owns; others follow every symlink.
TEST(FileSearchTest, SymlinksOfAnotherUserAreUntrustedInAPrivilegedRun) {
  ScratchDir dir;
  dir.Write("target.txt", "");
  dir.MakeDir("folder");
  ASSERT_EQ(::symlink("target.txt", (dir / "file-link").c_str()), 0);
  ASSERT_EQ(::symlink("folder", (dir / "folder-link").c_str()), 0);
  ASSERT_EQ(::symlink("missing", (dir / "dangling").c_str()), 0);
  const uint32_t me = ::geteuid();  // owns the targets and, unless told otherwise, the links
  // Three different ids, so that no case passes because two roles happen to coincide.
  const uint32_t other = me + 4242, third = me + 5151;
  struct Case {
    const char* what;
    UserIdentity user;
    std::optional<uint32_t> linkOwner;  // every link's owner, when not `me`
    std::vector<std::string> untrusted;
  } cases[] = {
      {"privileged, links of another user", {me, true}, other, {"dangling", "file-link", "folder-link/"}},
      {"privileged, links of the running user", {other, true}, other, {}},
      {"privileged, links of the targets' owner", {other, true}, std::nullopt, {"dangling"}},
      {"privileged, links of a third user", {third, true}, other, {"dangling", "file-link", "folder-link/"}},
      {"unprivileged", {me, false}, other, {}},
  };
  // In the third case the links are owned by `me` and the user is `other`: file-link and
  // folder-link pass since `me` owns their targets too, but dangling has no target whose owner
  // could match. In the fourth, `third` matches neither the links' owner nor the targets', so all
  // three are untrusted.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FaultyFileSystem fs;
    fs.faults.user = c.user;
    if (c.linkOwner) {
      // The owners are overridden for the links alone; the targets keep their real owner, `me`.
      for (const char* link : {"file-link", "folder-link", "dangling"}) fs.faults.linkOwners[dir / link] = *c.linkOwner;
    }
    SearchResult r = FindFiles(fs, dir.path(), "*");
    std::vector<std::string> untrusted;
    for (const FoundEntry& e : r.entries) {
      if (e.untrustedSymlink) untrusted.push_back(e.name + (e.isDirectory ? "/" : ""));
    }
    std::sort(untrusted.begin(), untrusted.end());
    EXPECT_EQ(untrusted, c.untrusted);
    // An untrusted link is flagged, not dropped: whether to skip it is left to the caller.
    EXPECT_THAT(entryNames(r), ElementsAre("dangling", "file-link", "folder-link/", "folder/", "target.txt"));
  }
}

}  // namespace
}  // namespace quorvel
