/*
 * Feeds one input to a filter chain in differently cut pieces and compares each output with the
 * expected text, so that state lost at a block edge shows up. The first mismatch ends the check
 * and is reported with both texts made printable.
 */
#include "filters/cut_check_testutil.h"

#include <cstdio>
#include <random>

#include "filters/filter_testutil.h"

namespace quorvel::testing {

std::string randomText(uint32_t seed, size_t size, std::string_view alphabet) {
  std::mt19937 rng(seed);
  std::string text(size, '\0');
  // The alphabet must not be empty, as its size is the divisor.
  for (char& c : text) c = alphabet[rng() % alphabet.size()];
  return text;
}

std::string printable(std::string_view bytes) {
  std::string shown;
  for (char c : bytes) {
    // Where char is signed, E9 (hex) would be negative and print as ffffffe9.
    unsigned char u = static_cast<unsigned char>(c);
    // A backslash is escaped too, so a shown \x0d can only be a real CR.
    if (u >= 32 && u < 127 && c != '\\') {
      shown.push_back(c);
    } else {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02x", u);
      shown += code;
    }
  }
  return shown;
}

::testing::AssertionResult givesAllWays(TFilter* head, std::string_view input,
                                        std::string_view expected) {
  auto check = [&](const char* how, const std::string& got) -> ::testing::AssertionResult {
    if (got == expected) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "input \"" << printable(input) << "\" fed " << how << " gave \"" << printable(got)
           << "\", expected \"" << printable(expected) << "\"";
  };
  if (auto r = check("whole", RunWhole(head, input)); !r) return r;
  if (auto r = check("byte by byte", RunBytewise(head, input)); !r) return r;
  for (uint32_t seed = 1; seed <= 3; ++seed) {
    if (auto r = check("in random cuts", RunRandomCuts(head, input, seed)); !r) return r;
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult cutIndependent(TFilter* head, std::string_view input) {
  return givesAllWays(head, input, RunWhole(head, input));
}

}  // namespace quorvel::testing
