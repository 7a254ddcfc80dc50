// Shortening a path to a width by putting "..." in place of the folders that
// do not fit, keeping the file name, the drive part and a text shown in front
// of the path. Pure functions, so that the window's label and the console
// share them.
#ifndef QUORVEL_JOB_PATH_SHORTENING_H_
#define QUORVEL_JOB_PATH_SHORTENING_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

enum class TDirection { drFromLeft = 0, drFromRight = 1 };

struct SplitFileNameResult {
  std::vector<std::string> Parts;
  bool HasDrive = false;  // the first part has two or more characters and ends in ":"
};

/// The pieces between separators, empty ones included; an empty separator or
/// a text without one gives the whole text as the only piece.
SplitFileNameResult SplitFileName(std::string_view fileName, std::string_view separator);

/// The caption that shows `prefix` and `fileName` in `width` pixels,
/// `textWidth` giving a text's width. drFromLeft drops the folders nearest
/// the start, drFromRight those nearest the file. The prefix (a word such as
/// "Processing ") is never shortened: it stays in front with the path's root
/// ("Processing /.../docs/a.txt"), or gives way with it when not even that
/// fits, leaving ".../a.txt" or "a.txt". An empty `fileName` shows nothing.
std::string UpdateCaption(std::string_view fileName, std::string_view separator, TDirection direction, int width,
                          const std::function<int(std::string_view)>& textWidth, std::string_view prefix = {});

}  // namespace quorvel

#endif  // QUORVEL_JOB_PATH_SHORTENING_H_
