#include "filters/pc_code_pages.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

CodePageFixes fixesOf(const char* name) {
  UErrorCode err = U_ZERO_ERROR;
  UConverter* c = ucnv_open(name, &err);
  EXPECT_TRUE(U_SUCCESS(err)) << name;
  CodePageFixes fixes = CodePageFixes::of(c);
  ucnv_close(c);
  return fixes;
}

// Only the PC's tables are corrected, each where it differs.
TEST(CodePageFixesTest, OnlyThePcTablesAreCorrected) {
  for (const char* name : {"windows-1252", "ISO-8859-1", "UTF-8", "UTF-16LE", "ibm-037"}) {
    EXPECT_FALSE(fixesOf(name).any()) << name;
  }
  const CodePageFixes cp437 = fixesOf("CP437");
  EXPECT_EQ(cp437.onRead(u'\x1C'), u'\x1A');
  EXPECT_EQ(cp437.onRead(u'\x7F'), u'\x1C');
  EXPECT_EQ(cp437.onRead(u'\x1A'), u'\x7F');
  EXPECT_EQ(cp437.onRead(u'\u03BC'), u'\u00B5');
  EXPECT_EQ(cp437.onWrite(u'\x1A'), u'\x1C');
  EXPECT_EQ(cp437.onWrite(u'a'), u'a');
  // 850 has the micro sign where the others have it already.
  EXPECT_EQ(fixesOf("CP850").onRead(u'\u03BC'), u'\u03BC');
  EXPECT_TRUE(fixesOf("CP852").any());
}

// Windows' names mean Windows' tables; others pass as they are.
TEST(CodePageFixesTest, WindowsCodePageNames) {
  EXPECT_EQ(windowsCodePageName("CP949"), "windows-949");
  EXPECT_EQ(windowsCodePageName("cp_950"), "windows-950");
  EXPECT_EQ(windowsCodePageName("Cp 874"), "windows-874");
  EXPECT_EQ(windowsCodePageName("ibm-949"), "ibm-949");
  EXPECT_EQ(windowsCodePageName("CP437"), "CP437");
}

}  // namespace
}  // namespace quorvel
