#include "filters/utf8_charset_filters.h"

#include <gtest/gtest.h>

#include <string>

#include "filters/charset_filters.h"
#include "filters/cut_check_testutil.h"
#include "filters/encoding_switch.h"
#include "filters/filter_testutil.h"

namespace quorvel::testing {
namespace {

struct Row {
  std::string input, expected;
};

// Each filter takes UTF-8 characters whole however the pieces cut them; a
// byte that starts no character is treated alone.
TEST(Utf8CharsetFiltersTest, RemoveBinaryKeepsCharactersAndDropsControls) {
  const Row rows[] = {
      {"caf\u00e9\x01\u009b\t ok\r\n", "caf\u00e9 ok\r\n"},  // C0 and C1 controls, the tab: as the 8-bit filter
      {"\xef\xbb\xbf\u20ac \U0001F600", "\xef\xbb\xbf\u20ac \U0001F600"},
      {"a\xff" "b\xc3", "ab"},    // no character: gone, also one cut by the end
      {"\xe2\x82" "a\xe2\x82\xac", "a\u20ac"},
  };
  Utf8RemoveBinary filter(nullptr);
  for (const Row& row : rows) EXPECT_TRUE(givesAllWays(&filter, row.input, row.expected)) << printable(row.input);
}

TEST(Utf8CharsetFiltersTest, DrawingMapsEachCharacterAsCodePage437Does) {
  const Row rows[] = {
      {"\u250c\u2500\u2510\r\n\u2502x\u2502\n\u2514\u2550\u255d", "+-+\r\n|x|\n+-+"},
      {"\u2591\u2592\u2593\u2588 \u2191\u2193\u2192\u2190 \u00b0", ".xXX ^V>< *"},
      {"caf\u00e9 \u20ac\t\x01", "caf     "},  // a character it lacks, a control: one space each
      {"a\xff\xe2\x94", "a   "},             // a byte that is no character: as the 8-bit table has it
      {"a\xc4\xc4\xda", "a--+"},
      {"\xef\xbb\xbf\u2502", "\xef\xbb\xbf|"},     // the mark stays, as the binary removal keeps it
  };
  Utf8TranslateDrawing filter(nullptr);
  for (const Row& row : rows) EXPECT_TRUE(givesAllWays(&filter, row.input, row.expected)) << printable(row.input);
}

// Per file, the UTF-8 filter for UTF-8 text and the 8-bit one for any other:
// the same box in code page 437 and in UTF-8 comes out alike.
TEST(EncodingSwitchTest, EachFileMeetsTheFilterForItsEncoding) {
  FilterChain chain;
  chain.Add<EncodingSwitch>(std::make_unique<Utf8TranslateDrawing>(nullptr),
                            std::make_unique<TTranslateDrawing>(nullptr));
  const std::string ascii(9000, 'a');
  const Row rows[] = {
      {"\u250c\u2500\u2510", "+-+"},
      {"\xda\xc4\xbf", "+-+"},
      {ascii + "\u2502", ascii + "|"},                  // judged UTF-8 after a long ASCII start
      {"ab\xb3\xc3\xa9", "ab|+ "},                      // not UTF-8: each byte by the table
      {"\xef\xbb\xbf\u2502", "\xef\xbb\xbf|"},
      {"", ""},
  };
  for (const Row& row : rows) {
    EXPECT_TRUE(givesAllWays(chain.head(), row.input, row.expected)) << printable(row.input.substr(0, 20));
  }
}

}  // namespace
}  // namespace quorvel::testing
