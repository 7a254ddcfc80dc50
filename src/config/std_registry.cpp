/*
 * Looks up single named values in a RegKey and turns both a missing value and a failed read into
 * the caller's fallback, so a reader never reports an error itself.
 */
#include "config/std_registry.h"

namespace quorvel {

int32_t readRegInteger(const RegKey& key, std::string_view name, int32_t fallback) {
  if (!key.valueExists(name)) return fallback;
  Result<uint32_t> stored = key.readDword(name);
  if (!stored.ok()) return fallback;
  // XOR with the same mask undoes itself: writeRegInteger stores 1 as 0x5A3C96E0, and the XOR here
  // gives 1 again. The cast brings back negatives, -1 having been 0xFFFFFFFF before masking.
  return static_cast<int32_t>(stored.value() ^ kRegistryMask);
}

bool readRegBool(const RegKey& key, std::string_view name, bool fallback) {
  if (!key.valueExists(name)) return fallback;
  Result<uint32_t> stored = key.readDword(name);
  if (!stored.ok()) return fallback;
  return stored.value() != 0;
}

std::string readRegString(const RegKey& key, std::string_view name, const std::string& fallback) {
  if (!key.valueExists(name)) return fallback;
  Result<std::string> stored = key.readString(name);
  if (!stored.ok()) return fallback;
  return stored.value();
}

void writeRegInteger(RegKey& key, std::string_view name, int32_t value) {
  key.writeDword(name, static_cast<uint32_t>(value) ^ kRegistryMask);
}

void writeRegBool(RegKey& key, std::string_view name, bool value) { key.writeDword(name, value ? 1u : 0u); }

void writeRegString(RegKey& key, std::string_view name, std::string_view value) { key.writeString(name, value); }

}  // namespace quorvel
