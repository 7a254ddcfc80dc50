#include "job/same_text_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvel {
namespace {

// Input and output in pieces, as a chain that holds some bytes back gives
// them: the output is passed on whole, and `same` says whether it is the input.
TEST(SameTextCheckTest, TellsWhetherTheOutputIsTheInput) {
  const struct {
    const char* name;
    std::vector<std::string> in, out;  // in[i] is told, then out[i] written
    bool same;
  } cases[] = {
      {"one piece", {"abc"}, {"abc"}, true},
      {"held back, then flushed", {"ab", "cd", ""}, {"a", "bc", "d"}, true},
      {"empty file", {""}, {""}, true},
      {"a byte changed", {"abc"}, {"abd"}, false},
      {"shorter", {"abc", ""}, {"ab", ""}, false},
      {"longer", {"abc"}, {"abcd"}, false},
      {"changed and then the same length", {"ab", "cd"}, {"xb", "cd"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryOutput next;
    SameTextCheck check(&next);
    std::string written;
    for (size_t i = 0; i < c.in.size(); ++i) {
      check.input(c.in[i]);
      EXPECT_EQ(check.Write(c.out[i].data(), c.out[i].size()), c.out[i].size());
      written += c.out[i];
    }
    EXPECT_EQ(next.data(), written);
    EXPECT_EQ(check.same(), c.same);
  }
}

// Past the bound of held input the answer is "changed", and nothing more is held.
TEST(SameTextCheckTest, HoldsNoMoreThanItsBound) {
  MemoryOutput next;
  SameTextCheck check(&next, 8);
  check.input("12345");
  check.Write("123", 3);
  check.input("6789");  // 2 + 4 held: within the bound
  check.Write("456789", 6);
  EXPECT_TRUE(check.same());
  check.input("abcdefghi");  // 9 held, none passed over
  check.Write("abcdefghi", 9);
  EXPECT_FALSE(check.same());
  EXPECT_EQ(next.data(), "123456789abcdefghi");
}

}  // namespace
}  // namespace quorvel
