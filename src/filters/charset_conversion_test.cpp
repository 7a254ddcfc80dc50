#include "filters/charset_conversion.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "filters/cut_check_testutil.h"
#include "filters/filter_testutil.h"

namespace quorvel::testing {
namespace {

using Sub = CharsetSubstitution;

struct Row {
  const char* from;
  const char* to;
  std::string input;
  std::string expected;
  BomPolicy bom = BomPolicy::Keep;
  Sub sub = Sub::None;
};

TEST(CharsetConversionTest, ConvertsBetweenSets) {
  const Row rows[] = {
      {"UTF-8", "windows-1252", "caf\u00e9 \u20ac \u201cq\u201d", "caf\xe9 \x80 \x93q\x94"},
      {"windows-1252", "UTF-8", "caf\xe9 \x80 \x93q\x94", "caf\u00e9 \u20ac \u201cq\u201d"},
      {"ISO-8859-15", "UTF-8", "\xa4\xbd", "\u20ac\u0153"},
      {"ISO-8859-1", "UTF-8", "\xa4\xff", "\u00a4\u00ff"},
      {"ibm-437", "UTF-8", "\x82\xc9\xb0", "\u00e9\u2554\u2591"},
      {"ibm-850", "UTF-8", "\x82\xd5", "\u00e9\u0131"},
      // The PC's own tables: SUB, FS and DEL as they are, the micro sign at
      // E6 (hex) of 437, the not sign at AA of 852; and back.
      {"ibm-437", "UTF-8", "\x1a\x1c\x7f\xe6", "\x1a\x1c\x7f\u00b5"},
      {"UTF-8", "ibm-437", "\x1a\x1c\x7f\u00b5\u03bc", "\x1a\x1c\x7f\xe6\xe6"},
      {"ibm-852", "UTF-8", "\x1a\xaa", "\x1a\u00ac"},
      {"UTF-8", "ibm-852", "\x7f\u00ac", "\x7f\xaa"},
      {"ibm-866", "ibm-850", "\x7f\x1c\x1a", "\x7f\x1c\x1a"},
      // Code pages 874, 949 and 950 are Windows' tables, as in iconv (ICU's
      // own names for them are IBM's tables).
      {"cp949", "UTF-8", "\x94\xee \xb0\xa1", "\ubdc1 \uac00"},
      {"CP-950", "UTF-8", "\xa3\xe1", "\u20ac"},
      {"cp874", "UTF-8", "\x80\xa1", "\u20ac\u0e01"},
      {"UTF-8", "949", "\ubdc1", "\x94\xee"},
      {"UTF-8", "UTF-16BE", "a\U0001F600", std::string("\0a\xd8\x3d\xde\x00", 6)},
      // Byte order marks: kept as the input had them, removed, or added.
      {"UTF-16LE", "UTF-8",
       std::string("\xff\xfe"
                   "a\0\xe9\0",
                   6),
       "\xef\xbb\xbf"
       "a\u00e9"},
      {"UTF-16LE", "UTF-8",
       std::string("\xff\xfe"
                   "a\0",
                   4),
       "a", BomPolicy::Remove},
      {"UTF-8", "UTF-16LE", "a",
       std::string("\xff\xfe"
                   "a\0",
                   4),
       BomPolicy::Add},
      {"UTF-8", "ISO-8859-1", "\xef\xbb\xbf\u00e9", "\xe9", BomPolicy::Add},  // no mark in an 8-bit set
      {"UTF-8", "UTF-8", "", "\xef\xbb\xbf", BomPolicy::Add},                 // always: an empty text too
      // UTF-16 and UTF-32 with no byte order named: ICU takes the mark away,
      // and it is kept all the same.
      {"UTF-16", "UTF-16LE", std::string("\xff\xfeh\0", 4), std::string("\xff\xfeh\0", 4)},
      {"UTF-16", "UTF-8", std::string("\xfe\xff\0h", 4), "\xef\xbb\xbfh"},
      {"UTF-16", "UTF-8", std::string("\0h", 2), "h"},
      {"UTF-32", "UTF-8", std::string("\xff\xfe\0\0h\0\0\0", 8), "\xef\xbb\xbfh"},
      {"UTF-8", "UTF-8",
       "\xef\xbb\xbf"
       "a\xef\xbb\xbf",
       "a\xef\xbb\xbf", BomPolicy::Remove},  // only at the start
      // Substitution for invalid input and for characters the target lacks.
      {"UTF-8", "UTF-8",
       "ab\xff"
       "cd\xe2\x82",
       "ab\ufffd"
       "cd\ufffd",
       BomPolicy::Keep, Sub::ReplacementCharacter},
      {"UTF-8", "ISO-8859-1", "a\xff\u20ac\u00e9", "a??\xe9", BomPolicy::Keep, Sub::QuestionMark},
      {"UTF-8", "ISO-8859-1", "\u20ac", "?", BomPolicy::Keep, Sub::ReplacementCharacter},
      // Characters that ICU's own callbacks let vanish are substituted too;
      // a set with shift states gets the substitute in the state it needs.
      {"UTF-8", "US-ASCII", "a\u00adb\u200bc", "a?b?c", BomPolicy::Keep, Sub::QuestionMark},
      {"UTF-8", "ISO-2022-JP", "\u65e5\U0001F600\u8a9e", "\x1b$BF|\x1b(B?\x1b$B8l\x1b(B", BomPolicy::Keep,
       Sub::QuestionMark},
      // A single-byte set goes to UTF-8 by a table of its bytes; ICU still
      // decides on the bytes that the set lacks, also the first one.
      {"US-ASCII", "UTF-8",
       "ab\x80"
       "cd\xff",
       "ab\ufffd"
       "cd\ufffd",
       BomPolicy::Keep, Sub::ReplacementCharacter},
      {"US-ASCII", "UTF-8",
       "ab\x80"
       "c",
       "\ufeff"
       "ab?c",
       BomPolicy::Add, Sub::QuestionMark},
      {"US-ASCII", "UTF-8",
       "\x80"
       "ab",
       "\ufffd"
       "ab",
       BomPolicy::Add, Sub::ReplacementCharacter},
      {"windows-1252", "UTF-8",
       "\x93"
       "a\xe9\x80",
       "\ufeff\u201c"
       "a\u00e9\u20ac",
       BomPolicy::Add},
  };
  for (const Row& row : rows) {
    CharsetConversion filter(nullptr, {row.from, row.to, row.sub, row.bom});
    EXPECT_TRUE(givesAllWays(&filter, row.input, row.expected)) << row.from << " -> " << row.to;
  }
}

// UTF-16 and UTF-32 with no byte order named carry one mark, whatever the
// input had; without a mark they are big-endian, as their standard reads them.
TEST(CharsetConversionTest, UnmarkedUtf16AndUtf32HaveOneMark) {
  const bool little = std::endian::native == std::endian::little;
  const std::string le16("\xff\xfeh\0", 4), be16("\xfe\xff\0h", 4);
  const std::string le32("\xff\xfe\0\0h\0\0\0", 8), be32("\0\0\xfe\xff\0\0\0h", 8);
  for (const char* input : {"h", "\xef\xbb\xbfh"}) {
    for (BomPolicy bom : {BomPolicy::Keep, BomPolicy::Add}) {
      CharsetConversion utf16(nullptr, {"UTF-8", "UTF-16", Sub::None, bom});
      EXPECT_TRUE(givesAllWays(&utf16, input, little ? le16 : be16)) << input;
      CharsetConversion utf32(nullptr, {"UTF-8", "UTF-32", Sub::None, bom});
      EXPECT_TRUE(givesAllWays(&utf32, input, little ? le32 : be32)) << input;
    }
    CharsetConversion unmarked16(nullptr, {"UTF-8", "UTF-16", Sub::None, BomPolicy::Remove});
    EXPECT_TRUE(givesAllWays(&unmarked16, input, be16.substr(2))) << input;
    CharsetConversion unmarked32(nullptr, {"UTF-8", "UTF-32", Sub::None, BomPolicy::Remove});
    EXPECT_TRUE(givesAllWays(&unmarked32, input, be32.substr(4))) << input;
  }
}

TEST(CharsetConversionTest, FailsNamingWhatAndWhere) {
  struct Fail {
    const char* from;
    const char* to;
    std::string input;
    std::string failure;
  } const rows[] = {
      {"UTF-8", "UTF-16LE",
       "abc\xff"
       "d",
       "invalid UTF-8 at byte 3"},
      {"UTF-8", "UTF-8", "ab\xe2\x82", "invalid UTF-8 at byte 2"},  // cut by the file's end
      {"UTF-8", "ISO-8859-1", "x\u00e9\u20ac", "U+20AC has no form in ISO-8859-1 (at byte 3)"},
      {"UTF-8", "ibm-437", "ab\U0001F600", "U+1F600 has no form in ibm-437 (at byte 2)"},
      // After a character cut between two texts.
      {"UTF-8", "ISO-8859-1", "a\u00e9\U0001F600", "U+1F600 has no form in ISO-8859-1 (at byte 3)"},
      {"UTF-8", "windows-1252", "\u20ac\U0001F600", "U+1F600 has no form in windows-1252 (at byte 3)"},
      // Not dropped without a word, as ICU's stop callback would.
      {"UTF-8", "US-ASCII", "a\u00adb", "U+00AD has no form in US-ASCII (at byte 1)"},
      {"UTF-8", "KOI8-R", "a\u200bb", "U+200B has no form in KOI8-R (at byte 1)"},
      {"US-ASCII", "UTF-8", std::string(40, 'a') + "\xe9", "invalid US-ASCII at byte 40"},
  };
  for (const Fail& row : rows) {
    CharsetConversion filter(nullptr, {row.from, row.to});
    MemoryOutput out;
    TFileOutput sink(&out);
    filter.Next = &sink;
    // Whole, a byte at a time, and in two texts cut anywhere.
    for (size_t cut = 0; cut <= row.input.size() + 1; ++cut) {
      filter.Reset();
      sink.Stream = &out;
      bool ok = true;
      if (cut > row.input.size()) {
        for (size_t at = 0; at < row.input.size() && ok; ++at) ok = filter.Process(row.input.substr(at, 1));
      } else {
        ok = filter.Process(row.input.substr(0, cut)) && filter.Process(row.input.substr(cut));
      }
      if (ok) ok = filter.Flush();
      EXPECT_FALSE(ok) << row.failure;
      EXPECT_EQ(filter.failure(), row.failure) << "cut " << cut;
    }
    filter.Reset();
    EXPECT_EQ(filter.failure(), "");
    filter.Next = nullptr;
  }
  EXPECT_THROW(CharsetConversion(nullptr, {"no-such-set", "UTF-8"}), std::invalid_argument);
  EXPECT_TRUE(CharsetConversion::knows("CP850"));
}

// The system's iconv decides what each set holds and how it is written.
std::string iconv(const std::string& input, const std::string& from, const std::string& to, bool* ok) {
  const std::string in = ::testing::TempDir() + "quorvel_iconv_in";
  const std::string out = ::testing::TempDir() + "quorvel_iconv_out";
  std::ofstream(in, std::ios::binary) << input;
  const std::string command = "iconv -c -f " + from + " -t " + to + " < " + in + " > " + out + " 2>/dev/null";
  const int status = std::system(command.c_str());
  *ok = status != -1 && WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 1);
  std::ifstream file(out, std::ios::binary);
  std::stringstream s;
  s << file.rdbuf();
  return s.str();
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::string line;
  std::istringstream s(text);
  while (std::getline(s, line)) result.push_back(line);
  return result;
}

// Every character both sets have goes from one to the other as iconv writes it.
TEST(CharsetConversionTest, RoundTripsAgreeWithIconv) {
  if (std::system("command -v iconv >/dev/null 2>&1") != 0) GTEST_SKIP() << "no iconv program on this system";
  struct Set {
    const char* icu;
    const char* iconv;
  } const sets[] = {{"UTF-8", "UTF-8"},           {"UTF-16LE", "UTF-16LE"},
                    {"UTF-16BE", "UTF-16BE"},     {"windows-1252", "WINDOWS-1252"},
                    {"ISO-8859-1", "ISO-8859-1"}, {"ISO-8859-15", "ISO-8859-15"},
                    {"ibm-437", "CP437"},         {"ibm-850", "CP850"},
                    {"ibm-852", "CP852"},         {"ibm-866", "CP866"}};
  // The repertoire: every character of the 8-bit sets and a few beyond, one
  // a line; the control characters too (the PC's tables of ICU swapped
  // three of them).
  std::string bytes;
  for (int b = 0x01; b < 0x100; ++b) {
    if (b != '\n') bytes += std::string(1, static_cast<char>(b)) + "\n";
  }
  std::string repertoire = "\u0100\n\u03a9\n\u2554\n\U0001F600\n";
  for (const char* set : {"WINDOWS-1252", "ISO-8859-15", "CP437", "CP850", "CP852", "CP866"}) {
    bool ok = false;
    repertoire += iconv(bytes, set, "UTF-8", &ok);
    ASSERT_TRUE(ok) << set;
  }
  // What a set has: the lines that come back whole from it.
  const std::vector<std::string> all = lines(repertoire);
  std::vector<std::vector<bool>> has;
  for (const Set& set : sets) {
    bool ok = false;
    const std::vector<std::string> back = lines(iconv(iconv(repertoire, "UTF-8", set.iconv, &ok), set.iconv, "UTF-8", &ok));
    ASSERT_EQ(back.size(), all.size()) << set.iconv;
    std::vector<bool> h(all.size());
    for (size_t i = 0; i < all.size(); ++i) h[i] = !all[i].empty() && back[i] == all[i];
    has.push_back(h);
  }
  for (size_t f = 0; f < std::size(sets); ++f) {
    for (size_t t = 0; t < std::size(sets); ++t) {
      std::string both;
      for (size_t i = 0; i < all.size(); ++i) {
        if (has[f][i] && has[t][i]) both += all[i] + "\n";
      }
      bool ok = false;
      const std::string source = iconv(both, "UTF-8", sets[f].iconv, &ok);
      const std::string expected = iconv(both, "UTF-8", sets[t].iconv, &ok);
      CharsetConversion filter(nullptr, {sets[f].icu, sets[t].icu});
      const std::vector<std::string> got = lines(RunRandomCuts(&filter, source, 3));
      const std::vector<std::string> want = lines(expected);
      std::string diff;
      for (size_t i = 0; i < std::max(got.size(), want.size()); ++i) {
        const std::string g = i < got.size() ? got[i] : "(none)";
        const std::string w = i < want.size() ? want[i] : "(none)";
        if (g != w) diff += " " + printable(g) + "!=" + printable(w);
      }
      EXPECT_EQ(diff, "") << sets[f].icu << " -> " << sets[t].icu;
    }
  }
}

}  // namespace
}  // namespace quorvel::testing
