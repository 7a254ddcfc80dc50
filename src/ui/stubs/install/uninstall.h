// TEMPORARY stand-in until the uninstall support lands.
#pragma once
#include <functional>
#include <string>
#include "platform/registry_hive.h"
namespace quorvel {
inline constexpr char kProductName[] = "Quorvel";
// As an inline variable it is one flag shared by every source file that includes this header.
inline bool registryRemoved = false;
inline bool createUninstallRegistryEntry(Registry&, const std::string&) { return false; }
inline void removeRegistryData(Registry&) {}
// Asks before touching anything: unless askYes returns true, nothing is removed, no message is
// given and the result is false. The completion message comes last, after removeData has returned
// and the flag is set.
inline bool confirmUninstall(const std::string& productName, const std::function<void()>& removeData,
                             const std::function<bool(const std::string&)>& askYes,
                             const std::function<void(const std::string&)>& inform, const std::string&) {
  if (!askYes("Are you sure you wish to Uninstall " + productName + " ?")) return false;
  removeData();
  registryRemoved = true;
  inform(productName + " Uninstall Complete!");
  return true;
}
}  // namespace quorvel
