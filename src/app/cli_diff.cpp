#include "app/cli_diff.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unicode/ucnv.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "job/file_conversion.h"
#include "platform/file_system.h"
#include "platform/unique_fd.h"

extern char** environ;

namespace quorvel::cli {
namespace {

// Where the child finds a descriptor it inherits, by number.
std::string descriptorPath(int fd) {
  static const bool devFd = ::access("/dev/fd", F_OK) == 0;
  return (devFd ? "/dev/fd/" : "/proc/self/fd/") + std::to_string(fd);
}

// Reads up to `most` bytes of `fd` from its start (it may have been written
// to its end).
Status readFromStart(int fd, size_t most, std::string* bytes) {
  bytes->clear();
  std::vector<char> block(std::min<size_t>(most, 64 * 1024));
  while (bytes->size() < most) {
    const ssize_t n =
        ::pread(fd, block.data(), std::min(block.size(), most - bytes->size()), static_cast<off_t>(bytes->size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Status::FromErrno(errno);
    if (n == 0) break;
    bytes->append(block.data(), static_cast<size_t>(n));
  }
  return Status::Ok();
}

// A file of the diff: an open one (`fd`, borrowed; else opened by its name
// and held), or its text as UTF-8 in a temporary file of its own. Temporary files have no
// name once made: diff reads them through the descriptors it inherits, and
// nothing is left behind, however the run ends.
class DiffSide {
 public:
  DiffSide(const std::string& path, int fd, std::string label, const std::string& scratch)
      : path_(path), fd_(fd), label_(std::move(label)), scratch_(scratch) {}
  DiffSide(const DiffSide&) = delete;
  DiffSide& operator=(const DiffSide&) = delete;

  // Why the file could not be read or its copy not written; empty when
  // ready. Only a UTF-16 file is read whole here; diff reads the others
  // itself.
  std::string prepare() {
    // A side given by its name alone is opened here, and then held open as
    // one given open.
    if (fd_ < 0) {
      if (Status s = DefaultFileSystem()->OpenForReading(path_, &in_); !s.ok()) return s.message();
      fd_ = in_->descriptor();
    }
    std::string bytes;
    Status s = readFromStart(fd_, 2, &bytes);
    if (!s.ok()) return s.message();
    const std::string bom = byteOrderMark(bytes);
    if (!bom.starts_with("UTF-16")) return {};
    s = readFromStart(fd_, SIZE_MAX, &bytes);
    if (!s.ok()) return s.message();
    std::optional<std::string> utf8 = utf16AsUtf8(bytes);
    if (!utf8) return {};
    std::string name = scratch_ + "quorvel-diff-XXXXXX";
    copy_ = UniqueFd(::mkostemp(name.data(), O_CLOEXEC));
    if (!copy_.valid()) return "cannot make a temporary file in " + scratch_ + ": " + std::strerror(errno);
    ::unlink(name.c_str());
    size_t done = 0;
    while (done < utf8->size()) {
      const ssize_t n = ::write(copy_.get(), utf8->data() + done, utf8->size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    label_ += " (" + bom + ", shown as UTF-8)";
    if (done != utf8->size()) {
      return "cannot write a temporary file in " + scratch_ + ": " + std::strerror(errno != 0 ? errno : ENOSPC);
    }
    return {};
  }
  // The descriptor that diff inherits and reads (by /dev/fd, which opens the
  // file anew from its start), so that it compares the file that was read,
  // whatever its name leads to by then; -1 where the file is not open.
  int inherited() const { return copy_.valid() ? copy_.get() : fd_; }
  std::string file() const { return inherited() >= 0 ? descriptorPath(inherited()) : path_; }
  std::string& label() { return label_; }

 private:
  std::string path_;
  int fd_;
  std::string label_;
  const std::string& scratch_;
  std::unique_ptr<ReadableFile> in_;
  UniqueFd copy_;
};

// How a character that must not act on the terminal is shown.
std::string codePointName(char32_t c) {
  char name[16];
  std::snprintf(name, sizeof name, "<U+%04X>", static_cast<unsigned>(c));
  return name;
}

// The character that `bytes` begin with, when it is one a terminal acts on
// (a C1 control, or a control of text direction, which reorders what
// follows it on the line), with its length; else 0. `partial` is set when
// the bytes end inside such a character.
char32_t actingCharacter(std::string_view bytes, size_t* length, bool* partial) {
  const auto at = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  *partial = false;
  if (at(0) == 0xc2) {
    if (bytes.size() < 2) return (*partial = true), 0;
    *length = 2;
    return at(1) >= 0x80 && at(1) <= 0x9f ? at(1) : 0;
  }
  if (at(0) != 0xe2) return 0;
  if (bytes.size() < 2) return (*partial = true), 0;
  if (at(1) != 0x80 && at(1) != 0x81) return 0;
  if (bytes.size() < 3) return (*partial = true), 0;
  *length = 3;
  const char32_t c = 0x2000 + ((at(1) & 0x3f) << 6) + (at(2) & 0x3f);
  return (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069) ? c : 0;
}

// Copies what diff writes to `fd` to standard output, its control bytes
// made visible.
void showVisibly(int fd) {
  VisibleControls visible;
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    const std::string text = visible.feed({buffer.data(), static_cast<size_t>(n)});
    std::fwrite(text.data(), 1, text.size(), stdout);
  }
  const std::string rest = visible.finish();
  std::fwrite(rest.data(), 1, rest.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

std::optional<std::string> utf16AsUtf8(std::string_view bytes) {
  const std::string bom = byteOrderMark(bytes);
  if (!bom.starts_with("UTF-16")) return std::nullopt;
  // The mark stays in the text: U+FEFF, as UTF-8's mark.
  UErrorCode err = U_ZERO_ERROR;
  const auto length = static_cast<int32_t>(bytes.size());
  const int32_t needed = ucnv_convert("UTF-8", bom.c_str(), nullptr, 0, bytes.data(), length, &err);
  if (err != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(err)) return std::nullopt;
  std::string out(static_cast<size_t>(needed), '\0');
  err = U_ZERO_ERROR;
  ucnv_convert("UTF-8", bom.c_str(), out.data(), needed, bytes.data(), length, &err);
  if (U_FAILURE(err)) return std::nullopt;
  return out;
}

std::string VisibleControls::feed(std::string_view bytes) {
  std::string joined;
  if (!held_.empty()) {
    joined = std::exchange(held_, std::string()) + std::string(bytes);
    bytes = joined;
  }
  std::string shown;
  shown.reserve(bytes.size() + bytes.size() / 8);
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x20 && c != '\t' && c != '\n') {
      shown += '^';
      shown += static_cast<char>(c + 0x40);
      continue;
    }
    if (c == 0x7f) {
      shown += "^?";
      continue;
    }
    size_t length = 0;
    bool partial = false;
    if (c == 0xc2 || c == 0xe2) {
      if (const char32_t acting = actingCharacter(bytes.substr(i), &length, &partial); acting != 0) {
        shown += codePointName(acting);
        i += length - 1;
        continue;
      }
      if (partial) {
        held_ = std::string(bytes.substr(i));
        break;
      }
    }
    shown += static_cast<char>(c);
  }
  return shown;
}

std::string VisibleControls::finish() { return std::exchange(held_, std::string()); }

std::string nameForPatch(const std::string& name) {
  bool plain = !name.empty();
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    plain = plain && u > ' ' && u != 0x7f && c != '"' && c != '\\';
  }
  if (plain) return name;
  std::string quoted = "\"";
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        quoted += "\\\"";
        break;
      case '\\':
        quoted += "\\\\";
        break;
      case '\t':
        quoted += "\\t";
        break;
      case '\n':
        quoted += "\\n";
        break;
      default:
        if (u < ' ' || u == 0x7f) {
          const char octal[] = {'\\', static_cast<char>('0' + (u >> 6)), static_cast<char>('0' + (u >> 3 & 7)),
                                static_cast<char>('0' + (u & 7)), '\0'};
          quoted += octal;
        } else {
          quoted += c;
        }
    }
  }
  return quoted + "\"";
}

DiffOutcome showDiff(const std::string& shown, const std::string& path, int source, int result,
                     const std::string& scratch, std::string* why) {
  const std::string name = nameForPatch(shown);
  DiffSide before(path, source, name, scratch), after(std::string(), result, name + " (converted)", scratch);
  *why = before.prepare();
  if (why->empty()) *why = after.prepare();
  if (!why->empty()) return DiffOutcome::kFailed;
  std::fflush(stdout);
  std::vector<std::string> args = {"diff", "-u", "--label", before.label(), "--label", after.label(),
                                   "--", before.file(), after.file()};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // On a terminal the diff passes through VisibleControls; elsewhere it is
  // the bytes diff writes, a patch that applies.
  const bool toTerminal = ::isatty(STDOUT_FILENO) == 1;
  int pipeEnds[2] = {-1, -1};
  if (toTerminal && ::pipe2(pipeEnds, O_CLOEXEC) != 0) {
    *why = std::string("diff could not run: ") + std::strerror(errno);
    return DiffOutcome::kFailed;
  }
  // diff ends as a program should at a closed pipe, even where this one was
  // started with SIGPIPE ignored (which a child would inherit).
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &pipeSignal);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (toTerminal) posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  // A descriptor duplicated onto itself is inherited (its close-on-exec
  // flag is cleared in the child only).
  for (const DiffSide* side : {&before, &after}) {
    if (side->inherited() >= 0) posix_spawn_file_actions_adddup2(&actions, side->inherited(), side->inherited());
  }
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "diff", &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (toTerminal) {
    ::close(pipeEnds[1]);
    if (spawned == 0) showVisibly(pipeEnds[0]);
    ::close(pipeEnds[0]);
  }
  if (spawned != 0) {
    *why = std::string("diff could not run: ") + std::strerror(spawned);
    return DiffOutcome::kFailed;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) <= 1) return DiffOutcome::kShown;
  // Standard output was closed under it (a pager quit, `| head`).
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) return DiffOutcome::kOutputClosed;
  *why = WIFEXITED(status) ? "diff failed (exit status " + std::to_string(WEXITSTATUS(status)) + ")"
                           : "diff was ended by signal " + std::to_string(WTERMSIG(status));
  return DiffOutcome::kFailed;
}

}  // namespace quorvel::cli
