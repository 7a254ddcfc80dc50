#include "filters/utf8_charset_filters.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <string_view>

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

// A character of U+0800 to U+FFFF in UTF-8.
std::string utf8Of(char32_t c) {
  return {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
          static_cast<char>(0x80 | (c & 0x3F))};
}

// The box pieces and blocks of code page 437, bytes B0 to DF, come out as the
// 8-bit table draws their bytes.
TEST(Utf8CharsetFiltersTest, DrawingGivesCodePage437sPiecesAsItsTable) {
  const char32_t twins[] = {
      0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
      0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
      0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
      0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
  };
  std::string input, expected;
  for (size_t i = 0; i < std::size(twins); ++i) {
    input += utf8Of(twins[i]);
    expected += static_cast<char>(DrawingTable[0xB0 + i]);
  }
  Utf8TranslateDrawing filter(nullptr);
  EXPECT_TRUE(givesAllWays(&filter, input, expected));
}

// Every piece of U+2500 to U+257F, also those code page 437 lacks, is drawn
// by its shape, none as a space.
TEST(Utf8CharsetFiltersTest, DrawingDrawsEveryBoxPieceByItsShape) {
  const Row rows[] = {
      {"\u2501\u2503", "-|"},                                                                        // heavy lines
      {"\u2504\u2505\u2506\u2507\u2508\u2509\u250a\u250b\u254c\u254d\u254e\u254f", "--||--||--||"},  // dashed
      {"\u250d\u250e\u250f\u2511\u2513\u2517\u251b", "+++++++"},         // heavy and half heavy corners
      {"\u251d\u2523\u252b\u2533\u253b\u253d\u2547\u254b", "++++++++"},  // heavy and mixed tees, crosses
      {"\u256d\u256e\u256f\u2570", "++++"},                              // rounded corners
      {"\u2571\u2572\u2573", "/\\X"},                                    // diagonals and their cross
      {"\u2574\u2575\u2576\u2577\u2578\u2579\u257a\u257b", "-|-|-|-|"},  // half lines, light and heavy
      {"\u257c\u257d\u257e\u257f", "-|-|"},                              // half light, half heavy
      {"\u250f\u2501\u2513\r\n\u2503x\u2503\n\u2517\u2501\u251b", "+-+\r\n|x|\n+-+"},
      {"\u250f\u2501\u2513 \u256d\u2574\n", "+-+ +-\n"},
      {"\u24ff\u2594\u2595\u2596\u259f\u25a0", "     *"},  // blocks code page 437 lacks stay spaces, U+25A0 its '*'
  };
  Utf8TranslateDrawing filter(nullptr);
  for (const Row& row : rows) EXPECT_TRUE(givesAllWays(&filter, row.input, row.expected)) << printable(row.input);

  std::string all;
  for (char32_t c = 0x2500; c <= 0x257F; ++c) all += utf8Of(c);
  const std::string drawn = RunWhole(&filter, all);
  ASSERT_EQ(drawn.size(), 0x80u);
  for (size_t i = 0; i < drawn.size(); ++i) {
    EXPECT_NE(std::string_view("-|+/\\X").find(drawn[i]), std::string_view::npos) << std::hex << 0x2500 + i;
  }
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
