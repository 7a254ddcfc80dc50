#include "job/entry_walk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/file_search.h"
#include "platform/file_system_testutil.h"

namespace quorvel {
namespace {

struct Entry {
  std::string text;
  bool literal = false;
};

class EntryWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"a.txt", "B.txt", "c.log", "x*.txt", "sub/d.txt", "sub/deeper/e.txt", ".git/config",
                             "CVS/Entries", "sub/.hg/store", "_darcs/x.txt"}) {
      dir_.Write(name, "x");
    }
    char* cwd = ::getcwd(nullptr, 0);
    before_ = cwd != nullptr ? cwd : "/";
    std::free(cwd);
    ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
  }
  void TearDown() override { ASSERT_EQ(::chdir(before_.c_str()), 0); }

  // Each item as "path" or "path: error".
  std::vector<std::string> walk(const std::vector<Entry>& entries, EntryWalkOptions options = {}) {
    EntryWalk w(*DefaultFileSystem(), options);
    for (const Entry& e : entries) w.add(e.text, e.literal);
    std::vector<std::string> items;
    for (const WalkItem& item : w.items()) {
      items.push_back(item.error.empty() ? item.path : item.path + ": " + item.error);
      EXPECT_EQ(item.missing, item.error == "No such file or directory") << item.path;
    }
    // Handed to a sink as they are found, the items are the same.
    std::vector<std::string> sunk;
    EntryWalk streamed(*DefaultFileSystem(), options, [&](WalkItem&& item) {
      sunk.push_back(item.error.empty() ? item.path : item.path + ": " + item.error);
      return true;
    });
    for (const Entry& e : entries) streamed.add(e.text, e.literal);
    EXPECT_TRUE(streamed.items().empty());
    EXPECT_EQ(sunk, items);
    return items;
  }

  testing::ScratchDir dir_;
  std::string before_;
};

TEST_F(EntryWalkTest, Entries) {
  using Items = std::vector<std::string>;
  const EntryWalkOptions recursive{.recursive = true};
  struct Case {
    std::vector<Entry> entries;
    EntryWalkOptions options;
    Items items;
  } cases[] = {
      {{{"c.log"}, {"a.txt"}, {"./a.txt"}}, {}, {"c.log", "a.txt"}},  // the same file once
      {{{"gone"}, {"a.txt"}}, {}, {"gone: No such file or directory", "a.txt"}},
      {{{"sub"}}, {}, {"sub: Is a directory (-r converts the files under it)"}},
      {{{"sub"}}, recursive, {"sub/d.txt", "sub/deeper/e.txt"}},
      {{{"sub/"}}, {.recursive = true, .skipVcs = false}, {"sub/.hg/store", "sub/d.txt", "sub/deeper/e.txt"}},
      {{{"."}}, recursive, {"./a.txt", "./B.txt", "./c.log", "./sub/d.txt", "./sub/deeper/e.txt", "./x*.txt"}},
      // A name that exists is that file, even with a *; one that does not is
      // a wildcard, unless it came from a list.
      {{{"x*.txt"}}, {}, {"x*.txt"}},
      {{{"*.txt"}}, {}, {"a.txt", "B.txt", "x*.txt"}},
      {{{"sub/*.txt"}}, recursive, {"sub/d.txt", "sub/deeper/e.txt"}},
      {{{"*.txt"}}, recursive, {"a.txt", "B.txt", "sub/d.txt", "sub/deeper/e.txt", "x*.txt"}},
      {{{"?.TXT"}}, {}, {"a.txt", "B.txt"}},

      {{{"*.txt", true}}, {}, {"*.txt: No such file or directory"}},
      {{{"*.none"}, {"nodir/*.txt"}},
       {},
       {"*.none: No such file or directory", "nodir/*.txt: No such file or directory"}},
  };
  for (const Case& c : cases) EXPECT_EQ(walk(c.entries, c.options), c.items) << c.entries.front().text;
  EXPECT_TRUE(isVcsFolder(".svn"));
  EXPECT_TRUE(isVcsFolder(".bzr"));
  EXPECT_FALSE(isVcsFolder(".github"));
}

