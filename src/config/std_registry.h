// Readers of single settings that fall back to a default, and their writers.
// Booleans are stored as 0 and 1, integers XOR-ed with one fixed mask.
#ifndef QUORVEL_CONFIG_STD_REGISTRY_H_
#define QUORVEL_CONFIG_STD_REGISTRY_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/registry.h"

namespace quorvel {

/// Every masked integer is stored as value ^ kRegistryMask.
inline constexpr uint32_t kRegistryMask = 0x5A3C96E1u;

/// The stored integer without its mask; `fallback` (unmasked) when the value
/// is absent or not a 32-bit number.
int32_t readRegInteger(const RegKey& key, std::string_view name, int32_t fallback);
/// On for any stored number but 0; `fallback` when absent or not a number.
bool readRegBool(const RegKey& key, std::string_view name, bool fallback);
/// A string value (an expandable one taken literally) up to its first NUL;
/// `fallback` when absent or not a string.
std::string readRegString(const RegKey& key, std::string_view name, const std::string& fallback);

void writeRegInteger(RegKey& key, std::string_view name, int32_t value);
void writeRegBool(RegKey& key, std::string_view name, bool value);
void writeRegString(RegKey& key, std::string_view name, std::string_view value);

}  // namespace quorvel

#endif  // QUORVEL_CONFIG_STD_REGISTRY_H_
