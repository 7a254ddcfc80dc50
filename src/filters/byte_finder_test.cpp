#include "filters/byte_finder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace quorvel {
namespace {

// Every length and position, bytes of every value: neighbours of the bytes
// looked for (which raise false alarms in the higher lanes of a word) included.
TEST(ByteSetTest, FindsTheFirstOfTheBytesLikeALoop) {
  using Set = ByteSet<'\t', '\r', '\n'>;
  std::mt19937 rng(11);
  for (int round = 0; round < 3000; ++round) {
    std::string in(rng() % 40, '\0');
    for (char& c : in) {
      c = static_cast<char>(rng() % 4 == 0 ? "\x08\x0b\x0c\x0e\x89\x8a\t\r\n"[rng() % 9] : rng() % 256);
    }
    size_t expected = in.find_first_of("\t\r\n");
    if (expected == std::string::npos) expected = in.size();
    ASSERT_EQ(Set::find(in.data(), in.size()), expected);
    std::string out(in.size(), '?');
    ASSERT_EQ(Set::copyUntil(in.data(), in.size(), out.data()), expected);
    ASSERT_EQ(out.substr(0, expected), in.substr(0, expected));
  }
}

}  // namespace
}  // namespace quorvel
