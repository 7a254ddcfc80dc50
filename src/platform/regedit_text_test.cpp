/*
 * Checks the hive text format in both directions: hives built in memory are written and read back,
 * and handwritten text is parsed and then queried. The round trip starts from sampleHive, whose
 * values reach the different output forms, and compares the hive as well as the text written a
 * second time. Fixed strings pin the exact output and the looser input that is accepted. Malformed
 * texts must be refused with a message that names a line.
 */
#include "platform/regedit_text.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

constexpr char kKey[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Tolvane Software\\Quorvel";

// Several values cannot use the short forms: "lines" holds line breaks, "short" is a dword of two
// bytes, and "empty" lacks even the closing NUL. The 40 bytes of "blob" are enough to wrap the hex
// list onto a second line. The value with the empty name is written as '@'.
Hive sampleHive() {
  Hive hive;
  EXPECT_TRUE(hive.setValue(kKey, "fileSpec", RegValue::String("/home/ann/*.*")).ok());
  EXPECT_TRUE(hive.setValue(kKey, "quoted", RegValue::String("say \"hi\" to C:\\dir\\")).ok());
  EXPECT_TRUE(hive.setValue(kKey, "lines", RegValue::String("one\ntwo\r\n")).ok());
  EXPECT_TRUE(hive.setValue(kKey, "recursion", RegValue::Dword(1)).ok());
  EXPECT_TRUE(hive.setValue(kKey, "masked", RegValue::Dword(0xDEADBEEF)).ok());
  EXPECT_TRUE(hive.setValue(kKey, "path", RegValue::ExpandString("%HOME%/x")).ok());
  EXPECT_TRUE(hive.setValue(kKey, "blob", RegValue{kRegBinary, std::string(40, '\x7f')}).ok());
  // The explicit length 5 keeps the embedded and trailing NULs, which a plain literal would lose
  // at the first one.
  EXPECT_TRUE(hive.setValue(kKey, "multi", RegValue{kRegMultiSz, std::string("a\0b\0\0", 5)}).ok());
  EXPECT_TRUE(hive.setValue(kKey, "short", RegValue{kRegDword, "\x01\x02"}).ok());
  EXPECT_TRUE(hive.setValue(kKey, "empty", RegValue{kRegSz, ""}).ok());
  EXPECT_TRUE(hive.setValue(kKey, "", RegValue::String("default")).ok());
  EXPECT_TRUE(hive.createKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\Empty Key").ok());
  return hive;
}

TEST(HiveText, RoundTripKeepsEveryKindOfValue) {
  Hive hive = sampleHive();
  std::string text = serializeHive(hive);
  Result<Hive> back = parseHive(text);
  ASSERT_TRUE(back.ok()) << back.status().message() << "\n" << text;
  EXPECT_EQ(back.value(), hive);
  // Comparing the text as well shows that writing is stable after one trip.
  EXPECT_EQ(serializeHive(back.value()), text);
}

// Setting a value in A also creates its parent, so the parent gets a line of its own. Values
// appear in the order they were set; 42 becomes 0000002a, and the expandable "A" becomes its byte
// 41 plus the NUL.
TEST(HiveText, WritesTheRegedit4Forms) {
  Hive hive;
  hive.setValue("HKEY_LOCAL_MACHINE\\A", "s", RegValue::String("a\"b\\c"));
  hive.setValue("HKEY_LOCAL_MACHINE\\A", "n", RegValue::Dword(42));
  hive.setValue("HKEY_LOCAL_MACHINE\\A", "e", RegValue::ExpandString("A"));
  hive.setValue("HKEY_LOCAL_MACHINE\\A", "", RegValue{kRegBinary, "\x01\xff"});
  EXPECT_EQ(serializeHive(hive),
            "REGEDIT4\n\n[HKEY_LOCAL_MACHINE]\n\n[HKEY_LOCAL_MACHINE\\A]\n"
            "\"s\"=\"a\\\"b\\\\c\"\n\"n\"=dword:0000002a\n\"e\"=hex(2):41,00\n@=hex:01,ff\n");
}

TEST(HiveText, ReadsWhatOtherToolsWrite) {
  const std::string text =
      "\xef\xbb\xbfREGEDIT4\r\n"  // a byte-order mark is not the header
      "";
  EXPECT_FALSE(parseHive(text).ok());

  // The header may follow blank lines and have blanks around it, and blanks around '=' are
  // skipped.
  Result<Hive> parsed = parseHive(
      "\r\n  REGEDIT4  \r\n"
      "; a comment\r\n"
      "[HKEY_LOCAL_MACHINE\\Soft]\r\n"
      "\"Name\" = \"Text\"\r\n"
      "\"num\"=DWORD:FF\r\n"
      "\"list\"=hex(7):61,00,\\\r\n"
      "    62,00,00,00\r\n"
      "\"gone\"=\"x\"\r\n"
      "\"gone\"=-\r\n"
      "\"odd\"=\"C:\\dir\"\r\n"
      "[hkey_local_machine\\soft\\Sub]\r\n"
      "[HKEY_LOCAL_MACHINE\\Other]\r\n"
      "[-HKEY_LOCAL_MACHINE\\Other]\r\n");
  ASSERT_TRUE(parsed.ok()) << parsed.status().message();
  const Hive& hive = parsed.value();
  EXPECT_EQ(*hive.findValue("HKEY_LOCAL_MACHINE\\SOFT", "name"), RegValue::String("Text"));
  EXPECT_EQ(*hive.findValue("HKEY_LOCAL_MACHINE\\Soft", "num"), RegValue::Dword(255));
  // Two bytes before the continuation and four after it make six.
  EXPECT_EQ(*hive.findValue("HKEY_LOCAL_MACHINE\\Soft", "list"), (RegValue{kRegMultiSz, std::string("a\0b\0\0\0", 6)}));
  EXPECT_EQ(hive.findValue("HKEY_LOCAL_MACHINE\\Soft", "gone"), nullptr);
  EXPECT_EQ(*hive.findValue("HKEY_LOCAL_MACHINE\\Soft", "odd"), RegValue::String("C:\\dir"));
  ASSERT_NE(hive.findKey("HKEY_LOCAL_MACHINE\\Soft\\Sub"), nullptr);
  EXPECT_EQ(hive.findKey("HKEY_LOCAL_MACHINE\\Soft")->name, "Soft");  // first spelling kept
  EXPECT_FALSE(hive.keyExists("HKEY_LOCAL_MACHINE\\Other"));
}

TEST(HiveText, BlankTextIsAnEmptyHive) {
  for (const char* text : {"", "\n\n", "  \r\n"}) {
    Result<Hive> parsed = parseHive(text);
    ASSERT_TRUE(parsed.ok()) << text;
    EXPECT_TRUE(parsed.value().empty());
  }
}

// Among these are nine dword digits, where eight is the limit, and a path with an empty name
// between two separators.
TEST(HiveText, RejectsMalformedLines) {
  const char* bad[] = {
      "junk\n",
      "REGEDIT4\n\"v\"=\"outside a key\"\n",
      "REGEDIT4\n[A\n",
      "REGEDIT4\n[]\n",
      "REGEDIT4\n[A\\\\B]\n",
      "REGEDIT4\n[A]\n\"v\"=\"unterminated\n",
      "REGEDIT4\n[A]\n\"v\"=dword:123456789\n",
      "REGEDIT4\n[A]\n\"v\"=dword:xyz\n",
      "REGEDIT4\n[A]\n\"v\"=hex:01,\n",
      "REGEDIT4\n[A]\n\"v\"=hex:01,\\\n",
      "REGEDIT4\n[A]\n\"v\"=hex(zz):01\n",
      "REGEDIT4\n[A]\n\"v\"=\"x\" trailing\n",
      "REGEDIT4\n[A]\nnot a value\n",
  };
  for (const char* text : bad) {
    Result<Hive> parsed = parseHive(text);
    EXPECT_FALSE(parsed.ok()) << text;
    EXPECT_NE(parsed.status().message().find("line "), std::string::npos) << parsed.status().message();
  }
}

TEST(HiveText, ParseErrorsAreInvalidInput) {
  Result<Hive> parsed = parseHive("REGEDIT4\n[A]\n\"v\"=dword:xyz\n");
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.status().code(), Status::kInvalid);
  EXPECT_EQ(parsed.status().message(), "line 3: a dword needs 1 to 8 hex digits");
}

}  // namespace
}  // namespace quorvel
