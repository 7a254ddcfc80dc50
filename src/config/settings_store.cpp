#include "config/settings_store.h"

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
  if (std::holds_alternative<TextSetting>(setting.value)) return key.readString(setting.valueName).ok();
  return key.readDword(setting.valueName).ok();
}

}  // namespace

bool getRegistry(Registry& registry, ConversionSettings& settings, const std::string& currentDirectory,
                 const SettingLoaded& loaded, LoadedSettings* asLoaded) {
  std::string defaultSpec = currentDirectory;
  addTrailingBackslash(defaultSpec);
  defaultSpec += "*.*";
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
    if (loaded) loaded(name);
  }
  if (asLoaded) *asLoaded = LoadedSettings{true, settings};
  return true;
}

bool saveRegistry(Registry& registry, const ConversionSettings& settings, const LoadedSettings* asLoaded) {
  Result<RegKey> opened = registry.openKey(kSettingsKey);
  if (!opened.ok()) return false;
  RegKey& key = opened.value();
  for (const SettingInfo& setting : storedSettings()) {
    // The key was read again just now: unchanged values keep what it holds.
    if (asLoaded && asLoaded->loaded && sameValue(setting, settings, asLoaded->values) && heldByKey(key, setting)) {
      continue;
    }
    if (setting.storedWhenSet && hasFirstRunValue(setting, settings) && !heldByKey(key, setting)) continue;
    const char* name = setting.valueName;
    std::visit(Overload{
                   [&](const TextSetting& t) { writeRegString(key, name, settings.*(t.field)); },
                   [&](const FlagSetting& f) { writeRegBool(key, name, settings.*(f.field)); },
                   [&](const NumberSetting& n) { writeRegInteger(key, name, n.get(settings)); },
               },
               setting.value);
  }
  return key.close().ok();
}

}  // namespace quorvel
