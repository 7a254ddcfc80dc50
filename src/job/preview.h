// A preview of one conversion: the start of a file and what a chain makes of
// it, held in memory; nothing is written. The window shows it side by side.
//
//   Result<std::string> file = previewTarget(fs, entry, recursive);
//   FilterChain chain = create_filters(settings);
//   Result<PreviewText> text = previewFile(fs, file.value(), chain.head());
#ifndef QUORVEL_JOB_PREVIEW_H_
#define QUORVEL_JOB_PREVIEW_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "filters/filter.h"
#include "platform/file_system.h"
#include "platform/status.h"

namespace quorvel {

/// How much of a file a preview reads.
inline constexpr size_t kPreviewLimit = size_t{1} << 20;

struct PreviewText {
  std::string before;  // the first bytes of the file, at most the limit
  std::string after;   // what the chain makes of them
  bool cut = false;    // the file goes on past the limit
};

/// The file an entry of the list shows in a preview: the file it names, or
/// the first that its wildcard or folder gives. An error (with the reason)
/// when it gives none.
Result<std::string> previewTarget(FileSystem& fs, const std::string& entry, bool recursive);

/// Reads up to `limit` bytes of `path` and runs them through the chain at
/// `head` (none: unchanged) as if they were the whole file.
Result<PreviewText> previewFile(FileSystem& fs, const std::string& path, TFilter* head,
                                size_t limit = kPreviewLimit);

/// `text` cut into lines, each with its line end ("\r\n", "\n" or a lone
/// "\r"); the last one may have none.
std::vector<std::string_view> previewLines(std::string_view text);

/// The lines that differ between two sides, as one block between the lines
/// both share at their start and at their end: lines [first, beforeEnd) of
/// the one side and [first, afterEnd) of the other.
struct ChangedLines {
  size_t first = 0;
  size_t beforeEnd = 0;
  size_t afterEnd = 0;

  bool none() const { return first == beforeEnd && first == afterEnd; }
  bool operator==(const ChangedLines&) const = default;
};
ChangedLines changedLines(const std::vector<std::string_view>& before, const std::vector<std::string_view>& after);

}  // namespace quorvel

#endif  // QUORVEL_JOB_PREVIEW_H_
