/*
 * Checks how a path is shortened to a width and how it is cut into components, mostly through
 * tables of input and expected result. UpdateCaption is always given OnePixelEach to measure with,
 * so a width here is a count of characters and a case can be worked out by counting its text. The
 * first two tests cover captions without and with a word in front; the last one covers
 * SplitFileName on its own.
 */
#include "job/path_shortening.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quorvel {
namespace {

using ::testing::ElementsAre;

int OnePixelEach(std::string_view text) { return static_cast<int>(text.size()); }

// A form that keeps a folder may be as wide as the limit: "...\ccc\file.txt" is 16 wide and is
// taken at 16. One reduced to the dots and the file name must be narrower: "...\file.txt" is 12
// wide, taken at 13 but not at 12. The bare file name is the last resort and stays uncut even at
// width 3.
TEST(PathShorteningTest, WorkedExamples) {
  struct Case {
    const char* name;
    TDirection direction;
    int width;
    const char* caption;
  } cases[] = {
      {"C:\\aaa\\bbb\\ccc\\file.txt", TDirection::drFromLeft, 23, "C:\\aaa\\bbb\\ccc\\file.txt"},
      {"C:\\aaa\\bbb\\ccc\\file.txt", TDirection::drFromRight, 40, "C:\\aaa\\bbb\\ccc\\file.txt"},
      {"C:\\aaa\\bbb\\ccc\\file.txt", TDirection::drFromLeft, 20, "C:\\...\\ccc\\file.txt"},
      {"C:\\aaa\\bbb\\ccc\\file.txt", TDirection::drFromRight, 20, "C:\\aaa\\...\\file.txt"},
      {"C:\\aaa\\bbb\\ccc\\file.txt", TDirection::drFromLeft, 13, "...\\file.txt"},
      {"C:\\aaa\\bbb\\ccc\\file.txt", TDirection::drFromLeft, 12, "file.txt"},
      {"C:\\aaa\\bbb\\ccc\\file.txt", TDirection::drFromLeft, 3, "file.txt"},
      {"aaa\\bbb\\ccc\\file.txt", TDirection::drFromLeft, 16, "...\\ccc\\file.txt"},
      {"aaa\\bbb\\ccc\\file.txt", TDirection::drFromLeft, 15, "...\\file.txt"},
      // Without a drive, component 0 is always among the dropped ones.
      {"aaa\\bbb\\ccc\\file.txt", TDirection::drFromRight, 16, "bbb\\...\\file.txt"},
      {"aaa\\bbb\\ccc\\file.txt", TDirection::drFromRight, 15, "...\\file.txt"},
      {"", TDirection::drFromLeft, 0, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UpdateCaption(c.name, "\\", c.direction, c.width, OnePixelEach), c.caption)
        << c.name << " at " << c.width;
  }
  // With no word in front, the root slash goes with the dropped components; behind a prefix it is
  // kept.
  EXPECT_EQ(UpdateCaption("/home/u/docs/a.txt", "/", TDirection::drFromLeft, 14, OnePixelEach), ".../docs/a.txt");
}

// A word in front of the path ("Processing ") is kept whole, with the drive
// or the root of the path after it, until not even the file name fits
// beside it.
TEST(PathShorteningTest, APrefixStaysInFrontOfTheShortenedPath) {
  struct Case {
    const char* name;
    const char* separator;
    TDirection direction;
    // Counts the prefix too: at 26, the 11 characters of "Processing " leave 15, just enough for
    // "/.../docs/a.txt".
    int width;
    const char* caption;
  } cases[] = {
      {"C:\\dir\\longer\\sub\\file.txt", "\\", TDirection::drFromLeft, 30, "Processing C:\\...\\sub\\file.txt"},
      {"C:\\dir\\longer\\sub\\file.txt", "\\", TDirection::drFromRight, 30, "Processing C:\\dir\\...\\file.txt"},
      {"/home/u/docs/a.txt", "/", TDirection::drFromLeft, 29, "Processing /home/u/docs/a.txt"},
      {"/home/u/docs/a.txt", "/", TDirection::drFromLeft, 26, "Processing /.../docs/a.txt"},
      {"/home/u/docs/a.txt", "/", TDirection::drFromRight, 26, "Processing /home/.../a.txt"},
      {"/home/u/docs/a.txt", "/", TDirection::drFromLeft, 21, ".../a.txt"},  // "Processing /.../a.txt" is 21
      {"/home/u/docs/a.txt", "/", TDirection::drFromLeft, 9, "a.txt"},
      // A relative path has no root to keep: the prefix alone stays.
      {"u/docs/a.txt", "/", TDirection::drFromLeft, 22, "Processing .../a.txt"},
      {"", "/", TDirection::drFromLeft, 30, ""},  // no path, no prefix
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UpdateCaption(c.name, c.separator, c.direction, c.width, OnePixelEach, "Processing "), c.caption)
        << c.name << " at " << c.width;
  }
}

TEST(PathShorteningTest, SplitFileName) {
  EXPECT_THAT(SplitFileName("C:\\dir\\a.txt", "\\").Parts, ElementsAre("C:", "dir", "a.txt"));
  EXPECT_TRUE(SplitFileName("C:\\dir\\a.txt", "\\").HasDrive);
  // Each leading separator ends an empty component, so joining the parts gives the path back.
  EXPECT_THAT(SplitFileName("\\\\srv\\x", "\\").Parts, ElementsAre("", "", "srv", "x"));
  EXPECT_THAT(SplitFileName("plain", "\\").Parts, ElementsAre("plain"));
  // An empty separator cuts nowhere.
  EXPECT_THAT(SplitFileName("a\\b", "").Parts, ElementsAre("a\\b"));
  // Empty input gives one empty component, not an empty list.
  EXPECT_THAT(SplitFileName("", "\\").Parts, ElementsAre(""));
  EXPECT_FALSE(SplitFileName(":\\x", "\\").HasDrive);
  EXPECT_FALSE(SplitFileName("/home/x", "/").HasDrive);
  EXPECT_FALSE(SplitFileName("Processing /home/x", "/").HasDrive);  // a word is no drive
  EXPECT_THAT(SplitFileName("a::b", "::").Parts, ElementsAre("a", "b"));
}

}  // namespace
}  // namespace quorvel
