#include "platform/exit_teardown.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace quorvel {
namespace {

// The descriptors a process holds.
int openDescriptors(pid_t pid) {
  DIR* dir = ::opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
  if (dir == nullptr) return -1;
  int n = 0;
  while (const dirent* e = ::readdir(dir)) n += e->d_name[0] != '.';
  ::closedir(dir);
  return n;
}

// A program starts the keeper: the keeper holds none of the program's
// descriptors (only the end of the pipe it waits on), and it ends once the
// program has ended.
TEST(ExitTeardownTest, TheKeeperHoldsNothingOfTheProgramsAndEndsAfterIt) {
  // The keeper outlives the program: this test becomes its parent then.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  int report[2], go[2], output[2];
  ASSERT_EQ(::pipe(report), 0);
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(output), 0);  // the program's "standard output"
  const pid_t program = ::fork();
  ASSERT_GE(program, 0);
  if (program == 0) {
    ::close(report[0]);
    ::close(go[1]);
    ::close(output[0]);
    pid_t keeper = 0;
    if (handExitTeardownToKeeper()) {
      std::ifstream children("/proc/self/task/" + std::to_string(::getpid()) + "/children");
      children >> keeper;
    }
    (void)!::write(report[1], &keeper, sizeof(keeper));
    char byte;
    (void)!::read(go[0], &byte, 1);
    ::_exit(0);
  }
  ::close(report[1]);
  ::close(go[0]);
  ::close(output[1]);
  pid_t keeper = 0;
  ASSERT_EQ(::read(report[0], &keeper, sizeof(keeper)), static_cast<ssize_t>(sizeof(keeper)));
  if (keeper == 0) {
    ::close(go[1]);
    ::waitpid(program, nullptr, 0);
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    GTEST_SKIP() << "no keeper on this build or kernel";
  }
  // The program holds its pipes and the keeper's; the keeper one end only.
  EXPECT_GE(openDescriptors(program), 6);
  EXPECT_EQ(openDescriptors(keeper), 1);
  ::close(go[1]);  // the program ends
  int status = 0;
  ASSERT_EQ(::waitpid(program, &status, 0), program);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  char byte;
  EXPECT_EQ(::read(output[0], &byte, 1), 0);  // the end of its output
  ASSERT_EQ(::waitpid(keeper, &status, 0), keeper);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ::close(report[0]);
  ::close(output[0]);
  ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

}  // namespace
}  // namespace quorvel
