#include "config/chain_assembly.h"

#include "filters/case_filters.h"
#include "filters/charset_filters.h"
#include "filters/encoding_switch.h"
#include "filters/eol_filters.h"
#include "filters/line_filters.h"
#include "filters/markup_filters.h"
#include "filters/search_replace.h"
#include "filters/terminal_filters.h"
#include "filters/utf16_bridge.h"
#include "filters/utf8_case_filters.h"
#include "filters/utf8_charset_filters.h"
#include "filters/utf8_folded_search.h"
#include "filters/utf8_tab_expansion.h"

namespace quorvel {

std::string outputEOLFor(ConvertTo convertTo) {
  switch (convertTo) {
    case ConvertTo::Unix: return "\n";
    case ConvertTo::Macintosh: return "\r";
    case ConvertTo::DOS: return "\r\n";
    default: return "";  // None, no choice, or a number beyond the choices
  }
}

FilterChain create_filters(const ConversionSettings& s) {
  std::vector<SearchPair> searches;
  if (s.searchEnable && !s.searchString.empty()) searches.push_back({s.searchString, s.replaceString});
  if (std::optional<CharsetConversionOptions> charset = storedCharset(s)) return create_filters(s, searches, *charset);
  return create_filters(s, searches);
}

std::optional<CharsetConversionOptions> storedCharset(const ConversionSettings& s) {
  if (s.fromCharset.empty()) return std::nullopt;
  CharsetConversionOptions charset;
  charset.from = s.fromCharset;
  charset.to = s.toCharset.empty() ? s.fromCharset : s.toCharset;
  charset.toNamed = !s.toCharset.empty();
  if (charset.from != "auto" && !CharsetConversion::knows(charset.from)) return std::nullopt;
  if (charset.to != "auto" && !CharsetConversion::knows(charset.to)) return std::nullopt;
  if (charset.from != "auto" && charset.to == "auto") return std::nullopt;
  if (s.bom == "remove") charset.bom = BomPolicy::Remove;
  if (s.bom == "add") charset.bom = BomPolicy::Add;
  return charset;
}

namespace {

bool isUtf8(const std::string& name) {
  std::string n;
  for (char c : name) {
    if (c != '-' && c != '_') n.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c));
  }
  return n == "UTF8";
}

void addFilters(FilterChain& chain, const ConversionSettings& s, const std::vector<SearchPair>& searches);

// Text that leaves the chain in EBCDIC has no mark of UTF-8.
Utf16Bridge::Mark tailMark(const ConversionSettings& s) {
  return s.representation == Representation::AsciiToEbcdic ? Utf16Bridge::Mark::HiddenUtf8Dropped
                                                           : Utf16Bridge::Mark::Hidden;
}

}  // namespace

FilterChain create_filters(const ConversionSettings& s, const std::vector<SearchPair>& searches) {
  // A file with a UTF-16 byte order mark meets the filters as UTF-8 and is
  // written back as UTF-16, so that no filter splits its characters; any
  // other file passes both ends as it is.
  FilterChain chain;
  auto found = std::make_shared<Utf16Found>();
  chain.Add<Utf16Bridge>(Utf16Bridge::End::Tail, found, tailMark(s));
  addFilters(chain, s, searches);
  if (chain.size() == 1) return FilterChain();  // no filter: nothing to bridge
  chain.Add<Utf16Bridge>(Utf16Bridge::End::Head, found);
  return chain;
}

FilterChain create_filters(const ConversionSettings& s, const std::vector<SearchPair>& searches,
                           const CharsetConversionOptions& charset) {
  FilterChain chain;
  if (charset.from == "auto") {
    // A UTF-16 file meets the filters as UTF-8 and is written back as UTF-16;
    // any other file passes both ends as it is.
    auto found = std::make_shared<Utf16Found>();
    chain.Add<Utf16Bridge>(Utf16Bridge::End::Tail, found, tailMark(s));
    addFilters(chain, s, searches);
    chain.Add<Utf16Bridge>(Utf16Bridge::End::Head, found);
    return chain;
  }
  const bool in = !isUtf8(charset.from);
  const bool out = !isUtf8(charset.to);
  FilterChain probe;
  addFilters(probe, s, searches);
  const bool filters = probe.size() > 0;
  if (in && out && !filters) {
    // From one set to another and nothing else: one conversion, whose
    // failures tell where in the file they are.
    chain.Add<CharsetConversion>(charset);
    return chain;
  }
  // Read as UTF-8, a file with a UTF-16 byte order mark (which UTF-8 cannot
  // start with) is read as UTF-16; with no target named it is written back
  // in it. The conversion below applies the rule for the mark.
  auto found = std::make_shared<Utf16Found>();
  if (!in && !out && !charset.toNamed) chain.Add<Utf16Bridge>(Utf16Bridge::End::Tail, found, Utf16Bridge::Mark::InText);
  if (out || !in) {
    // Last: from UTF-8 to the target; with UTF-8 on both sides, the check.
    CharsetConversionOptions last = charset;
    last.from = "UTF-8";
    last.fromFilters = filters || in;
    chain.Add<CharsetConversion>(last);
  }
  // The filters do not see the mark of the UTF-8 between the conversions:
  // it is taken before them and given back after, for the conversion that
  // applies the rule for it.
  auto between = std::make_shared<Utf16Found>();
  if (filters) chain.Add<Utf16Bridge>(Utf16Bridge::End::Tail, between, tailMark(s));
  addFilters(chain, s, searches);
  if (filters) chain.Add<Utf16Bridge>(Utf16Bridge::End::Head, between);
  if (in) {
    CharsetConversionOptions first = charset;
    first.to = "UTF-8";
    if (out) first.bom = BomPolicy::Keep;  // the last filter applies the policy
    chain.Add<CharsetConversion>(first);
  } else {
    chain.Add<Utf16Bridge>(Utf16Bridge::End::Head, found, Utf16Bridge::Mark::InText);
  }
  return chain;
}

