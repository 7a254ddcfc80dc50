// Checks that a filter's output does not depend on how its input is cut into
// Process calls, and random inputs dense in the bytes that filters react to.
#ifndef QUORVEL_FILTERS_CUT_CHECK_TESTUTIL_H_
#define QUORVEL_FILTERS_CUT_CHECK_TESTUTIL_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "filters/filter.h"

namespace quorvel::testing {

/// CR, LF, blanks, TAB, "<", ">", BS, ESC, "[", "m", digits and ";" of
/// colour codes, a few letters in both cases, and a byte above 127.
inline constexpr std::string_view kAdversarialBytes =
    "\r\n \t<>\b\x1b[m0;1abcABCx\xe9";

/// `size` bytes drawn from `alphabet` with a generator seeded by `seed`.
std::string randomText(uint32_t seed, size_t size, std::string_view alphabet = kAdversarialBytes);

/// Runs `input` through the chain whole, one byte per call and in a few
/// random cuts; succeeds when every run yields `expected`.
::testing::AssertionResult givesAllWays(TFilter* head, std::string_view input,
                                        std::string_view expected);

/// As givesAllWays, with the whole-input run as the expected output.
::testing::AssertionResult cutIndependent(TFilter* head, std::string_view input);

/// Bytes with control characters and bytes above 127 shown as \xNN.
std::string printable(std::string_view bytes);

/// An input and the output a filter must give for it.
struct TextCase {
  std::string input;
  std::string expected;
};

/// Checks every case through a chain of one filter T made with `args`,
/// whole, bytewise and in random cuts.
template <class T, class... Args>
void expectCases(const std::vector<TextCase>& cases, Args... args) {
  FilterChain chain;
  chain.Add<T>(args...);
  for (const TextCase& c : cases) EXPECT_TRUE(givesAllWays(chain.head(), c.input, c.expected)) << printable(c.input);
}

/// Counts the Process calls that reach it and passes everything on.
class CallCounter : public TFilter {
 public:
  explicit CallCounter(TFilter* next) : TFilter(next) {}
  bool Process(std::string_view text) override {
    ++calls;
    return TFilter::Process(text);
  }
  int calls = 0;
};

}  // namespace quorvel::testing

#endif  // QUORVEL_FILTERS_CUT_CHECK_TESTUTIL_H_
