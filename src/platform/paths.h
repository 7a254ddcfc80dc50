// Path text helpers of the platform: the separator, the trailing separator
// rule, and the absolute form of a path typed by the user.
#ifndef QUORVEL_PLATFORM_PATHS_H_
#define QUORVEL_PLATFORM_PATHS_H_

#include <string>
#include <string_view>

namespace quorvel {

/// The path separator of this platform.
inline constexpr std::string_view kPathSeparator = "/";

/// Appends the separator unless `path` already ends with one; an empty path
/// becomes the separator alone.
void addTrailingBackslash(std::string& path);

/// The absolute form of `path`: a relative path is taken against
/// `currentDirectory`; "." components and repeated separators are dropped and
/// ".." removes the component before it (lexically, as a shell's `cd` does).
/// A trailing separator is kept.
std::string AbsolutePath(std::string_view path, std::string_view currentDirectory);

/// `path` without the separators and "/." components at its end ("sub/",
/// "sub/." and "sub//" all give "sub"); the root stays "/".
std::string WithoutTrailingSeparators(std::string_view path);

/// Everything up to and including the last separator; empty when there is none.
std::string DirectoryPart(std::string_view path);
/// Everything after the last separator.
std::string FileNamePart(std::string_view path);

}  // namespace quorvel

#endif  // QUORVEL_PLATFORM_PATHS_H_
