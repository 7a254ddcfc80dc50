#include "install/help_folder.h"

#include <gtest/gtest.h>

#include "platform/file_system_testutil.h"

namespace quorvel {
namespace {

TEST(HelpFolderTest, BesideTheExecutableThenTheInstalledShareFolder) {
  testing::ScratchDir dir;
  dir.Write("prefix/bin/quorvel", "");
  // Neither place holds the documents: beside the executable, as before.
  EXPECT_EQ(helpFolderFor(dir / "prefix/bin"), dir / "prefix/bin/");
  dir.Write("prefix/share/quorvel/ReadMe.Txt", "help");
  EXPECT_EQ(helpFolderFor(dir / "prefix/bin"), dir / "prefix/bin/../share/quorvel/");
  dir.Write("prefix/bin/ReadMe.Txt", "help");
  EXPECT_EQ(helpFolderFor(dir / "prefix/bin/"), dir / "prefix/bin/");
}

}  // namespace
}  // namespace quorvel
