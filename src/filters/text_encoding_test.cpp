/*
 * Checks the encoding chosen for short file starts, and the two scans behind that choice on their
 * own. The pairs that differ only in `whole` show that the same cut character is accepted in a
 * probe and refused in an entire file.
 */
#include "filters/text_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvel {
namespace {

TEST(TextEncodingTest, DetectsByMarkThenValidity) {
  struct Case {
    std::string start;
    bool whole;
    TextEncoding expected;
  } const cases[] = {
      {"", true, TextEncoding::Utf8},
      {"plain ASCII\r\n", true, TextEncoding::Utf8},
      {"\xEF\xBB\xBFtext", true, TextEncoding::Utf8Bom},
      {"\xFF\xFEt\0", true, TextEncoding::Utf16Le},
      {"\xFE\xFF\0t", true, TextEncoding::Utf16Be},
      {"caf\xC3\xA9 Stra\xC3\x9F" "e \xF0\x9F\x98\x80", true, TextEncoding::Utf8},
      {"caf\xE9", true, TextEncoding::EightBit},                  // Latin-1
      {"\xC0\xAF", true, TextEncoding::EightBit},                 // overlong
      {"\xED\xA0\x80", true, TextEncoding::EightBit},             // surrogate
      {"\xF4\x90\x80\x80", true, TextEncoding::EightBit},         // above U+10FFFF
      {"ok \xE2\x82", false, TextEncoding::Utf8},                 // cut by the probe's end
      {"ok \xE2\x82", true, TextEncoding::EightBit},              // cut by the file's end
      {"ok \xE2\x28", false, TextEncoding::EightBit},             // not a valid start
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DetectEncoding(c.start, c.whole), c.expected) << c.start;
  }
}

TEST(TextEncodingTest, CutTailAndValidPrefix) {
  // F0 announces four bytes and three are there, so all three are the tail.
  EXPECT_EQ(CutUtf8Tail("a\xF0\x9F\x98"), 3u);
  EXPECT_EQ(CutUtf8Tail("a\xC3"), 1u);
  EXPECT_EQ(CutUtf8Tail("a\xC3\xA9"), 0u);
  // The scan steps over the lone continuation byte and stops at the ASCII letter.
  EXPECT_EQ(CutUtf8Tail("a\x80"), 0u);
  // Two letters and a two-byte character make 4. The literal is split because \xFF would take the
  // c as a hex digit.
  EXPECT_EQ(ValidUtf8Prefix("ab\xC3\xA9\xFF" "c"), 4u);
}

}  // namespace
}  // namespace quorvel
