// quorvel-cli's stateless interface: one run described by its command line
// alone (see gnuUsageText), never reading or storing the window's settings.
#ifndef QUORVEL_APP_CLI_STATELESS_H_
#define QUORVEL_APP_CLI_STATELESS_H_

#include <string>
#include <vector>

namespace quorvel::cli {

/// Runs the command line `args` (without the program's name) and returns
/// the exit status: 0 done, 1 a file failed or was not found (or --check
/// found changes), 2 a usage error, 128 + the signal when interrupted.
int runStateless(const std::vector<std::string>& args);

}  // namespace quorvel::cli

#endif  // QUORVEL_APP_CLI_STATELESS_H_
