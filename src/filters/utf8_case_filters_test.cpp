#include "filters/utf8_case_filters.h"

#include <gtest/gtest.h>

#include <string>

#include "filters/case_filters.h"
#include "filters/cut_check_testutil.h"
#include "filters/filter_testutil.h"
#include "filters/line_filters.h"

namespace quorvel::testing {
namespace {

struct CaseRow {
  Utf8CaseMode mode;
  std::string input;
  std::string expected;
};

// Every row also fed one byte per call and in random cuts, so that a
// character, a word or a sentence cut by a block edge is covered.
TEST(Utf8CaseFilterTest, MapsByUnicodeRules) {
  using M = Utf8CaseMode;
  const CaseRow rows[] = {
      {M::Upper, "caf\u00e9 stra\u00dfe", "CAF\u00c9 STRASSE"},                // ß becomes SS
      {M::Upper, "\u01c6 \u01c5 \u01c4", "\u01c4 \u01c4 \u01c4"},              // dž, Dž, DŽ
      {M::Upper, "i \u0131 \u0130", "I I \u0130"},                            // Turkish i: root rules
      {M::Upper, "e\u0301cole \U0001F600 \u043f\u0440\u0438\u0432\u0435\u0442", "E\u0301COLE \U0001F600 \u041f\u0420\u0418\u0412\u0415\u0422"},
      {M::Upper, "bad \xff\xc3 bytes\xe2\x82", "BAD \xff\xc3 BYTES\xe2\x82"},  // ill-formed bytes pass
      {M::Lower, "\u039f\u0394\u039f\u03a3 \u03a3\u039f\u03a6\u039f\u03a3.", "\u03bf\u03b4\u03bf\u03c2 \u03c3\u03bf\u03c6\u03bf\u03c2."},
      {M::Lower, "\u01c4 \u01c5 CAF\u00c9 I \u0130", "\u01c6 \u01c6 caf\u00e9 i i\u0307"},
      {M::Title, "hello w\u00d6RLD, don't stop_now", "Hello W\u00f6rld, Don't Stop_now"},
      {M::Title, "\u01c6emal \u00dfen \u03a3\u039f\u03a6\u039f\u03a3", "\u01c5emal Ssen \u03a3\u03bf\u03c6\u03bf\u03c2"},
      {M::Title, "\U0001F600smile \u00e9t\u00e9", "\U0001F600Smile \u00c9t\u00e9"},
      {M::Sentence, "hello WORLD. THIS is it!\nnext LINE \u00e9t\u00e9", "Hello world. This is it!\nNext line \u00e9t\u00e9"},
      // By the Unicode rules a full stop before a lower-case word ends no sentence (e.g.).
      {M::Sentence, "SEE E.G. this one. and that", "See e.g. this one. and that"},
      {M::Sentence, "\u00e9t\u00e9 \u00c0 PARIS? oui.", "\u00c9t\u00e9 \u00e0 paris? Oui."},
      {M::Toggle, "aB\u00df \u01c5 \u00e9\u00c9 \u03a3\U0001F600", "Ab" "SS \u01c6 \u00c9\u00e9 \u03c3\U0001F600"},
  };
  for (const CaseRow& row : rows) {
    Utf8CaseFilter filter(nullptr, row.mode);
    EXPECT_TRUE(givesAllWays(&filter, row.input, row.expected)) << static_cast<int>(row.mode) << " " << row.input;
  }
}

// A stretch without a point to cut at is cut at a character boundary after
// kMaxHeld bytes: memory stays bounded and characters stay whole.
TEST(Utf8CaseFilterTest, LongStretchWithoutBlanksStaysWhole) {
  std::string input;
  while (input.size() < 3 * Utf8CaseFilter::kMaxHeld) input += "\u00e9a";
  std::string upper;
  while (upper.size() < input.size()) upper += "\u00c9A";
  Utf8CaseFilter filter(nullptr, Utf8CaseMode::Lower);
  const std::string lower = RunRandomCuts(&filter, upper, 5);
  EXPECT_EQ(lower, input);
  EXPECT_LT(filter.heldBytes(), 16 * Utf8CaseFilter::kMaxHeld);
  EXPECT_TRUE(cutIndependent(&filter, std::string(Utf8CaseFilter::kMaxHeld + 5, 'A') + "\u03a3 x"));
}

std::unique_ptr<TFilter> latin1Upper() {
  return std::make_unique<TConvertToUpperCase>(nullptr, CaseMapping::ForCharset("ISO-8859-1"));
}

TEST(EncodingCaseSwitchTest, ChoosesThePathPerFile) {
  EncodingCaseSwitch filter(nullptr, Utf8CaseMode::Upper, latin1Upper());
  struct Row {
    std::string input;
    std::string expected;
    TextEncoding encoding;
  } const rows[] = {
      {"stra\u00dfe", "STRASSE", TextEncoding::Utf8},
      {"caf\xe9", "CAF\xc9", TextEncoding::EightBit},  // Latin-1, by the locale's table
      {"\xef\xbb\xbf" "caf\u00e9", "\xef\xbb\xbf" "CAF\u00c9", TextEncoding::Utf8Bom},
      {std::string(kEncodingProbeBytes, 'a') + "\xe9", std::string(kEncodingProbeBytes, 'A') + "\xe9",
       TextEncoding::Utf8},  // judged by the file's start
      {std::string(kEncodingProbeBytes - 1, 'a') + "\u00df", std::string(kEncodingProbeBytes - 1, 'A') + "SS",
       TextEncoding::Utf8},  // a character cut by the probe's end
      {"", "", TextEncoding::Utf8},
  };
  for (const Row& row : rows) {
    EXPECT_TRUE(givesAllWays(&filter, row.input, row.expected)) << printable(row.input.substr(0, 20));
    EXPECT_EQ(filter.encoding(), row.encoding) << printable(row.input.substr(0, 20));
  }
}

// Lower case sends the ASCII start on up to its last blank, before the file
// is judged; what it held goes the 8-bit way when the file turns out 8-bit.
TEST(EncodingCaseSwitchTest, AsciiStartGoesOnBeforeTheJudgement) {
  EncodingCaseSwitch filter(nullptr, Utf8CaseMode::Lower,
                            std::make_unique<TConvertToLowerCase>(nullptr, CaseMapping::ForCharset("ISO-8859-1")));
  EXPECT_TRUE(givesAllWays(&filter, "AB CD\xc9 EF", "ab cd\xe9 ef"));
  EXPECT_EQ(filter.encoding(), TextEncoding::EightBit);
  EXPECT_TRUE(givesAllWays(&filter, "AB O\u03a3 CD\u03a3", "ab o\u03c2 cd\u03c2"));
  EXPECT_EQ(filter.encoding(), TextEncoding::Utf8);
  // The first line of a pipe comes out before the rest arrives.
  MemoryOutput out;
  TFileOutput sink(&out);
  filter.Next = &sink;
  filter.Reset();
  sink.Stream = &out;
  ASSERT_TRUE(filter.Process("AB\nCD"));
  EXPECT_EQ(out.data(), "ab\n");
  ASSERT_TRUE(filter.Flush());
  EXPECT_EQ(out.data(), "ab\ncd");
  filter.Next = nullptr;
}

// The filters after the switch start each file afresh, whichever path the
// file before took.
TEST(EncodingCaseSwitchTest, TheRestOfTheChainStartsEachFile) {
  FilterChain chain;
  chain.Add<TRemoveBlanksFromSOL>();
  chain.Add<EncodingCaseSwitch>(Utf8CaseMode::Title, std::make_unique<TConvertToTitleCase>(nullptr));
  EXPECT_EQ(RunWhole(chain.head(), "  \u00e9t\u00e9 ok\n  x"), "\u00c9t\u00e9 Ok\nX");
  EXPECT_EQ(RunWhole(chain.head(), "  caf\xe9 ok\n"), "Caf\xe9 Ok\n");
  EXPECT_EQ(RunWhole(chain.head(), "  \u00e9t\u00e9"), "\u00c9t\u00e9");
}

}  // namespace
}  // namespace quorvel::testing
