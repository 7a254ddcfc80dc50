#include "app/cli_progress.h"

#include <gtest/gtest.h>

namespace quorvel::cli {
namespace {

using std::chrono::milliseconds;

TEST(ProgressLineTest, Text) {
  struct Case {
    uint64_t doneFiles, files, doneBytes, bytes;
    int elapsedMs;
    std::string text;
  } cases[] = {
      {300, 2000, 3 << 19, 12 << 20, 6000, "quorvel-cli: 1.5 MiB of 12.0 MiB, 300 of 2000 files, 0:42 left"},
      {1, 3, 100, 1000, 2000, "quorvel-cli: 100 B of 1000 B, 1 of 3 files, 0:18 left"},
      {2, 2, 2048, 2048, 9000, "quorvel-cli: 2.0 KiB of 2.0 KiB, 2 of 2 files, 0:00 left"},
      {1, 4, 0, 0, 3000, "quorvel-cli: 0 B of 0 B, 1 of 4 files, 0:09 left"},       // empty files: by count
      {0, 4, 0, 1 << 20, 3000, "quorvel-cli: 0 B of 1.0 MiB, 0 of 4 files"},         // no speed yet
      {1, 2, 1ull << 30, 4ull << 30, 1000, "quorvel-cli: 1.0 GiB of 4.0 GiB, 1 of 2 files, 0:03 left"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProgressLine::text(c.doneFiles, c.files, c.doneBytes, c.bytes, milliseconds(c.elapsedMs)), c.text);
  }
}

// Nothing the first two seconds; then a line redrawn in place at most five
// times a second; a message erases it, the next file draws it again.
TEST(ProgressLineTest, ShownAfterTwoSecondsAndRedrawnInPlace) {
  auto start = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  auto now = start;
  std::string out;
  ProgressLine line(10, 1000, [&](const std::string& s) { out += s + "|"; }, [&] { return now; });
  now += milliseconds(1900);
  line.fileDone(100);
  line.clear();
  EXPECT_EQ(out, "");
  now += milliseconds(100);
  line.fileDone(100);
  EXPECT_EQ(out, "\r\033[Kquorvel-cli: 200 B of 1000 B, 2 of 10 files, 0:08 left|");
  out.clear();
  now += milliseconds(100);
  line.fileDone(100);  // too soon to redraw
  EXPECT_EQ(out, "");
  now += milliseconds(100);
  line.fileDone(100);
  EXPECT_EQ(out, "\r\033[Kquorvel-cli: 400 B of 1000 B, 4 of 10 files, 0:03 left|");
  out.clear();
  line.clear();
  line.clear();  // erased once
  EXPECT_EQ(out, "\r\033[K|");
  out.clear();
  line.fileDone(100);  // drawn again at once after a message
  EXPECT_EQ(out, "\r\033[Kquorvel-cli: 500 B of 1000 B, 5 of 10 files, 0:02 left|");
}

}  // namespace
}  // namespace quorvel::cli
