/*
 * Works on path text alone and never asks the file system, so symbolic links are not resolved and
 * the paths need not exist. The functions share no state, and those that return a path return a
 * string of their own.
 */
#include "platform/paths.h"

#include <vector>

namespace quorvel {

void addTrailingBackslash(std::string& path) {
  if (path.empty() || !path.ends_with(kPathSeparator)) path.append(kPathSeparator);
}

std::string AbsolutePath(std::string_view path, std::string_view currentDirectory) {
  std::string joined;
  if (!path.starts_with(kPathSeparator)) {
    joined.append(currentDirectory);
    joined.append(kPathSeparator);
  }
  joined.append(path);

  // The parts are views into `joined`, which must stay unchanged until the result is built.
  std::vector<std::string_view> parts;
  std::string_view rest = joined;
  while (!rest.empty()) {
    size_t cut = rest.find(kPathSeparator);
    std::string_view part = rest.substr(0, cut);
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + kPathSeparator.size());
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // At the root there is nothing to remove, so "/../.." comes out as "/".
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }

  std::string result;
  for (std::string_view part : parts) {
    result.append(kPathSeparator);
    result.append(part);
  }
  // A final "." or ".." names a folder as well: ".." against "/home/u" gives "/home/".
  bool trailing = joined.ends_with(kPathSeparator) || joined.ends_with("/.") || joined.ends_with("/..");
  if (result.empty() || trailing) result.append(kPathSeparator);
  return result;
}

std::string WithoutTrailingSeparators(std::string_view path) {
  for (;;) {
    // The size check keeps the root: "/." shrinks to "/" and stops there.
    if (path.size() > kPathSeparator.size() && path.ends_with(kPathSeparator)) {
      path.remove_suffix(kPathSeparator.size());
    } else if (path.ends_with(std::string(kPathSeparator) + ".")) {
      path.remove_suffix(1);  // the separator before it goes next
    } else {
      return std::string(path);
    }
  }
}

std::string DirectoryPart(std::string_view path) {
  size_t cut = path.rfind(kPathSeparator);
  // Here FileNamePart returns the whole path, so the two parts joined always give the path back.
  if (cut == std::string_view::npos) return std::string();
  return std::string(path.substr(0, cut + kPathSeparator.size()));
}

std::string FileNamePart(std::string_view path) {
  size_t cut = path.rfind(kPathSeparator);
  if (cut == std::string_view::npos) return std::string(path);
  return std::string(path.substr(cut + kPathSeparator.size()));
}

}  // namespace quorvel
