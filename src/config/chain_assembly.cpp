#include "config/chain_assembly.h"

#include "filters/case_filters.h"
#include "filters/charset_filters.h"
#include "filters/eol_filters.h"
#include "filters/line_filters.h"
#include "filters/markup_filters.h"
#include "filters/search_replace.h"

namespace quorvel {

std::string outputEOLFor(int32_t convertTo) {
  switch (convertTo) {
    case 0: return "\n";
    case 1: return "\r";
    case 2: return "\r\n";
    default: return "";
  }
}

FilterChain create_filters(const ConversionSettings& s) {
  FilterChain chain;
  // 1
  if (s.representation == 1) chain.Add<TASCIItoEBCDIC>();
  // 2
  if (s.OEM == 1) chain.Add<TANSItoOEM>();
  if (s.OEM == 2) chain.Add<TOEMtoANSI>();
  // 3
  switch (s.caseConvert) {
    case 1: chain.Add<TConvertToUpperCase>(); break;
    case 2: chain.Add<TConvertToLowerCase>(); break;
    case 3: chain.Add<TConvertToTitleCase>(); break;
    case 4: chain.Add<TConvertToSentenceCase>(); break;
    case 5: chain.Add<TConvertToToggleCase>(); break;
    default: break;
  }
  // 4
  if (s.tabsToSpaces) chain.Add<TTabsToSpaces>(s.spacesPerTab);
  // 5
  if (s.searchEnable && !s.searchString.empty()) {
    chain.Add<TSearchAndReplace>(s.searchString, s.replaceString, s.caseMatch);
  }
  // 6 to 12
  if (s.removeBlankLines) chain.Add<TRemoveBlankLines>();
  if (s.removeEOLblanks) chain.Add<TRemoveBlanksFromEOL>();
  if (s.removeSOLblanks) chain.Add<TRemoveBlanksFromSOL>();
  if (s.removeBinary) chain.Add<TRemoveBinary>();
  if (s.removeANSI) chain.Add<TRemoveANSIcolour>();
  if (s.drawing) chain.Add<TTranslateDrawing>();
  if (s.removeHTML) chain.Add<TRemoveHTML>();
  // 13
  if (!s.linePrefix.empty()) chain.Add<TAddQuotesToSOL>(s.linePrefix);
  // 14
  if (s.backspaces == 1) chain.Add<TRemoveBackspaces>();
  if (s.backspaces == 2) chain.Add<TFixBackspaces>();
  // 15
  if (s.enableEOL) {
    const std::string eol = outputEOLFor(s.convertTo);
    switch (s.convertFrom) {
      case 0: chain.Add<TFromUnixConversion>(eol, s.removeBad); break;
      case 1: chain.Add<TFromMacConversion>(eol, s.removeBad); break;
      case 2: chain.Add<TFromDOSConversion>(eol, s.removeBad); break;
      case 3: chain.Add<TAutoConversion>(eol); break;
      case 4: chain.Add<TFromFixedLineLengthConversion>(eol, s.fixedLength); break;
      default: break;  // no input kind chosen: no line-end filter
    }
  }
  // 16
  if (s.representation == 2) chain.Add<TEBCDICtoASCII>();
  return chain;
}

}  // namespace quorvel
