/*
 * Runs XdgLauncher against small shell scripts that take the place of the desktop's opener. A
 * script overwrites the file "args" in the scratch folder with its arguments, one to a line, and
 * exits with a chosen status. The tests compare the code that open returns with that status, and
 * the recorded text with the target. As open waits for an opener that ends quickly, the record is
 * there to read once it returns.
 */
#include "platform/launcher.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// Makes `folder` the current folder for its lifetime.
class InFolder {
 public:
  explicit InFolder(const fs::path& folder) : before_(fs::current_path()) { fs::current_path(folder); }
  // Runs at the end of the test body, so the process has left the scratch folder before TearDown
  // removes it.
  ~InFolder() { fs::current_path(before_); }

 private:
  fs::path before_;
};

class LauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run side by side out of each other's folders.
    dir_ = fs::temp_directory_path() / ("quorvel_launcher_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // An opener script that exits with `status`, recording its arguments.
  std::string opener(int status) {
    const fs::path script = dir_ / ("opener" + std::to_string(status));
    // The stream is a temporary, closed at the end of this statement; a script still open for
    // writing could not be executed.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << (dir_ / "args").string()
                          << "'\nexit " << status << "\n";
    fs::permissions(script, fs::perms::owner_all);
    return script.string();
  }
  std::string recordedArgs() {
    // Without an "args" file the stream reads as empty, so "" means that no opener has run yet in
    // this test.
    std::ifstream in(dir_ / "args");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path dir_;
};

TEST_F(LauncherTest, UrlsGoToTheOpenerAsTheyAre) {
  XdgLauncher launcher(opener(0));
  for (const std::string url : {"https://quorvel.example.org/", "mailto:support@example.org"}) {
    EXPECT_EQ(launcher.open(url), launch_code::kSuccess) << url;
    EXPECT_EQ(recordedArgs(), url + "\n");
  }
}

// A relative name is taken in the current folder and goes to the opener as
// "./name": neither a leading "-" nor a colon makes it an option or a URL.
TEST_F(LauncherTest, RelativeNamesArePathsInTheCurrentFolder) {
  InFolder here(dir_);
  XdgLauncher launcher(opener(0));
  // None of these counts as a URL: "c:\x" has its colon at index 1, where isUrl needs 2 or more,
  // and "-x:y" and "1a:b" do not begin with a letter.
  for (const char* name : {"", "a.txt", "c:\\x", "-x:y", "1a:b"}) {
    EXPECT_EQ(launcher.open(name), launch_code::kFileNotFound) << name;
  }
  EXPECT_EQ(recordedArgs(), "");  // the opener never ran
  std::ofstream("-x:y") << "x";
  EXPECT_GT(launcher.open("-x:y"), 32);
  EXPECT_EQ(recordedArgs(), "./-x:y\n");
}

TEST_F(LauncherTest, MissingFileAndMissingFolderHaveTheirCodes) {
  XdgLauncher launcher(opener(0));
  EXPECT_EQ(launcher.open((dir_ / "none.txt").string()), launch_code::kFileNotFound);
  EXPECT_EQ(launcher.open((dir_ / "nodir" / "none.txt").string()), launch_code::kPathNotFound);
  EXPECT_EQ(recordedArgs(), "");  // the opener never ran
}

TEST_F(LauncherTest, TargetIsOneArgumentWithoutShell) {
  const fs::path odd = dir_ / "a b;$(touch x).txt";
  std::ofstream(odd) << "x";
  XdgLauncher launcher(opener(0));
  EXPECT_GT(launcher.open(odd.string()), 32);
  // A target split at its space would have been recorded as two lines.
  EXPECT_EQ(recordedArgs(), odd.string() + "\n");
  EXPECT_FALSE(fs::exists(dir_ / "x"));
}

TEST_F(LauncherTest, OpenerFailuresMapToCodes) {
  std::ofstream(dir_ / "f.txt") << "x";
  const std::string file = (dir_ / "f.txt").string();
  EXPECT_EQ(XdgLauncher(opener(3)).open(file), launch_code::kNoAssociation);
  // Status 4 has no case of its own in fromExitStatus and takes the default.
  EXPECT_EQ(XdgLauncher(opener(4)).open(file), launch_code::kAssociationInvalid);
  EXPECT_EQ(XdgLauncher(opener(2)).open(file), launch_code::kFileNotFound);
  EXPECT_EQ(XdgLauncher((dir_ / "no-such-opener").string()).open(file),
            launch_code::kNoAssociation);
  EXPECT_EQ(XdgLauncher(opener(0)).open("https://quorvel.example.org/"), launch_code::kSuccess);
}

}  // namespace
}  // namespace quorvel
