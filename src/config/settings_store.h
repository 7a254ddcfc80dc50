// Loading and storing every conversion option in the registry, under one key,
// in a fixed order, with each kind's default and each control's limits.
//
// The window calls getRegistry once while it is created and saveRegistry
// once while it is destroyed; the console program does the same around its
// command line:
//
//   FileHiveStore store(FileHiveStore::defaultPath());
//   Registry registry(store);
//   ConversionSettings settings;                 // the window's start values
//   getRegistry(registry, settings, currentDirectory);
//   ...                                          // the run changes settings
//   saveRegistry(registry, settings);
#ifndef QUORVEL_CONFIG_SETTINGS_STORE_H_
#define QUORVEL_CONFIG_SETTINGS_STORE_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "config/conversion_settings.h"
#include "platform/registry.h"

namespace quorvel {

/// The key that holds the settings.
inline constexpr char kSettingsKey[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Tolvane Software\\Quorvel";

// Ranges of the two spin edits.
inline constexpr int32_t kFixedLengthMin = 1;
inline constexpr int32_t kFixedLengthMax = 99999;
inline constexpr int32_t kSpacesPerTabMin = 1;
inline constexpr int32_t kSpacesPerTabMax = 255;

// Number of choices of each radio group.
inline constexpr int32_t kConvertFromChoices = 5;
inline constexpr int32_t kConvertToChoices = 4;
inline constexpr int32_t kCaseChoices = 6;
inline constexpr int32_t kRepresentationChoices = 3;
inline constexpr int32_t kOEMChoices = 3;
inline constexpr int32_t kBackspacesChoices = 3;
inline constexpr int32_t kSkipBinaryChoices = 3;

enum class SettingKind { String, Boolean, MaskedInteger };

/// One stored setting, in the order of loading and storing.
struct SettingInfo {
  const char* valueName;
  SettingKind kind;
};
/// The 29 stored settings in their order.
const std::vector<SettingInfo>& storedSettings();

/// A radio group's position as its control takes it: below -1 is no choice
/// (-1), at or above the number of choices the last choice.
int32_t limitChoice(int32_t position, int32_t choices);
/// A spin edit's value limited to its range.
int32_t limitToRange(int32_t value, int32_t minimum, int32_t maximum);
/// Every integer of `settings` limited as its control limits it.
void limitToControls(ConversionSettings& settings);

/// Called after each value was put into `settings`, with its value name, so
/// that the window can run the enabling rule that belongs to that value.
using SettingLoaded = std::function<void(std::string_view valueName)>;

/// Loads the 29 settings into `settings`. A value that is absent or of the
/// wrong kind gets its default: the defaults of a first run, not the window's
/// start values; "fileSpec" defaults to `currentDirectory` in long form with
/// a separator and "*.*". Stored numbers are limited to their controls.
/// When the key can neither be opened nor created, nothing is loaded and
/// `settings` keeps what it had; the result is then false. Silent otherwise.
bool getRegistry(Registry& registry, ConversionSettings& settings, const std::string& currentDirectory,
                 const SettingLoaded& loaded = {});

/// Stores the 29 settings (not the file list), all in one update of the hive.
/// False when the key could not be opened or the hive not written.
bool saveRegistry(Registry& registry, const ConversionSettings& settings);

}  // namespace quorvel

#endif  // QUORVEL_CONFIG_SETTINGS_STORE_H_
