#include "filters/byte_finder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace quorvel {
namespace {

// Every length and position, bytes of every value: neighbours of the bytes
// looked for (which raise false alarms in the higher lanes of a word) included;
// on every path this processor has, so that the 16- and 32-byte loops and the
// tails after them all meet the first hit.
TEST(ByteSetTest, FindsTheFirstOfTheBytesLikeALoop) {
  using Set = ByteSet<'\t', '\r', '\n'>;
  for (ScanPath path : {ScanPath::kPortable, ScanPath::kSse2, ScanPath::kAvx2}) {
    if (!scanPathAvailable(path)) continue;
    SCOPED_TRACE(static_cast<int>(path));
    std::mt19937 rng(11);
    for (int round = 0; round < 3000; ++round) {
      std::string in(rng() % 100, '\0');
      const auto density = 2 + rng() % 60;  // long stretches without a hit too
      for (char& c : in) {
        c = static_cast<char>(rng() % density == 0 ? "\x08\x0b\x0c\x0e\x89\x8a\t\r\n"[rng() % 9] : rng() % 256);
        if (Set::contains(c) && rng() % 2 == 0) c = 'x';
      }
      size_t expected = in.find_first_of("\t\r\n");
      if (expected == std::string::npos) expected = in.size();
      ASSERT_EQ(Set::findOn(path, in.data(), in.size()), expected);
      std::string out(in.size(), '?');
      ASSERT_EQ(Set::copyUntilOn(path, in.data(), in.size(), out.data()), expected);
      ASSERT_EQ(out.substr(0, expected), in.substr(0, expected));
    }
  }
  std::string block(100, 'a');
  block[70] = '\n';
  EXPECT_EQ(Set::find(block.data(), block.size()), 70u);
}

// The letter in either case and nothing else: the bytes that differ from it
// in bit 5 alone or in other bits only (@ ` A a, 1 Q q, C1 E1) are the traps.
TEST(ByteSetTest, FindsALetterInEitherCaseLikeALoop) {
  for (ScanPath path : {ScanPath::kPortable, ScanPath::kSse2, ScanPath::kAvx2}) {
    if (!scanPathAvailable(path)) continue;
    SCOPED_TRACE(static_cast<int>(path));
    std::mt19937 rng(5);
    for (int round = 0; round < 3000; ++round) {
      const char lower = "aqz"[round % 3];
      std::string in(rng() % 100, '\0');
      const auto density = 2 + rng() % 60;
      for (char& c : in) {
        c = static_cast<char>(rng() % density == 0 ? (rng() % 2 ? lower : lower & ~0x20) : rng() % 256);
        if (static_cast<char>(c | 0x20) == lower && rng() % 2 == 0) c = static_cast<char>(lower ^ 0x40);
      }
      size_t expected = in.find_first_of(std::string{lower, static_cast<char>(lower & ~0x20)});
      if (expected == std::string::npos) expected = in.size();
      ASSERT_EQ(findEitherCase(path, in.data(), in.size(), lower), expected) << round;
    }
  }
}

}  // namespace
}  // namespace quorvel
