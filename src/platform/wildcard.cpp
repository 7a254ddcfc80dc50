/*
 * Matches names against wildcard patterns and compares suffixes and paths, byte by byte, folding
 * only ASCII letters; a "?" therefore takes one byte, not one UTF-8 character.
 */
#include "platform/wildcard.h"

#include <algorithm>

namespace quorvel {
namespace {

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool MatchesWildcard(std::string_view pattern, std::string_view name) {
  // "*.*" is the traditional "every file", also for names without a dot.
  if (pattern == "*.*") return true;
  // Greedy matching with one backtrack point: the last "*" seen.
  size_t p = 0, n = 0;
  size_t starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    // Tested before the literal comparison, because a name may itself contain "*", which would use
    // up the star as a plain character.
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || FoldAscii(pattern[p]) == FoldAscii(name[n]))) {
      ++p;
      ++n;
    } else if (starP != std::string_view::npos) {
      // Lets the last star take one more byte and retries the rest. With "*.txt" and "a.txt.txt"
      // the first ".txt" ends the pattern at n = 5, so the star grows until starN is 5.
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool HasWildcard(std::string_view pattern) { return pattern.find_first_of("*?") != std::string_view::npos; }

bool EndsWithIgnoringCase(std::string_view name, std::string_view suffix) {
  // Without this the subtraction below would wrap around and substr would throw.
  if (name.size() < suffix.size()) return false;
  std::string_view tail = name.substr(name.size() - suffix.size());
  return std::equal(tail.begin(), tail.end(), suffix.begin(), [](char a, char b) { return FoldAscii(a) == FoldAscii(b); });
}

bool PathLess(std::string_view a, std::string_view b) {
  size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    char x = FoldAscii(a[i]), y = FoldAscii(b[i]);
    // Compared unsigned, so that bytes above 127 sort after ASCII even where char is signed.
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

}  // namespace quorvel
