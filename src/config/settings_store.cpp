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

bool getRegistry(Registry& registry, ConversionSettings& settings, const std::string& currentDirectory,
                 const SettingLoaded& loaded) {
  std::string defaultSpec = currentDirectory;
  addTrailingBackslash(defaultSpec);
  defaultSpec += "*.*";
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
  return true;
}

bool saveRegistry(Registry& registry, const ConversionSettings& settings) {
  Result<RegKey> opened = registry.openKey(kSettingsKey);
  if (!opened.ok()) return false;
  RegKey& key = opened.value();
  for (const SettingInfo& setting : storedSettings()) {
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
