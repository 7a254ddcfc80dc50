// TEMPORARY stand-in until the settings store lands: loads and stores nothing.
#pragma once
#include <string>
#include "config/conversion_settings.h"
#include "platform/registry_hive.h"
namespace quorvel {
inline bool getRegistry(Registry&, ConversionSettings&, const std::string&) { return false; }
inline bool saveRegistry(Registry&, const ConversionSettings&) { return false; }
}  // namespace quorvel
