#include "config/settings_store.h"

#include <algorithm>
#include <variant>

#include "config/lfn_alt.h"
#include "config/std_registry.h"
#include "platform/paths.h"

namespace quorvel {
namespace {

using S = ConversionSettings;

struct Text {
  std::string S::*field;
};
struct Flag {
  bool S::*field;
  bool fallback;
};
struct Number {
  int32_t S::*field;
  int32_t fallback;
  int32_t minimum;  // -1 for a radio group
  int32_t maximum;
};

struct Entry {
  const char* valueName;
  std::variant<Text, Flag, Number> slot;
};

constexpr int32_t lastOf(int32_t choices) { return choices - 1; }

// The stored settings, in the order in which they are loaded and stored.
const Entry kEntries[] = {
    {"fileSpec", Text{&S::fileSpec}},
    {"recursion", Flag{&S::recursion, true}},
    {"enableEOL", Flag{&S::enableEOL, true}},
    {"convertFrom", Number{&S::convertFrom, 0, kNoChoice, lastOf(kConvertFromChoices)}},
    {"fixedLength", Number{&S::fixedLength, 80, kFixedLengthMin, kFixedLengthMax}},
    {"removeBad", Flag{&S::removeBad, true}},
    {"convertTo", Number{&S::convertTo, 2, kNoChoice, lastOf(kConvertToChoices)}},
    {"case", Number{&S::caseConvert, 0, kNoChoice, lastOf(kCaseChoices)}},
    {"representation", Number{&S::representation, 0, kNoChoice, lastOf(kRepresentationChoices)}},
    {"OEM", Number{&S::OEM, 0, kNoChoice, lastOf(kOEMChoices)}},
    {"drawing", Flag{&S::drawing, false}},
    {"tabsToSpaces", Flag{&S::tabsToSpaces, false}},
    {"spacesPerTab", Number{&S::spacesPerTab, 0, kSpacesPerTabMin, kSpacesPerTabMax}},
    {"removeBinary", Flag{&S::removeBinary, false}},
    {"removeANSI", Flag{&S::removeANSI, false}},
    {"removeEOLblanks", Flag{&S::removeEOLblanks, false}},
    {"removeSOLblanks", Flag{&S::removeSOLblanks, false}},
    {"removeBlankLines", Flag{&S::removeBlankLines, false}},
    {"removeHTML", Flag{&S::removeHTML, false}},
    {"backspaces", Number{&S::backspaces, 0, kNoChoice, lastOf(kBackspacesChoices)}},
    {"searchEnable", Flag{&S::searchEnable, false}},
    {"searchString", Text{&S::searchString}},
    {"replaceString", Text{&S::replaceString}},
    {"caseMatch", Flag{&S::caseMatch, false}},
    {"testMode", Flag{&S::testMode, true}},
    {"retainDate", Flag{&S::retainDate, true}},
    {"promptEachFile", Flag{&S::promptEachFile, false}},
    {"linePrefix", Text{&S::linePrefix}},
    {"skipBinary", Number{&S::skipBinary, 0, kNoChoice, lastOf(kSkipBinaryChoices)}},
};

// The same rule for both kinds of control: a radio group's range starts at
// its "no choice" -1, a spin edit's at its minimum.
int32_t limit(const Number& n, int32_t value) { return std::clamp(value, n.minimum, n.maximum); }

template <class... F>
struct Overload : F... {
  using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

}  // namespace

const std::vector<SettingInfo>& storedSettings() {
  static const std::vector<SettingInfo> infos = [] {
    std::vector<SettingInfo> list;
    for (const Entry& e : kEntries) {
      SettingKind kind = std::holds_alternative<Text>(e.slot)   ? SettingKind::String
                         : std::holds_alternative<Flag>(e.slot) ? SettingKind::Boolean
                                                                : SettingKind::MaskedInteger;
      list.push_back(SettingInfo{e.valueName, kind});
    }
    return list;
  }();
  return infos;
}

int32_t limitChoice(int32_t position, int32_t choices) { return std::clamp(position, kNoChoice, choices - 1); }

int32_t limitToRange(int32_t value, int32_t minimum, int32_t maximum) { return std::clamp(value, minimum, maximum); }

void limitToControls(ConversionSettings& settings) {
  for (const Entry& e : kEntries) {
    if (const Number* n = std::get_if<Number>(&e.slot)) settings.*(n->field) = limit(*n, settings.*(n->field));
  }
}

bool getRegistry(Registry& registry, ConversionSettings& settings, const std::string& currentDirectory,
                 const SettingLoaded& loaded) {
  std::string defaultSpec = longPathOf(currentDirectory);
  addTrailingBackslash(defaultSpec);
  defaultSpec += "*.*";
  Result<RegKey> opened = registry.openKey(kSettingsKey);
  if (!opened.ok()) return false;
  const RegKey& key = opened.value();
  for (const Entry& e : kEntries) {
    std::visit(Overload{
                   [&](const Text& t) {
                     const std::string fallback = t.field == &S::fileSpec ? defaultSpec : std::string();
                     settings.*(t.field) = readRegString(key, e.valueName, fallback);
                   },
                   [&](const Flag& f) { settings.*(f.field) = readRegBool(key, e.valueName, f.fallback); },
                   [&](const Number& n) {
                     settings.*(n.field) = limit(n, readRegInteger(key, e.valueName, n.fallback));
                   },
               },
               e.slot);
    if (loaded) loaded(e.valueName);
  }
  return true;
}

bool saveRegistry(Registry& registry, const ConversionSettings& settings) {
  Result<RegKey> opened = registry.openKey(kSettingsKey);
  if (!opened.ok()) return false;
  RegKey& key = opened.value();
  for (const Entry& e : kEntries) {
    std::visit(Overload{
                   [&](const Text& t) { writeRegString(key, e.valueName, settings.*(t.field)); },
                   [&](const Flag& f) { writeRegBool(key, e.valueName, settings.*(f.field)); },
                   [&](const Number& n) { writeRegInteger(key, e.valueName, settings.*(n.field)); },
               },
               e.slot);
  }
  return key.close().ok();
}

}  // namespace quorvel
