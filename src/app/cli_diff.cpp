#include "app/cli_diff.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unicode/ucnv.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "job/file_conversion.h"
#include "platform/file_system.h"

extern char** environ;

namespace quorvel::cli {
namespace {

// A file of the diff: the file itself, or its text as UTF-8 in a temporary
// file of its own (removed with this).
class DiffSide {
 public:
  DiffSide(const std::string& path, std::string label, const std::string& scratch)
      : path_(path), label_(std::move(label)), scratch_(scratch) {}
  ~DiffSide() {
    if (!copy_.empty()) ::unlink(copy_.c_str());
  }
  DiffSide(const DiffSide&) = delete;
  DiffSide& operator=(const DiffSide&) = delete;

  // Why the file could not be read or its copy not written; empty when
  // ready. Only a UTF-16 file is read whole here; diff reads the others
  // itself.
  std::string prepare() {
    std::unique_ptr<ReadableFile> in;
    if (Status s = DefaultFileSystem()->OpenForReading(path_, &in); !s.ok()) return s.message();
    std::string bytes(2, '\0');
    size_t have = 0;
    while (have < bytes.size()) {
      size_t got = 0;
      if (Status s = in->Read(bytes.data() + have, bytes.size() - have, &got); !s.ok()) return s.message();
      if (got == 0) break;
      have += got;
    }
    bytes.resize(have);
    const std::string bom = byteOrderMark(bytes);
    if (!bom.starts_with("UTF-16")) return {};
    if (Status s = readToEnd(*in, &bytes); !s.ok()) return s.message();
    std::optional<std::string> utf8 = utf16AsUtf8(bytes);
    if (!utf8) return {};
    std::string name = scratch_ + "quorvel-diff-XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return "cannot make a temporary file in " + scratch_ + ": " + std::strerror(errno);
    copy_ = name;
    size_t done = 0;
    while (done < utf8->size()) {
      const ssize_t n = ::write(fd, utf8->data() + done, utf8->size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    const int writeError = done == utf8->size() ? 0 : errno;
    const bool closed = ::close(fd) == 0;
    label_ += " (" + bom + ", shown as UTF-8)";
    if (writeError != 0 || !closed) {
      return "cannot write a temporary file in " + scratch_ + ": " +
             std::strerror(writeError != 0 ? writeError : errno);
    }
    return {};
  }
  const std::string& file() const { return copy_.empty() ? path_ : copy_; }
  std::string& label() { return label_; }

 private:
  std::string path_;
  std::string label_;
  const std::string& scratch_;
  std::string copy_;
};

// How a C1 control (U+0080 to U+009F, `low` its second UTF-8 byte) is shown.
std::string c1Name(unsigned char low) {
  char name[16];
  std::snprintf(name, sizeof name, "<U+%04X>", low);
  return name;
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
  if (std::exchange(heldLead_, false)) {
    joined = "\xC2";
    joined += bytes;
    bytes = joined;
  }
  std::string shown;
  shown.reserve(bytes.size() + bytes.size() / 8);
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x20 && c != '\t' && c != '\n') {
      shown += '^';
      shown += static_cast<char>(c + 0x40);
    } else if (c == 0x7f) {
      shown += "^?";
    } else if (c != 0xc2) {
      shown += static_cast<char>(c);
    } else if (i + 1 == bytes.size()) {
      heldLead_ = true;
    } else if (const auto next = static_cast<unsigned char>(bytes[i + 1]); next >= 0x80 && next <= 0x9f) {
      shown += c1Name(next);
      ++i;
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

std::string VisibleControls::finish() {
  const bool held = std::exchange(heldLead_, false);
  return held ? std::string("\xC2") : std::string();
}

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

bool showDiff(const std::string& shown, const std::string& path, const std::string& result, const std::string& scratch,
              std::string* why) {
  const std::string name = nameForPatch(shown);
  DiffSide before(path, name, scratch), after(result, name + " (converted)", scratch);
  *why = before.prepare();
  if (why->empty()) *why = after.prepare();
  if (!why->empty()) return false;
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
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (toTerminal) posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "diff", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (toTerminal) {
    ::close(pipeEnds[1]);
    if (spawned == 0) showVisibly(pipeEnds[0]);
    ::close(pipeEnds[0]);
  }
  if (spawned != 0) {
    *why = std::string("diff could not run: ") + std::strerror(spawned);
    return false;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) <= 1) return true;
  *why = WIFEXITED(status) ? "diff failed (exit status " + std::to_string(WEXITSTATUS(status)) + ")"
                           : "diff was ended by signal " + std::to_string(WTERMSIG(status));
  return false;
}

}  // namespace quorvel::cli