namespace {

void addFilters(FilterChain& chain, const ConversionSettings& s, const std::vector<SearchPair>& searches) {
  // 1
  if (s.representation == Representation::AsciiToEbcdic) chain.Add<TASCIItoEBCDIC>();
  // 2
  if (s.OEM == OemConvert::AnsiToOem) chain.Add<TANSItoOEM>();
  if (s.OEM == OemConvert::OemToAnsi) chain.Add<TOEMtoANSI>();
  // 3
  // Per file, UTF-8 text takes the Unicode rules and other text the locale's 8-bit ones.
  switch (s.caseConvert) {
    case CaseConvert::Upper:
      chain.Add<EncodingCaseSwitch>(Utf8CaseMode::Upper, std::make_unique<TConvertToUpperCase>(nullptr));
      break;
    case CaseConvert::Lower:
      chain.Add<EncodingCaseSwitch>(Utf8CaseMode::Lower, std::make_unique<TConvertToLowerCase>(nullptr));
      break;
    case CaseConvert::Title:
      chain.Add<EncodingCaseSwitch>(Utf8CaseMode::Title, std::make_unique<TConvertToTitleCase>(nullptr));
      break;
    case CaseConvert::Sentence:
      chain.Add<EncodingCaseSwitch>(Utf8CaseMode::Sentence, std::make_unique<TConvertToSentenceCase>(nullptr));
      break;
    case CaseConvert::Toggle:
      chain.Add<EncodingCaseSwitch>(Utf8CaseMode::Toggle, std::make_unique<TConvertToToggleCase>(nullptr));
      break;
    default: break;
  }
  // 4
  // Columns are characters in a UTF-8 file, bytes in an 8-bit one.
  if (s.tabsToSpaces) chain.Add<TabsSwitch>(s.spacesPerTab);
  // 5
  // Built back to front: the last pair goes in first, so the text meets the first pair first.
  for (auto pair = searches.rbegin(); pair != searches.rend(); ++pair) {
    if (pair->search.empty()) continue;
    if (!s.caseMatch && Utf8FoldedSearch::needsUnicodeFolding(pair->search)) {
      // In a UTF-8 file every letter's case is ignored, elsewhere a to z's.
      chain.Add<FoldedSearchSwitch>(pair->search, pair->replace);
    } else {
      chain.Add<TSearchAndReplace>(pair->search, pair->replace, s.caseMatch);
    }
  }
  // 6 to 12
  if (s.removeBlankLines) chain.Add<TRemoveBlankLines>();
  if (s.removeEOLblanks) chain.Add<TRemoveBlanksFromEOL>();
  if (s.removeSOLblanks) chain.Add<TRemoveBlanksFromSOL>();
  // The two byte maps that would cut UTF-8 characters take them whole in a
  // UTF-8 file.
  if (s.removeBinary) {
    chain.Add<EncodingSwitch>(std::make_unique<Utf8RemoveBinary>(nullptr), std::make_unique<TRemoveBinary>(nullptr));
  }
  if (s.removeANSI) chain.Add<TRemoveANSIcolour>();
  if (s.drawing) {
    chain.Add<EncodingSwitch>(std::make_unique<Utf8TranslateDrawing>(nullptr),
                              std::make_unique<TTranslateDrawing>(nullptr));
  }
  if (s.removeHTML) chain.Add<TRemoveHTML>();
  // 13
  if (!s.linePrefix.empty()) chain.Add<TAddQuotesToSOL>(s.linePrefix);
  // 14
  if (s.backspaces == Backspaces::Remove) chain.Add<TRemoveBackspaces>();
  if (s.backspaces == Backspaces::Fix) chain.Add<BackspaceSwitch>();
  // 15
  if (s.enableEOL) {
    const std::string eol = outputEOLFor(s.convertTo);
    switch (s.convertFrom) {
      case ConvertFrom::Unix: chain.Add<TFromUnixConversion>(eol, s.removeBad); break;
      case ConvertFrom::Macintosh: chain.Add<TFromMacConversion>(eol, s.removeBad); break;
      case ConvertFrom::DOS: chain.Add<TFromDOSConversion>(eol, s.removeBad); break;
      case ConvertFrom::AutoDetect: chain.Add<TAutoConversion>(eol); break;
      case ConvertFrom::FixedLength: chain.Add<TFromFixedLineLengthConversion>(eol, s.fixedLength); break;
      default: break;  // no input kind chosen: no line-end filter
    }
  }
  // What a terminal would show comes before the line ends are converted:
  // its sequences go first, then the input's lone CRs apply. After the
  // conversion a lone CR may be a line end just written (to Macintosh), and
  // the input's may have become line ends (automatic detection).
  if (s.applyCR) chain.Add<ApplyCarriageReturns>();
  if (s.removeTerminal) chain.Add<RemoveTerminalSequences>();
  // 16
  if (s.representation == Representation::EbcdicToAscii) chain.Add<TEBCDICtoASCII>();
}

}  // namespace

}  // namespace quorvel
