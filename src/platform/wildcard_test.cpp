/*
 * Pins down the matching rules with a table of cases, then the suffix test and the path order.
 */
#include "platform/wildcard.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// In "aXbYbZc" the second star has to grow over "YbZ" to reach the "c"; in "aXbYcZ" the "c" is
// found but "Z" remains, so the match fails. The last row shows that bytes outside ASCII are not
// folded.
TEST(WildcardTest, Matches) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "README", true},    {"*.*", ".profile", true},  {"*", "a.b.c", true},
      {"*", ".hidden", true},     {"*.txt", "a.txt", true},   {"*.txt", "b.TXT", true},
      {"*.TXT", "a.txt", true},   {"*.txt", "a.txt.qRv", false}, {"*.txt", ".txt", true},
      {"a?c", "abc", true},       {"a?c", "ac", false},       {"a?c", "abbc", false},
      {"a*b*c", "aXbYbZc", true}, {"a*b*c", "aXbYcZ", false}, {"**a", "bba", true},
      {"A.TXT", "a.txt", true},   {"a.txt", "a.txt ", false}, {"", "", true},
      {"", "a", false},           {"*x", "\xe9x", true},      {"\xc9", "\xe9", false},
  };
  // The pattern and name are printed because one line serves all rows, and EXPECT_EQ goes on after
  // a failing one.
  for (const Case& c : cases) EXPECT_EQ(MatchesWildcard(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(WildcardTest, TellsWildcardsAndSuffixes) {
  EXPECT_TRUE(HasWildcard("*.txt"));
  EXPECT_TRUE(HasWildcard("a?c"));
  EXPECT_FALSE(HasWildcard("notes.txt"));
  EXPECT_FALSE(HasWildcard(""));
  EXPECT_TRUE(EndsWithIgnoringCase("a.txt.qRv", ".qRv"));
  EXPECT_TRUE(EndsWithIgnoringCase("A.TXT.QRV", ".qrv"));
  EXPECT_TRUE(EndsWithIgnoringCase(".qRv", ".qRv"));
  // The suffix is one byte longer than the name, so the size check answers.
  EXPECT_FALSE(EndsWithIgnoringCase("qRv", ".qRv"));
  EXPECT_FALSE(EndsWithIgnoringCase("a.qRv.txt", ".qRv"));
}

TEST(WildcardTest, PathOrderIsCaseInsensitiveWithBytewiseTies) {
  EXPECT_TRUE(PathLess("/d/a.txt", "/d/b.TXT"));
  EXPECT_TRUE(PathLess("/d/B.txt", "/d/c.txt"));
  EXPECT_TRUE(PathLess("/d/A.txt", "/d/a.txt"));  // tie: 'A' < 'a'
  EXPECT_FALSE(PathLess("/d/a.txt", "/d/A.txt"));
  EXPECT_TRUE(PathLess("/d/a", "/d/a.txt"));
  // A path is never less than itself, as std::sort requires of its comparison.
  EXPECT_FALSE(PathLess("/d/a", "/d/a"));
}

}  // namespace
}  // namespace quorvel
