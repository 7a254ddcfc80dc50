// The one list of the stored settings. For each registry value it names the
// ConversionSettings field that holds it, the window's control that shows it,
// how it is stored, its first-run default and its limits. Loading and
// storing, the limits of the controls, the window's binding of its controls
// and the command line's checks all walk this list, so a new stored value is
// one entry in settings_schema.cpp (plus its field and, for the window, its
// control).
//
//   for (const SettingInfo& setting : storedSettings()) {
//     std::visit(Overload{[&](const TextSetting& t) { ... settings.*t.field ... },
//                         [&](const FlagSetting& f) { ... },
//                         [&](const NumberSetting& n) { ... n.get(settings) ... }},
//                setting.value);
//   }
#ifndef QUORVEL_CONFIG_SETTINGS_SCHEMA_H_
#define QUORVEL_CONFIG_SETTINGS_SCHEMA_H_

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "config/conversion_settings.h"

namespace quorvel {

// Ranges of the two spin edits.
inline constexpr int32_t kFixedLengthMin = 1;
inline constexpr int32_t kFixedLengthMax = 99999;
inline constexpr int32_t kSpacesPerTabMin = 1;
inline constexpr int32_t kSpacesPerTabMax = 255;

/// A radio group's position as its control takes it: below -1 is no choice
/// (-1), at or above the number of choices the last choice.
int32_t limitChoice(int32_t position, int32_t choices);
/// A spin edit's value limited to its range.
int32_t limitToRange(int32_t value, int32_t minimum, int32_t maximum);

/// How a value is stored in the registry.
enum class SettingKind { String, Boolean, MaskedInteger };

/// A text, held by an entry field; stored as a string.
struct TextSetting {
  std::string ConversionSettings::*field;
  /// The wildcard text: file-name bytes rather than option text, and on a
  /// first run the current directory followed by "*.*" rather than empty.
  bool isFileSpec;
};

/// A switch, held by a check box; stored as a Boolean.
struct FlagSetting {
  bool ConversionSettings::*field;
  bool firstRun;
};

/// A number, held by a spin edit or, as the position of its choice, by a
/// radio group; stored as a masked integer. Read and written as the 32-bit
/// number that is stored, whatever the field's type.
struct NumberSetting {
  int32_t (*get)(const ConversionSettings&);
  void (*set)(ConversionSettings&, int32_t);
  int32_t firstRun;
  int32_t minimum;  // kNoChoice for a radio group
  int32_t maximum;
  int32_t choices;  // a radio group's number of choices; 0 for a spin edit

  bool isChoice() const { return choices > 0; }
  /// `value` as the control takes it: limitChoice for a radio group,
  /// limitToRange for a spin edit.
  int32_t limit(int32_t value) const;
};

/// One stored setting.
struct SettingInfo {
  const char* valueName;
  /// The object name of the window's control that holds the value.
  const char* controlName;
  SettingKind kind;
  std::variant<TextSetting, FlagSetting, NumberSetting> value;
  /// A value added after the first 29: stored only once it differs from its
  /// first-run default or the key holds it already, so that the key of a
  /// user who never sets it stays as it was.
  bool storedWhenSet = false;
};

/// Whether `settings` holds the first-run default of `setting`.
bool hasFirstRunValue(const SettingInfo& setting, const ConversionSettings& settings);

/// The stored settings in their order of loading and storing: the first 29,
/// then those stored only when set.
const std::vector<SettingInfo>& storedSettings();

/// What the window remembers of itself beside the options: where it was, the
/// file list it held and the list files used last. Stored in the same key.
struct WindowState {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;  // 0: no size stored yet
  int32_t height = 0;
  std::vector<std::string> fileList;
  std::vector<std::string> recentLists;  // newest first

  bool operator==(const WindowState&) const = default;
};

/// How many list files File > Recent names.
inline constexpr size_t kRecentListsMax = 5;

/// A number of the window state; stored as a masked integer.
struct WindowNumber {
  int32_t WindowState::*field;
};

/// A list of names of the window state; stored as numbered strings ("name1",
/// "name2"...) after the masked integer "nameCount", since any byte but NUL
/// may occur in a path and a stored string ends at its first NUL.
struct WindowList {
  std::vector<std::string> WindowState::*field;
  size_t maximum;  // at most this many are loaded and stored; 0: no limit
};

/// One stored value of the window state.
struct WindowSettingInfo {
  const char* valueName;
  std::variant<WindowNumber, WindowList> value;
};

/// The window's own values, loaded and stored after the 29 settings.
const std::vector<WindowSettingInfo>& windowSettings();

/// Lambdas joined into one visitor for std::visit over SettingInfo::value.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

}  // namespace quorvel

#endif  // QUORVEL_CONFIG_SETTINGS_SCHEMA_H_
