/*
 * Runs the search-and-replace filter alone in a chain and compares what comes out with known text.
 * Fixed cases pin down overlaps, case folding and partial matches at the end, while a seeded
 * random test compares the filter with a plain search over the whole text. The remaining tests
 * check the bytes held between calls and that the cutting of the input has no effect on the
 * output.
 */
#include "filters/search_replace.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "filters/cut_check_testutil.h"
#include "filters/filter_testutil.h"

namespace quorvel {
namespace {

using testing::givesAllWays;
using testing::randomText;

// `expected` is the output of the complete run, so an unfinished match released by Flush has to be
// part of it.
struct Case {
  std::string search;
  std::string replacement;
  bool caseMatch;
  std::string input;
  std::string expected;
};

TEST(SearchAndReplaceTest, Cases) {
  const std::string many_z(1000, 'z');
  std::string all_z;
  for (int i = 0; i < 1000; ++i) all_z += many_z;
  // For "aab" in "aaab" fed byte by byte, the third "a" fails against "b", fail_[1] = 1 leads back
  // to a match of 2, and the "b" completes it; the first "a" goes out unchanged.
  const Case cases[] = {
      {"cat", "dog", false, "Cat CAT cat", "dog dog dog"},
      {"cat", "dog", true, "Cat CAT cat", "Cat CAT dog"},
      {"CaT", "dog", false, "cat", "dog"},  // the search text is folded too
      // An occurrence that begins inside a failed partial match is found.
      {"aab", "X", true, "aaab", "aX"},
      {"abab", "X", true, "abababab", "XX"},
      {"aabaab", "X", true, "aabaabaab", "Xaab"},
      {"abc", "X", true, "ababc", "abX"},
      {"aa", "X", true, "aaa", "Xa"},
      // The replacement is never searched again.
      {"a", "aa", true, "aa", "aaaa"},
      {"a", "ab", true, "aa", "abab"},
      // A match in progress at the end leaves at Flush, as it came.
      {"abc", "X", true, "xxab", "xxab"},
      {"abc", "X", false, "xAB", "xAB"},
      {"abc", "", true, "abcxabc", "x"},
      {"x", "Y", true, "xxx", "YYY"},
      {"\r\n", "\n", true, "a\r\r\nb\r", "a\r\nb\r"},
      // Only a to z fold: bytes above 127 match exactly.
      {"caf\xe9", "X", false, "CAF\xc9 Caf\xe9", "CAF\xc9 X"},
      {"[", "<", false, "{[", "{<"},
      // Replacements far longer than the input.
      {"a", many_z, true, std::string(1000, 'a'), all_z},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::printable(c.search));
    FilterChain chain;
    chain.Add<TSearchAndReplace>(c.search, c.replacement, c.caseMatch);
    EXPECT_TRUE(givesAllWays(chain.head(), c.input, c.expected));
  }
}

// Process has to pass the text through before it reads the first search byte, as there is none.
TEST(SearchAndReplaceTest, EmptySearchTextFindsNothing) {
  FilterChain chain;
  chain.Add<TSearchAndReplace>(std::string(), std::string("X"), true);
  EXPECT_TRUE(givesAllWays(chain.head(), "abc", "abc"));
}

// Both runs use one chain: if Held and State survived the first, "c" would complete "abc" and come
// out as "X".
TEST(SearchAndReplaceTest, MatchInProgressDoesNotCarryIntoTheNextFile) {
  FilterChain chain;
  chain.Add<TSearchAndReplace>(std::string("abc"), std::string("X"), true);
  EXPECT_EQ(testing::RunWhole(chain.head(), "ab"), "ab");
  EXPECT_EQ(testing::RunWhole(chain.head(), "c"), "c");
}

// Every non-overlapping occurrence, left to right, on the whole text, with
// a to z folded to A to Z on both sides when case does not matter.
std::string reference(std::string_view input, std::string search, std::string_view replacement,
                      bool caseMatch) {
  // Folding keeps the length, so positions found in the folded copy also hold in `input`, from
  // which the output takes its original case.
  std::string haystack(input);
  if (!caseMatch) {
    for (char& c : haystack) c = foldAsciiUpper(c);
    for (char& c : search) c = foldAsciiUpper(c);
  }
  std::string out;
  size_t pos = 0;
  // `search` must not be empty, or `pos` would never advance. For "aa" in "aaa" the hit at 0 moves
  // `pos` to 2, and the last "a" is left as tail.
  for (size_t hit; (hit = haystack.find(search, pos)) != std::string::npos; pos = hit + search.size()) {
    out.append(input.substr(pos, hit - pos));
    out.append(replacement);
  }
  out.append(input.substr(pos));
  return out;
}

TEST(SearchAndReplaceTest, AgreesWithFindingOnTheWholeText) {
  std::mt19937 rng(42);
  auto seed = [&] { return static_cast<uint32_t>(rng()); };
  for (int round = 0; round < 400; ++round) {
    const bool caseMatch = round % 2 == 0;
    // At least one byte long, as reference() requires; the tiny alphabet makes repeats and failed
    // partial matches frequent.
    std::string search = randomText(seed(), 1 + rng() % 6, "abA");
    std::string replacement = randomText(seed(), rng() % 4, "abX");
    // Rounds go in fours, so that each alphabet is tried both with and without case matching.
    std::string input = randomText(seed(), rng() % 120, round % 4 < 2 ? "abA" : "abAB\r\n");
    SCOPED_TRACE("search \"" + search + "\" in \"" + testing::printable(input) + "\"");
    FilterChain chain;
    chain.Add<TSearchAndReplace>(search, replacement, caseMatch);
    ASSERT_TRUE(
        givesAllWays(chain.head(), input, reference(input, search, replacement, caseMatch)));
  }
}

TEST(SearchAndReplaceTest, HeldTextStaysShorterThanTheSearchText) {
  for (const char* search : {"a", "aab", "abab", "aaaa"}) {
    SCOPED_TRACE(search);
    FilterChain chain;
    auto* f = chain.Add<TSearchAndReplace>(std::string(search), std::string("-"), false);
    MemoryOutput out;
    chain.head()->Reset();
    AttachedSink sink(chain.head(), &out);
    std::string input = randomText(9, 2000, "aAbB");
    std::mt19937 rng(5);
    for (size_t pos = 0; pos < input.size();) {
      // From 0 to 8 bytes: an empty piece must leave the match in progress as it is.
      size_t piece = rng() % 9;
      f->Process(std::string_view(input).substr(pos, piece));
      // May step past the end on the last piece, hence the std::min below.
      pos += piece;
      // A completed match is replaced at once, so for "a" nothing may ever be held.
      ASSERT_LT(f->Held.size(), f->searchString.size());
      ASSERT_EQ(f->Held.size(), static_cast<size_t>(f->State));
      // Held is the unfolded input just read.
      ASSERT_EQ(f->Held, input.substr(std::min(pos, input.size()) - f->Held.size(), f->Held.size()));
    }
  }
}

TEST(SearchAndReplaceTest, OutputDoesNotDependOnHowInputIsCut) {
  FilterChain chain;
  chain.Add<TSearchAndReplace>(std::string("\x1b[m"), std::string("<>"), false);
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    ASSERT_TRUE(testing::cutIndependent(chain.head(), randomText(seed, seed * 7)));
  }
}

}  // namespace
}  // namespace quorvel
