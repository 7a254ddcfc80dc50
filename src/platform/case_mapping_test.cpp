/*
 * Checks the byte tables CaseMapping builds against plain ASCII arithmetic, hand-picked pairs and
 * the C library. For the last, Decode turns a byte into a wide character, the locale functions
 * change its case, and Encode brings it back to a byte. The environment test sets locale variables
 * through ScopedLocaleEnv, which restores them when it goes out of scope.
 */
#include "platform/case_mapping.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <locale.h>
#include <wctype.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvel {
namespace {

TEST(CaseMappingTest, AsciiOnlyLeavesEveryOtherByte) {
  for (const char* name : {"UTF-8", "utf8", "ANSI_X3.4-1968", "", "KOI8-R", "nonsense"}) {
    CaseMapping m = CaseMapping::ForCharset(name);
    EXPECT_STREQ(m.charset(), "ASCII") << name;
    for (int b = 0; b < 256; ++b) {
      uint8_t c = static_cast<uint8_t>(b);
      uint8_t up = (b >= 'a' && b <= 'z') ? static_cast<uint8_t>(b - 32) : c;
      uint8_t low = (b >= 'A' && b <= 'Z') ? static_cast<uint8_t>(b + 32) : c;
      ASSERT_EQ(m.Upper(c), up) << name << " byte " << b;
      ASSERT_EQ(m.Lower(c), low) << name << " byte " << b;
    }
  }
}

TEST(CaseMappingTest, NamesAndAliases) {
  struct Case {
    const char* name;
    const char* charset;
  };
  // ForCharset compares whole names after dropping separators: "ISO_8859-1:1987" becomes
  // ISO885911987, an alias of its own, while ISO-8859-2 becomes ISO88592 and matches nothing.
  const Case cases[] = {
      {"ISO-8859-1", "ISO-8859-1"},   {"iso_8859-1", "ISO-8859-1"},  {"ISO8859-1", "ISO-8859-1"},
      {"latin1", "ISO-8859-1"},       {"ISO_8859-1:1987", "ISO-8859-1"},
      {"ISO-8859-15", "ISO-8859-15"}, {"iso885915", "ISO-8859-15"},  {"LATIN-9", "ISO-8859-15"},
      {"CP1252", "WINDOWS-1252"},     {"windows-1252", "WINDOWS-1252"},
      {"ISO-8859-2", "ASCII"},        {"UTF-8", "ASCII"},
  };
  for (const Case& c : cases) EXPECT_STREQ(CaseMapping::ForCharset(c.name).charset(), c.charset) << c.name;
}

TEST(CaseMappingTest, SingleByteLettersMapInTheirOwnCharset) {
  struct Case {
    const char* charset;
    int lower, upper;  // a pair that maps both ways
  };
  // Y with diaeresis shows why the charset matters: the small letter is 0xFF in all three, but the
  // capital is 0x9F in Windows-1252, 0xBE in ISO-8859-15 and absent from ISO-8859-1.
  const Case pairs[] = {
      {"ISO-8859-1", 0xE9, 0xC9},   {"ISO-8859-1", 0xE0, 0xC0},  {"ISO-8859-1", 0xFE, 0xDE},
      {"WINDOWS-1252", 0xE9, 0xC9}, {"WINDOWS-1252", 0x9A, 0x8A}, {"WINDOWS-1252", 0x9C, 0x8C},
      {"WINDOWS-1252", 0xFF, 0x9F}, {"ISO-8859-15", 0xA8, 0xA6}, {"ISO-8859-15", 0xBD, 0xBC},
      {"ISO-8859-15", 0xFF, 0xBE},
  };
  for (const Case& c : pairs) {
    CaseMapping m = CaseMapping::ForCharset(c.charset);
    EXPECT_EQ(m.Upper(static_cast<uint8_t>(c.lower)), c.upper) << c.charset << " " << c.lower;
    EXPECT_EQ(m.Lower(static_cast<uint8_t>(c.upper)), c.lower) << c.charset << " " << c.upper;
  }
  // No partner in the same charset: sharp s, y with diaeresis in Latin-1,
  // micro sign, multiplication and division signs, NUL.
  CaseMapping latin1 = CaseMapping::ForCharset("ISO-8859-1");
  // Among the known charsets 0xA6 is a letter in ISO-8859-15 only; a change here would mean that
  // charset's places had leaked into Latin-1.
  for (int b : {0xDF, 0xFF, 0xB5, 0xD7, 0xF7, 0x00, 0xA6}) {
    EXPECT_EQ(latin1.Upper(static_cast<uint8_t>(b)), b) << b;
    EXPECT_EQ(latin1.Lower(static_cast<uint8_t>(b)), b) << b;
  }
}

// The one character a single byte stands for in `charset`, by glibc's iconv.
std::optional<wchar_t> Decode(const char* charset, uint8_t byte) {
  iconv_t cd = iconv_open("WCHAR_T", charset);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  char in = static_cast<char>(byte);
  wchar_t out = 0;
  char* inp = &in;
  char* outp = reinterpret_cast<char*>(&out);
  size_t inleft = 1, outleft = sizeof out;
  size_t r = iconv(cd, &inp, &inleft, &outp, &outleft);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1) || outleft != 0) return std::nullopt;
  return out;
}

