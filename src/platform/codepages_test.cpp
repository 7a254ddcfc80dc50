#include "platform/codepages.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <optional>
#include <ostream>
#include <string>

namespace quorvel {
namespace {

// One byte converted by the C library's iconv, or nothing when the target
// page has no such character (or the source page does not define the byte).
class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Iconv() {
    if (ok()) iconv_close(cd_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  std::optional<unsigned char> Convert(unsigned char byte) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char in[1] = {static_cast<char>(byte)};
    char out[8];
    char* inp = in;
    char* outp = out;
    size_t inleft = 1;
    size_t outleft = sizeof out;
    if (iconv(cd_, &inp, &inleft, &outp, &outleft) == static_cast<size_t>(-1)) return std::nullopt;
    if (sizeof out - outleft != 1) return std::nullopt;
    return static_cast<unsigned char>(out[0]);
  }

 private:
  iconv_t cd_;
};

struct Direction {
  const char* to;
  const char* from;
  const std::array<unsigned char, 256>* table;
};

void PrintTo(const Direction& d, std::ostream* os) { *os << d.from << " to " << d.to; }

std::string DirectionName(const ::testing::TestParamInfo<Direction>& param) {
  return param.index == 0 ? "AnsiToOem" : "OemToAnsi";
}

class CodePageIconvTest : public ::testing::TestWithParam<Direction> {};

TEST_P(CodePageIconvTest, EveryCharacterBothPagesHaveMapsExactly) {
  const Direction& d = GetParam();
  Iconv cv(d.to, d.from);
  ASSERT_TRUE(cv.ok()) << "iconv lacks " << d.from << " -> " << d.to;
  int exact = 0;
  for (int b = 0; b < 256; ++b) {
    std::optional<unsigned char> want = cv.Convert(static_cast<unsigned char>(b));
    if (!want) continue;
    ++exact;
    EXPECT_EQ((*d.table)[b], *want) << std::hex << "byte 0x" << b;
  }
  // ASCII plus the Latin-1 letters and signs the two pages share.
  EXPECT_GE(exact, 128 + 40);
}

// The documented look-alikes never turn text into control bytes: what the
// other page lacks lands on a printable byte, so line ends, tabs and NUL
// stay where they were and nowhere else appear.
TEST_P(CodePageIconvTest, CharactersThePageLacksBecomePrintable) {
  const Direction& d = GetParam();
  Iconv cv(d.to, d.from);
  ASSERT_TRUE(cv.ok());
  for (int b = 0x80; b < 256; ++b) {
    if (cv.Convert(static_cast<unsigned char>(b))) continue;
    EXPECT_GE((*d.table)[b], 0x20) << std::hex << "byte 0x" << b;
    EXPECT_NE((*d.table)[b], 0x7F) << std::hex << "byte 0x" << b;
  }
}

INSTANTIATE_TEST_SUITE_P(Both, CodePageIconvTest,
                         ::testing::Values(Direction{"CP437", "CP1252", &AnsiToOem},
                                           Direction{"CP1252", "CP437", &OemToAnsi}),
                         DirectionName);

TEST(CodePageTest, LookAlikes) {
  struct Case {
    unsigned char in;
    char want;
  };
  // Windows-1252 to 437.
  for (Case c : {Case{0xC0, 'A'}, Case{0x93, '"'}, Case{0x92, '\''}, Case{0x97, '-'},
                 Case{0x80, 'E'}, Case{0x81, '?'}, Case{0xA7, '?'}}) {
    EXPECT_EQ(AnsiToOem[c.in], static_cast<unsigned char>(c.want)) << std::hex << +c.in;
  }
  // 437 to Windows-1252: the box of drawing translation.
  for (Case c : {Case{0xC9, '+'}, Case{0xCD, '-'}, Case{0xBA, '|'}, Case{0xB0, '.'},
                 Case{0xDB, 'X'}, Case{0xE3, 'p'}}) {
    EXPECT_EQ(OemToAnsi[c.in], static_cast<unsigned char>(c.want)) << std::hex << +c.in;
  }
}

TEST(CodePageTest, KeepsLengthAndNul) {
  const std::string ansi("caf\xe9\0\x93x\x94", 8);
  std::string oem(ansi.size(), '\x55');
  CharToOem(ansi, oem.data());
  EXPECT_EQ(oem, std::string("caf\x82\0\"x\"", 8));
  std::string back(oem.size(), '\x55');
  OemToChar(oem, back.data());
  EXPECT_EQ(back, std::string("caf\xe9\0\"x\"", 8));
}

}  // namespace
}  // namespace quorvel
