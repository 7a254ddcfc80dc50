/*
 * Runs the preview functions on real files in a scratch folder and on literal texts. The file
 * tests check what is read, converted and reported, and that the folder stays as it was; the line
 * tests check the cutting and the comparison by tables. Conversion and comparison are tested
 * apart, so a failure points to one step.
 */
#include "job/preview.h"

#include <gtest/gtest.h>

#include "filters/eol_filters.h"
#include "platform/file_system_testutil.h"

namespace quorvel {
namespace {

using testing::ScratchDir;

TEST(Preview, RunsTheChainInMemoryAndWritesNothing) {
  ScratchDir dir;
  dir.Write("a.txt", "one\r\ntwo\r\n");
  FilterChain chain;
  chain.Add<TFromDOSConversion>("\n", false);
  Result<PreviewText> text = previewFile(*DefaultFileSystem(), dir / "a.txt", chain.head());
  ASSERT_TRUE(text.ok()) << text.status().message();
  EXPECT_EQ(text.value().before, "one\r\ntwo\r\n");
  EXPECT_EQ(text.value().after, "one\ntwo\n");
  EXPECT_FALSE(text.value().cut);
  // A temporary file left behind would show up here, and a changed original in the next check.
  EXPECT_EQ(dir.Tree(), std::vector<std::string>{"a.txt"});
  EXPECT_EQ(dir.Read("a.txt"), "one\r\ntwo\r\n");
}

TEST(Preview, ReadsNoMoreThanTheLimit) {
  ScratchDir dir;
  dir.Write("exact", "12345");
  dir.Write("longer", "123456");
  // With a limit of 5 the buffer holds 6 bytes: "exact" fills 5 and is not cut, "longer" fills 6
  // and is cut back to 5.
  for (auto [name, cut] : {std::pair{"exact", false}, std::pair{"longer", true}}) {
    Result<PreviewText> text = previewFile(*DefaultFileSystem(), dir / name, nullptr, 5);
    ASSERT_TRUE(text.ok()) << name;
    EXPECT_EQ(text.value().before, "12345") << name;
    EXPECT_EQ(text.value().after, "12345") << name;  // no chain: unchanged
    EXPECT_EQ(text.value().cut, cut) << name;
  }
}

TEST(Preview, AFileThatCannotBeOpenedSaysWhy) {
  ScratchDir dir;
  Result<PreviewText> text = previewFile(*DefaultFileSystem(), dir / "gone.txt", nullptr);
  ASSERT_FALSE(text.ok());
  // The context comes first, then the system's own reason; `/` binds tighter than `+`, so the path
  // is joined before the message.
  EXPECT_EQ(text.status().message(), "cannot open " + dir / "gone.txt" + ": No such file or directory");
}

TEST(Preview, TheTargetIsTheNamedFileOrTheFirstMatch) {
  ScratchDir dir;
  dir.Write("b.txt", "x");
  dir.Write("a.txt", "x");
  dir.Write("sub/c.log", "x");
  FileSystem& fs = *DefaultFileSystem();
  EXPECT_EQ(previewTarget(fs, dir / "b.txt", true).value(), dir / "b.txt");
  // b.txt was written first, so the first match is not simply the oldest file.
  EXPECT_EQ(previewTarget(fs, dir / "*.txt", true).value(), dir / "a.txt");
  EXPECT_EQ(previewTarget(fs, dir / "sub", true).value(), dir / "sub/c.log");
  // Whether the walk gives no item or one with an error, the message must name the entry.
  for (const std::string& entry : {dir / "*.none", dir / "missing.txt"}) {
    Result<std::string> none = previewTarget(fs, entry, true);
    EXPECT_FALSE(none.ok()) << entry;
    EXPECT_NE(none.status().message().find(entry), std::string::npos) << none.status().message();
  }
}

// Empty text gives no line at all, and text that ends in a line end gets no empty line after it. A
// "\r" joins only a "\n" right behind it, so "\r\r\n" is two lines.
TEST(Preview, LinesKeepEachKindOfLineEnd) {
  const struct {
    std::string_view text;
    std::vector<std::string_view> lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb\nc\rd", {"a\r\n", "b\n", "c\r", "d"}},
      {"\n\r\r\n", {"\n", "\r", "\r\n"}},
      {"a\r", {"a\r"}},
  };
  for (const auto& c : cases) EXPECT_EQ(previewLines(c.text), c.lines) << c.text;
}

TEST(Preview, ChangesAreTheBlockBetweenTheSharedStartAndEnd) {
  using L = std::vector<std::string_view>;
  const struct {
    L before, after;
    ChangedLines changed;
  } cases[] = {
      {{"a\n", "b\n"}, {"a\n", "b\n"}, {2, 2, 2}},
      {{"a\r\n", "b\r\n"}, {"a\n", "b\n"}, {0, 2, 2}},          // every line end changed
      {{"a\n", "\n", "b\n"}, {"a\n", "b\n"}, {1, 2, 1}},          // a line removed
      {{"a\n", "b\n", "c\n"}, {"a\n", "B\n", "c\n"}, {1, 2, 2}},  // one line in the middle
      {{"x\n", "x\n"}, {"x\n"}, {1, 2, 1}},                      // the shared end never overlaps the start
      {{}, {"p\n"}, {0, 0, 1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(changedLines(c.before, c.after), c.changed) << c.before.size() << " " << c.after.size();
  }
  EXPECT_TRUE(changedLines({"a"}, {"a"}).none());
  // Gives {0, 1, 0}: one range is empty, but none() needs both to be.
  EXPECT_FALSE(changedLines({"a"}, {}).none());
}

}  // namespace
}  // namespace quorvel
