// Loading and storing every conversion option in the registry, under one key,
// in the order of storedSettings() (settings_schema.h), with each value's
// first-run default and each control's limits.
//
// The window calls getRegistry once while it is created and saveRegistry
// once while it is destroyed; the console program does the same around its
// command line:
//
//   FileHiveStore store(FileHiveStore::defaultPath());
//   Registry registry(store);
//   ConversionSettings settings;                 // the window's start values
//   LoadedSettings loaded;
//   getRegistry(registry, settings, currentDirectory, {}, &loaded);
//   ...                                          // the run changes settings
//   saveRegistry(registry, settings, &loaded);   // only what the run changed
//
// Storing only what a run changed, merged into the file as it is then, lets
// two runs at once that change different options both keep their change.
#ifndef QUORVEL_CONFIG_SETTINGS_STORE_H_
#define QUORVEL_CONFIG_SETTINGS_STORE_H_

#include <functional>
#include <string>
#include <string_view>

#include "config/conversion_settings.h"
#include "config/settings_schema.h"
#include "platform/registry.h"

namespace quorvel {

/// The key that holds the settings.
inline constexpr char kSettingsKey[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Tolvane Software\\Quorvel";

/// Every integer of `settings` limited as its control limits it.
void limitToControls(ConversionSettings& settings);

/// Called after each value was put into `settings`, with its value name, so
/// that the window can run the enabling rule that belongs to that value.
using SettingLoaded = std::function<void(std::string_view valueName)>;

/// The settings as getRegistry loaded them.
struct LoadedSettings {
  bool loaded = false;  // false: the key could not be opened
  ConversionSettings values;
};

/// Loads the 29 settings into `settings`. A value that is absent or of the
/// wrong kind gets its default: the defaults of a first run, not the window's
/// start values; "fileSpec" defaults to `currentDirectory` in long form with
/// a separator and "*.*". Stored numbers are limited to their controls.
/// When the key can neither be opened nor created, nothing is loaded and
/// `settings` keeps what it had; the result is then false. Silent otherwise.
/// `asLoaded`, when given, receives what was loaded.
/// `window`, when given, receives the window's own values (windowSettings());
/// absent ones are 0 or empty.
bool getRegistry(Registry& registry, ConversionSettings& settings, const std::string& currentDirectory,
                 const SettingLoaded& loaded = {}, LoadedSettings* asLoaded = nullptr,
                 WindowState* window = nullptr);

/// Stores the 29 settings (not the file list), all in one update of the hive.
/// With `asLoaded` (of a successful load), a setting that still has the
/// value it was loaded with is left as the file has it now, when the file
/// holds it in its kind (another process may have changed it); so nothing
/// is written when no setting changed and every one is stored.
/// False when the key could not be opened or the hive not written.
/// `window`, when given, is stored in the same update, whole: the window
/// that closes last leaves its place and lists.
bool saveRegistry(Registry& registry, const ConversionSettings& settings, const LoadedSettings* asLoaded = nullptr,
                  const WindowState* window = nullptr);

}  // namespace quorvel

#endif  // QUORVEL_CONFIG_SETTINGS_STORE_H_
