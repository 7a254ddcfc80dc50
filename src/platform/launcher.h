// Hands a file, a folder or a URL to the desktop's opener (xdg-open), as
// one argument and without a shell. Results follow the shell's convention:
// above 32 is success, 32 and below a failure code.
#ifndef QUORVEL_PLATFORM_LAUNCHER_H_
#define QUORVEL_PLATFORM_LAUNCHER_H_

#include <cstdint>
#include <string>

namespace quorvel {

namespace launch_code {
inline constexpr int32_t kFileNotFound = 2;
inline constexpr int32_t kPathNotFound = 3;
inline constexpr int32_t kAccessDenied = 5;
inline constexpr int32_t kOutOfMemory = 8;
inline constexpr int32_t kAssociationInvalid = 27;  // the opener ran and failed
inline constexpr int32_t kNoAssociation = 31;       // no opener on the system
inline constexpr int32_t kSuccess = 42;
}  // namespace launch_code

class Launcher {
 public:
  virtual ~Launcher() = default;
  /// Opens `target` with the application registered for it; `directory`,
  /// when not empty, is the opener's working folder.
  virtual int32_t open(const std::string& target, const std::string& directory) = 0;
};

/// True when `target` names a URL ("scheme:..."), not a path.
bool isUrl(const std::string& target);

/// The launcher of this system: checks that a path target exists, then runs
/// `opener` (found on PATH) with the target as its only argument. The opener
/// is waited for a short while so that its own failure can be reported; one
/// that keeps running counts as a success and is reaped in the background.
class XdgLauncher : public Launcher {
 public:
  explicit XdgLauncher(std::string opener = "xdg-open", int waitMilliseconds = 1500)
      : opener_(std::move(opener)), waitMilliseconds_(waitMilliseconds) {}
  int32_t open(const std::string& target, const std::string& directory) override;

 private:
  std::string opener_;
  int waitMilliseconds_;
};

/// Records what it was asked and answers with a prepared code.
class FakeLauncher : public Launcher {
 public:
  int32_t result = launch_code::kSuccess;
  std::string lastTarget, lastDirectory;
  int calls = 0;
  int32_t open(const std::string& target, const std::string& directory) override {
    ++calls;
    lastTarget = target;
    lastDirectory = directory;
    return result;
  }
};

}  // namespace quorvel

#endif  // QUORVEL_PLATFORM_LAUNCHER_H_
