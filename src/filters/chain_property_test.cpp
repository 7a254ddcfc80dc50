// Block independence: whatever filters a chain holds, feeding a file whole,
// one byte per call or in random cuts gives the same bytes. The job feeds
// files in blocks and relies on this.
#include <gtest/gtest.h>

#include <string>

#include "filters/cut_check_testutil.h"
#include "filters/filter_testutil.h"
#include "filters/random_chain_testutil.h"

namespace quorvel::testing {
namespace {

::testing::AssertionResult sameForEveryCut(TFilter* head, const std::string& input,
                                           const std::string& chain, uint32_t seed) {
  const std::string whole = RunWhole(head, input);
  const std::string bytewise = RunBytewise(head, input);
  const std::string cut = RunRandomCuts(head, input, seed);
  if (whole == bytewise && whole == cut) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "chain: " << chain << "\ninput:    \"" << printable(input) << "\"\nwhole:    \""
         << printable(whole) << "\"\nbytewise: \"" << printable(bytewise) << "\"\ncuts:     \""
         << printable(cut) << "\" (seed " << seed << ")";
}

std::string randomInput(ChoiceSource& c) {
  size_t length = c.below(4) == 0 ? c.below(8) : c.below(256) + c.below(256);
  if (c.below(4) != 0) return adversarialText(c, length);
  std::string s;
  for (size_t i = 0; i < length; ++i) s.push_back(static_cast<char>(c.below(256)));
  return s;
}

TEST(ChainPropertyTest, EveryFilterIsBlockIndependent) {
  RandomChoices c(20261222);
  for (int s = 0; s < kStepCount; ++s) {
    Step step = static_cast<Step>(s);
    for (int which = 0; which < classCount(step); ++which) {
      for (int args = 0; args < 10; ++args) {
        FilterChain chain;
        std::string description;
        addFilter(chain, step, which, c, &description);
        for (int i = 0; i < 15; ++i) {
          ASSERT_TRUE(sameForEveryCut(chain.head(), randomInput(c), description, c.below(256)));
        }
      }
    }
  }
}

TEST(ChainPropertyTest, RandomChainsInAssemblyOrderAreBlockIndependent) {
  RandomChoices c(7);
  for (int n = 0; n < 600; ++n) {
    FilterChain chain;
    std::string description;
    addRandomChain(chain, c, &description);
    if (chain.empty()) continue;
    for (int i = 0; i < 4; ++i) {
      ASSERT_TRUE(sameForEveryCut(chain.head(), randomInput(c), description, c.below(256)));
    }
  }
}

TEST(ChainPropertyTest, FullChainIsBlockIndependent) {
  RandomChoices c(99);
  for (bool both_ebcdic : {false, true}) {
    FilterChain chain;
    addFullChain(chain, CaseMapping::ForCharset("ISO-8859-1"), both_ebcdic);
    for (int i = 0; i < 40; ++i) {
      ASSERT_TRUE(sameForEveryCut(chain.head(), randomInput(c), "full chain", c.below(256)));
    }
  }
}

}  // namespace
}  // namespace quorvel::testing
