#include "filters/utf8_tab_expansion.h"

#include <gtest/gtest.h>
#include <unicode/utf8.h>

#include <random>
#include <string>

#include "filters/cut_check_testutil.h"
#include "filters/filter_testutil.h"

namespace quorvel {
namespace {

using testing::expectCases;
using testing::givesAllWays;
using testing::printable;

std::string spaces(size_t n) { return std::string(n, ' '); }

// Each case runs whole, a byte at a time and in random cuts, so characters
// cut between texts are counted too.
TEST(Utf8TabsToSpacesTest, ColumnsAreWhatTheCharactersTakeOnScreen) {
  expectCases<Utf8TabsToSpaces>(
      {
          {"é\tx", "é" + spaces(3) + "x"},                  // two bytes, one column
          {"ab\tx\r\né\t", "ab  x\r\né   "},
          {"日本\tx", "日本" + spaces(4) + "x"},             // wide: two columns each
          {"e\xcc\x81\tx", "e\xcc\x81" + spaces(3) + "x"},  // a combining accent takes none
          {"a\u200d\u00ad\tx", "a\u200d\u00ad  x"},          // nor a joiner; a soft hyphen takes one
          {"\x1b\b\tx", "\x1b\b  x"},                        // controls are a column each, as in 8-bit text
          {"\xff\xc3\tx", "\xff\xc3  x"},                    // each byte of invalid UTF-8 is one
          {"\xe2\x82\ty", "\xe2\x82  y"},                    // a character the TAB cuts: two invalid bytes
          {"\xe2\x82\nab\tx", "\xe2\x82\nab  x"},            // or the line end
          {"\xf0\x9f\x98\x80\tx", "\xf0\x9f\x98\x80  x"},   // an emoji is wide
          {"abcd" + std::string(100, 'e') + "\té\t", "abcd" + std::string(100, 'e') + spaces(4) + "é" + spaces(3)},
      },
      4);
}

// Columns by decoding the whole text at once.
std::string reference(const std::u32string& text, int width) {
  std::string out;
  int64_t column = 0;
  for (char32_t c : text) {
    if (c == '\t') {
      const int64_t n = width - column % width;
      out += spaces(static_cast<size_t>(n));
      column += n;
      continue;
    }
    char bytes[4];
    int32_t size = 0;
    U8_APPEND_UNSAFE(reinterpret_cast<uint8_t*>(bytes), size, static_cast<UChar32>(c));
    out.append(bytes, static_cast<size_t>(size));
    column = (c == '\n' || c == '\r') ? 0 : column + Utf8TabsToSpaces::columnsOf(c);
  }
  return out;
}

TEST(Utf8TabsToSpacesTest, AgreesWithCountingTheWholeText) {
  const std::u32string alphabet = U"a\t\t\néЖ日\u0301\U0001F600 ";
  std::mt19937 rng(3);
  for (int round = 0; round < 300; ++round) {
    std::u32string text;
    for (size_t n = rng() % 120; n > 0; --n) text += alphabet[rng() % alphabet.size()];
    const int width = 1 + static_cast<int>(rng() % 9);
    std::string input;
    for (char32_t c : text) input += c == '\t' ? "\t" : reference(std::u32string(1, c), 1);
    SCOPED_TRACE(printable(input));
    FilterChain chain;
    chain.Add<Utf8TabsToSpaces>(width);
    ASSERT_TRUE(givesAllWays(chain.head(), input, reference(text, width)));
  }
}

// Per file: characters in UTF-8 text, bytes in 8-bit text, and an ASCII
// start that went on early leaves the 8-bit filter at its column.
TEST(Utf8TabsToSpacesTest, TheSwitchCountsByTheFilesEncoding) {
  const struct {
    std::string input, expected;
  } cases[] = {
      {"é\tx", "é   x"},
      {"caf\xe9\tx", "caf\xe9    x"},  // windows-1252: four bytes, four columns
      {"ab\xe9\tx", "ab\xe9 x"},        // the ASCII start's two columns carry over
      {std::string(9000, 'a') + "é\t", std::string(9000, 'a') + "é   "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(printable(c.input.substr(0, 20)));
    FilterChain chain;
    chain.Add<TabsSwitch>(4);
    EXPECT_TRUE(givesAllWays(chain.head(), c.input, c.expected));
  }
}

TEST(Utf8TabsToSpacesTest, DenseTabsGoOnInPieces) {
  FilterChain chain;
  auto* tabs = chain.Add<Utf8TabsToSpaces>(255);
  tabs->setPieceLimit(1000);
  std::string input = "é" + std::string(200, '\t');
  EXPECT_TRUE(givesAllWays(chain.head(), input, "é" + spaces(254 + 255 * 199)));
  EXPECT_LT(tabs->heldBytes(), size_t{64} << 10);
}

}  // namespace
}  // namespace quorvel
