// TEMPORARY stand-in until the chain assembly lands.
#pragma once
#include "config/conversion_settings.h"
#include "filters/filter.h"
#include "filters/markup_filters.h"
namespace quorvel {
inline FilterChain create_filters(const ConversionSettings& s) {
  FilterChain chain;
  if (s.removeANSI || s.enableEOL) chain.Add<TRemoveANSIcolour>();
  return chain;
}
}  // namespace quorvel
