// Where the running program's executable file is.
#ifndef QUORVEL_PLATFORM_EXECUTABLE_PATH_H_
#define QUORVEL_PLATFORM_EXECUTABLE_PATH_H_

#include <string>

namespace quorvel {

/// The full path of the running executable as the system reports it
/// (/proc/self/exe); empty when it cannot be read.
std::string executablePath();

}  // namespace quorvel

#endif  // QUORVEL_PLATFORM_EXECUTABLE_PATH_H_
