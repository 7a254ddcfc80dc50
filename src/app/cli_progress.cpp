/*
 * Adds up finished files and bytes and turns them into a status line with an estimated time left.
 * The constructor starts the clock, fileDone counts and decides whether a draw is due, and text
 * only formats the numbers it is given. fileDone and clear share shown_, which tells whether a
 * line stands on the terminal.
 */
#include "app/cli_progress.h"

#include <cstdio>

namespace quorvel::cli {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kQuietStart{2000};  // runs shorter than this show no line
constexpr milliseconds kRedraw{200};
constexpr char kErase[] = "\r\033[K";

std::string size(uint64_t bytes) {
  char text[32];
  if (bytes < 1024) {
    std::snprintf(text, sizeof text, "%llu B", static_cast<unsigned long long>(bytes));
  } else {
    const char* units[] = {"KiB", "MiB", "GiB", "TiB"};
    double value = static_cast<double>(bytes) / 1024;
    int unit = 0;
    while (value >= 1024 && unit < 3) {
      value /= 1024;
      ++unit;
    }
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
  }
  return text;
}

}  // namespace

// start_ calls now_, so now_ must stay declared before it in the class: members are initialised in
// declaration order.
ProgressLine::ProgressLine(uint64_t files, uint64_t bytes, Writer write, Clock now)
    : files_(files), bytes_(bytes), write_(std::move(write)), now_(std::move(now)), start_(now_()) {}

std::string ProgressLine::text(uint64_t doneFiles, uint64_t files, uint64_t doneBytes, uint64_t bytes,
                               milliseconds elapsed) {
  std::string line = "quorvel-cli: " + size(doneBytes) + " of " + size(bytes) + ", " + std::to_string(doneFiles) +
                     " of " + std::to_string(files) + " files";
  // The rest at the speed so far, by bytes (by files when all are empty).
  const double done = bytes > 0 ? static_cast<double>(doneBytes) / static_cast<double>(bytes)
                      : files > 0 ? static_cast<double>(doneFiles) / static_cast<double>(files)
                                  : 1.0;
  if (done > 0) {
    // Time left is elapsed * (1 - done) / done, and the 0.5 rounds it to whole seconds: 3000 ms at
    // a quarter done gives 9, shown as 0:09.
    const auto left = static_cast<uint64_t>(static_cast<double>(elapsed.count()) * (1 - done) / done / 1000 + 0.5);
    char text[48];
    std::snprintf(text, sizeof text, ", %llu:%02llu left", static_cast<unsigned long long>(left / 60),
                  static_cast<unsigned long long>(left % 60));
    line += text;
  }
  return line;
}

void ProgressLine::fileDone(uint64_t bytes) {
  ++doneFiles_;
  doneBytes_ += bytes;
  const auto at = now_();
  // The counts are already updated, so a skipped draw loses nothing. After clear the redraw wait
  // is waived, but the quiet start is not.
  if (at - start_ < kQuietStart || (shown_ && at - drawn_ < kRedraw)) return;
  drawn_ = at;
  write_(kErase + text(doneFiles_, files_, doneBytes_, bytes_, std::chrono::duration_cast<milliseconds>(at - start_)));
  shown_ = true;
}

void ProgressLine::clear() {
  if (!shown_) return;
  write_(kErase);
  shown_ = false;
}

}  // namespace quorvel::cli
