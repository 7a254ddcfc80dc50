#include "filters/utf8_folded_search.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <random>
#include <string>

#include "filters/cut_check_testutil.h"
#include "filters/filter_testutil.h"
#include "filters/search_replace.h"

namespace quorvel {
namespace {

using testing::givesAllWays;
using testing::printable;
using testing::randomText;

TEST(Utf8FoldedSearchTest, Cases) {
  const struct {
    std::string search, replacement, input, expected;
  } cases[] = {
      {"café", "X", "CAFÉ Café café cafe", "X X X cafe"},
      {"ÉTÉ", "été", "été Été", "été été"},
      {"ω", "o", "ΩωΩ", "ooo"},
      {"straße", "X", "STRASSE Straße STRAẞE", "STRASSE X X"},  // ẞ folds to ß; SS is two letters
      {"привет", "hi", "ПРИВЕТ, Привет!", "hi, hi!"},           // both bytes differ between the cases
      {"ǅ", "X", "Ǆ ǆ ǅ", "X X X"},                             // title-case digraph
      {"éa", "X", "ééa éA", "éX X"},                            // a match begins inside a failed one
      {"aé", "", "AÉaéaE", "aE"},
      // Invalid UTF-8 stays as it came and matches only itself.
      {"\xff"
       "é",
       "X",
       "\xff"
       "É \xfe"
       "É \xc3"
       "É",
       "X \xfe"
       "É \xc3"
       "É"},
      {"é\xc3", "X", "É\xc3", "X"},  // a search text cut in a character, at the end of the input
      {"é", "X", "\xc3\x28 \xed\xa0\x80 é", "\xc3\x28 \xed\xa0\x80 X"},  // not UTF-8, surrogates
      {"ab", "X", "a\xe2\x82", "a\xe2\x82"},                             // a character cut at the end leaves as it came
      {"\xa9x", "X", "éx \xa9x", "éx X"},                                // a byte alone, never the end of a character
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(printable(c.search) + " in " + printable(c.input));
    FilterChain chain;
    chain.Add<Utf8FoldedSearch>(c.search, c.replacement);
    EXPECT_TRUE(givesAllWays(chain.head(), c.input, c.expected));
  }
}

TEST(Utf8FoldedSearchTest, MatchInProgressDoesNotCarryIntoTheNextFile) {
  FilterChain chain;
  chain.Add<Utf8FoldedSearch>("éé", "X");
  EXPECT_EQ(testing::RunWhole(chain.head(), "é\xc3"), "é\xc3");
  EXPECT_EQ(testing::RunWhole(chain.head(), "\xa9"), "\xa9");
}

// Every non-overlapping occurrence, left to right, comparing the folded
// characters of the whole text (the input is valid UTF-8 here).
std::string reference(const std::u32string& input, const std::u32string& search, const std::string& replacement) {
  const auto folded = [](std::u32string s) {
    for (char32_t& c : s) c = static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
    return s;
  };
  const std::u32string haystack = folded(input), needle = folded(search);
  const auto utf8 = [](std::u32string_view s) {
    std::string out;
    for (char32_t c : s) {
      if (c < 0x80) {
        out += static_cast<char>(c);
      } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6)), out += static_cast<char>(0x80 | (c & 0x3F));
      } else {
        out += static_cast<char>(0xE0 | (c >> 12)), out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
      }
    }
    return out;
  };
  std::string out;
  size_t pos = 0;
  for (size_t hit; (hit = haystack.find(needle, pos)) != std::u32string::npos; pos = hit + needle.size()) {
    out += utf8(std::u32string_view(input).substr(pos, hit - pos)) + replacement;
  }
  return out + utf8(std::u32string_view(input).substr(pos));
}

