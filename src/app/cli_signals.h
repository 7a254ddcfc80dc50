// The console's stop signals: SIGINT (Ctrl-C), SIGTERM and SIGHUP.
#ifndef QUORVEL_APP_CLI_SIGNALS_H_
#define QUORVEL_APP_CLI_SIGNALS_H_

#include <csignal>
#include <functional>

namespace quorvel::cli {

/// The signals that stop a run.
inline constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

/// The exit status of a run ended by `signal`, as a shell reports one.
constexpr int exitStatusFor(int signal) { return 128 + signal; }

/// The first stop signal asks for a clean stop: `onStop(signal)` runs on a
/// thread of its own, so it may lock and print. A second one ends the
/// process at once with the status of exitStatusFor, without waiting for
/// anything (not even for `onStop`, which may be stuck on a full pipe); when
/// `sayWhenEnded` a line on standard error says so. Files in work stay whole:
/// a file is only ever replaced by a rename of a complete temporary file.
///
/// A signal ignored when the program started (as under nohup) stays ignored.
/// Call once, before any other thread starts: the signals are then blocked
/// in the caller and in every thread it starts, and taken by that one thread.
void watchStopSignals(std::function<void(int signal)> onStop, bool sayWhenEnded);

}  // namespace quorvel::cli

#endif  // QUORVEL_APP_CLI_SIGNALS_H_
