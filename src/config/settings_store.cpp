/*
 * Moves settings between memory and one registry key by walking the schema tables, with one lambda
 * for each type of entry. getRegistry fills the fields, limits the numbers and can keep a copy of
 * the result; saveRegistry compares against that copy and skips what the run left alone. The copy
 * therefore has to come from the load that began the run. Window values follow the settings under
 * the same open key, and the result of closing it decides whether a save succeeded.
 */
#include "config/settings_store.h"

#include <algorithm>
#include <variant>

#include "config/std_registry.h"
#include "platform/paths.h"

namespace quorvel {

void limitToControls(ConversionSettings& settings) {
  for (const SettingInfo& setting : storedSettings()) {
    if (const auto* n = std::get_if<NumberSetting>(&setting.value)) n->set(settings, n->limit(n->get(settings)));
  }
}

namespace {

// Whether `setting` has the same value in `a` and `b`.
bool sameValue(const SettingInfo& setting, const ConversionSettings& a, const ConversionSettings& b) {
  return std::visit(Overload{
                        [&](const TextSetting& t) { return a.*(t.field) == b.*(t.field); },
                        [&](const FlagSetting& f) { return a.*(f.field) == b.*(f.field); },
                        [&](const NumberSetting& n) { return n.get(a) == n.get(b); },
                    },
                    setting.value);
}

// Whether the key holds `setting` as a value of its kind.
bool heldByKey(const RegKey& key, const SettingInfo& setting) {
  // A value of the wrong kind counts as not held, so saveRegistry replaces it. Booleans and masked
  // integers are both read as DWORDs and are not told apart here.
  if (std::holds_alternative<TextSetting>(setting.value)) return key.readString(setting.valueName).ok();
  return key.readDword(setting.valueName).ok();
}

std::string countName(const char* valueName) { return std::string(valueName) + "Count"; }
std::string itemName(const char* valueName, size_t index) { return valueName + std::to_string(index + 1); }

void loadWindowState(const RegKey& key, WindowState& window) {
  // Starts empty because list items are appended below; a reused object would otherwise keep its
  // old names.
  window = WindowState{};
  for (const WindowSettingInfo& setting : windowSettings()) {
    const char* name = setting.valueName;
    std::visit(Overload{
                   [&](const WindowNumber& n) { window.*(n.field) = readRegInteger(key, name, 0); },
                   [&](const WindowList& l) {
                     // A negative count is raised to 0 before the cast, since -4 as a size_t would
                     // be a huge number.
                     size_t count = static_cast<size_t>(std::max(0, readRegInteger(key, countName(name), 0)));
                     if (l.maximum > 0) count = std::min(count, l.maximum);
                     for (size_t i = 0; i < count; ++i) {
                       // readRegString would hide a missing item behind its default, so readString
                       // tests for it first.
                       Result<std::string> item = key.readString(itemName(name, i));
                       if (!item.ok()) break;  // a gap ends the list
                       (window.*(l.field)).push_back(readRegString(key, itemName(name, i), {}));
                     }
                   },
               },
               setting.value);
  }
}

void storeWindowState(RegKey& key, const WindowState& window) {
  for (const WindowSettingInfo& setting : windowSettings()) {
    const char* name = setting.valueName;
    std::visit(Overload{
                   [&](const WindowNumber& n) { writeRegInteger(key, name, window.*(n.field)); },
                   [&](const WindowList& l) {
                     const std::vector<std::string>& items = window.*(l.field);
                     const size_t count = l.maximum > 0 ? std::min(items.size(), l.maximum) : items.size();
                     for (size_t i = 0; i < count; ++i) writeRegString(key, itemName(name, i), items[i]);
                     // Names from a longer earlier list stay in the key. After a save of three
                     // names and then one of a single name, "fileList2" remains, but the count of
                     // 1 keeps it from being loaded.
                     writeRegInteger(key, countName(name), static_cast<int32_t>(count));
                   },
               },
               setting.value);
  }
}

}  // namespace

bool getRegistry(Registry& registry, ConversionSettings& settings, const std::string& currentDirectory,
                 const SettingLoaded& loaded, LoadedSettings* asLoaded, WindowState* window) {
  std::string defaultSpec = currentDirectory;
  addTrailingBackslash(defaultSpec);
  defaultSpec += "*.*";
  // Reset before the key is opened, so that a failed load does not leave an earlier result marked
  // as loaded.
  if (asLoaded) *asLoaded = LoadedSettings{};
  Result<RegKey> opened = registry.openKey(kSettingsKey);
  if (!opened.ok()) return false;
  const RegKey& key = opened.value();
  for (const SettingInfo& setting : storedSettings()) {
    const char* name = setting.valueName;
    std::visit(Overload{
                   [&](const TextSetting& t) {
                     settings.*(t.field) = readRegString(key, name, t.isFileSpec ? defaultSpec : std::string());
                   },
                   [&](const FlagSetting& f) { settings.*(f.field) = readRegBool(key, name, f.firstRun); },
                   [&](const NumberSetting& n) { n.set(settings, n.limit(readRegInteger(key, name, n.firstRun))); },
               },
               setting.value);
    // The test is needed because calling an empty std::function throws. The callback sees the
    // fields of later entries as they were before the load.
    if (loaded) loaded(name);
  }
  // Copied after limiting: a stored fixedLength of 123456 is 99999 both here and in `settings`, so
  // a run that changes nothing leaves 123456 in the key.
  if (asLoaded) *asLoaded = LoadedSettings{true, settings};
  if (window) loadWindowState(key, *window);
  return true;
}

bool saveRegistry(Registry& registry, const ConversionSettings& settings, const LoadedSettings* asLoaded,
                  const WindowState* window) {
  Result<RegKey> opened = registry.openKey(kSettingsKey);
  if (!opened.ok()) return false;
  RegKey& key = opened.value();
  for (const SettingInfo& setting : storedSettings()) {
    // The key was read again just now: unchanged values keep what it holds.
    if (asLoaded && asLoaded->loaded && sameValue(setting, settings, asLoaded->values) && heldByKey(key, setting)) {
      continue;
    }
    // Once the key holds such a value, a return to the default is written too; skipping it would
    // leave the old value to be loaded next time.
    if (setting.storedWhenSet && hasFirstRunValue(setting, settings) && !heldByKey(key, setting)) continue;
    const char* name = setting.valueName;
    std::visit(Overload{
                   [&](const TextSetting& t) { writeRegString(key, name, settings.*(t.field)); },
                   [&](const FlagSetting& f) { writeRegBool(key, name, settings.*(f.field)); },
                   [&](const NumberSetting& n) { writeRegInteger(key, name, n.get(settings)); },
               },
               setting.value);
  }
  if (window) storeWindowState(key, *window);
  return key.close().ok();
}

}  // namespace quorvel
