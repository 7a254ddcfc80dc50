// The window's controls of the stored settings, each found by the control
// name that the settings schema gives it, read and set as one
// ConversionSettings: an entry field holds a text, a check box a switch, a
// spin edit a number and a group box of radio buttons a choice. A combo box
// holds a text as one of its items: the item's data, or its text when it has
// no data; a text that no item holds becomes an item of its own.
#ifndef QUORVEL_UI_SETTING_CONTROLS_H_
#define QUORVEL_UI_SETTING_CONTROLS_H_

#include <string_view>
#include <vector>

#include "config/conversion_settings.h"
#include "config/settings_schema.h"

class QWidget;

namespace quorvel {

class RadioGroup;

class SettingControls {
 public:
  /// Binds every stored setting to the child of `form` of its control name.
  /// A missing control, or a group whose buttons are not its choices, is a
  /// fault of the program: it ends with a message.
  explicit SettingControls(QWidget* form);

  /// The settings as the controls show them; the file list stays empty.
  ConversionSettings settings() const;
  /// Puts every setting into its control, in the order of storedSettings();
  /// the radio groups and spin edits limit what is out of their range.
  void apply(const ConversionSettings& settings) const;
  /// The radio group that holds the setting `valueName`; null for none.
  RadioGroup* radioGroup(std::string_view valueName) const;

 private:
  struct Binding {
    const SettingInfo* setting;
    QWidget* control;
    RadioGroup* group;  // for a choice: the buttons of the group box `control`
  };

  std::vector<Binding> bindings_;
};

}  // namespace quorvel

#endif  // QUORVEL_UI_SETTING_CONTROLS_H_