TEST_F(EntryWalkTest, HardLinksAreNamesOfTheirOwnSymlinksAreNot) {
  // Each hard link is replaced on its own, so each is converted; a symlink
  // to a listed file, or a path through a symlinked folder, is that file.
  ASSERT_EQ(::link("a.txt", "hard.txt"), 0);
  ASSERT_EQ(::symlink("a.txt", "soft.txt"), 0);
  ASSERT_EQ(::symlink("sub", "lnk"), 0);
  EXPECT_EQ(walk({{"a.txt"}, {"hard.txt"}, {"soft.txt"}, {"./a.txt"}, {"lnk/d.txt"}, {"sub/d.txt"}, {"hard.txt"}}),
            (std::vector<std::string>{"a.txt", "hard.txt", "lnk/d.txt"}));
  // The second name waits for the first one's save.
  EntryWalk w(*DefaultFileSystem(), {});
  for (const char* entry : {"a.txt", "hard.txt", "sub/d.txt"}) w.add(entry, false);
  ASSERT_EQ(w.items().size(), 3u);
  EXPECT_FALSE(w.items()[0].laterLink);
  EXPECT_TRUE(w.items()[1].laterLink);
  EXPECT_FALSE(w.items()[2].laterLink);

  // A folder's listing tells a file's identity but not its other names:
  // met again, a file listed so is told apart from its hard link by its
  // folder and name.
  EntryWalk listed(*DefaultFileSystem(), {.recursive = true});
  for (const char* entry : {"sub/d.txt", "sub", "lnk", "."}) listed.add(entry, false);
  std::vector<std::string> items;
  for (const WalkItem& item : listed.items()) items.push_back(item.path + (item.laterLink ? " (later)" : ""));
  EXPECT_EQ(items, (std::vector<std::string>{"sub/d.txt", "sub/deeper/e.txt", "./a.txt", "./B.txt", "./c.log",
                                             "./hard.txt (later)", "./x*.txt"}));
}

// Run with privileges, a symlink that another user planted is an item of its
// own, named and not followed, wherever the walk meets it: named, in a folder
// or matched by a wildcard. Without privileges every symlink is followed.
TEST_F(EntryWalkTest, APrivilegedWalkDoesNotFollowPlantedSymlinks) {
  ASSERT_EQ(::symlink("a.txt", "soft.txt"), 0);
  ASSERT_EQ(::symlink("sub", "lnk"), 0);
  auto walked = [&](bool privileged, const std::vector<std::string>& entries) {
    testing::FaultyFileSystem fs;
    fs.faults.user = UserIdentity{.uid = static_cast<uint32_t>(::geteuid()), .privileged = privileged};
    for (const char* link : {"soft.txt", "lnk", "./soft.txt", "./lnk"}) fs.faults.linkOwners[link] = 4242;
    EntryWalk w(fs, {.recursive = true});
    for (const std::string& entry : entries) w.add(entry, false);
    std::vector<std::string> items;
    for (const WalkItem& item : w.items()) {
      EXPECT_EQ(item.untrustedSymlink, item.error == kUntrustedSymlink) << item.path;
      items.push_back(item.untrustedSymlink ? "not followed: " + item.path : item.path);
    }
    return items;
  };
  using Items = std::vector<std::string>;
  EXPECT_EQ(walked(true, {"soft.txt", "lnk"}), (Items{"not followed: soft.txt", "not followed: lnk"}));
  EXPECT_EQ(walked(true, {"."}), (Items{"./a.txt", "./B.txt", "./c.log", "not followed: ./lnk",
                                        "not followed: ./soft.txt", "./sub/d.txt", "./sub/deeper/e.txt", "./x*.txt"}));
  EXPECT_EQ(walked(true, {"*.txt"}), (Items{"a.txt", "B.txt", "not followed: lnk", "not followed: soft.txt",
                                            "sub/d.txt", "sub/deeper/e.txt", "x*.txt"}));
  EXPECT_EQ(walked(false, {"soft.txt", "lnk/d.txt"}), (Items{"soft.txt", "lnk/d.txt"}));
}

