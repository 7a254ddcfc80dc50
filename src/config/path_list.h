// The lists of --files-from: one path a line (LF or CR LF), or each path
// ending in NUL (find -print0, git ls-files -z), read a block at a time so
// that a list from a pipe of any length holds no more than its paths.
#ifndef QUORVEL_CONFIG_PATH_LIST_H_
#define QUORVEL_CONFIG_PATH_LIST_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace quorvel {

class PathListParser {
 public:
  explicit PathListParser(bool nulSeparated) : nulSeparated_(nulSeparated) {}

  /// Takes the next bytes and appends the paths they end to `paths`; empty
  /// entries are left out. Fails (Status::kInvalid, with the reason) at an
  /// entry longer than kMaxListEntry, and at a NUL in a list of lines (a
  /// list meant for -0); nothing after it counts.
  Status feed(std::string_view bytes, std::vector<std::string>& paths);
  /// The end of the list: a last path without its end counts.
  void finish(std::vector<std::string>& paths);

 private:
  const bool nulSeparated_;
  std::string entry_;
  uint64_t offset_ = 0;
};

}  // namespace quorvel

#endif  // QUORVEL_CONFIG_PATH_LIST_H_
