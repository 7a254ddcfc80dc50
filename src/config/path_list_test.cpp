#include "config/path_list.h"

#include <gtest/gtest.h>

#include "config/list_file.h"

namespace quorvel {
namespace {

using Paths = std::vector<std::string>;

// The paths of `text`, fed whole and fed cut at every place: the same.
Paths parsed(std::string_view text, bool nul) {
  Paths whole;
  PathListParser parser(nul);
  EXPECT_TRUE(parser.feed(text, whole).ok());
  parser.finish(whole);
  for (size_t cut = 0; cut <= text.size(); ++cut) {
    Paths pieces;
    PathListParser cutParser(nul);
    EXPECT_TRUE(cutParser.feed(text.substr(0, cut), pieces).ok());
    EXPECT_TRUE(cutParser.feed(text.substr(cut), pieces).ok());
    cutParser.finish(pieces);
    EXPECT_EQ(pieces, whole) << "cut at " << cut;
  }
  return whole;
}

TEST(PathListTest, LinesOrNulEndedEntries) {
  EXPECT_EQ(parsed("a b\nc\r\n\nd", false), (Paths{"a b", "c", "d"}));
  EXPECT_EQ(parsed(std::string_view("x\ny\0z\r\0\0", 8), true), (Paths{"x\ny", "z\r"}));
  EXPECT_EQ(parsed("", true), Paths{});
  EXPECT_EQ(parsed("-t.txt*", false), Paths{"-t.txt*"});
  EXPECT_EQ(parsed("\r\n\r\nlast\r", false), Paths{"last"});
}

// A list that is no list of paths fails at once, whatever follows: a NUL
// among lines (a list from find -print0 without -0), or an entry longer than
// any path (such as /dev/zero read as lines).
TEST(PathListTest, NoListOfPathsFailsAtOnce) {
  Paths paths;
  PathListParser lines(false);
  Status s = lines.feed(std::string_view("a.txt\nb.txt\0c.txt\0", 18), paths);
  EXPECT_EQ(s.code(), Status::kInvalid);
  EXPECT_EQ(s.message(), "holds a NUL byte at offset 11 (a list of paths that end in NUL needs -0)");
  EXPECT_EQ(paths, Paths{"a.txt"});

  PathListParser nul(true);
  const std::string block(4096, 'x');
  paths.clear();
  for (size_t fed = 0; s = nul.feed(block, paths), s.ok(); fed += block.size()) {
    ASSERT_LE(fed, kMaxListEntry) << "an entry grew past the bound";
  }
  EXPECT_EQ(s.message(), "an entry is longer than " + std::to_string(kMaxListEntry) + " bytes");
  EXPECT_TRUE(paths.empty());
}

}  // namespace
}  // namespace quorvel
