/*
 * Checks the line-end filters in two ways: against tables of exact results, and by properties that
 * need no expected text, such as equal output however the input is cut. makeChain turns a Kind, an
 * output line end and a number into a chain of one filter, which the Run helpers and matchers then
 * feed. Random inputs come from adversarial, and traces name the failing case.
 */
#include "filters/eol_filters.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>

#include "filters/cut_check_testutil.h"
#include "filters/filter_testutil.h"

namespace quorvel {
namespace {

using testing::cutIndependent;
using testing::givesAllWays;
using testing::RunBytewise;
using testing::RunRandomCuts;
using testing::RunWhole;

enum class Kind { kUnix, kMac, kDos, kAuto, kFixed };

const char* kindName(Kind kind) {
  switch (kind) {
    case Kind::kUnix: return "Unix";
    case Kind::kMac: return "Mac";
    case Kind::kDos: return "DOS";
    case Kind::kAuto: return "Auto";
    case Kind::kFixed: return "Fixed";
  }
  // Each enumerator returns inside the switch, so only a value outside the enum gets here.
  return "?";
}

// `arg` is removeBad for the three single-convention filters and the record
// length for fixed length; automatic detection ignores it.
FilterChain makeChain(Kind kind, std::string_view eol, int32_t arg) {
  FilterChain chain;
  switch (kind) {
    case Kind::kUnix: chain.Add<TFromUnixConversion>(eol, arg != 0); break;
    case Kind::kMac: chain.Add<TFromMacConversion>(eol, arg != 0); break;
    case Kind::kDos: chain.Add<TFromDOSConversion>(eol, arg != 0); break;
    case Kind::kAuto: chain.Add<TAutoConversion>(eol); break;
    case Kind::kFixed: chain.Add<TFromFixedLineLengthConversion>(eol, arg); break;
  }
  return chain;
}

constexpr int32_t kKeep = 0;    // removeBad off
constexpr int32_t kRemove = 1;  // removeBad on

// The texts are C strings, so a NUL byte cannot stand in this table; adversarial supplies those.
struct Case {
  Kind kind;
  const char* eol;
  int32_t arg;
  const char* input;
  const char* want;
};

// These inputs are shorter than 64 bytes, so they exercise the byte-by-byte tail loops and Flush,
// not the 32-byte chunk loops. In the DOS case "a\r\r" with removal, the first CR is followed by
// another CR and dropped, while the last one is held and written by Flush, which gives "a\r". With
// a fixed length of 0 the column is at its limit before every byte, so even the first byte gets a
// line end in front.
TEST(EolFiltersTest, Examples) {
  const Case cases[] = {
      // Unix input.
      {Kind::kUnix, "\r\n", kKeep, "a\nb", "a\r\nb"},
      {Kind::kUnix, "\r\n", kKeep, "a\r\nb", "a\r\r\nb"},
      {Kind::kUnix, "\r\n", kRemove, "a\r\nb", "a\r\nb"},
      {Kind::kUnix, "\n", kRemove, "\ra\r\rb\r\nc\r", "ab\nc"},
      // Macintosh input.
      {Kind::kMac, "\n", kKeep, "a\rb", "a\nb"},
      {Kind::kMac, "\n", kKeep, "a\r\nb", "a\n\nb"},
      {Kind::kMac, "\n", kRemove, "a\r\nb", "a\nb"},
      // DOS input.
      {Kind::kDos, "\n", kKeep, "a\r\nb", "a\nb"},
      {Kind::kDos, "\n", kKeep, "a\nb\rc", "a\nb\rc"},
      {Kind::kDos, "\n", kRemove, "a\nb\rc", "abc"},
      {Kind::kDos, "\n", kKeep, "a\r\r\nb", "a\r\nb"},
      {Kind::kDos, "\n", kRemove, "a\r\r\nb", "a\nb"},
      {Kind::kDos, "\n", kKeep, "a\r", "a\r"},
      {Kind::kDos, "\n", kRemove, "a\r", "a\r"},  // a last CR is kept either way
      {Kind::kDos, "\n", kRemove, "a\r\r", "a\r"},
      {Kind::kDos, "\r\n", kKeep, "\r\n\n\r\r\r\n", "\r\n\n\r\r\r\n"},
      // Automatic detection.
      {Kind::kAuto, "\r\n", 0, "a\nb", "a\r\nb"},
      {Kind::kAuto, "\r\n", 0, "a\rb", "a\r\nb"},
      {Kind::kAuto, "\r\n", 0, "a\r\nb", "a\r\nb"},
      {Kind::kAuto, "\r\n", 0, "a\n\rb", "a\r\n\r\nb"},
      {Kind::kAuto, "\r\n", 0, "a\r\rb", "a\r\n\r\nb"},
      {Kind::kAuto, "\r\n", 0, "a\r", "a\r\n"},
      {Kind::kAuto, "\n", 0, "\r\r\n\n\r", "\n\n\n\n"},
      // Output "None": the lines run together.
      {Kind::kUnix, "", kKeep, "a\nb\n", "ab"},
      {Kind::kMac, "", kKeep, "a\rb\r", "ab"},
      {Kind::kDos, "", kKeep, "a\r\nb\r\n", "ab"},
      {Kind::kAuto, "", 0, "a\r\nb\rc\nd\r", "abcd"},
      {Kind::kFixed, "", 3, "abcdefg\r\n", "abcdefg\r\n"},
      // Fixed length.
      {Kind::kFixed, "\n", 3, "abcdefg", "abc\ndef\ng"},
      {Kind::kFixed, "\n", 3, "abcdef", "abc\ndef"},
      {Kind::kFixed, "\n", 3, "ab\ncd", "ab\n\ncd"},
      {Kind::kFixed, "\r\n", 1, "abc", "a\r\nb\r\nc"},
      {Kind::kFixed, "\n", 0, "abc", "\na\nb\nc"},
      {Kind::kFixed, "\n", -7, "ab", "\na\nb"},
      {Kind::kFixed, "\n", INT32_MAX, "abc\rdef", "abc\rdef"},
      {Kind::kFixed, "\n", 2, "a\rb\r", "a\r\nb\r"},  // a last CR is an ordinary byte
      // The output line end keeps at most two characters.
      {Kind::kUnix, "\r\n\r", kKeep, "a\nb", "a\r\nb"},
      {Kind::kAuto, "xyz", 0, "a\rb", "axyb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << kindName(c.kind) << " arg " << c.arg << " input "
                                      << ::testing::PrintToString(std::string(c.input)));
    FilterChain chain = makeChain(c.kind, c.eol, c.arg);
    EXPECT_TRUE(givesAllWays(chain.head(), c.input, c.want));
  }
}

TEST(EolFiltersTest, EmptyFileWritesNothing) {
  for (Kind kind : {Kind::kUnix, Kind::kMac, Kind::kDos, Kind::kAuto, Kind::kFixed}) {
    // For the fixed-length filter 0 and 1 are record lengths. Even length 0 writes nothing here,
    // because a line end is only put in front of a byte that exists.
    for (int32_t arg : {0, 1}) {
      FilterChain chain = makeChain(kind, "\r\n", arg);
      EXPECT_EQ(RunWhole(chain.head(), ""), "") << kindName(kind) << " " << arg;
    }
  }
}

// What a file leaves held (a CR, a record's column) ends with that file.
TEST(EolFiltersTest, NothingCarriesIntoTheNextFile) {
  struct TwoFiles {
    Kind kind;
    int32_t arg;
    const char* first;
    const char* firstWant;
    const char* second;
    const char* secondWant;
  };
  // The second file shows what would leak. A CR left over in the DOS case with removal would pair
  // with the leading LF and give "\nb" instead of "b". The fixed-length case ends its first file
  // at column 1; carried over, that would give "ef\ngh" instead of "efg\nh".
  const TwoFiles cases[] = {
      {Kind::kDos, kKeep, "a\r", "a\r", "\nb", "\nb"},
      {Kind::kDos, kRemove, "a\r", "a\r", "\nb", "b"},
      {Kind::kAuto, 0, "a\r", "a\n", "\nb", "\nb"},
      {Kind::kFixed, 3, "abcd", "abc\nd", "efgh", "efg\nh"},
  };
  for (const TwoFiles& c : cases) {
    SCOPED_TRACE(kindName(c.kind));
    FilterChain chain = makeChain(c.kind, "\n", c.arg);
    EXPECT_EQ(RunWhole(chain.head(), c.first), c.firstWant);
    EXPECT_EQ(RunWhole(chain.head(), c.second), c.secondWant);
    // The same chain goes on with one byte per call, where a CR is held after its call even in the
    // middle of a file.
    EXPECT_EQ(RunBytewise(chain.head(), c.first), c.firstWant);
    EXPECT_EQ(RunBytewise(chain.head(), c.second), c.secondWant);
  }
}

// Random inputs dense in CR and LF.
std::string adversarial(std::mt19937& rng) {
  static const char kAlphabet[] = {'\r', '\r', '\r', '\n', '\n', '\n', 'a', '\0', '\xff', '\t'};
  // Lengths run from 0 to 199, so there are empty inputs as well as ones long enough for the chunk
  // loops, which need 64 bytes.
  std::string s(rng() % 200, ' ');
  for (char& c : s) c = kAlphabet[rng() % sizeof kAlphabet];
  return s;
}

TEST(EolFiltersTest, BlockIndependenceOnAdversarialInput) {
  // The fixed seed makes mt19937 give the same sequence on every run, so a failure can be
  // repeated.
  std::mt19937 rng(7);
  for (Kind kind : {Kind::kUnix, Kind::kMac, Kind::kDos, Kind::kAuto, Kind::kFixed}) {
    for (const char* eol : {"\n", "\r", "\r\n", ""}) {
      // For the filters with removeBad, 1 and 5 both mean on; the fixed-length filter takes all
      // three as record lengths.
      for (int32_t arg : {0, 1, 5}) {
        FilterChain chain = makeChain(kind, eol, arg);
        for (int i = 0; i < 40; ++i) {
          const std::string input = adversarial(rng);
          SCOPED_TRACE(::testing::Message() << kindName(kind) << " arg " << arg << " input "
                                            << ::testing::PrintToString(input));
          EXPECT_TRUE(cutIndependent(chain.head(), input));
        }
      }
    }
  }
}

// Long blocks go 32 bytes at a time; one byte per call never does. A pair,
// a lone CR and a lone LF at every place around a 32-byte edge give the
// same output both ways.
TEST(EolFiltersTest, LineEndsAcrossChunkEdges) {
  for (Kind kind : {Kind::kUnix, Kind::kMac, Kind::kDos, Kind::kAuto}) {
    for (const char* eol : {"\n", "\r", "\r\n"}) {
      for (int32_t arg : {kKeep, kRemove}) {
        FilterChain chain = makeChain(kind, eol, arg);
        // The input is 111 bytes plus the shift, so a whole run always enters the chunk loop. At
        // shift 31 the first pair is split, with its CR at 31 and its LF at 32; at shift 0 the two
        // CRs in a row lie on either side of that edge. The CR at the very end is held until
        // Flush.
        for (size_t shift = 0; shift < 70; ++shift) {
          const std::string input = std::string(shift, 'a') + "\r\n" + std::string(29, 'b') + "\r\r\n\n" +
                                    std::string(31, 'c') + "\r\n\r" + std::string(40, 'd') + "\n\r";
          EXPECT_EQ(RunWhole(chain.head(), input), RunBytewise(chain.head(), input))
              << kindName(kind) << " " << ::testing::PrintToString(eol) << " arg " << arg << " shift " << shift;
        }
      }
    }
  }
}

// This holds only with removal off: each line end is replaced by itself and lone CRs and LFs are
// copied. For DOS it also needs Flush to release a last CR unchanged.
TEST(EolFiltersTest, SameConventionInAndOutLeavesFilesUnchanged) {
  std::mt19937 rng(11);
  FilterChain unixChain = makeChain(Kind::kUnix, "\n", kKeep);
  FilterChain mac = makeChain(Kind::kMac, "\r", kKeep);
  FilterChain dos = makeChain(Kind::kDos, "\r\n", kKeep);
  for (int i = 0; i < 200; ++i) {
    const std::string input = adversarial(rng);
    SCOPED_TRACE(::testing::PrintToString(input));
    EXPECT_EQ(RunBytewise(unixChain.head(), input), input);
    EXPECT_EQ(RunBytewise(mac.head(), input), input);
    EXPECT_EQ(RunBytewise(dos.head(), input), input);
    EXPECT_EQ(RunRandomCuts(dos.head(), input, static_cast<uint32_t>(i)), input);
  }
}

TEST(EolFiltersTest, AutoDetectionLeavesNoCR) {
  std::mt19937 rng(13);
  FilterChain chain = makeChain(Kind::kAuto, "\n", 0);
  for (int i = 0; i < 200; ++i) {
    const std::string input = adversarial(rng);
    // Each CR becomes an LF or merges with the LF after it, also when a cut separates the two or
    // the CR ends the file.
    EXPECT_EQ(RunRandomCuts(chain.head(), input, 99).find('\r'), std::string::npos)
        << ::testing::PrintToString(input);
  }
}

}  // namespace
}  // namespace quorvel
