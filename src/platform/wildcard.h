// File-name wildcards: "*" matches any run of characters, "?" exactly one,
// letters match without regard to ASCII case; "*" and "*.*" match every name.
#ifndef QUORVEL_PLATFORM_WILDCARD_H_
#define QUORVEL_PLATFORM_WILDCARD_H_

#include <string_view>

namespace quorvel {

bool MatchesWildcard(std::string_view pattern, std::string_view name);

/// Whether `pattern` holds "*" or "?"; without them it names one file.
bool HasWildcard(std::string_view pattern);

/// Whether `name` ends in `suffix`, ASCII case ignored.
bool EndsWithIgnoringCase(std::string_view name, std::string_view suffix);

/// Orders paths without regard to ASCII case, ties broken bytewise.
bool PathLess(std::string_view a, std::string_view b);

}  // namespace quorvel

#endif  // QUORVEL_PLATFORM_WILDCARD_H_
