#include "filters/case_filters.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "filters/filter_testutil.h"

namespace quorvel {
namespace {

enum class Case { kUpper, kLower, kTitle, kSentence, kToggle };

FilterChain MakeChain(Case kind, const CaseMapping& m) {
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
void ExpectExamples(const std::vector<Example>& examples) {
  for (const Example& e : examples) {
    FilterChain chain = MakeChain(e.kind, CaseMapping::ForCharset(e.charset));
    SCOPED_TRACE(::testing::PrintToString(e.input) + " in " + e.charset);
    EXPECT_EQ(quorvel::testing::RunWhole(chain.head(), e.input), e.expected);
    EXPECT_EQ(quorvel::testing::RunBytewise(chain.head(), e.input), e.expected);
    EXPECT_EQ(quorvel::testing::RunRandomCuts(chain.head(), e.input, 7), e.expected);
  }
}

TEST(CaseFiltersTest, Examples) {
  ExpectExamples({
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
  ExpectExamples({
      {Case::kUpper, "ISO-8859-1", "caf\xe9", "CAF\xc9"},
      {Case::kLower, "ISO-8859-1", "CAF\xc9", "caf\xe9"},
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
  ExpectExamples({
      {Case::kLower, "UTF-8", input, "caf\xc3\xa9 caf\xc3\x89. \xc3\xa9t\xc3\xa9"},
      {Case::kUpper, "UTF-8", input, "CAF\xc3\xa9 CAF\xc3\x89. \xc3\xa9T\xc3\xa9"},
      {Case::kTitle, "UTF-8", input, "Caf\xc3\xa9 Caf\xc3\x89. \xc3\xa9T\xc3\xa9"},
      {Case::kSentence, "UTF-8", input, "Caf\xc3\xa9 caf\xc3\x89. \xc3\xa9T\xc3\xa9"},
      {Case::kToggle, "UTF-8", input, "CAF\xc3\xa9 caf\xc3\x89. \xc3\xa9T\xc3\xa9"},
  });
}

TEST(CaseFiltersTest, EveryFileStartsOutsideAWordAndASentence) {
  for (Case kind : {Case::kTitle, Case::kSentence}) {
    FilterChain chain = MakeChain(kind, CaseMapping());
    EXPECT_EQ(quorvel::testing::RunWhole(chain.head(), "ab"), "Ab");
    EXPECT_EQ(quorvel::testing::RunWhole(chain.head(), "cd"), "Cd");
  }
}

TEST(CaseFiltersTest, DefaultMappingIsTheLocales) {
  FilterChain chain;
  chain.Add<TConvertToUpperCase>();
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::string expected = all;
  LocaleCaseMapping().UpperBuff(expected.data(), expected.size());
  EXPECT_EQ(quorvel::testing::RunWhole(chain.head(), all), expected);
}

}  // namespace
}  // namespace quorvel