// A FIFO, a socket or a symlink to one met in a folder or matched by a
// wildcard is skipped (it has no text to replace, and opening a FIFO may
// wait for a writer); named, it is an error of its own.
// A run's own outputs (name~ beside name) are not its input again; a name
// with the suffix and no file beside it is, and so is one named.
TEST_F(EntryWalkTest, ARunsOwnOutputsAreLeftOut) {
  dir_.Write("sub/d.txt~", "x");
  dir_.Write("sub/lone~", "x");
  const EntryWalkOptions backups{.recursive = true, .skipSuffix = "~"};
  EXPECT_EQ(walk({{"sub"}}, backups), (std::vector<std::string>{"sub/d.txt", "sub/deeper/e.txt", "sub/lone~"}));
  EXPECT_EQ(walk({{"sub/*"}, {"sub/d.txt~"}}, {.skipSuffix = "~"}),
            (std::vector<std::string>{"sub/d.txt", "sub/lone~", "sub/d.txt~"}));
}

// So are symlinks that lead nowhere (dangling, or a loop), as find -type f
// and grep -r leave them.
TEST_F(EntryWalkTest, FifosAndSocketsInFoldersAreSkipped) {
  ASSERT_EQ(::mkfifo("sub/pipe.txt", 0600), 0);
  ASSERT_EQ(::symlink("pipe.txt", "sub/tofifo.txt"), 0);
  ASSERT_EQ(testing::makeSocket("sub/sock.txt"), 0);
  ASSERT_EQ(::symlink("nowhere", "sub/deeper/dangling.txt"), 0);
  ASSERT_EQ(::symlink("loop.txt", "sub/deeper/loop.txt"), 0);
  auto walked = [&](const std::string& entry, EntryWalkOptions options) {
    EntryWalk w(*DefaultFileSystem(), options);
    w.add(entry, false);
    std::vector<std::string> items;
    for (const WalkItem& item : w.items()) {
      items.push_back(item.special         ? "skipped: " + item.path
                      : item.error.empty() ? item.path
                                           : item.path + ": " + item.error);
    }
    return items;
  };
  using Items = std::vector<std::string>;
  const EntryWalkOptions recursive{.recursive = true};
  EXPECT_EQ(walked("sub", recursive),
            (Items{"sub/d.txt", "skipped: sub/deeper/dangling.txt", "sub/deeper/e.txt", "skipped: sub/deeper/loop.txt",
                   "skipped: sub/pipe.txt", "skipped: sub/sock.txt", "skipped: sub/tofifo.txt"}));
  EXPECT_EQ(walked("sub/*.txt", {}),
            (Items{"sub/d.txt", "skipped: sub/pipe.txt", "skipped: sub/sock.txt", "skipped: sub/tofifo.txt"}));
  EXPECT_EQ(walked("sub/pipe.txt", {}), (Items{"sub/pipe.txt: Not a regular file"}));
  EXPECT_EQ(walked("sub/sock.txt", {}), (Items{"sub/sock.txt: Not a regular file"}));
}

TEST_F(EntryWalkTest, ASinkThatSaysNoEndsTheWalk) {
  std::vector<std::string> sunk;
  EntryWalk w(*DefaultFileSystem(), {.recursive = true}, [&](WalkItem&& item) {
    sunk.push_back(item.path);
    return sunk.size() < 2;
  });
  w.add(".", false);
  EXPECT_TRUE(w.ended());
  w.add("a.txt", false);
  EXPECT_EQ(sunk.size(), 2u);
}

}  // namespace
}  // namespace quorvel
