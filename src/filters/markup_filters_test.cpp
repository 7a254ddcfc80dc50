#include "filters/markup_filters.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "filters/cut_check_testutil.h"
#include "filters/filter_testutil.h"

namespace quorvel {
namespace {

using testing::cutIndependent;
using testing::givesAllWays;
using testing::randomText;

using Case = testing::TextCase;
using testing::expectCases;

// Records every text that reaches it.
class Recorder : public TFilter {
 public:
  explicit Recorder(TFilter* next) : TFilter(next) {}
  bool Process(std::string_view text) override {
    texts.emplace_back(text);
    return TFilter::Process(text);
  }
  std::vector<std::string> texts;
};

const std::string kEsc = "\x1b";

TEST(RemoveANSIcolourTest, RemovesColourSequencesOnly) {
  const std::string params64(64, '1');
  expectCases<TRemoveANSIcolour>({
      {kEsc + "[1;31mRed" + kEsc + "[0m text", "Red text"},
      {kEsc + "x plain", kEsc + "x plain"},
      {kEsc + "[m", ""},
      // The second ESC starts the sequence that is removed.
      {kEsc + kEsc + "[0m", kEsc},
      // Not a colour sequence: kept whole, and what follows is plain text.
      {kEsc + "[2JItem list", kEsc + "[2JItem list"},
      {kEsc + "[1\nm", kEsc + "[1\nm"},
      // An ESC ends the attempt and starts a new one.
      {kEsc + "[1" + kEsc + "[0mx", kEsc + "[1x"},
      // Held bytes leave at the end of the file.
      {"abc" + kEsc, "abc" + kEsc},
      {"abc" + kEsc + "[1;3", "abc" + kEsc + "[1;3"},
      // True colour for both grounds, with attributes.
      {"a" + kEsc + "[1;4;38;2;255;255;255;48;2;255;255;255mb", "ab"},
      // The bound on parameter bytes.
      {kEsc + "[" + params64 + "mx", "x"},
      {kEsc + "[" + params64 + "1mx", kEsc + "[" + params64 + "1mx"},
  });
}

TEST(RemoveANSIcolourTest, SplitSequenceSendsEmptyTextsDownstream) {
  FilterChain chain;
  auto* recorder = chain.Add<Recorder>();
  chain.Add<TRemoveANSIcolour>();
  EXPECT_EQ(testing::RunBytewise(chain.head(), kEsc + "[1;31mA"), "A");
  std::vector<std::string> expected(7, "");  // ESC [ 1 ; 3 1 m
  expected.push_back("A");
  EXPECT_EQ(recorder->texts, expected);
}

TEST(RemoveANSIcolourTest, NextFileStartsInPlainText) {
  FilterChain chain;
  chain.Add<TRemoveANSIcolour>();
  EXPECT_EQ(testing::RunWhole(chain.head(), "a" + kEsc + "[1"), "a" + kEsc + "[1");
  EXPECT_EQ(testing::RunWhole(chain.head(), "2mb"), "2mb");
}

TEST(RemoveHTMLTest, Cases) {
  expectCases<TRemoveHTML>({
      {"a <b>bold</b> c", "a bold c"},
      {"x > y", "x > y"},
      {"if a < b then\r\nend>more", "if a more"},
      {"<<b>>", ">"},
      {"a &amp; b", "a &amp; b"},
      {"a<b", "a"},  // a tag open at the end of the file goes with it
  });
}

TEST(RemoveHTMLTest, NextFileStartsOutsideATag) {
  FilterChain chain;
  chain.Add<TRemoveHTML>();
  EXPECT_EQ(testing::RunWhole(chain.head(), "a<b"), "a");
  EXPECT_EQ(testing::RunWhole(chain.head(), "c>d"), "c>d");
}

TEST(RemoveBackspacesTest, Cases) {
  expectCases<TRemoveBackspaces>({
      {"abc\b\bd", "abcd"},
      {"\b\b", ""},
      {"\b\x1b<\b", "\x1b<"},
  });
}

TEST(FixBackspacesTest, Cases) {
  const std::string run101(101, 'x');
  std::string digits;
  for (int i = 0; i < 1000; ++i) digits += static_cast<char>('0' + i % 10);
  expectCases<TFixBackspaces>({
      {"abc\b\bd", "ad"},
      {"\bx", "x"},
      {"ab\r\n\b\bc", "abc"},  // line ends are characters too
      {"a\b\b\bb", "b"},
      // Only the first 10 of 101 characters had left; the rest is erased.
      {"0123456789" + run101.substr(10) + std::string(95, '\b'), "0123456789"},
      // 1000 characters leave 100 erasable; the first 900 stay whatever follows.
      {digits + std::string(1000, '\b'), digits.substr(0, 900)},
  });
}

// In a UTF-8 file a backspace erases a whole character; in any other file a
// byte. What an early ASCII start left held is still erasable once the file
// turns out not to be UTF-8.
TEST(FixBackspacesTest, AUtf8FileLosesWholeCharacters) {
  FilterChain chain;
  chain.Add<BackspaceSwitch>();
  const struct {
    std::string input, expected;
  } rows[] = {
      {"ab\u00e9\bc", "abc"},
      {"x\u20ac\U0001F600\b\bz", "xz"},
      {"ab\xe9\bc", "abc"},   // not UTF-8: a byte
      {"abc\b\xe9\b", "ab"},  // the held "abc" moves to the 8-bit filter
      {"\u00e9"
       "\x80\b",
       "\u00e9"},  // a stray continuation byte alone
  };
  for (const auto& row : rows) {
    EXPECT_TRUE(testing::givesAllWays(chain.head(), row.input, row.expected)) << testing::printable(row.input);
  }
}

TEST(FixBackspacesTest, ReleasesTenOnceMoreThanAHundredAreHeld) {
  FilterChain chain;
  auto* recorder = chain.Add<Recorder>();
  auto* fix = chain.Add<TFixBackspaces>();
  MemoryOutput out;
  chain.head()->Reset();
  AttachedSink sink(chain.head(), &out);
  std::string input;
  for (int i = 0; i < 101; ++i) input += static_cast<char>('a' + i % 26);
  fix->Process(input.substr(0, 100));
  EXPECT_EQ(recorder->texts.back(), "");
  fix->Process(input.substr(100));
  EXPECT_EQ(recorder->texts.back(), input.substr(0, 10));
  EXPECT_EQ(fix->Held, input.substr(10));
  fix->Flush();
  EXPECT_EQ(recorder->texts.back(), input.substr(10));
  EXPECT_EQ(out.data(), input);
}

TEST(FixBackspacesTest, ShortFileReachesNextOnlyAtFlushInOnePiece) {
  FilterChain chain;
  auto* recorder = chain.Add<Recorder>();
  chain.Add<TFixBackspaces>();
  EXPECT_EQ(testing::RunBytewise(chain.head(), "ab\bcd"), "acd");
  std::vector<std::string> expected(5, "");
  expected.push_back("acd");
  EXPECT_EQ(recorder->texts, expected);
  // And the next file starts with nothing held.
  EXPECT_EQ(testing::RunWhole(chain.head(), "\bz"), "z");
}

// Per-byte rules, written out plainly, to hold the block loops against.
std::string referenceHtml(std::string_view in) {
  std::string out;
  bool inside = false;
  for (char c : in) {
    if (inside) {
      inside = c != '>';
    } else if (c == '<') {
      inside = true;
    } else {
      out += c;
    }
  }
  return out;
}

std::string referenceFixBackspaces(std::string_view in) {
  std::string out, held;
  for (char c : in) {
    if (c == '\b') {
      if (!held.empty()) held.pop_back();
    } else {
      held += c;
      if (held.size() > 100) {
        out += held.substr(0, 10);
        held.erase(0, 10);
      }
    }
  }
  return out + held;
}

std::string referenceRemoveBackspaces(std::string_view in) {
  std::string out;
  for (char c : in) {
    if (c != '\b') out += c;
  }
  return out;
}

TEST(MarkupFiltersTest, OutputDoesNotDependOnHowInputIsCut) {
  using Builder = std::function<void(FilterChain&)>;
  struct Subject {
    const char* name;
    Builder build;
    std::function<std::string(std::string_view)> reference;  // null: whole run
  };
  const Subject subjects[] = {
      {"colour", [](FilterChain& c) { c.Add<TRemoveANSIcolour>(); }, nullptr},
      {"tags", [](FilterChain& c) { c.Add<TRemoveHTML>(); }, referenceHtml},
      {"remove BS", [](FilterChain& c) { c.Add<TRemoveBackspaces>(); }, referenceRemoveBackspaces},
      {"fix BS", [](FilterChain& c) { c.Add<TFixBackspaces>(); }, referenceFixBackspaces},
  };
  for (const Subject& subject : subjects) {
    SCOPED_TRACE(subject.name);
    FilterChain chain;
    subject.build(chain);
    for (uint32_t seed = 1; seed <= 60; ++seed) {
      // Long runs without backspaces, so that releases happen, and the mix.
      std::string input = seed % 3 == 0
                              ? randomText(seed, 300, "abc") + randomText(seed, seed * 20, "xy<>\b\b\b\b\b")
                              : randomText(seed, seed * 7);
      if (subject.reference) {
        ASSERT_TRUE(givesAllWays(chain.head(), input, subject.reference(input)));
      } else {
        ASSERT_TRUE(cutIndependent(chain.head(), input));
      }
    }
  }
}

TEST(MarkupFiltersTest, FixBackspacesNeverHoldsMoreThanAHundred) {
  FilterChain chain;
  auto* fix = chain.Add<TFixBackspaces>();
  MemoryOutput out;
  chain.head()->Reset();
  AttachedSink sink(chain.head(), &out);
  std::string input = randomText(3, 5000, "abcdefgh\b");
  for (size_t pos = 0; pos < input.size(); pos += 37) {
    fix->Process(std::string_view(input).substr(pos, 37));
    ASSERT_LE(fix->Held.size(), TFixBackspaces::kMaxHeld);
  }
}

}  // namespace
}  // namespace quorvel
