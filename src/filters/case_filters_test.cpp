#include "filters/case_filters.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "filters/cut_check_testutil.h"
#include "filters/filter_testutil.h"

namespace quorvel {
namespace {

enum class Case { kUpper, kLower, kTitle, kSentence, kToggle };

FilterChain makeChain(Case kind, const CaseMapping& m) {
  FilterChain chain;
  switch (kind) {
    case Case::kUpper: chain.Add<TConvertToUpperCase>(m); break;
    case Case::kLower: chain.Add<TConvertToLowerCase>(m); break;
    case Case::kTitle: chain.Add<TConvertToTitleCase>(m); break;
    case Case::kSentence: chain.Add<TConvertToSentenceCase>(m); break;
    case Case::kToggle: chain.Add<TConvertToToggleCase>(m); break;
  }
  return chain;
}

struct Example {
  Case kind;
  const char* charset;
  std::string input;
  std::string expected;
};

// Each example fed whole, one byte per call and in random cuts.
void expectExamples(const std::vector<Example>& examples) {
  for (const Example& e : examples) {
    FilterChain chain = makeChain(e.kind, CaseMapping::ForCharset(e.charset));
    SCOPED_TRACE(::testing::PrintToString(e.input) + " in " + e.charset);
    EXPECT_TRUE(quorvel::testing::givesAllWays(chain.head(), e.input, e.expected));
  }
}

TEST(CaseFiltersTest, Examples) {
  expectExamples({
      {Case::kUpper, "ASCII", "Hello, World 1 _x", "HELLO, WORLD 1 _X"},
      {Case::kLower, "ASCII", "Hello, WORLD 1 _X", "hello, world 1 _x"},
      {Case::kToggle, "ASCII", "Hello World 123", "hELLO wORLD 123"},
      {Case::kTitle, "ASCII", "hello WORLD", "Hello World"},
      {Case::kTitle, "ASCII", "DON'T STOP", "Don't Stop"},
      {Case::kTitle, "ASCII", "x11 server", "X11 Server"},
      {Case::kTitle, "ASCII", "snake_case_name", "Snake_case_name"},
      {Case::kTitle, "ASCII", "e-mail", "E-Mail"},
      {Case::kTitle, "ASCII", "4th", "4Th"},
      {Case::kTitle, "ASCII", "one\r\ntwo\nthree", "One\r\nTwo\nThree"},
      {Case::kSentence, "ASCII", "hello. WORLD! HOW are you? fine.",
       "Hello. World! how are you? fine."},
      {Case::kSentence, "ASCII", "3 apples.", "3 Apples."},
      {Case::kSentence, "ASCII", "e.g. this", "E.G. This"},
      {Case::kSentence, "ASCII", "ONE\nTWO. three", "One\ntwo. Three"},
      // NUL is an ordinary byte and passes unchanged.
      {Case::kUpper, "ISO-8859-1", std::string("a\0b", 3), std::string("A\0B", 3)},
  });
}

TEST(CaseFiltersTest, Latin1LettersChangeCaseInALatin1Locale) {
  expectExamples({
      {Case::kUpper, "ISO-8859-1", "caf\xe9", "CAF\xc9"},
      {Case::kLower, "ISO-8859-1", "CAF\xc9", "caf\xe9"},
      // Every byte gives one byte, NUL included.
      {Case::kUpper, "latin1", std::string("caf\xe9\0x", 6), std::string("CAF\xc9\0X", 6)},
      {Case::kLower, "latin1", std::string("CAF\xc9\0X", 6), std::string("caf\xe9\0x", 6)},
      {Case::kToggle, "ISO-8859-1", "Caf\xe9 \xc9t\xe9", "cAF\xc9 \xe9T\xc9"},
      // A word that begins with a letter beyond ASCII keeps it unchanged and
      // capitalises the first ASCII letter after it; such a letter inside a
      // word is lower-cased and ends the word.
      {Case::kTitle, "ISO-8859-1", "\xc9\x43OLE", "\xc9\x43ole"},
      {Case::kTitle, "ISO-8859-1", "\xe9\x63ole", "\xe9\x43ole"},
      {Case::kTitle, "ISO-8859-1", "CAF\xc9S", "Caf\xe9S"},
      // Only an ASCII letter begins a sentence; the letter before it is still
      // upper-cased while waiting.
      {Case::kSentence, "ISO-8859-1", "\xe9t\xc9. \xe9t\xc9", "\xc9T\xe9. \xc9T\xe9"},
      // Windows-1252 has its own letters in 80..9F.
      {Case::kUpper, "WINDOWS-1252", "\x9a\x9c\xff", "\x8a\x8c\x9f"},
  });
}

// In a UTF-8 (or unknown) locale only ASCII letters change: the two bytes of
// «é» survive every case filter unchanged.
TEST(CaseFiltersTest, Utf8TextSurvivesEveryCaseFilter) {
  const std::string input = "caf\xc3\xa9 CAF\xc3\x89. \xc3\xa9t\xc3\xa9";
  expectExamples({
      {Case::kLower, "UTF-8", input, "caf\xc3\xa9 caf\xc3\x89. \xc3\xa9t\xc3\xa9"},
      {Case::kUpper, "UTF-8", input, "CAF\xc3\xa9 CAF\xc3\x89. \xc3\xa9T\xc3\xa9"},
      {Case::kTitle, "UTF-8", input, "Caf\xc3\xa9 Caf\xc3\x89. \xc3\xa9T\xc3\xa9"},
      {Case::kSentence, "UTF-8", input, "Caf\xc3\xa9 caf\xc3\x89. \xc3\xa9T\xc3\xa9"},
      {Case::kToggle, "UTF-8", input, "CAF\xc3\xa9 caf\xc3\x89. \xc3\xa9T\xc3\xa9"},
  });
}

// The rules as stated, one byte at a time, for comparison on long texts.
std::string titleByRule(const std::string& in, const CaseMapping& m) {
  std::string out;
  bool in_word = false;
  for (char ch : in) {
    auto c = static_cast<uint8_t>(ch);
    bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!in_word) {
      out.push_back(static_cast<char>(letter ? m.Upper(c) : c));
      in_word = letter;
    } else {
      out.push_back(static_cast<char>(m.Lower(c)));
      in_word = letter || (c >= '0' && c <= '9') || c == '_' || c == '\'';
    }
  }
  return out;
}

std::string sentenceByRule(const std::string& in, const CaseMapping& m) {
  std::string out;
  bool in_sentence = false;
  for (char ch : in) {
    auto c = static_cast<uint8_t>(ch);
    if (!in_sentence) {
      out.push_back(static_cast<char>(m.Upper(c)));
      in_sentence = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    } else {
      out.push_back(static_cast<char>(m.Lower(c)));
      in_sentence = c != '.';
    }
  }
  return out;
}

// Long texts, in long runs of plain ASCII and with bytes above 127 among
// them, so that every path of the block loops is taken.
TEST(CaseFiltersTest, TitleAndSentenceFollowTheRulesOnLongText) {
  std::mt19937 rng(5);
  const std::string alphabet = "aZ9_'. -\nxQ\xe9\xc9\x80\xff";
  for (const char* charset : {"ASCII", "ISO-8859-1", "WINDOWS-1252"}) {
    CaseMapping m = CaseMapping::ForCharset(charset);
    for (int round = 0; round < 20; ++round) {
      std::string input;
      size_t length = rng() % 3000;
      bool high = round % 2 == 0;
      while (input.size() < length) {
        char c = alphabet[rng() % (high ? alphabet.size() : alphabet.size() - 4)];
        input.append(rng() % 4 == 0 ? 1 + rng() % 20 : 1, c);
      }
      FilterChain title = makeChain(Case::kTitle, m);
      FilterChain sentence = makeChain(Case::kSentence, m);
      EXPECT_EQ(quorvel::testing::RunWhole(title.head(), input), titleByRule(input, m)) << charset;
      EXPECT_EQ(quorvel::testing::RunRandomCuts(title.head(), input, 3), titleByRule(input, m));
      EXPECT_EQ(quorvel::testing::RunWhole(sentence.head(), input), sentenceByRule(input, m))
          << charset;
      EXPECT_EQ(quorvel::testing::RunRandomCuts(sentence.head(), input, 4),
                sentenceByRule(input, m));
    }
  }
}

TEST(CaseFiltersTest, EveryFileStartsOutsideAWordAndASentence) {
  for (Case kind : {Case::kTitle, Case::kSentence}) {
    FilterChain chain = makeChain(kind, CaseMapping());
    EXPECT_EQ(quorvel::testing::RunWhole(chain.head(), "ab"), "Ab");
    EXPECT_EQ(quorvel::testing::RunWhole(chain.head(), "cd"), "Cd");
  }
}

TEST(CaseFiltersTest, DefaultMappingIsTheLocales) {
  FilterChain chain;
  chain.Add<TConvertToUpperCase>();
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::string expected;
  for (uint8_t b : LocaleCaseMapping().upper_table()) expected.push_back(static_cast<char>(b));
  EXPECT_EQ(quorvel::testing::RunWhole(chain.head(), all), expected);
}

}  // namespace
}  // namespace quorvel
