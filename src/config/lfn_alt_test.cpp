/*
 * Checks the name lookup against real entries in a temporary folder, and the path walk against
 * strings that must come back unchanged.
 */
#include "config/lfn_alt.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(LongNames, NameOfAnEntryOrEmpty) {
  auto dir = std::filesystem::temp_directory_path() / "quorvel-lfn-test";
  std::filesystem::create_directories(dir / "Sub Dir");
  std::ofstream(dir / "Sub Dir" / "File.TXT") << "x";
  EXPECT_EQ(longNameOf((dir / "Sub Dir" / "File.TXT").string()), "File.TXT");
  EXPECT_EQ(longNameOf((dir / "Sub Dir").string()), "Sub Dir");
  EXPECT_EQ(longNameOf((dir / "missing").string()), "");
  EXPECT_EQ(longNameOf("/"), "");
  std::filesystem::remove_all(dir);
}

TEST(LongNames, PathIsSpelledAsGiven) {
  // "name" and the empty string hold no separator, so the loop in longPathOf is skipped for them.
  for (const char* path : {"/", "/tmp", "/tmp/", "/no/such/folder", "relative/name", "", "name"}) {
    EXPECT_EQ(longPathOf(path), path);
  }
}

}  // namespace
}  // namespace quorvel
