/*
 * Splits a stream of bytes into paths. feed gathers a path cut by a block end in entry_ and hands
 * it out when its end byte arrives, so blocks must come in order, with finish last.
 */
#include "config/path_list.h"

#include "config/list_file.h"

namespace quorvel {

Status PathListParser::feed(std::string_view bytes, std::vector<std::string>& paths) {
  const char end = nulSeparated_ ? '\0' : '\n';
  while (!bytes.empty()) {
    const size_t at = bytes.find(end);
    const std::string_view piece = bytes.substr(0, at);
    if (!nulSeparated_) {
      if (const size_t nul = piece.find('\0'); nul != std::string_view::npos) {
        return Status::Error(Status::kInvalid, "holds a NUL byte at offset " + std::to_string(offset_ + nul) +
                                         " (a list of paths that end in NUL needs -0)");
      }
    }
    if (entry_.size() + piece.size() > kMaxListEntry) {
      return Status::Error(Status::kInvalid, "an entry is longer than " + std::to_string(kMaxListEntry) + " bytes");
    }
    entry_.append(piece);
    offset_ += piece.size();
    if (at == std::string_view::npos) break;
    ++offset_;
    bytes.remove_prefix(at + 1);
    // The CR is dropped only when the LF arrives, so "c\r" and "\n" in two blocks still give "c".
    // In a NUL-separated list a CR stays part of the path.
    if (!nulSeparated_ && entry_.ends_with('\r')) entry_.pop_back();
    if (!entry_.empty()) paths.push_back(std::move(entry_));
    entry_.clear();
  }
  return Status::Ok();
}

void PathListParser::finish(std::vector<std::string>& paths) {
  if (!nulSeparated_ && entry_.ends_with('\r')) entry_.pop_back();
  if (!entry_.empty()) paths.push_back(std::move(entry_));
  entry_.clear();
}

}  // namespace quorvel
