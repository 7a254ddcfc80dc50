#include "platform/launcher.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

extern char** environ;

namespace quorvel {
namespace {

// How long the opener is given to fail before it counts as started.
constexpr auto kOpenerWait = std::chrono::milliseconds(1500);

// True when `target` names a URL ("scheme:..."), not a path: a scheme of at
// least two characters, so that nothing like a drive letter counts.
bool isUrl(const std::string& target) {
  auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (target.empty() || !alpha(target[0])) return false;
  for (size_t i = 1; i < target.size(); ++i) {
    const char c = target[i];
    if (c == ':') return i >= 2;
    if (!(alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')) return false;
  }
  return false;
}

// The code for a path that cannot be opened: a missing file in an existing
// folder is "file not found", a missing folder "path not found".
int32_t checkPath(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return launch_code::kSuccess;
  switch (errno) {
    case ENOTDIR: return launch_code::kPathNotFound;
    case EACCES: return launch_code::kAccessDenied;
    case ENOMEM: return launch_code::kOutOfMemory;
    case ENOENT: break;
    default: return launch_code::kFileNotFound;
  }
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return launch_code::kFileNotFound;
  const std::string folder = path.substr(0, slash);
  if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return launch_code::kFileNotFound;
  return launch_code::kPathNotFound;
}

int32_t fromExitStatus(int status) {
  if (WIFEXITED(status)) {
    switch (WEXITSTATUS(status)) {
      case 0: return launch_code::kSuccess;
      case 2: return launch_code::kFileNotFound;   // xdg-open: the file does not exist
      case 3: return launch_code::kNoAssociation;  // xdg-open: no tool for it
      case 127: return launch_code::kNoAssociation;
      default: return launch_code::kAssociationInvalid;
    }
  }
  return launch_code::kAssociationInvalid;
}

}  // namespace

int32_t XdgLauncher::open(const std::string& target) {
  std::string argument = target;
  if (!isUrl(target)) {
    if (target.empty()) return launch_code::kFileNotFound;
    const int32_t check = checkPath(target);
    if (check <= 32) return check;
    // A relative path goes as "./name", so that a name beginning with "-"
    // or holding a colon is never read as an option or a URL.
    if (target[0] != '/') argument = "./" + target;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The opener reads nothing from us.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::vector<char*> argv = {opener_.data(), argument.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, opener_.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc == ENOENT) return launch_code::kNoAssociation;
  if (rc == ENOMEM) return launch_code::kOutOfMemory;
  if (rc != 0) return launch_code::kAssociationInvalid;

  const auto deadline = std::chrono::steady_clock::now() + kOpenerWait;
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return fromExitStatus(status);
    if (done < 0) return launch_code::kSuccess;
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Still running: the opener has the target; reap it when it ends.
  std::thread([pid] {
    int status = 0;
    ::waitpid(pid, &status, 0);
  }).detach();
  return launch_code::kSuccess;
}

}  // namespace quorvel
