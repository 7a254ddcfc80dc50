/*
 * Checks the two tables as plain data, without a registry: unique names, kinds, the place where
 * the optional values start, access to number fields and the limits. setting() finds an entry by
 * its value name and number() takes the number part of it, so these lookups do not depend on an
 * entry's position.
 */
#include "config/settings_schema.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <variant>

namespace quorvel {
namespace {

// An unknown name is reported as a failure and the first entry is returned, since the function
// must return a reference; ADD_FAILURE is used because gtest's ASSERT macros need a void function.
const SettingInfo& setting(const std::string& valueName) {
  for (const SettingInfo& s : storedSettings()) {
    if (valueName == s.valueName) return s;
  }
  ADD_FAILURE() << valueName << " is not stored";
  return storedSettings().front();
}

// std::get throws when the entry is no number, which also happens after an unknown name, since the
// first entry is a text.
const NumberSetting& number(const std::string& valueName) {
  return std::get<NumberSetting>(setting(valueName).value);
}

TEST(SettingsSchema, EachValueOnceWithTheKindOfItsField) {
  std::set<std::string> names;
  for (const SettingInfo& s : storedSettings()) {
    EXPECT_TRUE(names.insert(s.valueName).second) << s.valueName;
    // The kind is kept beside the variant, so the two could drift apart if an entry were built by
    // hand.
    const SettingKind byField = std::holds_alternative<TextSetting>(s.value)   ? SettingKind::String
                                : std::holds_alternative<FlagSetting>(s.value) ? SettingKind::Boolean
                                                                               : SettingKind::MaskedInteger;
    EXPECT_EQ(s.kind, byField) << s.valueName;
  }
  EXPECT_EQ(names.size(), 34u);
  // The first 29 are always stored; the later ones only once set.
  for (size_t i = 0; i < storedSettings().size(); ++i) {
    EXPECT_EQ(storedSettings()[i].storedWhenSet, i >= 29) << storedSettings()[i].valueName;
  }
  // Only the wildcard text is a file name with the current directory as its default.
  EXPECT_TRUE(std::get<TextSetting>(setting("fileSpec").value).isFileSpec);
  EXPECT_FALSE(std::get<TextSetting>(setting("linePrefix").value).isFileSpec);
}

TEST(SettingsSchema, TheWindowsOwnValuesTakeNoNameOfTheSettings) {
  // Both tables share one registry key, so a name used twice would make one value overwrite the
  // other.
  std::set<std::string> names;
  for (const SettingInfo& s : storedSettings()) names.insert(s.valueName);
  for (const WindowSettingInfo& w : windowSettings()) {
    EXPECT_TRUE(names.insert(w.valueName).second) << w.valueName;
    // A list's numbered values and count must not meet another name either.
    if (std::holds_alternative<WindowList>(w.value)) {
      EXPECT_TRUE(names.insert(std::string(w.valueName) + "Count").second) << w.valueName;
      EXPECT_TRUE(names.insert(std::string(w.valueName) + "1").second) << w.valueName;
    }
  }
  EXPECT_EQ(std::get<WindowList>(windowSettings().back().value).maximum, kRecentListsMax);
}

TEST(SettingsSchema, NumbersReachTheirOwnField) {
  ConversionSettings s;
  // set() does not limit; 5 is the last of the six case choices.
  number("case").set(s, 5);
  number("OEM").set(s, kNoChoice);
  number("spacesPerTab").set(s, 3);
  EXPECT_EQ(s.caseConvert, CaseConvert::Toggle);
  EXPECT_EQ(s.OEM, OemConvert::NoChoice);
  EXPECT_EQ(s.spacesPerTab, 3);
  s.skipBinary = SkipBinary::Prompt;
  EXPECT_EQ(number("skipBinary").get(s), 2);
}

TEST(SettingsSchema, EveryRadioGroupHasItsNumberOfChoices) {
  const std::pair<const char*, int32_t> groups[] = {
      {"convertFrom", 5}, {"convertTo", 4},  {"case", 6},       {"representation", 3},
      {"OEM", 3},         {"backspaces", 3}, {"skipBinary", 3},
  };
  for (const auto& [name, choices] : groups) {
    EXPECT_EQ(number(name).choices, choices) << name;
    EXPECT_EQ(number(name).limit(-2), kNoChoice) << name;
    EXPECT_EQ(number(name).limit(choices), choices - 1) << name;
  }
  EXPECT_FALSE(number("fixedLength").isChoice());
  // A spin edit has no empty position, so -1 rises to the minimum and does not mean kNoChoice.
  EXPECT_EQ(number("fixedLength").limit(-1), kFixedLengthMin);
  EXPECT_EQ(number("spacesPerTab").limit(256), kSpacesPerTabMax);
}

TEST(SettingsSchema, LimitRules) {
  EXPECT_EQ(limitChoice(3, 3), 2);
  EXPECT_EQ(limitChoice(-5, 3), kNoChoice);
  EXPECT_EQ(limitToRange(5, 1, 4), 4);
  EXPECT_EQ(limitToRange(0, 1, 4), 1);
}

}  // namespace
}  // namespace quorvel
