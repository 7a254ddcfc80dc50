/*
 * Runs loading and storing against a hive held in memory and checks both the settings that come
 * back and the raw values left in the hive. firstRunSettings and everythingChanged give two
 * reference states, one at the defaults of an empty key and one away from them in every stored
 * field. Some tests plant raw values or switch on store failures before they load. The count of
 * store updates shows whether a save wrote anything.
 */
#include "config/settings_store.h"

#include <gtest/gtest.h>

#include "config/std_registry.h"
#include "platform/hive_testutil.h"

namespace quorvel {
namespace {

// What a first run shows.
ConversionSettings firstRunSettings(const std::string& fileSpec) {
  // Fields not set here rely on their initial value being equal to the table's first-run default;
  // a new field where the two differ needs a line here.
  ConversionSettings s;
  s.fileSpec = fileSpec;
  s.recursion = true;
  s.enableEOL = true;
  s.convertFrom = ConvertFrom::Unix;
  s.fixedLength = 80;
  s.removeBad = true;
  s.convertTo = ConvertTo::DOS;
  // The table lists 0, which the load limits to kSpacesPerTabMin, 1.
  s.spacesPerTab = 1;
  s.testMode = true;
  s.retainDate = true;
  return s;
}

// Holds a value other than the first-run default in all 34 stored fields, so a field that is not
// stored or not loaded shows up as a difference, and the five stored only when set are written as
// well. A new stored setting belongs here too.
ConversionSettings everythingChanged() {
  ConversionSettings s;
  s.fileSpec = "/data/*.txt";
  s.recursion = false;
  s.enableEOL = false;
  s.convertFrom = ConvertFrom::NoChoice;
  s.fixedLength = 99999;
  s.removeBad = false;
  s.convertTo = ConvertTo::None;
  s.caseConvert = CaseConvert::Toggle;
  s.representation = Representation::EbcdicToAscii;
  s.OEM = OemConvert::AnsiToOem;
  s.drawing = true;
  s.tabsToSpaces = true;
  s.spacesPerTab = 255;
  s.removeBinary = true;
  s.removeANSI = true;
  s.removeTerminal = true;
  s.applyCR = true;
  s.removeEOLblanks = true;
  s.removeSOLblanks = true;
  s.removeBlankLines = true;
  s.removeHTML = true;
  s.backspaces = Backspaces::Fix;
  s.searchEnable = true;
  s.searchString = "old \"x\"";
  s.replaceString = "new\\y";
  s.caseMatch = true;
  s.testMode = false;
  s.retainDate = false;
  s.promptEachFile = true;
  s.linePrefix = "> ";
  s.skipBinary = SkipBinary::NoChoice;
  s.fromCharset = "windows-1252";
  s.toCharset = "UTF-16LE";
  s.bom = "add";
  return s;
}

// A field as the number that is stored for it.
template <auto Field>
int32_t storedNumber(const ConversionSettings& s) {
  return static_cast<int32_t>(s.*Field);
}

// Writes into the hive directly, past saveRegistry, so that a test can plant numbers no control
// would give. The cast to unsigned comes first so that the mask is applied to the bit pattern: -1
// becomes 0xFFFFFFFF before the XOR.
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
  // `again` starts with other values to show that an absent value resets its field and does not
  // leave it alone.
  ASSERT_TRUE(getRegistry(registry, again, "/"));
  EXPECT_EQ(again, firstRunSettings("/*.*"));
}

TEST(SettingsStore, StoringAndLoadingGivesEveryValueBack) {
  MemoryHiveStore store;
  Registry registry(store);
  ConversionSettings saved = everythingChanged();
  // This list is part of ConversionSettings but has no entry in storedSettings(), so it must not
  // come back; it is cleared before the comparison for that reason.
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
  ASSERT_EQ(table.size(), 34u);
  // All 34 are present because everythingChanged moves the five optional ones off their defaults.
  ASSERT_EQ(key->values.size(), table.size());
  for (size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(key->values[i].first, table[i].valueName);
    uint32_t expectedType = table[i].kind == SettingKind::String ? kRegSz : kRegDword;
    EXPECT_EQ(key->values[i].second.type, expectedType) << table[i].valueName;
  }
  // Fixed positions catch a reordered table, which the loop above cannot, as it compares the key
  // with that same table.
  EXPECT_EQ(table.front().valueName, std::string("fileSpec"));
  EXPECT_EQ(table[7].valueName, std::string("case"));
  EXPECT_EQ(table[28].valueName, std::string("skipBinary"));
  EXPECT_EQ(table[30].valueName, std::string("applyCR"));
  EXPECT_EQ(table.back().valueName, std::string("bom"));
  // Booleans as 0 and 1, integers under the mask, -1 included.
  EXPECT_EQ(*store.hive.findValue(kSettingsKey, "drawing"), RegValue::Dword(1));
  EXPECT_EQ(*store.hive.findValue(kSettingsKey, "testMode"), RegValue::Dword(0));
  EXPECT_EQ(*store.hive.findValue(kSettingsKey, "convertTo"), RegValue::Dword(3u ^ kRegistryMask));
  EXPECT_EQ(*store.hive.findValue(kSettingsKey, "convertFrom"), RegValue::Dword(0xFFFFFFFFu ^ kRegistryMask));
  EXPECT_EQ(*store.hive.findValue(kSettingsKey, "linePrefix"), RegValue::String("> "));
  EXPECT_EQ(store.updates, 2);  // key created, then every value in one write
}

TEST(SettingsStore, StoredNumbersAreLimitedToTheirControls) {
  using S = ConversionSettings;
  struct Case {
    const char* name;
    int32_t stored;
    int32_t (*field)(const ConversionSettings&);
    int32_t loaded;
  };
  // Covers values at and past the ends of the ranges, with extremes such as INT32_MIN, and one
  // inside, spacesPerTab 8, that must stay. convertFrom has 5 choices, so position 4 is kept and 5
  // becomes 4.
  const Case cases[] = {
      {"convertFrom", -2, storedNumber<&S::convertFrom>, -1},
      {"convertFrom", -1, storedNumber<&S::convertFrom>, -1},
      {"convertFrom", 4, storedNumber<&S::convertFrom>, 4},
      {"convertFrom", 5, storedNumber<&S::convertFrom>, 4},
      {"convertTo", 1000, storedNumber<&S::convertTo>, 3},
      {"case", 6, storedNumber<&S::caseConvert>, 5},
      {"representation", INT32_MIN, storedNumber<&S::representation>, -1},
      {"OEM", 3, storedNumber<&S::OEM>, 2},
      {"backspaces", 7, storedNumber<&S::backspaces>, 2},
      {"skipBinary", INT32_MAX, storedNumber<&S::skipBinary>, 2},
      {"fixedLength", 0, storedNumber<&S::fixedLength>, 1},
      {"fixedLength", 100000, storedNumber<&S::fixedLength>, 99999},
      {"fixedLength", -5, storedNumber<&S::fixedLength>, 1},
      {"spacesPerTab", 256, storedNumber<&S::spacesPerTab>, 255},
      {"spacesPerTab", 8, storedNumber<&S::spacesPerTab>, 8},
  };
  for (const Case& c : cases) {
    MemoryHiveStore store;
    storeMasked(store, c.name, c.stored);
    Registry registry(store);
    ConversionSettings settings;
    ASSERT_TRUE(getRegistry(registry, settings, "/"));
    EXPECT_EQ(c.field(settings), c.loaded) << c.name << " stored as " << c.stored;
  }
}

TEST(SettingsStore, WrongKindsFallBackToTheirDefaultAlone) {
  MemoryHiveStore store;
  store.hive.setValue(kSettingsKey, "drawing", RegValue::Dword(5));                // any non-zero is on
  // The text is not parsed: the load gives the default 80, not 72.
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
  EXPECT_EQ(settings.convertTo, ConvertTo::None);  // 1 ^ mask is far out of range: the last choice
  EXPECT_EQ(settings.fileSpec, "/*.*");
}

TEST(SettingsStore, AKeyThatCannotBeCreatedLoadsAndStoresNothing) {
  MemoryHiveStore store;
  // The key does not exist yet, so opening it has to create it, and that needs a write.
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
  // 99 cannot come from a load, which limits convertFrom to at most 4, so finding it afterwards
  // would show that the callback missed enableEOL.
  auto convertFromSeenByEolRule = static_cast<ConvertFrom>(99);
  getRegistry(registry, settings, "/", [&](std::string_view name) {
    names.emplace_back(name);
    if (name == "enableEOL") convertFromSeenByEolRule = settings.convertFrom;
  });
  ASSERT_EQ(names.size(), storedSettings().size());
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(names[i], storedSettings()[i].valueName);
  EXPECT_EQ(convertFromSeenByEolRule, ConvertFrom::AutoDetect);  // the previous choice: convertFrom is loaded later
}

TEST(SettingsStore, TwoRunsThatChangeDifferentOptionsBothKeepTheirChange) {
  MemoryHiveStore store;
  Registry registry(store);
  ConversionSettings a, b;
  LoadedSettings loadedA, loadedB;
  ASSERT_TRUE(getRegistry(registry, a, "/", {}, &loadedA));  // both runs start
  ASSERT_TRUE(getRegistry(registry, b, "/", {}, &loadedB));
  a.testMode = false;
  b.searchString = "mine";
  b.spacesPerTab = 8;
  ASSERT_TRUE(saveRegistry(registry, a, &loadedA));
  // testMode in `b` still equals its loaded copy and the key now holds it, so it is skipped and
  // the 0 stored by the first save stays. The two changed fields differ from the copy and are
  // written over the defaults that the first save stored.
  ASSERT_TRUE(saveRegistry(registry, b, &loadedB));
  ConversionSettings next;
  ASSERT_TRUE(getRegistry(registry, next, "/"));
  EXPECT_FALSE(next.testMode);
  EXPECT_EQ(next.searchString, "mine");
  EXPECT_EQ(next.spacesPerTab, 8);
}

TEST(SettingsStore, OnlyChangedOrMissingValuesAreStored) {
  MemoryHiveStore store;
  Registry registry(store);
  // The load gives the default, true. Although unchanged, it is stored again, because a value of
  // the wrong kind does not count as held by the key.
  store.hive.setValue(kSettingsKey, "testMode", RegValue::String("wrong kind"));
  ConversionSettings settings;
  LoadedSettings loaded;
  ASSERT_TRUE(getRegistry(registry, settings, "/", {}, &loaded));
  // A first run stores every value, also those that kept their default.
  ASSERT_TRUE(saveRegistry(registry, settings, &loaded));
  // 34 entries less the five that are stored only when set; the planted testMode is replaced, not
  // added.
  EXPECT_EQ(store.hive.findKey(kSettingsKey)->values.size(), 29u);
  EXPECT_EQ(*store.hive.findValue(kSettingsKey, "testMode"), RegValue::Dword(1));
  // A run that changes nothing writes nothing; a stored value out of its
  // control's range stays as it is.
  storeMasked(store, "fixedLength", 123456);
  ASSERT_TRUE(getRegistry(registry, settings, "/", {}, &loaded));
  EXPECT_EQ(settings.fixedLength, 99999);
  const int updates = store.updates;
  // The loaded copy and `settings` both hold 99999, so the comparison finds no change and 123456
  // is left alone.
  ASSERT_TRUE(saveRegistry(registry, settings, &loaded));
  EXPECT_EQ(store.updates, updates);
  EXPECT_EQ(*store.hive.findValue(kSettingsKey, "fixedLength"), RegValue::Dword(123456u ^ kRegistryMask));
  // When nothing could be loaded, everything is stored.
  store.failReads = true;
  // `loaded` is still marked from the load before, so this also checks that a failed load clears
  // the mark.
  EXPECT_FALSE(getRegistry(registry, settings, "/", {}, &loaded));
  EXPECT_FALSE(loaded.loaded);
}

TEST(SettingsStore, LaterValuesAreStoredOnlyOnceSet) {
  MemoryHiveStore store;
  Registry registry(store);
  ConversionSettings settings;
  LoadedSettings loaded;
  ASSERT_TRUE(getRegistry(registry, settings, "/", {}, &loaded));
  ASSERT_TRUE(saveRegistry(registry, settings, &loaded));
  EXPECT_EQ(store.hive.findValue(kSettingsKey, "removeTerminal"), nullptr);
  for (const char* later : {"applyCR", "fromCharset", "toCharset", "bom"}) {
    EXPECT_EQ(store.hive.findValue(kSettingsKey, later), nullptr) << later;
  }
  // Set, it is stored; cleared again, it stays stored as cleared.
  settings.removeTerminal = true;
  // The copy is from the first load and holds false, so true is a change, and it is no longer the
  // first-run value.
  ASSERT_TRUE(saveRegistry(registry, settings, &loaded));
  EXPECT_EQ(*store.hive.findValue(kSettingsKey, "removeTerminal"), RegValue::Dword(1));
  EXPECT_EQ(store.hive.findValue(kSettingsKey, "applyCR"), nullptr);
  // The reload is needed: the older copy still holds false, and clearing the switch would match
  // it, so the save would skip the value and leave 1 in the key.
  ASSERT_TRUE(getRegistry(registry, settings, "/", {}, &loaded));
  EXPECT_TRUE(settings.removeTerminal);
  settings.removeTerminal = false;
  ASSERT_TRUE(saveRegistry(registry, settings, &loaded));
  EXPECT_EQ(*store.hive.findValue(kSettingsKey, "removeTerminal"), RegValue::Dword(0));
  EXPECT_EQ(store.hive.findKey(kSettingsKey)->values.size(), 30u);
  // A character set is stored by its name once chosen, and an empty one as
  // empty after that.
  settings.fromCharset = "windows-1252";
  ASSERT_TRUE(saveRegistry(registry, settings, &loaded));
  EXPECT_EQ(*store.hive.findValue(kSettingsKey, "fromCharset"), RegValue::String("windows-1252"));
  EXPECT_EQ(store.hive.findValue(kSettingsKey, "toCharset"), nullptr);
  ASSERT_TRUE(getRegistry(registry, settings, "/", {}, &loaded));
  EXPECT_EQ(settings.fromCharset, "windows-1252");
  // Empty equals the first-run value again, but the key already holds a name, so the empty text is
  // written over it.
  settings.fromCharset.clear();
  ASSERT_TRUE(saveRegistry(registry, settings, &loaded));
  EXPECT_EQ(*store.hive.findValue(kSettingsKey, "fromCharset"), RegValue::String(""));
}

TEST(SettingsStore, LimitToControls) {
  ConversionSettings s;
  // The casts give the enums numbers outside their choices: 9 is limited to position 4, the last
  // of five, and -7 to -1.
  s.convertFrom = static_cast<ConvertFrom>(9);
  s.caseConvert = static_cast<CaseConvert>(-7);
  s.fixedLength = 0;
  s.spacesPerTab = 1000;
  limitToControls(s);
  EXPECT_EQ(s.convertFrom, ConvertFrom::FixedLength);
  EXPECT_EQ(s.caseConvert, CaseConvert::NoChoice);
  EXPECT_EQ(s.fixedLength, 1);
  EXPECT_EQ(s.spacesPerTab, 255);
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

TEST(SettingsStore, TheWindowStateGoesBackAndForthBesideTheSettings) {
  MemoryHiveStore store;
  Registry registry(store);
  ConversionSettings settings;
  WindowState window;
  ASSERT_TRUE(getRegistry(registry, settings, "/", {}, nullptr, &window));
  EXPECT_EQ(window, WindowState());  // nothing stored: no size, empty lists
  // The names include a space, a line break and a byte that is not valid UTF-8, and the six recent
  // names are one more than kRecentListsMax.
  window = {10, -20, 640, 480, {"/a b/*.txt", "line\nbreak", "\xE9.txt"}, {"/l1", "/l2", "/l3", "/l4", "/l5", "/l6"}};
  ASSERT_TRUE(saveRegistry(registry, settings, nullptr, &window));
  // 29 settings, 4 numbers, then a count with three names and a count with five.
  EXPECT_EQ(store.hive.findKey(kSettingsKey)->values.size(), 29u + 4 + (1 + 3) + (1 + 5));
  EXPECT_EQ(*store.hive.findValue(kSettingsKey, "fileList2"), RegValue::String("line\nbreak"));
  WindowState loaded;
  ASSERT_TRUE(getRegistry(registry, settings, "/", {}, nullptr, &loaded));
  window.recentLists.pop_back();  // File > Recent keeps five
  EXPECT_EQ(loaded, window);
  // A shorter list leaves the old numbered values behind; the count ends it.
  window.fileList = {"/only"};
  ASSERT_TRUE(saveRegistry(registry, settings, nullptr, &window));
  // `loaded` still holds three names here, so this would also fail if loading appended to them.
  ASSERT_TRUE(getRegistry(registry, settings, "/", {}, nullptr, &loaded));
  EXPECT_EQ(loaded.fileList, std::vector<std::string>{"/only"});
}

TEST(SettingsStore, ABrokenStoredListEndsAtItsFirstGap) {
  MemoryHiveStore store;
  Registry registry(store);
  storeMasked(store, "fileListCount", 3);
  store.hive.setValue(kSettingsKey, "fileList1", RegValue::String("/one"));
  store.hive.setValue(kSettingsKey, "fileList2", RegValue::Dword(7));  // wrong kind
  store.hive.setValue(kSettingsKey, "fileList3", RegValue::String("/three"));
  storeMasked(store, "recentListsCount", -4);
  ConversionSettings settings;
  WindowState window;
  ASSERT_TRUE(getRegistry(registry, settings, "/", {}, nullptr, &window));
  // The third name is readable but must not move up into the gap.
  EXPECT_EQ(window.fileList, std::vector<std::string>{"/one"});
  EXPECT_TRUE(window.recentLists.empty());
}

}  // namespace
}  // namespace quorvel
