#include "app/cli_diff.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "platform/file_system_testutil.h"

namespace quorvel::cli {
namespace {

TEST(VisibleControlsTest, ControlBytesAreShownAndTextPasses) {
  struct Case {
    std::string text, shown;
  } cases[] = {
      {"-a line\r\n+a line\n", "-a line^M\n+a line\n"},
      {"\x1b[31mred\x1b[0m\tx", "^[[31mred^[[0m\tx"},  // a tab stays
      {std::string("nul\0bell\a del\x7f", 14), "nul^@bell^G del^?"},
      {"caf\xC3\xA9 \xC2\xA0 \xC2\x9B"
       "2J \xC2\x85",
       "caf\xC3\xA9 \xC2\xA0 <U+009B>2J <U+0085>"},
      // Controls of text direction, in a text or in a name of the headers.
      {"+x = 1; \xE2\x80\xAE// y\xE2\x81\xA6z\xE2\x81\xA9 \xE2\x80\x94",
       "+x = 1; <U+202E>// y<U+2066>z<U+2069> \xE2\x80\x94"},
      {"\xC2", "\xC2"},  // a lead byte at the very end is given back by finish()
      {"a\xE2\x80", "a\xE2\x80"},
  };
  for (const Case& c : cases) {
    VisibleControls visible;
    std::string whole = visible.feed(c.text);
    EXPECT_EQ(whole + visible.finish(), c.shown) << c.text;
    // Cut anywhere, the same text is shown.
    for (size_t cut = 0; cut <= c.text.size(); ++cut) {
      VisibleControls pieces;
      std::string shown = pieces.feed(c.text.substr(0, cut));
      shown += pieces.feed(c.text.substr(cut));
      EXPECT_EQ(shown + pieces.finish(), c.shown) << c.text << " cut at " << cut;
    }
  }
}

// The diff compares the file that was read, held open: a name swapped for
// a link to another file meanwhile shows nothing of that file.
TEST(ShowDiffTest, ComparesTheOpenFileNotWhatItsNameLeadsToNow) {
  if (std::system("command -v diff > /dev/null") != 0) GTEST_SKIP() << "no diff program on this system";
  testing::ScratchDir dir;
  dir.Write("f.txt", "line\r\n");
  dir.Write("secret", "SECRET\n");
  dir.Write("result", "line\n");
  const int source = ::open((dir / "f.txt").c_str(), O_RDONLY | O_CLOEXEC);
  const int result = ::open((dir / "result").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(source, 0);
  ASSERT_GE(result, 0);
  ASSERT_EQ(::unlink((dir / "f.txt").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "secret").c_str(), (dir / "f.txt").c_str()), 0);
  // Standard output into a file for the call.
  std::fflush(stdout);
  const int saved = ::dup(STDOUT_FILENO);
  const int out = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(out, 0);
  ::dup2(out, STDOUT_FILENO);
  std::string why;
  const DiffOutcome outcome = showDiff("f.txt", dir / "f.txt", source, result, dir.path() + "/", &why);
  std::fflush(stdout);
  ::dup2(saved, STDOUT_FILENO);
  for (int fd : {saved, out, source, result}) ::close(fd);
  EXPECT_EQ(outcome, DiffOutcome::kShown) << why;
  EXPECT_EQ(dir.Read("out"), "--- f.txt\n+++ f.txt (converted)\n@@ -1 +1 @@\n-line\r\n+line\n");
}

// patch reads a header's name up to a blank, and a tab or a line feed would
// cut the header: such names are quoted as GNU diff quotes them.
TEST(NameForPatchTest, NamesPatchWouldMisreadAreQuoted) {
  const struct {
    std::string name, header;
  } rows[] = {
      {"a.txt", "a.txt"},
      {"dir/caf\u00e9.txt", "dir/caf\u00e9.txt"},
      {"my file", "\"my file\""},
      {"evil\tname", "\"evil\\tname\""},
      {"two\nlines", "\"two\\nlines\""},
      {"say \"hi\"\\", "\"say \\\"hi\\\"\\\\\""},
      {"bell\a\x7f", "\"bell\\007\\177\""},
  };
  for (const auto& row : rows) EXPECT_EQ(nameForPatch(row.name), row.header) << row.name;
}

}  // namespace
}  // namespace quorvel::cli