TEST(Utf8FoldedSearchTest, AgreesWithFindingOnTheWholeText) {
  // Letters of one, two and three bytes in both cases, some that only fold
  // (KELVIN SIGN to k, ϑ to θ), and Cyrillic, whose letters share their
  // first bytes.
  const std::u32string alphabet = U"aAéÉωΩkK\u212A\u1E9E\u00DFθΘϑпПрР";
  std::mt19937 rng(7);
  const auto text = [&](size_t size) {
    std::u32string s;
    for (size_t i = 0; i < size; ++i) s += alphabet[rng() % alphabet.size()];
    return s;
  };
  const auto utf8 = [&](const std::u32string& s) { return reference(s, U"\uFFFF", ""); };
  for (int round = 0; round < 300; ++round) {
    const std::u32string search = text(1 + rng() % 4), input = text(rng() % 90);
    const std::string replacement = randomText(static_cast<uint32_t>(rng()), rng() % 3, "xY");
    SCOPED_TRACE("search " + printable(utf8(search)) + " in " + printable(utf8(input)));
    FilterChain chain;
    chain.Add<Utf8FoldedSearch>(utf8(search), replacement);
    ASSERT_TRUE(givesAllWays(chain.head(), utf8(input), reference(input, search, replacement)));
  }
}

TEST(Utf8FoldedSearchTest, LongOutputGoesInPieces) {
  FilterChain chain;
  auto* f = chain.Add<Utf8FoldedSearch>("é", std::string(100, 'z'));
  f->setPieceLimit(64);
  std::string input;
  for (int i = 0; i < 50; ++i) input += "É";
  EXPECT_TRUE(givesAllWays(chain.head(), input, std::string(5000, 'z')));
  EXPECT_LT(f->heldBytes(), 4096u);
}

// Per file, the rule of its encoding; an ASCII start goes on before the
// file is judged, and a match begun in it carries over to the 8-bit rule.
TEST(Utf8FoldedSearchTest, TheSwitchTakesTheRuleOfEachFile) {
  const std::string kelvin =
      "\u212A"
      "elvin";
  const struct {
    std::string search, input, expected;
  } cases[] = {
      {"café", "CAFÉ", "X"},
      {"café", "CAFé\xff", "X\xff"},  // 8-bit: a to z fold, the rest matches as bytes
      {"café", "caf\xe9 CAF\xc9", "caf\xe9 CAF\xc9"},
      {"café", std::string(9000, 'c') + "afÉ", std::string(8999, 'c') + "X"},  // past the probe
      {kelvin, "Kelvin é", "X é"},                                             // UTF-8: KELVIN SIGN folds to k
      {kelvin, "Kelvin \xff", "Kelvin \xff"},                                  // 8-bit: it is three bytes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(printable(c.search) + " in " + printable(c.input.substr(0, 40)));
    FilterChain chain;
    chain.Add<FoldedSearchSwitch>(c.search, "X");
    EXPECT_TRUE(givesAllWays(chain.head(), c.input, c.expected));
  }

  // A followed log is not held back until the file is judged.
  FilterChain chain;
  chain.Add<FoldedSearchSwitch>("café", "X");
  MemoryOutput out;
  chain.head()->Reset();
  AttachedSink sink(chain.head(), &out);
  ASSERT_TRUE(chain.head()->Process("a line of the log\n"));
  EXPECT_EQ(out.data(), "a line of the log\n");
}

TEST(Utf8FoldedSearchTest, OnlyASearchTextBeyondAsciiNeedsIt) {
  EXPECT_TRUE(Utf8FoldedSearch::needsUnicodeFolding("café"));
  EXPECT_TRUE(Utf8FoldedSearch::needsUnicodeFolding("\xff"));
  EXPECT_FALSE(Utf8FoldedSearch::needsUnicodeFolding("cafe [x]"));
  EXPECT_TRUE(Utf8FoldedSearch::foldsAsciiAlone("café"));
  EXPECT_FALSE(Utf8FoldedSearch::foldsAsciiAlone("\u212A"));  // KELVIN SIGN
  EXPECT_FALSE(Utf8FoldedSearch::foldsAsciiAlone("ſun"));     // LONG S folds to s
}

}  // namespace
}  // namespace quorvel
