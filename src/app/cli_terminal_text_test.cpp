#include "app/cli_terminal_text.h"

#include <gtest/gtest.h>

namespace quorvel::cli {
namespace {

TEST(TerminalTextTest, ControlBytesAreShownEscaped) {
  const struct {
    std::string text, shown;
  } cases[] = {
      {"/home/u/plain name.txt", "/home/u/plain name.txt"},
      {"a\x1b[31mred\x1b[0m.txt", "a\\e[31mred\\e[0m.txt"},  // colour sequences never reach the terminal
      {"tab\there\rover\bback\a", "tab\\there\\rover\\bback\\a"},
      {"a\nb", "a\\nb"},  // a lone LF is part of the name
      {std::string("nul\0one\x01\x1f\x7f", 10), "nul\\x00one\\x01\\x1f\\x7f"},
      {"back\\slash \\e", "back\\\\slash \\\\e"},  // doubled: "\e" above cannot be a name's
      {"/x/a.txt\r\n\r\nProcess this file?", "/x/a.txt\n\nProcess this file?"},
      {"\xc2\x9b"
       "2J \xc2\x85 \xc2\xa0 \xc3\xa9 \xff",
       "\\u009b2J \\u0085 \xc2\xa0 \xc3\xa9 \xff"},
      // A C1 control as one byte (an 8-bit terminal's CSI), and the controls
      // of text direction: "evil\u202Etxt.exe" would show as "evilexe.txt".
      {"\x9b"
       "2J \x85 \xe9t\xe9 \xa0",
       "\\x9b2J \\x85 \xe9t\xe9 \xa0"},
      {"evil\u202etxt.exe \u2066x\u2069 \u20ac \U0001F600", "evil\\u202etxt.exe \\u2066x\\u2069 \u20ac \U0001F600"},
      {"end\r", "end\\r"},
  };
  for (const auto& c : cases) EXPECT_EQ(terminalText(c.text), c.shown) << c.text;
}

TEST(TerminalTextTest, WithoutCarriageReturnsKeepsEveryOtherByte) {
  EXPECT_EQ(withoutCarriageReturns("a\r\n\x1b\rb\n"), "a\n\x1b" "b\n");
}

}  // namespace
}  // namespace quorvel::cli
