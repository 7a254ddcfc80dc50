// A launcher for tests: records what it was asked and answers with a
// prepared code, so that nothing is ever opened on the desktop.
#ifndef QUORVEL_PLATFORM_LAUNCHER_TESTUTIL_H_
#define QUORVEL_PLATFORM_LAUNCHER_TESTUTIL_H_

#include <cstdint>
#include <string>

#include "platform/launcher.h"

namespace quorvel::testing {

class FakeLauncher : public Launcher {
 public:
  int32_t open(const std::string& target) override {
    ++calls;
    lastTarget = target;
    return result;
  }

  int32_t result = launch_code::kSuccess;
  std::string lastTarget;
  int calls = 0;
};

}  // namespace quorvel::testing

#endif  // QUORVEL_PLATFORM_LAUNCHER_TESTUTIL_H_
