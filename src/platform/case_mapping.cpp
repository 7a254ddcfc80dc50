#include "platform/case_mapping.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <initializer_list>

namespace quorvel {

namespace {

// A byte of a known charset whose character differs from the ISO-8859-1
// character of the same value, where that matters for case: only letters are
// listed, since every charset here is ISO-8859-1 with some places changed and
// the characters they displace have no case.
struct Place {
  uint8_t byte;
  char32_t character;
};

constexpr Place kWindows1252[] = {
    {0x83, 0x0192},  // f with hook
    {0x8A, 0x0160}, {0x9A, 0x0161},  // S with caron
    {0x8C, 0x0152}, {0x9C, 0x0153},  // ligature OE
    {0x8E, 0x017D}, {0x9E, 0x017E},  // Z with caron
    {0x9F, 0x0178},                  // Y with diaeresis
};

constexpr Place kIso8859_15[] = {
    {0xA6, 0x0160}, {0xA8, 0x0161},  // S with caron
    {0xB4, 0x017D}, {0xB8, 0x017E},  // Z with caron
    {0xBC, 0x0152}, {0xBD, 0x0153},  // ligature OE
    {0xBE, 0x0178},                  // Y with diaeresis
};

constexpr char32_t kNone = 0xFFFFFFFF;

// Simple case mappings of Unicode for the characters the known charsets
// hold; anything else has no partner here.
char32_t UnicodeUpper(char32_t u) {
  if (u >= 'a' && u <= 'z') return u - 0x20;
  if (u >= 0xE0 && u <= 0xFE && u != 0xF7) return u - 0x20;
  switch (u) {
    case 0xB5: return 0x039C;
    case 0xFF: return 0x0178;
    case 0x0153: return 0x0152;
    case 0x0161: return 0x0160;
    case 0x017E: return 0x017D;
    case 0x0192: return 0x0191;
    default: return u;
  }
}

char32_t UnicodeLower(char32_t u) {
  if (u >= 'A' && u <= 'Z') return u + 0x20;
  if (u >= 0xC0 && u <= 0xDE && u != 0xD7) return u + 0x20;
  switch (u) {
    case 0x0178: return 0xFF;
    case 0x0152: return 0x0153;
    case 0x0160: return 0x0161;
    case 0x017D: return 0x017E;
    case 0x0191: return 0x0192;
    default: return u;
  }
}

// Upper-cases ASCII and drops the separators that spellings of one charset
// name differ in ("ISO-8859-1", "iso_8859-1", "ISO8859-1", "ISO_8859-1:1987").
std::string Normalise(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c == '-' || c == '_' || c == ' ' || c == ':' || c == '.') continue;
    out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c);
  }
  return out;
}

bool OneOf(const std::string& name, std::initializer_list<const char*> names) {
  for (const char* n : names) {
    if (name == n) return true;
  }
  return false;
}

}  // namespace

CaseMapping::CaseMapping() : charset_("ASCII") {
  for (int b = 0; b < 256; ++b) {
    upper_[b] = static_cast<uint8_t>(b >= 'a' && b <= 'z' ? b - 0x20 : b);
    lower_[b] = static_cast<uint8_t>(b >= 'A' && b <= 'Z' ? b + 0x20 : b);
  }
}

CaseMapping CaseMapping::ForCharset(std::string_view name) {
  const std::string n = Normalise(name);
  CaseMapping m;
  const Place* places = nullptr;
  size_t count = 0;
  if (OneOf(n, {"ISO88591", "ISO885911987", "LATIN1", "L1", "CP819", "IBM819", "ISOIR100"})) {
    m.charset_ = "ISO-8859-1";
  } else if (OneOf(n, {"ISO885915", "ISO8859151998", "LATIN9", "LATIN0", "L9", "ISOIR203"})) {
    m.charset_ = "ISO-8859-15";
    places = kIso8859_15;
    count = std::size(kIso8859_15);
  } else if (OneOf(n, {"CP1252", "WINDOWS1252", "MSANSI", "WIN1252", "IBM1252"})) {
    m.charset_ = "WINDOWS-1252";
    places = kWindows1252;
    count = std::size(kWindows1252);
  } else {
    return m;  // UTF-8, ASCII and everything unknown: ASCII letters only
  }

  // What each byte stands for, then each byte's case partner where the
  // charset has one.
  std::array<char32_t, 256> decode;
  for (int b = 0; b < 256; ++b) decode[b] = static_cast<char32_t>(b);
  for (size_t i = 0; i < count; ++i) decode[places[i].byte] = places[i].character;
  auto encode = [&decode](char32_t u) -> int {
    if (u == kNone) return -1;
    for (int b = 0; b < 256; ++b) {
      if (decode[b] == u) return b;
    }
    return -1;
  };
  for (int b = 0; b < 256; ++b) {
    int up = encode(UnicodeUpper(decode[b]));
    int low = encode(UnicodeLower(decode[b]));
    m.upper_[b] = static_cast<uint8_t>(up >= 0 ? up : b);
    m.lower_[b] = static_cast<uint8_t>(low >= 0 ? low : b);
  }
  return m;
}

std::string CaseMapping::EnvironmentCharset() {
  // newlocale reads LC_ALL, LC_CTYPE and LANG exactly as setlocale(LC_ALL, "")
  // does, and leaves the process's locale alone.
  if (locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr))) {
    const char* codeset = nl_langinfo_l(CODESET, loc);
    std::string result = codeset != nullptr ? codeset : "";
    freelocale(loc);
    return result;
  }
  // The locale is not installed here: take the codeset its name gives
  // ("language_TERRITORY.codeset@modifier").
  std::string_view name;
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(var);
    if (value != nullptr && *value != '\0') {
      name = value;
      break;
    }
  }
  size_t dot = name.find('.');
  if (dot == std::string_view::npos) return std::string();
  std::string_view codeset = name.substr(dot + 1);
  return std::string(codeset.substr(0, codeset.find('@')));
}

CaseMapping CaseMapping::FromEnvironment() { return ForCharset(EnvironmentCharset()); }

const CaseMapping& LocaleCaseMapping() {
  static const CaseMapping mapping = CaseMapping::FromEnvironment();
  return mapping;
}

}  // namespace quorvel
