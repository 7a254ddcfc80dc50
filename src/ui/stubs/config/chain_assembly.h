// TEMPORARY stand-in until the chain assembly lands: line ends and colour
// codes only.
#pragma once
#include <string>
#include "config/conversion_settings.h"
#include "filters/eol_filters.h"
#include "filters/filter.h"
#include "filters/markup_filters.h"
namespace quorvel {
// The colour-code filter goes in ahead of the line-end filter, so the order of the calls here is
// the order of the chain. With both switches off the chain comes back with nothing added.
inline FilterChain create_filters(const ConversionSettings& s) {
  FilterChain chain;
  if (s.removeANSI) chain.Add<TRemoveANSIcolour>();
  if (s.enableEOL) {
    const std::string eol = s.convertTo == 0 ? "\n" : s.convertTo == 1 ? "\r" : s.convertTo == 2 ? "\r\n" : "";
    // Just one line-end filter is added per chain. removeBad reaches cases 0 to 2 and fixedLength
    // only case 4; with another convertFrom value no filter is added, even though enableEOL is
    // set.
    switch (s.convertFrom) {
      case 0: chain.Add<TFromUnixConversion>(eol, s.removeBad); break;
      case 1: chain.Add<TFromMacConversion>(eol, s.removeBad); break;
      case 2: chain.Add<TFromDOSConversion>(eol, s.removeBad); break;
      case 3: chain.Add<TAutoConversion>(eol); break;
      case 4: chain.Add<TFromFixedLineLengthConversion>(eol, s.fixedLength); break;
      default: break;
    }
  }
  return chain;
}
}  // namespace quorvel
