/*
 * Checks the character-set filters in two ways: the EBCDIC and drawing tables are compared entry
 * by entry, and the filters are run on short texts. runOne builds a fresh chain for each call, so
 * no case can affect the next, while the last test reuses one chain per filter and cuts its random
 * input in several ways. allBytes supplies the 256 byte values in ascending order, which some
 * expected results rely on.
 */
#include "filters/charset_filters.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "filters/cut_check_testutil.h"
#include "filters/filter_testutil.h"

namespace quorvel {
namespace {

using testing::Bytes;
using testing::cutIndependent;
using testing::RunPieces;
using testing::RunWhole;

template <class T>
std::string runOne(std::string_view input) {
  FilterChain chain;
  chain.Add<T>();
  return RunWhole(chain.head(), input);
}

std::string allBytes() {
  std::string s(256, '\0');
  for (int b = 0; b < 256; ++b) s[b] = static_cast<char>(b);
  return s;
}

TEST(CharsetFiltersTest, EbcdicTablesAreInversePermutations) {
  // If two bytes shared one EBCDIC value, the table back could return just one of them, so these
  // checks also prove that both tables are permutations.
  for (int b = 0; b < 256; ++b) {
    EXPECT_EQ(EbcdicToAsciiTable[AsciiToEbcdicTable[b]], b) << std::hex << b;
    EXPECT_EQ(AsciiToEbcdicTable[EbcdicToAsciiTable[b]], b) << std::hex << b;
  }
  const std::string all = allBytes();
  FilterChain chain;
  chain.Add<TEBCDICtoASCII>();
  chain.Add<TASCIItoEBCDIC>();
  EXPECT_EQ(RunWhole(chain.head(), all), all);
}

TEST(CharsetFiltersTest, AsciiToEbcdic) {
  EXPECT_EQ(runOne<TASCIItoEBCDIC>("Hello\n\r"), Bytes({0xC8, 0x85, 0x93, 0x93, 0x96, 0x25, 0x0D}));
  EXPECT_EQ(runOne<TASCIItoEBCDIC>("![]^|~Aa0 "),
            Bytes({0x4F, 0x4A, 0x5A, 0x5F, 0x6A, 0xA1, 0xC1, 0x81, 0xF0, 0x40}));
}

TEST(CharsetFiltersTest, EbcdicToAscii) {
  // EBCDIC has two line ends: 25 (hex) is the one that maps to LF, while 15 goes to 85, outside
  // ASCII, because the mapping must stay one to one.
  EXPECT_EQ(runOne<TEBCDICtoASCII>(Bytes({0x4A, 0x5A, 0x4F, 0x6A, 0x5F, 0xA1, 0x15, 0x25})),
            Bytes({'[', ']', '!', '|', '^', '~', 0x85, '\n'}));
}

TEST(CharsetFiltersTest, DrawingExamples) {
  struct Case {
    std::string input;
    std::string want;
  };
  const Case cases[] = {
      {Bytes({0xC9, 0xCD, 0xBB}), "+-+"},  // top of a double box
      {Bytes({0xBA, 'x', 0xBA}), "|x|"},
      {Bytes({0xC8, 0xCD, 0xBC}), "+-+"},
      {Bytes({0xDA, 0xC4, 0xC2, 0xBF, 0xB3}), "+-++|"},
      {Bytes({0x18, 0x19, 0x1A, 0x1B}), "^V><"},
      {Bytes({0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDF}), ".xXXxx"},
      {Bytes({0xF8, 0xF9, 0xFA, 0xFE, 0xFB}), "**** "},
      {"a\tb~}\r\n", "a b }\r\n"},
      {Bytes({'c', 'a', 'f', 0x82, 0x00, 0x7F, 0xFF}), "caf    "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(runOne<TTranslateDrawing>(c.input), c.want) << ::testing::PrintToString(c.input);
  }
}

// The mapping as ranges, checked against the table for every byte.
TEST(CharsetFiltersTest, DrawingTableMatchesItsRanges) {
  auto want = [](int b) -> int {
    // The tilde (7E) falls just past this range and ends at the space below, unlike in
    // TRemoveBinary, which keeps it.
    if (b == 0x0A || b == 0x0D || (b >= 0x20 && b <= 0x7D)) return b;
    switch (b) {
      case 0x18: return '^';
      case 0x19: return 'V';
      case 0x1A: return '>';
      case 0x1B: return '<';
      case 0xB0: return '.';
      case 0xB1: return 'x';
      case 0xB2: case 0xDB: return 'X';
      case 0xB3: case 0xBA: return '|';
      case 0xC4: case 0xCD: return '-';
      case 0xF8: case 0xF9: case 0xFA: case 0xFE: return '*';
      default: break;
    }
    if (b >= 0xB4 && b <= 0xDA) return '+';  // the lines are taken out above
    if (b >= 0xDC && b <= 0xDF) return 'x';
    return ' ';
  };
  for (int b = 0; b < 256; ++b) EXPECT_EQ(DrawingTable[b], want(b)) << std::hex << b;
}

TEST(CharsetFiltersTest, RemoveBinaryKeepsPrintableAsciiAndLineEnds) {
  EXPECT_EQ(runOne<TRemoveBinary>("a\tb\r\nc\n"), "ab\r\nc\n");
  std::string kept;
  for (int b = 0x20; b <= 0x7E; ++b) kept.push_back(static_cast<char>(b));
  // LF (0A) comes before CR (0D) because the input ascends, and 7F is dropped though it lies below
  // 80.
  EXPECT_EQ(runOne<TRemoveBinary>(allBytes()), "\n\r" + kept);
}

TEST(CharsetFiltersTest, CodePageFiltersKeepNulAndLength) {
  // 80 (hex) is the euro sign in Windows-1252, which code page 437 lacks, so a plain E stands for
  // it; the zero bytes must not end the text.
  const std::string ansi = Bytes({'a', 0x00, 0xE9, 0x00, 0x80});
  EXPECT_EQ(runOne<TANSItoOEM>(ansi), Bytes({'a', 0x00, 0x82, 0x00, 'E'}));
  EXPECT_EQ(runOne<TOEMtoANSI>(Bytes({'a', 0x00, 0x82, 0xC4, 0x00})),
            Bytes({'a', 0x00, 0xE9, '-', 0x00}));
  const std::string all = allBytes();
  EXPECT_EQ(runOne<TANSItoOEM>(all).size(), 256u);
  EXPECT_EQ(runOne<TOEMtoANSI>(all).size(), 256u);
}

// Every filter: an empty piece gives an empty piece, and the output does not
// depend on how the input is cut.
TEST(CharsetFiltersTest, BlockIndependence) {
  using Maker = std::function<void(FilterChain&)>;
  const std::pair<const char*, Maker> makers[] = {
      {"RemoveBinary", [](FilterChain& c) { c.Add<TRemoveBinary>(); }},
      {"ANSItoOEM", [](FilterChain& c) { c.Add<TANSItoOEM>(); }},
      {"OEMtoANSI", [](FilterChain& c) { c.Add<TOEMtoANSI>(); }},
      {"ASCIItoEBCDIC", [](FilterChain& c) { c.Add<TASCIItoEBCDIC>(); }},
      {"EBCDICtoASCII", [](FilterChain& c) { c.Add<TEBCDICtoASCII>(); }},
      {"TranslateDrawing", [](FilterChain& c) { c.Add<TTranslateDrawing>(); }},
  };
  // The seed is fixed and the generator runs on across the filters, so a failure recurs but each
  // filter gets other input.
  std::mt19937 rng(3);
  for (const auto& [name, make] : makers) {
    SCOPED_TRACE(name);
    FilterChain chain;
    make(chain);
    EXPECT_EQ(RunPieces(chain.head(), "", {0, 0}), "");
    for (int i = 0; i < 20; ++i) {
      std::string input(rng() % 300, '\0');
      // About one byte in four is drawn as CR or LF and the rest take the low eight bits of a
      // draw, so line ends are frequent enough for cuts to fall beside them.
      for (char& c : input) c = static_cast<char>(rng() % 4 == 0 ? "\r\n"[rng() % 2] : rng());
      EXPECT_TRUE(cutIndependent(chain.head(), input));
    }
  }
}

}  // namespace
}  // namespace quorvel
