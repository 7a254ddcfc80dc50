#include "platform/executable_path.h"

#include <sys/stat.h>

#include <filesystem>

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

// The Help documents and the uninstall entry are found through the
// executable's folder; the build puts the documents beside the programs.
TEST(ExecutablePath, ItsFolderHoldsTheHelpDocuments) {
  const std::string folder = DirectoryPart(executablePath());
  ASSERT_FALSE(folder.empty());
  EXPECT_TRUE(std::filesystem::equivalent(folder, QUORVEL_BUILD_DIR)) << folder;
  struct stat info;
  EXPECT_EQ(::stat((folder + "ReadMe.Txt").c_str(), &info), 0) << folder;
}

}  // namespace
}  // namespace quorvel
