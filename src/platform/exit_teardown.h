// A short-lived program that used the kernel's AIO waits at its exit: the
// kernel tears each AIO context down only after two RCU grace periods, and
// the exit of the process that holds the last reference to the address space
// waits for it (60-100 ms on a busy machine), however few files went through
// it. A keeper process that shares the address space takes that last
// reference: the program exits at once and whoever waits for it goes on,
// while the keeper, woken by the program's end, waits for the teardown.
#ifndef QUORVEL_PLATFORM_EXIT_TEARDOWN_H_
#define QUORVEL_PLATFORM_EXIT_TEARDOWN_H_

namespace quorvel {

/// Starts the keeper, once per process; later calls do nothing. The keeper
/// holds no descriptor of the program's (standard output reaches its end
/// when the program ends), takes no signal and runs no code of the C
/// library. Returns false where it cannot be started (another architecture,
/// a sanitizer, valgrind, no process left): the exit then
/// waits as before.
bool handExitTeardownToKeeper();

}  // namespace quorvel

#endif  // QUORVEL_PLATFORM_EXIT_TEARDOWN_H_
