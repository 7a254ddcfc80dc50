// The progress line of a console run over files on a terminal: bytes and
// files done of all, and the time left, on one line of standard error that
// is redrawn in place. It appears only once a run has taken two seconds, so
// short runs print nothing more; a message erases it first.
#ifndef QUORVEL_APP_CLI_PROGRESS_H_
#define QUORVEL_APP_CLI_PROGRESS_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace quorvel::cli {

class ProgressLine {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  using Writer = std::function<void(const std::string&)>;

  /// Shows the progress of `files` files holding `bytes` bytes through
  /// `write` (which writes to the terminal), timed by `now`.
  ProgressLine(uint64_t files, uint64_t bytes, Writer write, Clock now = std::chrono::steady_clock::now);

  /// One more file done, of `bytes` bytes.
  void fileDone(uint64_t bytes);
  /// Erases the line, if shown, before a message is printed; the next
  /// fileDone draws it again.
  void clear();

  /// The line's text: "quorvel-cli: 1.5 MiB of 12.0 MiB, 300 of 2000 files, 0:42 left".
  static std::string text(uint64_t doneFiles, uint64_t files, uint64_t doneBytes, uint64_t bytes,
                          std::chrono::milliseconds elapsed);

 private:
  uint64_t files_, bytes_;
  uint64_t doneFiles_ = 0, doneBytes_ = 0;
  Writer write_;
  Clock now_;
  std::chrono::steady_clock::time_point start_, drawn_{};
  bool shown_ = false;
};

}  // namespace quorvel::cli

#endif  // QUORVEL_APP_CLI_PROGRESS_H_
