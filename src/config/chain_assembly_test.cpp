#include "config/chain_assembly.h"

#include <gtest/gtest.h>

#include "filters/charset_filters.h"
#include "filters/cut_check_testutil.h"
#include "filters/filter_testutil.h"
#include "filters/utf16_bridge.h"

namespace quorvel {
namespace {

// Settings with nothing chosen, so each case switches on only what it tests.
ConversionSettings Nothing() {
  ConversionSettings s;
  s.enableEOL = false;
  s.testMode = false;
  return s;
}

std::string Convert(const ConversionSettings& s, std::string_view input) {
  FilterChain chain = create_filters(s);
  EXPECT_NE(chain.head(), nullptr);
  return chain.head() ? testing::RunWhole(chain.head(), input) : std::string();
}

TEST(ChainAssemblyTest, StartValuesYieldNoFilter) {
  EXPECT_EQ(create_filters(ConversionSettings{}).head(), nullptr);
  ConversionSettings s = Nothing();
  s.searchEnable = true;  // with an empty search text
  EXPECT_EQ(create_filters(s).head(), nullptr);
  s.enableEOL = true;
  s.convertFrom = ConvertFrom::NoChoice;
  EXPECT_EQ(create_filters(s).head(), nullptr);
}

TEST(ChainAssemblyTest, OutputLineEnds) {
  EXPECT_EQ(outputEOLFor(ConvertTo::Unix), "\n");
  EXPECT_EQ(outputEOLFor(ConvertTo::Macintosh), "\r");
  EXPECT_EQ(outputEOLFor(ConvertTo::DOS), "\r\n");
  EXPECT_EQ(outputEOLFor(ConvertTo::None), "");
  EXPECT_EQ(outputEOLFor(ConvertTo::NoChoice), "");
}

struct OrderCase {
  const char* name;
  void (*set)(ConversionSettings&);
  const char* input;
  const char* expected;
};

class ChainOrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(ChainOrderTest, OutputBytes) {
  ConversionSettings s = Nothing();
  GetParam().set(s);
  EXPECT_EQ(Convert(s, GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, ChainOrderTest,
    ::testing::Values(
        OrderCase{"UnixToNone",
                  [](ConversionSettings& s) {
                    s.enableEOL = true;
                    s.convertFrom = ConvertFrom::Unix;
                    s.convertTo = ConvertTo::None;
                  },
                  "a\nb\n", "ab"},
        OrderCase{"NoOutputChoiceIsNone",
                  [](ConversionSettings& s) {
                    s.enableEOL = true;
                    s.convertFrom = ConvertFrom::DOS;
                    s.convertTo = ConvertTo::NoChoice;
                  },
                  "a\r\nb", "ab"},
        // The prefix is added first, so the line's own blanks stay.
        OrderCase{"PrefixBeforeLeadingBlanks",
                  [](ConversionSettings& s) {
                    s.linePrefix = "> ";
                    s.removeSOLblanks = true;
                  },
                  "  a\n", ">   a\n"},
        OrderCase{"BlankPrefixRemovedAgain",
                  [](ConversionSettings& s) {
                    s.linePrefix = "  ";
                    s.removeSOLblanks = true;
                  },
                  "a\n b\n", "a\nb\n"},
        OrderCase{"PrefixKeepsEmptyLines",
                  [](ConversionSettings& s) {
                    s.linePrefix = "> ";
                    s.removeBlankLines = true;
                  },
                  "a\n\nb", "> a\n> \n> b"},
        // The replacement passes the case filter after it was inserted.
        OrderCase{"CaseAfterReplace",
                  [](ConversionSettings& s) {
                    s.caseConvert = CaseConvert::Upper;
                    s.searchEnable = true;
                    s.searchString = "cat";
                    s.replaceString = "dog";
                  },
                  "a cat", "A DOG"},
        // Drawing turns ESC into "<" before colour removal sees it.
        OrderCase{"DrawingBeforeColourRemoval",
                  [](ConversionSettings& s) {
                    s.drawing = true;
                    s.removeANSI = true;
                    s.removeHTML = true;
                  },
                  "\x1b[1mx", "<[1mx"},
        // Sequences go first, so that a cleared line is a lone CR and text;
        // trailing blanks go after the CR applied.
        OrderCase{"TerminalSequencesThenCarriageReturns",
                  [](ConversionSettings& s) {
                    s.removeTerminal = true;
                    s.applyCR = true;
                    s.removeEOLblanks = true;
                  },
                  "10%\r\x1b[K50%  \x1b]0;t\x07\n", "50%\n"},
        // The input's lone CRs apply before the line ends are converted: a
        // lone CR turned line end by automatic detection, or a Macintosh
        // line end written, is not applied.
        OrderCase{"CarriageReturnsBeforeLineEnds",
                  [](ConversionSettings& s) {
                    s.applyCR = true;
                    s.enableEOL = true;
                    s.convertFrom = ConvertFrom::AutoDetect;
                    s.convertTo = ConvertTo::Macintosh;
                  },
                  "10%\r100%\nline2\r\nline3\n", "100%\rline2\rline3\r"},
        OrderCase{"TabsThenCase",
                  [](ConversionSettings& s) {
                    s.tabsToSpaces = true;
                    s.spacesPerTab = 4;
                    s.caseConvert = CaseConvert::Lower;
                  },
                  "A\tB", "a   b"}),
    [](const ::testing::TestParamInfo<OrderCase>& param_info) { return param_info.param.name; });

// The stored character sets: the filters see UTF-8 in between.
struct StoredCharsetCase {
  const char* name;
  const char* from;
  const char* to;
  const char* bom;
  std::string input;
  std::string output;
};

class StoredCharsetTest : public ::testing::TestWithParam<StoredCharsetCase> {};

TEST_P(StoredCharsetTest, ConvertsAroundTheFilters) {
  const StoredCharsetCase& c = GetParam();
  ConversionSettings s = Nothing();
  s.caseConvert = CaseConvert::Upper;
  s.fromCharset = c.from;
  s.toCharset = c.to;
  s.bom = c.bom;
  EXPECT_EQ(Convert(s, c.input), c.output);
}

INSTANTIATE_TEST_SUITE_P(
    ChainAssemblyTest, StoredCharsetTest,
    ::testing::Values(StoredCharsetCase{"Windows1252ToUtf8", "windows-1252", "UTF-8", "", "caf\xE9", "CAF\xC3\x89"},
                      // No target: written back in the source's set.
                      StoredCharsetCase{"BackToTheSource", "windows-1252", "", "", "caf\xE9", "CAF\xC9"},
                      StoredCharsetCase{"Utf8ToLatin1", "UTF-8", "ISO-8859-1", "", "\xC3\xA9", "\xC9"},
                      StoredCharsetCase{"AutoKeepsUtf16", "auto", "", "", std::string("\xFF\xFE" "a\0", 4),
                                        std::string("\xFF\xFE" "A\0", 4)},
                      StoredCharsetCase{"BomRemoved", "UTF-8", "", "remove", "\xEF\xBB\xBF" "a", "A"},
                      StoredCharsetCase{"BomAdded", "UTF-8", "", "add", "a", "\xEF\xBB\xBF" "A"}),
    [](const ::testing::TestParamInfo<StoredCharsetCase>& param_info) { return param_info.param.name; });

// With a character set conversion too, the filters do not see the mark: it
// stays first, by the rule asked for.
TEST(ChainAssemblyTest, TheMarkStaysFirstAroundACharsetConversion) {
  ConversionSettings s = Nothing();
  s.linePrefix = "> ";
  const std::string markedUtf8 = "\xef\xbb\xbf" + std::string("a\n");
  struct Row {
    const char* from;
    const char* to;
    BomPolicy bom;
    std::string input, expected;
  } const rows[] = {
      {"UTF-8", "UTF-8", BomPolicy::Keep, markedUtf8, "\xef\xbb\xbf> a\n"},
      {"UTF-8", "UTF-8", BomPolicy::Remove, markedUtf8, "> a\n"},
      {"UTF-8", "UTF-8", BomPolicy::Add, markedUtf8, "\xef\xbb\xbf> a\n"},
      {"UTF-8", "ISO-8859-1", BomPolicy::Keep, markedUtf8, "> a\n"},
      {"UTF-16LE", "UTF-8", BomPolicy::Keep,
       std::string("\xff\xfe"
                   "a\0\n\0",
                   6),
       "\xef\xbb\xbf> a\n"},
      {"UTF-16", "UTF-16", BomPolicy::Keep,
       std::string("\xff\xfe"
                   "a\0\n\0",
                   6),
       std::string("\xff\xfe>\0 \0a\0\n\0", 10)},
  };
  for (const Row& row : rows) {
    CharsetConversionOptions charset;
    charset.from = row.from;
    charset.to = row.to;
    charset.toNamed = true;
    charset.bom = row.bom;
    FilterChain chain = create_filters(s, {}, charset);
    EXPECT_EQ(testing::RunWhole(chain.head(), row.input), row.expected) << row.from << " " << row.to;
  }
}

// A failure tells where it is in the file when the conversion reads the
// file itself; after other filters, in the text they gave, and says so.
TEST(ChainAssemblyTest, ACharsetFailureTellsWhereItIs) {
  CharsetConversionOptions charset;
  charset.from = "windows-1252";
  charset.to = "ISO-8859-1";
  charset.toNamed = true;
  ConversionSettings s = Nothing();
  const std::string text = "\xe9\xe9\x80";  // two e acute, then the euro sign Latin-1 lacks
  for (bool eol : {false, true}) {
    s.enableEOL = eol;
    s.convertTo = ConvertTo::DOS;
    FilterChain chain = create_filters(s, {}, charset);
    ASSERT_NE(chain.head(), nullptr);
    testing::RunWhole(chain.head(), text);
    EXPECT_EQ(chainFailure(chain.head()), eol ? "U+20AC has no form in ISO-8859-1 (at byte 4 of the converted text)"
                                              : "U+20AC has no form in ISO-8859-1 (at byte 2)");
  }
}

TEST(ChainAssemblyTest, StoredCharsetIsUsedOnlyWhenSetAndKnown) {
  ConversionSettings s = Nothing();
  EXPECT_FALSE(storedCharset(s));
  s.toCharset = "UTF-16LE";  // with no source: no conversion
  s.bom = "add";
  EXPECT_FALSE(storedCharset(s));
  EXPECT_EQ(create_filters(s).head(), nullptr);
  s.fromCharset = "no-such-set";
  EXPECT_FALSE(storedCharset(s));
  s.fromCharset = "windows-1252";
  s.toCharset = "auto";  // only a source is found by its byte order mark
  EXPECT_FALSE(storedCharset(s));
  s.toCharset = "UTF-16LE";
  ASSERT_TRUE(storedCharset(s));
  EXPECT_EQ(storedCharset(s)->bom, BomPolicy::Add);
  // A conversion alone is a filter to run.
  EXPECT_NE(create_filters(s).head(), nullptr);
}

TEST(ChainAssemblyTest, EbcdicHeadMeansOtherFiltersSeeAscii) {
  ConversionSettings s = Nothing();
  s.representation = Representation::EbcdicToAscii;
  s.caseConvert = CaseConvert::Upper;
  s.enableEOL = true;
  s.convertFrom = ConvertFrom::Unix;
  s.convertTo = ConvertTo::DOS;
  // "ab" LF in EBCDIC: 81 82 25.
  EXPECT_EQ(Convert(s, "\x81\x82\x25"), "AB\r\n");
}

TEST(ChainAssemblyTest, AsciiToEbcdicIsLast) {
  ConversionSettings s = Nothing();
  s.representation = Representation::AsciiToEbcdic;
  s.caseConvert = CaseConvert::Upper;
  EXPECT_EQ(Convert(s, "Hello"), "\xC8\xC5\xD3\xD3\xD6");
}

TEST(ChainAssemblyTest, EveryOptionOnBuildsSeventeenFiltersBetweenTheUtf16Ends) {
  ConversionSettings s;
  s.enableEOL = true;
  s.representation = Representation::AsciiToEbcdic;
  s.OEM = OemConvert::AnsiToOem;
  s.caseConvert = CaseConvert::Title;
  s.tabsToSpaces = true;
  s.searchEnable = true;
  s.searchString = "x";
  s.removeBlankLines = s.removeEOLblanks = s.removeSOLblanks = s.removeBinary = true;
  s.removeANSI = s.drawing = s.removeHTML = true;
  s.removeTerminal = s.applyCR = true;
  s.linePrefix = ">";
  s.backspaces = Backspaces::Fix;
  // Seventeen filters, and the two ends that carry a UTF-16 file as UTF-8.
  FilterChain chain = create_filters(s);
  EXPECT_EQ(chain.size(), 19u);
  EXPECT_NE(dynamic_cast<Utf16Bridge*>(chain.head()), nullptr);
  EXPECT_NE(dynamic_cast<Utf16Bridge*>(ChainTail(chain.head())), nullptr);
  // Inside them, the line-end filter comes first and the EBCDIC translation last.
  EXPECT_NE(dynamic_cast<TASCIItoEBCDIC*>(chain.at(1)), nullptr);
}

// A file with a UTF-16 byte order mark is converted by its characters and
// written back as UTF-16; a file without one meets the filters as bytes.
TEST(ChainAssemblyTest, Utf16FilesAreConvertedByTheirCharacters) {
  ConversionSettings s = Nothing();
  s.enableEOL = true;
  s.convertFrom = ConvertFrom::DOS;
  s.convertTo = ConvertTo::Unix;
  EXPECT_EQ(Convert(s, std::string("\xff\xfe" "a\0\r\0\n\0b\0", 10)), std::string("\xff\xfe" "a\0\n\0b\0", 8));
  EXPECT_EQ(Convert(s, std::string("\xfe\xff" "\0a\0\r\0\n\0b", 10)), std::string("\xfe\xff" "\0a\0\n\0b", 8));
  EXPECT_EQ(Convert(s, "a\r\nb"), "a\nb");
  EXPECT_EQ(create_filters(Nothing()).head(), nullptr);  // no option: no chain, not two bare ends
}

// A UTF-16 file's byte order mark is not text: a prefix goes after it and a
// removal of binary characters keeps it. A chain that converts character
// sets from UTF-8 reads such a file as UTF-16, which UTF-8 cannot start with
// (a substitute for "invalid UTF-8" made it garbage), and writes it back in
// UTF-16 unless a target is named.
TEST(ChainAssemblyTest, Utf16FilesKeepTheirMarkAndAreNotReadAsUtf8) {
  const std::string le(
      "\xff\xfe"
      "a\0\r\0\n\0",
      8);
  ConversionSettings s = Nothing();
  s.linePrefix = "> ";
  EXPECT_EQ(Convert(s, le), std::string("\xff\xfe"
                                        ">\0 \0a\0\r\0\n\0",
                                        12));
  EXPECT_EQ(Convert(s,
                    "\xef\xbb\xbf"
                    "a\n"),
            "\xef\xbb\xbf"
            "> a\n");  // UTF-8's mark too
  s = Nothing();
  s.removeBinary = true;
  EXPECT_EQ(Convert(s, le), std::string("\xff\xfe"
                                        "a\0\r\0\n\0",
                                        8));
  s = Nothing();
  s.representation = Representation::AsciiToEbcdic;  // text in EBCDIC has no mark of UTF-8
  EXPECT_EQ(Convert(s,
                    "\xef\xbb\xbf"
                    "x"),
            "\xa7");
  s = Nothing();
  s.enableEOL = true;
  s.convertFrom = ConvertFrom::AutoDetect;
  s.convertTo = ConvertTo::Unix;
  struct Row {
    std::string to;
    bool toNamed;
    BomPolicy bom;
    std::string expected;
  } const rows[] = {
      {"UTF-8", false, BomPolicy::Keep,
       std::string("\xff\xfe"
                   "a\0\n\0",
                   6)},
      {"UTF-8", false, BomPolicy::Remove, std::string("a\0\n\0", 4)},
      {"UTF-8", true, BomPolicy::Keep,
       "\xef\xbb\xbf"
       "a\n"},
      {"windows-1252", true, BomPolicy::Keep, "a\n"},
  };
  for (const Row& row : rows) {
    CharsetConversionOptions charset;
    charset.to = row.to;
    charset.toNamed = row.toNamed;
    charset.bom = row.bom;
    charset.substitution = CharsetSubstitution::ReplacementCharacter;
    FilterChain chain = create_filters(s, {}, charset);
    EXPECT_EQ(testing::RunWhole(chain.head(), le), row.expected) << row.to << " " << row.toNamed;
    EXPECT_EQ(testing::RunWhole(chain.head(), "b\r\n"), "b\n") << row.to;
  }
}

// Several pairs sit in the search slot in the order given: the second pair
// sees the first one's output, and the rest of the chain keeps its order
// (search before case, after blank-line removal).
TEST(ChainAssemblyTest, SearchPairsApplyInOrder) {
  ConversionSettings s = Nothing();
  s.caseMatch = true;
  struct Case {
    std::vector<SearchPair> pairs;
    std::string input, output;
  } cases[] = {
      {{{"a", "b"}, {"b", "c"}}, "ab", "cc"},
      {{{"b", "c"}, {"a", "b"}}, "ab", "bc"},
      {{{"A", "x"}}, "aA", "ax"},          // case matched
      {{{"", "x"}, {"a", "y"}}, "ab", "yb"},  // an empty search text adds no filter
  };
  for (const Case& c : cases) {
    FilterChain chain = create_filters(s, c.pairs);
    ASSERT_NE(chain.head(), nullptr);
    EXPECT_EQ(testing::RunWhole(chain.head(), c.input), c.output) << c.input;
  }
  s.caseMatch = false;
  s.caseConvert = CaseConvert::Upper;
  s.removeBlankLines = true;
  EXPECT_EQ(Convert(s, "x"), "X");
  FilterChain chain = create_filters(s, {{"a", "\r\n\r\n"}, {"B", "c"}});
  EXPECT_EQ(testing::RunWhole(chain.head(), "ab\r\n"), "\r\n\r\nC\r\n");
  EXPECT_EQ(create_filters(Nothing(), {}).head(), nullptr);
}

// Case is ignored as the file's encoding knows it: every letter in UTF-8
// text, a to z in 8-bit text, whose bytes above 127 match exactly.
TEST(ChainAssemblyTest, IgnoredCaseFollowsTheFilesEncoding) {
  ConversionSettings s = Nothing();
  s.caseMatch = false;
  const struct {
    std::string search, input, output;
  } cases[] = {
      {"café", "CAFÉ Café ÉCU", "x x ÉCU"},
      {"été", std::string(9000, 'a') + "ÉTÉ", std::string(9000, 'a') + "x"},  // judged past the probe
      {"caf\xe9", "CAF\xc9 caf\xe9", "CAF\xc9 x"},                            // windows-1252: exactly
      {"é", "a\xe9 É", "a\xe9 É"},  // not UTF-8: the UTF-8 search text matches its bytes only
      {"cafe", "CAFE", "x"},
  };
  for (const auto& c : cases) {
    FilterChain chain = create_filters(s, {{c.search, "x"}});
    EXPECT_EQ(testing::RunWhole(chain.head(), c.input), c.output) << testing::printable(c.input.substr(0, 40));
  }
}

}  // namespace
}  // namespace quorvel
