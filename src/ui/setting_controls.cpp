#include "ui/setting_controls.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QWidget>
#include <variant>

#include "ui/radio_group.h"
#include "ui/spin_edit.h"
#include "ui/text_bytes.h"

namespace quorvel {

SettingControls::SettingControls(QWidget* form) {
  for (const SettingInfo& setting : storedSettings()) {
    auto* control = form->findChild<QWidget*>(QString::fromLatin1(setting.controlName));
    if (!control) qFatal("No control %s for the setting %s", setting.controlName, setting.valueName);
    RadioGroup* group = nullptr;
    const auto* number = std::get_if<NumberSetting>(&setting.value);
    if (number && number->isChoice()) {
      group = new RadioGroup(static_cast<QGroupBox*>(control));
      if (group->count() != number->choices) {
        qFatal("The group %s does not have %d choices", setting.controlName, number->choices);
      }
    }
    bindings_.push_back(Binding{&setting, control, group});
  }
}

ConversionSettings SettingControls::settings() const {
  ConversionSettings s;
  for (const Binding& b : bindings_) {
    std::visit(Overload{
                   [&](const TextSetting& t) {
                     const QString text = static_cast<QLineEdit*>(b.control)->text();
                     s.*(t.field) = t.isFileSpec ? nameBytes(text) : editTextBytes(static_cast<QLineEdit*>(b.control));
                   },
                   [&](const FlagSetting& f) { s.*(f.field) = static_cast<QCheckBox*>(b.control)->isChecked(); },
                   [&](const NumberSetting& n) {
                     if (b.group) {
                       n.set(s, b.group->itemIndex());
                     } else {
                       auto* spin = static_cast<TSpinEdit*>(b.control);
                       n.set(s, spin->readValue(spin->cleanText()));
                     }
                   },
               },
               b.setting->value);
  }
  return s;
}

void SettingControls::apply(const ConversionSettings& s) const {
  for (const Binding& b : bindings_) {
    std::visit(Overload{
                   [&](const TextSetting& t) {
                     const std::string& text = s.*(t.field);
                     auto* edit = static_cast<QLineEdit*>(b.control);
                     if (t.isFileSpec) {
                       edit->setText(fromNameBytes(text));
                     } else {
                       setEditTextBytes(edit, text);
                     }
                   },
                   [&](const FlagSetting& f) { static_cast<QCheckBox*>(b.control)->setChecked(s.*(f.field)); },
                   [&](const NumberSetting& n) {
                     if (b.group) {
                       b.group->setItemIndex(n.get(s));
                     } else {
                       static_cast<TSpinEdit*>(b.control)->setValue(n.get(s));
                     }
                   },
               },
               b.setting->value);
  }
}

RadioGroup* SettingControls::radioGroup(std::string_view valueName) const {
  for (const Binding& b : bindings_) {
    if (b.group && valueName == b.setting->valueName) return b.group;
  }
  return nullptr;
}

}  // namespace quorvel
