/*
 * Builds the two static tables that drive the loading, storing and limiting of settings. Small
 * builder functions pair a value name with a pointer to its field and set the kind together with
 * the matching variant alternative, so that the two agree. Number fields of different types share
 * one entry type because a getter and a setter are instantiated for each field and convert to and
 * from int32_t. Code that walks the tables handles the entries in table order.
 */
#include "config/settings_schema.h"

#include <algorithm>
#include <type_traits>
#include <utility>

namespace quorvel {
namespace {

using S = ConversionSettings;

// The type of the field that a member pointer names.
template <auto Field>
using FieldType = std::remove_cvref_t<decltype(std::declval<S&>().*Field)>;

// The field is a template argument so that the function needs no state and its address fits the
// plain function pointer in NumberSetting.
template <auto Field>
int32_t getNumber(const S& s) {
  return static_cast<int32_t>(s.*Field);
}

template <auto Field>
void setNumber(S& s, int32_t value) {
  // The cast checks no range, so a number outside an enum's choices is stored as it is;
  // getRegistry and limitToControls therefore pass the number through limit() first.
  s.*Field = static_cast<FieldType<Field>>(value);
}

SettingInfo text(const char* valueName, const char* control, std::string S::*field, bool isFileSpec = false) {
  return {valueName, control, SettingKind::String, TextSetting{field, isFileSpec}};
}

SettingInfo flag(const char* valueName, const char* control, bool S::*field, bool firstRun) {
  return {valueName, control, SettingKind::Boolean, FlagSetting{field, firstRun}};
}

SettingInfo flagStoredWhenSet(const char* valueName, const char* control, bool S::*field) {
  SettingInfo info = flag(valueName, control, field, false);
  info.storedWhenSet = true;
  return info;
}

SettingInfo textStoredWhenSet(const char* valueName, const char* control, std::string S::*field) {
  // isFileSpec stays false: hasFirstRunValue never reports a first-run value for a wildcard text,
  // so such an entry would be stored at once.
  SettingInfo info = text(valueName, control, field);
  info.storedWhenSet = true;
  return info;
}

template <auto Field>
SettingInfo range(const char* valueName, const char* control, int32_t firstRun, int32_t minimum, int32_t maximum) {
  // An enum field given here would get 0 choices and be limited as a spin edit, so it has to go
  // through choice() instead.
  static_assert(std::is_same_v<FieldType<Field>, int32_t>);
  return {valueName, control, SettingKind::MaskedInteger,
          NumberSetting{&getNumber<Field>, &setNumber<Field>, firstRun, minimum, maximum, 0}};
}

// The default has the field's own type, so a default from another group's enum does not compile.
// Positions run from kNoChoice to one below the number of choices: ConvertTo, with 4 choices,
// accepts -1 to 3.
template <auto Field>
SettingInfo choice(const char* valueName, const char* control, FieldType<Field> firstRun) {
  constexpr int32_t choices = kChoiceCount<FieldType<Field>>;
  static_assert(choices > 0, "a radio group's field is one of the choice enums");
  return {valueName, control, SettingKind::MaskedInteger,
          NumberSetting{&getNumber<Field>, &setNumber<Field>, static_cast<int32_t>(firstRun), kNoChoice, choices - 1,
                        choices}};
}

}  // namespace

// std::clamp needs its lower bound at or below its upper one, so `choices` must not be negative.
// With 3 choices, 3 becomes 2 and -5 becomes -1.
int32_t limitChoice(int32_t position, int32_t choices) { return std::clamp(position, kNoChoice, choices - 1); }

int32_t limitToRange(int32_t value, int32_t minimum, int32_t maximum) { return std::clamp(value, minimum, maximum); }

// A wildcard text always gives false, because its default depends on the current directory, which
// is not known here.
bool hasFirstRunValue(const SettingInfo& setting, const ConversionSettings& settings) {
  return std::visit(Overload{
                        [&](const TextSetting& t) { return !t.isFileSpec && (settings.*(t.field)).empty(); },
                        [&](const FlagSetting& f) { return settings.*(f.field) == f.firstRun; },
                        [&](const NumberSetting& n) { return n.get(settings) == n.firstRun; },
                    },
                    setting.value);
}

int32_t NumberSetting::limit(int32_t value) const {
  return isChoice() ? limitChoice(value, choices) : limitToRange(value, minimum, maximum);
}

// The first-run defaults are not the window's start values (those are the
// members' initial values): a first run converts Unix line ends, with
// end-of-line conversion and the removal of stray line-end bytes on, and
// shows the spin edit's minimum as the spaces per tab.
const std::vector<SettingInfo>& storedSettings() {
  // Built on the first call and kept, so the returned reference stays valid. The order matters
  // twice: a load callback sees the fields of later entries still unchanged, and the entries
  // stored only when set must follow the rest. Changing a value name makes a value stored under
  // the old name count as absent.
  static const std::vector<SettingInfo> settings = {
      text("fileSpec", "newFile", &S::fileSpec, /*isFileSpec=*/true),
      flag("recursion", "recurse_subs", &S::recursion, true),
      flag("enableEOL", "convertLineFeeds", &S::enableEOL, true),
      choice<&S::convertFrom>("convertFrom", "convertFrom", ConvertFrom::Unix),
      range<&S::fixedLength>("fixedLength", "fixedLineLength", 80, kFixedLengthMin, kFixedLengthMax),
      flag("removeBad", "removeExtraneous", &S::removeBad, true),
      choice<&S::convertTo>("convertTo", "convertTo", ConvertTo::DOS),
      choice<&S::caseConvert>("case", "caseConvert", CaseConvert::NoChange),
      choice<&S::representation>("representation", "convertRepresentation", Representation::NoChange),
      choice<&S::OEM>("OEM", "OEMconvert", OemConvert::NoChange),
      flag("drawing", "translateDrawingChars", &S::drawing, false),
      flag("tabsToSpaces", "tabsToSpaces", &S::tabsToSpaces, false),
      range<&S::spacesPerTab>("spacesPerTab", "spacesPerTab", 0, kSpacesPerTabMin, kSpacesPerTabMax),
      flag("removeBinary", "removeBinaryChars", &S::removeBinary, false),
      flag("removeANSI", "removeANSIcolour", &S::removeANSI, false),
      flag("removeEOLblanks", "removeBlanksFromEOL", &S::removeEOLblanks, false),
      flag("removeSOLblanks", "removeBlanksFromSOL", &S::removeSOLblanks, false),
      flag("removeBlankLines", "removeBlankLines", &S::removeBlankLines, false),
      flag("removeHTML", "removeHTML", &S::removeHTML, false),
      choice<&S::backspaces>("backspaces", "backspaces", Backspaces::NoChange),
      flag("searchEnable", "searchReplaceEnabled", &S::searchEnable, false),
      text("searchString", "searchString", &S::searchString),
      text("replaceString", "replaceString", &S::replaceString),
      flag("caseMatch", "caseSensitiveMatch", &S::caseMatch, false),
      flag("testMode", "testMode", &S::testMode, true),
      flag("retainDate", "retainDateTime", &S::retainDate, true),
      flag("promptEachFile", "promptEachfile", &S::promptEachFile, false),
      text("linePrefix", "quotes", &S::linePrefix),
      choice<&S::skipBinary>("skipBinary", "skipBinary", SkipBinary::Process),
      flagStoredWhenSet("removeTerminal", "removeTerminalSequences", &S::removeTerminal),
      flagStoredWhenSet("applyCR", "applyCarriageReturns", &S::applyCR),
      textStoredWhenSet("fromCharset", "fromCharset", &S::fromCharset),
      textStoredWhenSet("toCharset", "toCharset", &S::toCharset),
      textStoredWhenSet("bom", "byteOrderMark", &S::bom),
  };
  return settings;
}

const std::vector<WindowSettingInfo>& windowSettings() {
  using W = WindowState;
  // A list claims more than its own name in the key: "fileList" takes "fileListCount", "fileList1"
  // and so on, so a new value name must avoid these.
  static const std::vector<WindowSettingInfo> settings = {
      {"windowLeft", WindowNumber{&W::left}},
      {"windowTop", WindowNumber{&W::top}},
      {"windowWidth", WindowNumber{&W::width}},
      {"windowHeight", WindowNumber{&W::height}},
      {"fileList", WindowList{&W::fileList, 0}},
      {"recentLists", WindowList{&W::recentLists, kRecentListsMax}},
  };
  return settings;
}

}  // namespace quorvel
