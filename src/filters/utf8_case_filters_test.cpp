#include "filters/utf8_case_filters.h"

#include <gtest/gtest.h>
#include <unicode/stringoptions.h>
#include <unicode/ucasemap.h>

#include <random>
#include <string>
#include <vector>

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

// A stretch without a point to cut at is cut within kMaxHeld bytes: memory
// stays bounded and characters stay whole.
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

// The whole text converted by ICU in one call.
std::string icuWhole(Utf8CaseMode mode, const std::string& text) {
  UErrorCode err = U_ZERO_ERROR;
  UCaseMap* map = ucasemap_open("", mode == Utf8CaseMode::Sentence ? U_TITLECASE_SENTENCES : 0, &err);
  std::string out(text.size() * 3 + 16, '\0');
  const auto cap = static_cast<int32_t>(out.size());
  const auto len = static_cast<int32_t>(text.size());
  int32_t written = 0;
  switch (mode) {
    case Utf8CaseMode::Upper: written = ucasemap_utf8ToUpper(map, out.data(), cap, text.data(), len, &err); break;
    case Utf8CaseMode::Lower: written = ucasemap_utf8ToLower(map, out.data(), cap, text.data(), len, &err); break;
    default: written = ucasemap_utf8ToTitle(map, out.data(), cap, text.data(), len, &err); break;
  }
  ucasemap_close(map);
  EXPECT_TRUE(U_SUCCESS(err)) << u_errorName(err);
  out.resize(static_cast<size_t>(written));
  return out;
}

// The filters convert ASCII and most two-byte characters without ICU, and
// hand ICU the stretch around anything else: the result is ICU's on the
// whole text, however the text is cut (sentence case too, all ICU's). The
// pieces are dense in what word boundaries and case react to: letters,
// digits, "_", "@", "." and "'" inside words, blanks, two-byte letters with
// and without case, final sigma, combining marks (one of them with a case),
// a joiner before a pictograph with a case, a middle dot, longer characters
// and ill-formed bytes.
TEST(Utf8CaseFilterTest, AgreesWithIcuOnMixedText) {
  static const char* const kPieces[] = {
      "a",      "B",      "z",      "Q",      "7",          "_",      "@",      ".",       "'",      ",",
      ";",      ":",      "-",      "$",      " ",          "  ",     "\t",     "\n",      "\r\n",   "\x01",
      "\u00e9", "\u00c9", "\u00df", "\u03a3", "\u03c3",     "\u01c5", "\u00aa", "\u00ab",  "\u00b7", "\u02b0",
      "\u00a9", "\u0301", "\u0345", "\u200d", "\u24c2",     "\u0661", "\u05d0", "\u00a0",  "\u0436", "\u0416",
      "\u0130", "\u0131", "\ufb01", "\u4e2d", "\U0001F600", "\xff",   "\xc3",   "\xc0\x80"};
  std::mt19937 rng(20261222);
  for (int round = 0; round < 120; ++round) {
    std::string text;
    const size_t pieces = 1 + rng() % 80;
    for (size_t k = 0; k < pieces; ++k) text += kPieces[rng() % std::size(kPieces)];
    for (Utf8CaseMode mode : {Utf8CaseMode::Upper, Utf8CaseMode::Lower, Utf8CaseMode::Title, Utf8CaseMode::Sentence}) {
      Utf8CaseFilter filter(nullptr, mode);
      EXPECT_TRUE(givesAllWays(&filter, text, icuWhole(mode, text))) << static_cast<int>(mode) << " " << printable(text);
    }
  }
}

// A long ASCII stretch is converted 16 bytes at a time: a word boundary,
// "_", "@", "." or "'" on either side of a block's edge, and a two-byte
// letter just before a block, still give ICU's result.
TEST(Utf8CaseFilterTest, TitleCaseAcrossBlockEdges) {
  const std::string pad = "abcdefghijklmno";  // 15 bytes: the next piece straddles the first block edge
  for (const char* edge : {"x y", "_ab", "a_b", "@ab", "a@b", "a.b", "a'b", "1.b", "3,4", ".'a", "\u00e9ab", "a\u00e9b"}) {
    for (size_t shift = 0; shift < 4; ++shift) {
      const std::string text = pad.substr(shift) + edge + pad + edge + " " + pad;
      Utf8CaseFilter filter(nullptr, Utf8CaseMode::Title);
      EXPECT_TRUE(givesAllWays(&filter, text, icuWhole(Utf8CaseMode::Title, text))) << printable(text);
    }
  }
}

