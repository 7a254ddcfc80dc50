/*
 * Picks the file an entry stands for, reads its start, runs that through a filter chain and finds
 * the lines that changed. The path from previewTarget goes to previewFile; previewLines then cuts
 * each of its two texts for changedLines to compare. The lines are views into those texts, which
 * must outlive them.
 */
#include "job/preview.h"

#include <cerrno>
#include <memory>

#include "job/entry_walk.h"

namespace quorvel {

Result<std::string> previewTarget(FileSystem& fs, const std::string& entry, bool recursive) {
  EntryWalk walk(fs, EntryWalkOptions{recursive});
  walk.add(entry, /*literal=*/false);
  // An item with an error is passed over while a later one is usable; the first error is told only
  // when all have one.
  for (const WalkItem& item : walk.items()) {
    if (item.error.empty()) return item.path;
  }
  if (walk.items().empty()) return Status::Error(ENOENT, entry + ": no file matches");
  const WalkItem& first = walk.items().front();
  return Status::Error(ENOENT, first.path + ": " + first.error);
}

Result<PreviewText> previewFile(FileSystem& fs, const std::string& path, TFilter* head, size_t limit) {
  std::unique_ptr<ReadableFile> file;
  Status opened = fs.OpenForReading(path, &file);
  if (!opened.ok()) return opened.withContext("cannot open " + path);
  PreviewText text;
  // One byte past the limit tells whether the file goes on.
  text.before.resize(limit + 1);
  size_t filled = 0;
  // A read may give less than was asked for; only 0 bytes mean the end.
  while (filled < text.before.size()) {
    size_t got = 0;
    Status s = file->Read(text.before.data() + filled, text.before.size() - filled, &got);
    if (!s.ok()) return s.withContext("cannot read " + path);
    if (got == 0) break;
    filled += got;
  }
  text.cut = filled > limit;
  text.before.resize(text.cut ? limit : filled);
  if (head == nullptr) {
    text.after = text.before;
    return text;
  }
  MemoryOutput out;
  head->Reset();
  AttachedSink sink(head, &out);
  // Flush brings out what the filters still hold back. A refusal at either step gives an error,
  // not half a result.
  if (!head->Process(text.before) || !head->Flush()) return Status::Error(EIO, "the conversion stopped");
  text.after = out.data();
  return text;
}

std::vector<std::string_view> previewLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    // The bound on end + 1 keeps a "\r" that ends the text from reading past it. In "a\r\nb", end
    // is 1 and next is 3, so the pair stays in one line.
    const size_t next = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? end + 2 : end + 1;
    lines.push_back(text.substr(start, next - start));
    start = next;
  }
  return lines;
}

ChangedLines changedLines(const std::vector<std::string_view>& before, const std::vector<std::string_view>& after) {
  size_t first = 0;
  while (first < before.size() && first < after.size() && before[first] == after[first]) ++first;
  size_t beforeEnd = before.size();
  size_t afterEnd = after.size();
  // Stopping at `first` keeps a line from counting in both the shared start and the shared end:
  // {a, b, b} against {a, b} gives first 2, then {2, 3, 2}.
  while (beforeEnd > first && afterEnd > first && before[beforeEnd - 1] == after[afterEnd - 1]) {
    --beforeEnd;
    --afterEnd;
  }
  return {first, beforeEnd, afterEnd};
}

}  // namespace quorvel
