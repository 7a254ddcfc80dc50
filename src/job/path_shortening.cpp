/*
 * Splits a path at its separator and rebuilds it to fit a width that the caller's function
 * measures. UpdateCaption returns the full text if it fits. Otherwise it reserves room for the
 * last piece, the dots and the front, then adds whole folders until the next one would overflow.
 */
#include "job/path_shortening.h"

namespace quorvel {

SplitFileNameResult SplitFileName(std::string_view fileName, std::string_view separator) {
  SplitFileNameResult result;
  std::string_view s = fileName;
  for (;;) {
    // Searching for an empty separator would match at 0 each time, so the loop would never
    // advance.
    size_t at = separator.empty() ? std::string_view::npos : s.find(separator);
    if (at == std::string_view::npos) {
      result.Parts.emplace_back(s);
      break;
    }
    result.Parts.emplace_back(s.substr(0, at));
    s = s.substr(at + separator.size());
  }
  const std::string& first = result.Parts.front();
  result.HasDrive = first.size() >= 2 && first.back() == ':';
  return result;
}

std::string UpdateCaption(std::string_view fileName, std::string_view separator, TDirection direction, int width,
                          const std::function<int(std::string_view)>& textWidth, std::string_view prefix) {
  if (fileName.empty()) return std::string();  // the prefix goes with a path
  std::string whole = std::string(prefix) + std::string(fileName);
  if (textWidth(whole) <= width) return whole;
  SplitFileNameResult split = SplitFileName(fileName, separator);
  const std::vector<std::string>& parts = split.Parts;
  const size_t n = parts.size();

  std::string ellipsis = "..." + std::string(separator);
  const std::string& last = parts[n - 1];
  // The bare file name is the last resort, returned even when it is itself wider than `width`.
  if (textWidth(ellipsis) + textWidth(last) >= width) return last;
  int used = textWidth(last) + textWidth(ellipsis);

  // What stays in front: the prefix, and the drive, or with a prefix the
  // root of an absolute path (its empty first part), so that the word still
  // reads as standing before a path.
  const bool keepFirst = split.HasDrive || (!prefix.empty() && parts[0].empty());
  std::string drive = std::string(prefix) + (keepFirst ? parts[0] + std::string(separator) : std::string());
  if (textWidth(drive) + used >= width) return ellipsis + last;
  used += textWidth(drive);

  std::string middle;
  if (direction == TDirection::drFromLeft) {
    // With a single part, n - 2 wraps to a huge value, and `j < n` ends the loop before it indexes
    // `parts`.
    for (size_t j = n - 2; j >= 1 && j < n; --j) {
      std::string candidate = parts[j] + std::string(separator) + middle;
      if (textWidth(candidate) + used > width) break;
      middle = std::move(candidate);
    }
    return drive + ellipsis + middle + last;
  }
  // At one unit per character and width 18, "C:/usr/share/docs/a.txt" becomes "C:/usr/.../a.txt"
  // here, and "C:/.../docs/a.txt" from the left.
  for (size_t j = 1; j + 1 < n; ++j) {
    std::string candidate = middle + parts[j] + std::string(separator);
    if (textWidth(candidate) + used > width) break;
    middle = std::move(candidate);
  }
  return drive + middle + ellipsis + last;
}

}  // namespace quorvel