// The same text fed whole, in 64 KiB blocks (as files, stdin and pipes are
// read), in blocks of an odd size, one byte per call and in random cuts.
::testing::AssertionResult givesAllBlockings(TFilter* filter, const std::string& input, const std::string& expected) {
  for (const size_t block : {size_t{64 * 1024}, size_t{4093}}) {
    std::vector<size_t> cuts;
    for (size_t at = block; at < input.size(); at += block) cuts.push_back(at);
    const std::string got = RunPieces(filter, input, cuts);
    if (got != expected) {
      size_t at = 0;
      while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
      return ::testing::AssertionFailure() << "fed in blocks of " << block << " bytes: first difference at byte " << at
                                           << ", got \"" << printable(got.substr(at > 8 ? at - 8 : 0, 24)) << "\"";
    }
  }
  return givesAllWays(filter, input, expected);
}

// Words that start with a letter above ASCII, after a blank or a line end:
// the text is cut there as after any blank, and no word or sentence is cut
// at a 64 KiB block edge. Each line is 13 bytes, so that the edges fall at
// different places in it.
TEST(Utf8CaseFilterTest, WordsStartingAboveAsciiAcrossBlockEdges) {
  using M = Utf8CaseMode;
  const struct {
    M mode;
    std::string line;
    std::string expected;
  } rows[] = {
      {M::Title, "\u00c9\u00c9\u00c9 \u00c9\u00c9.\n", "\u00c9\u00e9\u00e9 \u00c9\u00e9.\n"},
      {M::Sentence, "\u00c9\u00c9\u00c9 \u00c9\u00c9.\n", "\u00c9\u00e9\u00e9 \u00e9\u00e9.\n"},
      {M::Title, "\u0391\u03a3\u0391 \u0391\u03a3.\n", "\u0391\u03c3\u03b1 \u0391\u03c2.\n"},
      {M::Sentence, "\u0391\u03a3\u0391 \u0391\u03a3.\n", "\u0391\u03c3\u03b1 \u03b1\u03c2.\n"},
  };
  for (const auto& row : rows) {
    std::string input;
    std::string expected;
    while (input.size() < 2 * 64 * 1024 + 64) {  // past two block edges
      input += row.line;
      expected += row.expected;
    }
    Utf8CaseFilter filter(nullptr, row.mode);
    EXPECT_TRUE(givesAllBlockings(&filter, input, expected)) << static_cast<int>(row.mode) << " " << row.line;
  }
}

// A stretch without a point to cut at (no blank, or no line end for
// sentences) over several kMaxHeld: the cuts fall after a letter, and the
// words, final sigmas and sentences across them come out as ICU gives them
// on the whole text.
TEST(Utf8CaseFilterTest, LongStretchWithoutCutPointsAgreesWithIcu) {
  using M = Utf8CaseMode;
  const struct {
    M mode;
    std::string pattern;
  } rows[] = {
      {M::Title, "\u0391\u03a3\u0391-\u00c9\u00c9\u00c9,\u03a3\u0391x_\u00c9\u03a3\u0391.\u0391\u03a3"},
      {M::Lower, "\u0391\u03a3\u0391-\u03a3\u0391\u03a3\u03a3.\u00c9\u03a3'\u03a3x"},
      {M::Sentence, "\u0391\u03a3\u0391 \u00c9\u00c9. \u00c9\u00e9 \u03a3\u0391! \u03c3\u00e9? abc DEF "},
  };
  for (const auto& row : rows) {
    std::string input;
    while (input.size() < 3 * Utf8CaseFilter::kMaxHeld) input += row.pattern;
    Utf8CaseFilter filter(nullptr, row.mode);
    EXPECT_TRUE(givesAllBlockings(&filter, input, icuWhole(row.mode, input))) << static_cast<int>(row.mode);
    EXPECT_LT(filter.heldBytes(), 16 * Utf8CaseFilter::kMaxHeld);
  }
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
