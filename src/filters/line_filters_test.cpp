#include "filters/line_filters.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "filters/cut_check_testutil.h"
#include "filters/filter_testutil.h"

namespace quorvel {
namespace {

using testing::givesAllWays;
using testing::randomText;

using Case = testing::TextCase;
using testing::expectCases;

std::string spaces(size_t n) { return std::string(n, ' '); }

TEST(RemoveBlanksFromSOLTest, Cases) {
  expectCases<TRemoveBlanksFromSOL>({
      {"  a b\r\n\tc", "a b\r\nc"},
      {"   \r\n", "\r\n"},
      {"\t \n \r  x  y \r\n", "\n\rx  y \r\n"},
      {"\x1b[1m  x\x1b", "\x1b[1m  x\x1b"},  // ESC is no blank; colour codes pass
      {"", ""},
  });
}

TEST(RemoveBlanksFromEOLTest, Cases) {
  expectCases<TRemoveBlanksFromEOL>({
      {"a b  \r\n", "a b\r\n"},
      {"a  b", "a  b"},
      {"x\t ", "x"},  // blanks at the very end go, line end or not
      {" \t\n  \r\n", "\n\r\n"},
      {"a \t b\t\n", "a \t b\n"},
      {"a \x1b[0m \x1b", "a \x1b[0m \x1b"},
      {"", ""},
  });
}

TEST(RemoveBlanksFromEOLTest, HoldsOnlyTheBlanksOfTheCurrentLine) {
  FilterChain chain;
  auto* f = chain.Add<TRemoveBlanksFromEOL>();
  MemoryOutput out;
  chain.head()->Reset();
  AttachedSink sink(chain.head(), &out);
  f->Process("ab \t");
  EXPECT_EQ(f->Held, " \t");
  EXPECT_EQ(f->State, 1);
  f->Process(" c");
  EXPECT_EQ(f->Held, "");
  EXPECT_EQ(f->State, 0);
  EXPECT_EQ(out.data(), "ab \t c");
}

TEST(RemoveBlanksFromEOLTest, LongRunOfBlanksOverManyCalls) {
  FilterChain chain;
  auto* f = chain.Add<TRemoveBlanksFromEOL>();
  MemoryOutput out;
  chain.head()->Reset();
  AttachedSink sink(chain.head(), &out);
  const std::string blanks = std::string(500, ' ') + std::string(500, '\t');
  for (int i = 0; i < 1000; ++i) f->Process(blanks);
  EXPECT_EQ(out.data(), "");
  EXPECT_EQ(f->Held.size(), 1000u * 1000u);
  f->Process(" x\n");
  std::string expected;
  for (int i = 0; i < 1000; ++i) expected += blanks;
  EXPECT_EQ(out.data(), expected + " x\n");
}

// A run of blanks far larger than memory may hold (kept as counts when it
// repeats one byte, in a temporary file when tabs and spaces mix) is dropped
// at a line end and released in pieces when a word follows. The output is
// checked byte by byte on the way and never kept.
TEST(RemoveBlanksFromEOLTest, HugeRunsOfBlanksInBoundedMemory) {
  constexpr uint64_t kRun = uint64_t{256} << 20;
  constexpr uint64_t kShorter = uint64_t{64} << 20;
  const std::string mixed = " \t \t\t  ";  // 7 bytes: the runs never line up with the blocks
  struct RunCase {
    const char* name;
    testing::LongText input, expected;
  };
  const RunCase cases[] = {
      {"mixed, then a word", {"a", mixed, kRun, "x\r\n"}, {"a", mixed, kRun, "x\r\n"}},
      {"mixed, then a line end", {"a", mixed, kRun, "\nb"}, {"a\nb", "", 0, ""}},
      {"spaces, then a word", {"a", " ", kShorter, "x"}, {"a", " ", kShorter, "x"}},
      {"spaces to the end", {"a", " ", kShorter, ""}, {"a", "", 0, ""}},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.name);
    FilterChain chain;
    chain.Add<TRemoveBlanksFromEOL>();
    testing::CheckingOutput out(&c.expected);
    const size_t peak = testing::RunLong(chain.head(), c.input, &out);
    EXPECT_TRUE(out.matches()) << "differs at byte " << out.mismatchAt();
    EXPECT_EQ(out.bytes, c.expected.total());
    EXPECT_LE(peak, TFilter::kPieceLimit + (256u << 10));
    EXPECT_LE(out.largestWrite, TFilter::kPieceLimit);
  }
}

TEST(RemoveBlankLinesTest, Cases) {
  expectCases<TRemoveBlankLines>({
      {"a\r\n\r\nb\r\n", "a\r\nb\r\n"},
      {"a\n\n\nb", "a\nb"},
      {"a\r\rb", "a\rb"},
      {"\r\n\r\nx", "x"},
      {" \r\n", " \r\n"},  // a blank is a character
      {"\n\r\r\n\r", ""},
      {"a\r\r\nb", "a\rb"},
      {"a\n\x1b\n", "a\n\x1b\n"},
  });
}

TEST(AddQuotesToSOLTest, Cases) {
  expectCases<TAddQuotesToSOL>(
      {
          {"a\r\n\r\nb", "> a\r\n> \r\n> b"},
          {"a\n\n", "> a\n> \n"},
          {"a\rb\r", "> a\r> b\r"},
          {"a\r\r\nb", "> a\r> \r> \n> b"},  // after two CRs an LF is a line
          {"abc", "> abc"},
          {"", ""},
      },
      std::string("> "));
}

TEST(AddQuotesToSOLTest, EmptyAndLongPrefixes) {
  expectCases<TAddQuotesToSOL>({{"a\nb\r\n", "a\nb\r\n"}}, std::string());
  // Output far larger than the input: every byte is a line of its own.
  std::string prefix(300, 'p');
  std::string expected;
  for (int i = 0; i < 1000; ++i) expected += prefix + "\n";
  expectCases<TAddQuotesToSOL>({{std::string(1000, '\n'), expected}}, prefix);
}

TEST(TabsToSpacesTest, Cases) {
  expectCases<TTabsToSpaces>(
      {
          {"ab\tc", "ab" + spaces(6) + "c"},
          {"\tx", spaces(8) + "x"},
          {"abcdefgh\tx", "abcdefgh" + spaces(8) + "x"},
          {"\x1b[1m\tx", "\x1b[1m" + spaces(4) + "x"},  // control bytes are columns
      },
      8);
  expectCases<TTabsToSpaces>(
      {
          {"a\t\tb", "a" + spaces(7) + "b"},
          {"ab\r\tc\n\td", "ab\r" + spaces(4) + "c\n" + spaces(4) + "d"},
          {"\b\t", "\b" + spaces(3)},
      },
      4);
  expectCases<TTabsToSpaces>({{"\t\ta\t", spaces(2) + "a "}}, 1);
  expectCases<TTabsToSpaces>({{std::string(1000, '\t'), spaces(255000)}}, 255);
}

TEST(TabsToSpacesTest, WidthOutsideItsRangeIsBroughtIntoIt) {
  FilterChain chain;
  EXPECT_EQ(chain.Add<TTabsToSpaces>(0)->spacesPerTab, 1);
  EXPECT_EQ(chain.Add<TTabsToSpaces>(-5)->spacesPerTab, 1);
  EXPECT_EQ(chain.Add<TTabsToSpaces>(300)->spacesPerTab, 255);
}

// Every file starts at column 0, with nothing held and the prefix due, however
// the file before it ended.
TEST(LineFiltersTest, EachFileStartsAfresh) {
  FilterChain eol;
  eol.Add<TRemoveBlanksFromEOL>();
  EXPECT_EQ(testing::RunWhole(eol.head(), "a  "), "a");
  EXPECT_EQ(testing::RunWhole(eol.head(), "b"), "b");

  FilterChain tabs;
  tabs.Add<TTabsToSpaces>(8);
  EXPECT_EQ(testing::RunWhole(tabs.head(), "abc"), "abc");
  EXPECT_EQ(testing::RunWhole(tabs.head(), "\t"), spaces(8));

  FilterChain quotes;
  quotes.Add<TAddQuotesToSOL>(std::string("> "));
  EXPECT_EQ(testing::RunWhole(quotes.head(), "a\r"), "> a\r");
  EXPECT_EQ(testing::RunWhole(quotes.head(), "\nb"), "> \n> b");

  FilterChain sol;
  sol.Add<TRemoveBlanksFromSOL>();
  EXPECT_EQ(testing::RunWhole(sol.head(), "a"), "a");
  EXPECT_EQ(testing::RunWhole(sol.head(), " b"), "b");

  FilterChain blank;
  blank.Add<TRemoveBlankLines>();
  EXPECT_EQ(testing::RunWhole(blank.head(), "a"), "a");
  EXPECT_EQ(testing::RunWhole(blank.head(), "\nb"), "b");
}

using Builder = std::function<void(FilterChain&)>;

std::vector<std::pair<const char*, Builder>> allLineFilters() {
  return {
      {"SOL", [](FilterChain& c) { c.Add<TRemoveBlanksFromSOL>(); }},
      {"quotes", [](FilterChain& c) { c.Add<TAddQuotesToSOL>(std::string("> ")); }},
      {"EOL", [](FilterChain& c) { c.Add<TRemoveBlanksFromEOL>(); }},
      {"blank lines", [](FilterChain& c) { c.Add<TRemoveBlankLines>(); }},
      {"tabs 3", [](FilterChain& c) { c.Add<TTabsToSpaces>(3); }},
      {"tabs 8", [](FilterChain& c) { c.Add<TTabsToSpaces>(8); }},
  };
}

// The per-byte rules, written out plainly, to hold the block loops against.
bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

std::string referenceSol(std::string_view in) {
  std::string out;
  int state = 0;
  for (char c : in) {
    if (state == 0 && isBlank(c)) continue;
    out += c;
    state = isLineEnd(c) ? 0 : 1;
  }
  return out;
}

std::string referenceQuotes(std::string_view in, const std::string& prefix) {
  std::string out;
  int state = 0;
  for (char c : in) {
    if (state == 2 || (state == 1 && c == '\n')) {
      out += c;
      state = c == '\n' ? 0 : c == '\r' ? 1 : 2;
    } else {
      out += prefix;
      out += c;
      state = c == '\r' ? (state == 0 ? 1 : 0) : c == '\n' ? 0 : 2;
    }
  }
  return out;
}

std::string referenceEol(std::string_view in) {
  std::string out, held;
  for (char c : in) {
    if (isBlank(c)) {
      held += c;
    } else {
      if (!isLineEnd(c)) out += held;
      held.clear();
      out += c;
    }
  }
  return out;
}

std::string referenceBlankLines(std::string_view in) {
  static const int kNext[4][3] = {{2, 0, 1}, {2, 0, 0}, {2, 0, 3}, {2, 0, 1}};  // other, LF, CR
  static const bool kEmit[4][3] = {{1, 0, 0}, {1, 0, 0}, {1, 1, 1}, {1, 1, 0}};
  std::string out;
  int state = 0;
  for (char c : in) {
    int cls = c == '\n' ? 1 : c == '\r' ? 2 : 0;
    if (kEmit[state][cls]) out += c;
    state = kNext[state][cls];
  }
  return out;
}

std::string referenceTabs(std::string_view in, int width) {
  std::string out;
  int column = 0;
  for (char c : in) {
    if (c == '\t') {
      int n = width - column % width;
      out += RepeatChar(static_cast<uint8_t>(n), ' ');
      column += n;
    } else {
      out += c;
      column = isLineEnd(c) ? 0 : column + 1;
    }
  }
  return out;
}

// Whole, byte by byte and in random cuts, on inputs dense in blanks and line
// ends, and on the full adversarial mix.
TEST(LineFiltersTest, BlockLoopsFollowThePerByteRules) {
  const std::string prefix = "> ";
  struct Subject {
    const char* name;
    Builder build;
    std::function<std::string(std::string_view)> reference;
  };
  const Subject subjects[] = {
      {"SOL", [](FilterChain& c) { c.Add<TRemoveBlanksFromSOL>(); }, referenceSol},
      {"quotes", [&](FilterChain& c) { c.Add<TAddQuotesToSOL>(prefix); },
       [&](std::string_view in) { return referenceQuotes(in, prefix); }},
      {"EOL", [](FilterChain& c) { c.Add<TRemoveBlanksFromEOL>(); }, referenceEol},
      {"blank lines", [](FilterChain& c) { c.Add<TRemoveBlankLines>(); }, referenceBlankLines},
      {"tabs 3", [](FilterChain& c) { c.Add<TTabsToSpaces>(3); },
       [](std::string_view in) { return referenceTabs(in, 3); }},
      {"tabs 8", [](FilterChain& c) { c.Add<TTabsToSpaces>(8); },
       [](std::string_view in) { return referenceTabs(in, 8); }},
  };
  for (const Subject& subject : subjects) {
    SCOPED_TRACE(subject.name);
    FilterChain chain;
    subject.build(chain);
    for (uint32_t seed = 1; seed <= 60; ++seed) {
      std::string input = seed % 2 ? randomText(seed, seed * 7, "\r\n \tab")
                                   : randomText(seed, seed * 7);
      ASSERT_TRUE(givesAllWays(chain.head(), input, subject.reference(input)));
    }
  }
}

// Long blocks go 32 bytes at a time where every CR is followed by LF; two
// CRs, a lone CR and line ends at every place around a 32-byte edge still
// follow the per-byte rules.
TEST(LineFiltersTest, QuotesAtChunkEdges) {
  const std::string prefix = "> ";
  FilterChain chain;
  chain.Add<TAddQuotesToSOL>(prefix);
  for (size_t shift = 0; shift < 70; ++shift) {
    const std::string input = std::string(shift, 'a') + "\r\r\n" + std::string(29, 'b') + "\r\n\n\r" +
                              std::string(31, 'c') + "\r" + std::string(40, 'd') + "\n\r\n" + std::string(40, 'e');
    EXPECT_TRUE(givesAllWays(chain.head(), input, referenceQuotes(input, prefix))) << "shift " << shift;
  }
}

TEST(LineFiltersTest, OneDownstreamCallPerCall) {
  for (const auto& [name, build] : allLineFilters()) {
    SCOPED_TRACE(name);
    FilterChain chain;
    auto* counter = chain.Add<testing::CallCounter>();
    build(chain);
    std::string input = randomText(7, 200);
    testing::RunBytewise(chain.head(), input);
    EXPECT_EQ(counter->calls, 200);  // none of them releases anything at Flush
  }
}

}  // namespace
}  // namespace quorvel