// The reverse of Decode: the byte for `w`, or nothing when the charset lacks the character or
// needs more than one byte. U+0178 gives nothing in ISO-8859-1 but 0xBE in ISO-8859-15.
std::optional<uint8_t> Encode(const char* charset, wchar_t w) {
  iconv_t cd = iconv_open(charset, "WCHAR_T");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  char out[4];
  char* inp = reinterpret_cast<char*>(&w);
  char* outp = out;
  size_t inleft = sizeof w, outleft = sizeof out;
  size_t r = iconv(cd, &inp, &inleft, &outp, &outleft);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1) || sizeof out - outleft != 1) return std::nullopt;
  return static_cast<uint8_t>(out[0]);
}

// Each table agrees with the C library: decode the byte, change its case with
// the Unicode rules of the C.UTF-8 locale, encode again; a character whose
// partner the charset does not hold stays as it is.
TEST(CaseMappingTest, TablesAgreeWithTheCLibrary) {
  locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  if (utf8 == static_cast<locale_t>(nullptr)) GTEST_SKIP() << "no C.UTF-8 locale";
  for (const char* charset : {"ISO-8859-1", "ISO-8859-15", "WINDOWS-1252"}) {
    // Decode gives nothing both for an unknown charset and for an undefined byte. Probing with 'A'
    // tells them apart; otherwise a missing converter would make every byte seem to have to stay
    // unchanged.
    if (!Decode(charset, 'A')) {
      ADD_FAILURE() << "iconv does not know " << charset;
      continue;
    }
    CaseMapping m = CaseMapping::ForCharset(charset);
    for (int b = 0; b < 256; ++b) {
      uint8_t c = static_cast<uint8_t>(b);
      // The byte itself is expected unless both conversions succeed. Micro sign 0xB5 in ISO-8859-1
      // upper-cases to U+039C, Encode finds no byte for it, and `up` stays 0xB5.
      uint8_t up = c, low = c;
      if (std::optional<wchar_t> w = Decode(charset, c)) {
        auto tu = static_cast<wchar_t>(towupper_l(static_cast<wint_t>(*w), utf8));
        auto tl = static_cast<wchar_t>(towlower_l(static_cast<wint_t>(*w), utf8));
        if (std::optional<uint8_t> e = Encode(charset, tu)) up = *e;
        if (std::optional<uint8_t> e = Encode(charset, tl)) low = *e;
      }
      EXPECT_EQ(m.Upper(c), up) << charset << " byte " << b;
      EXPECT_EQ(m.Lower(c), low) << charset << " byte " << b;
    }
  }
  freelocale(utf8);
}

// Sets locale variables for one test and puts the old values back.
class ScopedLocaleEnv {
 public:
  ScopedLocaleEnv(const char* lc_all, const char* lc_ctype, const char* lang) {
    Save("LC_ALL", lc_all);
    Save("LC_CTYPE", lc_ctype);
    Save("LANG", lang);
  }
  ~ScopedLocaleEnv() {
    for (auto& [name, value] : saved_) {
      if (value) setenv(name, value->c_str(), 1);
      else unsetenv(name);
    }
  }

 private:
  // A null `value` unsets the variable. The old value is copied before setenv, which may
  // invalidate the pointer getenv returned.
  void Save(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  // No value means the variable was unset, so the destructor unsets it again. The names are kept
  // as pointers and must outlive the object.
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST(CaseMappingTest, CharsetComesFromTheEnvironmentWithoutTouchingTheLocale) {
  const std::string before = setlocale(LC_ALL, nullptr);
  struct Case {
    const char *lc_all, *lc_ctype, *lang;
    const char* charset;  // of the mapping
  };
  // In the CP1252 row LC_CTYPE wins over LANG; in the last row a name without a dot tells no
  // codeset, which leaves ASCII.
  const Case cases[] = {
      {"C.UTF-8", nullptr, nullptr, "ASCII"},
      {nullptr, nullptr, "C.UTF-8", "ASCII"},
      {nullptr, nullptr, nullptr, "ASCII"},  // C locale
      // Locales that are not installed: their names still tell the codeset.
      {"xx_XX.ISO-8859-15@euro", nullptr, nullptr, "ISO-8859-15"},
      {nullptr, "xx_XX.CP1252", "xx_XX.UTF-8", "WINDOWS-1252"},
      {"", "", "xx_XX.ISO-8859-1", "ISO-8859-1"},
      {"xx_XX", nullptr, nullptr, "ASCII"},
  };
  for (const Case& c : cases) {
    ScopedLocaleEnv env(c.lc_all, c.lc_ctype, c.lang);
    // FromEnvironment reads the variables anew on each call; LocaleCaseMapping would keep its
    // first answer for every later row.
    EXPECT_STREQ(CaseMapping::FromEnvironment().charset(), c.charset)
        << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_ctype ? c.lc_ctype : "-") << " "
        << (c.lang ? c.lang : "-");
  }
  {
    // Holds whether or not C.UTF-8 is installed: the C library reports this codeset, and the
    // fallback cuts the same text from the name.
    ScopedLocaleEnv env("C.UTF-8", nullptr, nullptr);
    EXPECT_EQ(CaseMapping::EnvironmentCharset(), "UTF-8");
  }
  EXPECT_EQ(setlocale(LC_ALL, nullptr), before);
}

}  // namespace
}  // namespace quorvel
