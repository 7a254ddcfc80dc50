#include "config/settings_store.h"

#include <gtest/gtest.h>

#include "config/std_registry.h"
#include "platform/hive_testutil.h"

namespace quorvel {
namespace {

// What a first run shows.
ConversionSettings firstRunSettings(const std::string& fileSpec) {
  ConversionSettings s;
  s.fileSpec = fileSpec;
  s.recursion = true;
  s.enableEOL = true;
  s.convertFrom = 0;
  s.fixedLength = 80;
  s.removeBad = true;
  s.convertTo = 2;
  s.spacesPerTab = 1;
  s.testMode = true;
  s.retainDate = true;
  return s;
}

ConversionSettings everythingChanged() {
  ConversionSettings s;
  s.fileSpec = "/data/*.txt";
  s.recursion = false;
  s.enableEOL = false;
  s.convertFrom = kNoChoice;
  s.fixedLength = 99999;
  s.removeBad = false;
  s.convertTo = 3;
  s.caseConvert = 5;
  s.representation = 2;
  s.OEM = 1;
  s.drawing = true;
  s.tabsToSpaces = true;
  s.spacesPerTab = 255;
  s.removeBinary = true;
  s.removeANSI = true;
  s.removeEOLblanks = true;
  s.removeSOLblanks = true;
  s.removeBlankLines = true;
  s.removeHTML = true;
  s.backspaces = 2;
  s.searchEnable = true;
  s.searchString = "old \"x\"";
  s.replaceString = "new\\y";
  s.caseMatch = true;
  s.testMode = false;
  s.retainDate = false;
  s.promptEachFile = true;
  s.linePrefix = "> ";
  s.skipBinary = kNoChoice;
  return s;
}

void storeMasked(MemoryHiveStore& store, const char* name, int32_t value) {
  store.hive.setValue(kSettingsKey, name, RegValue::Dword(static_cast<uint32_t>(value) ^ kRegistryMask));
}

TEST(SettingsStore, FirstRunCreatesTheKeyAndLoadsTheDefaults) {
  MemoryHiveStore store;
  Registry registry(store);
  ConversionSettings settings;
  ASSERT_TRUE(getRegistry(registry, settings, "/home/ann/work"));
  EXPECT_EQ(settings, firstRunSettings("/home/ann/work/*.*"));
  EXPECT_TRUE(store.hive.keyExists(kSettingsKey));
  EXPECT_TRUE(store.hive.findKey(kSettingsKey)->values.empty());

  // An existing key without values loads the same; the root directory gives /*.*.
  ConversionSettings again = everythingChanged();
  ASSERT_TRUE(getRegistry(registry, again, "/"));
  EXPECT_EQ(again, firstRunSettings("/*.*"));
}

TEST(SettingsStore, StoringAndLoadingGivesEveryValueBack) {
  MemoryHiveStore store;
  Registry registry(store);
  ConversionSettings saved = everythingChanged();
  saved.fileList = {"not", "stored"};
  ASSERT_TRUE(saveRegistry(registry, saved));

  ConversionSettings loaded;
  ASSERT_TRUE(getRegistry(registry, loaded, "/elsewhere"));
  saved.fileList = {};
  EXPECT_EQ(loaded, saved);
}

TEST(SettingsStore, ValuesAreStoredInTableOrderWithTheirKinds) {
  MemoryHiveStore store;
  Registry registry(store);
  ConversionSettings settings = everythingChanged();
  ASSERT_TRUE(saveRegistry(registry, settings));
  const RegNode* key = store.hive.findKey(kSettingsKey);
  ASSERT_NE(key, nullptr);
  const std::vector<SettingInfo>& table = storedSettings();
  ASSERT_EQ(table.size(), 29u);
  ASSERT_EQ(key->values.size(), table.size());
  for (size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(key->values[i].first, table[i].valueName);
    uint32_t expectedType = table[i].kind == SettingKind::String ? kRegSz : kRegDword;
    EXPECT_EQ(key->values[i].second.type, expectedType) << table[i].valueName;
  }
  EXPECT_EQ(table.front().valueName, std::string("fileSpec"));
  EXPECT_EQ(table[7].valueName, std::string("case"));
  EXPECT_EQ(table.back().valueName, std::string("skipBinary"));
  // Booleans as 0 and 1, integers under the mask, -1 included.
  EXPECT_EQ(*store.hive.findValue(kSettingsKey, "drawing"), RegValue::Dword(1));
  EXPECT_EQ(*store.hive.findValue(kSettingsKey, "testMode"), RegValue::Dword(0));
  EXPECT_EQ(*store.hive.findValue(kSettingsKey, "convertTo"), RegValue::Dword(3u ^ kRegistryMask));
  EXPECT_EQ(*store.hive.findValue(kSettingsKey, "convertFrom"), RegValue::Dword(0xFFFFFFFFu ^ kRegistryMask));
  EXPECT_EQ(*store.hive.findValue(kSettingsKey, "linePrefix"), RegValue::String("> "));
  EXPECT_EQ(store.updates, 2);  // key created, then every value in one write
}

TEST(SettingsStore, StoredNumbersAreLimitedToTheirControls) {
  struct Case {
    const char* name;
    int32_t stored;
    int32_t ConversionSettings::*field;
    int32_t loaded;
  };
  const Case cases[] = {
      {"convertFrom", -2, &ConversionSettings::convertFrom, -1},
      {"convertFrom", -1, &ConversionSettings::convertFrom, -1},
      {"convertFrom", 4, &ConversionSettings::convertFrom, 4},
      {"convertFrom", 5, &ConversionSettings::convertFrom, 4},
      {"convertTo", 1000, &ConversionSettings::convertTo, 3},
      {"case", 6, &ConversionSettings::caseConvert, 5},
      {"representation", INT32_MIN, &ConversionSettings::representation, -1},
      {"OEM", 3, &ConversionSettings::OEM, 2},
      {"backspaces", 7, &ConversionSettings::backspaces, 2},
      {"skipBinary", INT32_MAX, &ConversionSettings::skipBinary, 2},
      {"fixedLength", 0, &ConversionSettings::fixedLength, 1},
      {"fixedLength", 100000, &ConversionSettings::fixedLength, 99999},
      {"fixedLength", -5, &ConversionSettings::fixedLength, 1},
      {"spacesPerTab", 256, &ConversionSettings::spacesPerTab, 255},
      {"spacesPerTab", 8, &ConversionSettings::spacesPerTab, 8},
  };
  for (const Case& c : cases) {
    MemoryHiveStore store;
    storeMasked(store, c.name, c.stored);
    Registry registry(store);
    ConversionSettings settings;
    ASSERT_TRUE(getRegistry(registry, settings, "/"));
    EXPECT_EQ(settings.*(c.field), c.loaded) << c.name << " stored as " << c.stored;
  }
}

TEST(SettingsStore, WrongKindsFallBackToTheirDefaultAlone) {
  MemoryHiveStore store;
  store.hive.setValue(kSettingsKey, "drawing", RegValue::Dword(5));                // any non-zero is on
  store.hive.setValue(kSettingsKey, "fixedLength", RegValue::String("72"));        // string for a number
  store.hive.setValue(kSettingsKey, "searchString", RegValue::Dword(1));           // number for a string
  store.hive.setValue(kSettingsKey, "linePrefix", RegValue::ExpandString("%P%"));  // taken literally
  store.hive.setValue(kSettingsKey, "recursion", RegValue{kRegDword, "\x00\x00"}); // data of the wrong size
  store.hive.setValue(kSettingsKey, "convertTo", RegValue::Dword(1));              // written without the mask
  Registry registry(store);
  ConversionSettings settings;
  ASSERT_TRUE(getRegistry(registry, settings, "/"));
  EXPECT_TRUE(settings.drawing);
  EXPECT_EQ(settings.fixedLength, 80);
  EXPECT_EQ(settings.searchString, "");
  EXPECT_EQ(settings.linePrefix, "%P%");
  EXPECT_TRUE(settings.recursion);
  EXPECT_EQ(settings.convertTo, 3);  // 1 ^ mask is far out of range: the last choice
  EXPECT_EQ(settings.fileSpec, "/*.*");
}

TEST(SettingsStore, AKeyThatCannotBeCreatedLoadsAndStoresNothing) {
  MemoryHiveStore store;
  store.failWrites = true;
  Registry registry(store);
  ConversionSettings settings;
  EXPECT_FALSE(getRegistry(registry, settings, "/home"));
  EXPECT_EQ(settings, ConversionSettings());  // the window's start values, empty wildcard text
  EXPECT_FALSE(saveRegistry(registry, settings));
  EXPECT_TRUE(store.hive.empty());
}

TEST(SettingsStore, ReportsEachValueAsItIsLoaded) {
  MemoryHiveStore store;
  Registry registry(store);
  ConversionSettings settings;
  std::vector<std::string> names;
  int32_t convertFromSeenByEolRule = 99;
  getRegistry(registry, settings, "/", [&](std::string_view name) {
    names.emplace_back(name);
    if (name == "enableEOL") convertFromSeenByEolRule = settings.convertFrom;
  });
  ASSERT_EQ(names.size(), storedSettings().size());
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(names[i], storedSettings()[i].valueName);
  EXPECT_EQ(convertFromSeenByEolRule, 3);  // the previous choice: convertFrom is loaded later
}

TEST(SettingsStore, LimitToControls) {
  ConversionSettings s;
  s.convertFrom = 9;
  s.caseConvert = -7;
  s.fixedLength = 0;
  s.spacesPerTab = 1000;
  limitToControls(s);
  EXPECT_EQ(s.convertFrom, 4);
  EXPECT_EQ(s.caseConvert, -1);
  EXPECT_EQ(s.fixedLength, 1);
  EXPECT_EQ(s.spacesPerTab, 255);
  EXPECT_EQ(limitChoice(3, 3), 2);
  EXPECT_EQ(limitToRange(5, 1, 4), 4);
}

}  // namespace
}  // namespace quorvel
