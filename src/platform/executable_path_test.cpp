#include "platform/executable_path.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/paths.h"

namespace quorvel {
namespace {

TEST(ExecutablePath, NamesTheRunningProgram) {
  std::string path = executablePath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.front(), '/');
  EXPECT_NE(path.find("quorvel_tests"), std::string::npos) << path;
  struct stat info;
  EXPECT_EQ(::stat(path.c_str(), &info), 0);
}

TEST(ExecutablePath, FolderKeepsItsSeparator) {
  EXPECT_EQ(DirectoryPart("/opt/My Tools/quorvel"), "/opt/My Tools/");
  EXPECT_EQ(DirectoryPart("/quorvel"), "/");
  EXPECT_EQ(DirectoryPart("quorvel"), "");
}

}  // namespace
}  // namespace quorvel
