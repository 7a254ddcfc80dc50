#include "platform/exit_teardown.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#if defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define QUORVEL_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define QUORVEL_SANITIZED 1
#endif

namespace quorvel {
namespace {

#if defined(__x86_64__) && !defined(QUORVEL_SANITIZED)

// What the keeper needs, read before it closes anything; written once,
// before it starts.
struct KeeperArgs {
  long waitOn;     // the read end of a pipe whose write end only the program holds
  long writeEnd;   // the keeper's own copy of that write end
  long highestFd;  // for a kernel without close_range
};

// The keeper shares the program's memory but has no thread of the C library:
// it makes its system calls itself (the library's wrappers would write errno,
// and the stack protector read the canary, in the thread that made it, which
// may be gone).
__attribute__((no_stack_protector)) long rawCall(long number, long a, long b, long c) {
  long result;
  asm volatile("syscall" : "=a"(result) : "a"(number), "D"(a), "S"(b), "d"(c) : "rcx", "r11", "memory");
  return result;
}

// Closes every descriptor but the read end, then waits for the end of the
// pipe: the program has ended. Returning ends the keeper, and its exit is the
// one that tears the address space down.
__attribute__((no_stack_protector)) int keeperMain(void* raw) {
  const KeeperArgs* args = static_cast<const KeeperArgs*>(raw);
  const long fd = args->waitOn;
  rawCall(SYS_close, args->writeEnd, 0, 0);
  if (rawCall(SYS_close_range, 0, fd - 1, 0) != 0 || rawCall(SYS_close_range, fd + 1, ~0U, 0) != 0) {
    for (long other = 0; other <= args->highestFd; ++other) {
      if (other != fd) rawCall(SYS_close, other, 0, 0);
    }
  }
  char byte;
  long got;
  do {
    got = rawCall(SYS_read, fd, reinterpret_cast<long>(&byte), 1);
  } while (got > 0 || got == -EINTR);
  return 0;
}

// Valgrind ends a program that makes a process of its own address space
// (it runs the program's code itself); it preloads its core library.
bool underValgrind() {
  const char* preload = ::getenv("LD_PRELOAD");
  return preload != nullptr && std::strstr(preload, "vgpreload") != nullptr;
}

bool startKeeper() {
  if (underValgrind()) return false;
  constexpr size_t kStack = 64 << 10;
  // Never unmapped: the keeper runs on it until the program's end.
  void* stack = ::mmap(nullptr, kStack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) return false;
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    ::munmap(stack, kStack);
    return false;
  }
  static KeeperArgs args;
  struct rlimit limit {};
  args = {ends[0], ends[1], ::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? static_cast<long>(limit.rlim_cur) : 65536};
  // Started with every signal blocked, it never runs a handler of the
  // program's (a terminal's Ctrl-C reaches the whole process group).
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  const int pid = ::clone(keeperMain, static_cast<char*>(stack) + kStack, CLONE_VM | SIGCHLD, &args);
  const int cloneError = errno;
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  ::close(ends[0]);
  if (pid < 0) {
    ::close(ends[1]);
    ::munmap(stack, kStack);
    errno = cloneError;
    return false;
  }
  // ends[1] stays open (close-on-exec) for the life of the program.
  return true;
}

#else

bool startKeeper() { return false; }

#endif

}  // namespace

bool handExitTeardownToKeeper() {
  static std::once_flag once;
  static bool started = false;
  std::call_once(once, [] {
    const int saved = errno;
    started = startKeeper();
    errno = saved;
  });
  return started;
}

}  // namespace quorvel
