// Hands a file, a folder or a URL to the desktop's opener (xdg-open), as
// one argument and without a shell. Results follow the shell's convention:
// above 32 is success, 32 and below a failure code.
#ifndef QUORVEL_PLATFORM_LAUNCHER_H_
#define QUORVEL_PLATFORM_LAUNCHER_H_

#include <cstdint>
#include <string>
#include <utility>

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
  /// Opens `target` (a path, relative to the current folder or absolute, or
  /// a URL "scheme:...") with the application registered for it.
  virtual int32_t open(const std::string& target) = 0;
};

/// The launcher of this system: checks that a path target exists, then runs
/// `opener` (found on PATH) with the target as its only argument. The opener
/// is waited for a short while so that its own failure can be reported; one
/// that keeps running counts as a success and is reaped in the background.
class XdgLauncher : public Launcher {
 public:
  explicit XdgLauncher(std::string opener = "xdg-open") : opener_(std::move(opener)) {}
  int32_t open(const std::string& target) override;

 private:
  std::string opener_;
};

}  // namespace quorvel

#endif  // QUORVEL_PLATFORM_LAUNCHER_H_
