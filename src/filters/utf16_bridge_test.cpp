#include "filters/utf16_bridge.h"

#include <gtest/gtest.h>

#include <string>

#include "filters/cut_check_testutil.h"
#include "filters/eol_filters.h"
#include "filters/utf8_case_filters.h"

namespace quorvel::testing {
namespace {

// Line ends and case conversion between the two ends: UTF-16 files keep
// their encoding and mark, any other file passes unchanged.
TEST(Utf16BridgeTest, FiltersSeeUtf16AsUtf8) {
  auto found = std::make_shared<Utf16Found>();
  FilterChain chain;
  chain.Add<Utf16Bridge>(Utf16Bridge::End::Tail, found);
  chain.Add<TAutoConversion>("\n");
  chain.Add<Utf8CaseFilter>(Utf8CaseMode::Upper);
  chain.Add<Utf16Bridge>(Utf16Bridge::End::Head, found);
  const struct {
    std::string input;
    std::string expected;
  } rows[] = {
      {std::string("\xff\xfe"
                   "a\0\xdf\0\r\0\n\0",
                   10),
       std::string("\xff\xfe"
                   "A\0S\0S\0\n\0",
                   10)},
      {std::string("\xfe\xff\0a\0\r\0\n\x04\x30", 10), std::string("\xfe\xff\0A\0\n\x04\x10", 8)},
      {"plain\r\n", "PLAIN\n"},
      {"\xff\xfe", "\xff\xfe"},  // the mark alone stays
      {"\xef\xbb\xbf"
       "a\xc3\x9f\r\n",
       "\xef\xbb\xbf"
       "ASS\n"},  // UTF-8's mark is hidden and written again
      {"\xef\xbb\xbf", "\xef\xbb\xbf"},
      {"\xef\xbb", "\xef\xbb"},
      // UTF-32LE's mark begins as UTF-16LE's: such a file passes as bytes.
      {std::string("\xff\xfe\0\0h\0\0\0", 8), std::string("\xff\xfe\0\0H\0\0\0", 8)},
      {"\xff", "\xff"},
      {"", ""},
  };
  for (const auto& row : rows) {
    EXPECT_TRUE(givesAllWays(chain.head(), row.input, row.expected)) << printable(row.input);
  }
}

TEST(Utf16BridgeTest, InvalidUtf16FailsWithItsPosition) {
  auto found = std::make_shared<Utf16Found>();
  FilterChain chain;
  chain.Add<Utf16Bridge>(Utf16Bridge::End::Tail, found);
  auto* head = chain.Add<Utf16Bridge>(Utf16Bridge::End::Head, found);
  MemoryOutput out;
  TFileOutput sink(&out);
  ChainTail(head)->Next = &sink;
  head->Reset();
  sink.Stream = &out;
  const std::string lone(std::string("\xff\xfe" "a\0\x00\xd8" "b\0", 8));  // a lone high surrogate
  EXPECT_FALSE(head->Process(lone) && head->Flush());
  EXPECT_EQ(head->failure(), "invalid UTF-16LE at byte 4");
  ChainTail(head)->Next = nullptr;
}

}  // namespace
}  // namespace quorvel::testing
