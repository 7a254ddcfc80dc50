#include "app/cli_signals.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

namespace quorvel::cli {
namespace {

std::atomic<int> signalsSeen{0};
std::atomic<int> firstSignal{0};
int wakeWrite = -1;
bool sayEnded = false;

constexpr char kEndedText[] = "\r\x1b[KEnded at once: the file in work was left as it was.\n";

// Runs on the watching thread only (the others block the signals). Only
// async-signal-safe calls: the first signal is handed on through a pipe, a
// second one ends the process here.
void onStopSignal(int signal) {
  const int savedErrno = errno;
  if (signalsSeen.fetch_add(1) == 0) {
    firstSignal.store(signal);
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeWrite, &byte, 1);
    errno = savedErrno;
    return;
  }
  if (sayEnded) [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, kEndedText, sizeof kEndedText - 1);
  ::_exit(exitStatusFor(signal));
}

sigset_t stopSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kStopSignals) sigaddset(&set, signal);
  return set;
}

}  // namespace

void watchStopSignals(std::function<void(int signal)> onStop, bool sayWhenEnded) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;  // then the default actions stay: the signals end the run
  wakeWrite = fds[1];
  sayEnded = sayWhenEnded;
  const sigset_t set = stopSignalSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  action.sa_flags = SA_RESTART;
  sigfillset(&action.sa_mask);
  for (int signal : kStopSignals) {
    struct sigaction before {};
    if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
  }
  const int wakeRead = fds[0];
  std::thread([wakeRead, onStop = std::move(onStop), set] {
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    char byte;
    while (true) {
      ssize_t n = ::read(wakeRead, &byte, 1);
      if (n == 1) break;
      if (n < 0 && errno == EINTR) continue;
      return;
    }
    onStop(firstSignal.load());
    // Stays, with the signals open, for the second one.
    while (true) ::pause();
  }).detach();
}

}  // namespace quorvel::cli
