/*
 * Ties the entries of storedSettings() to the form's widgets and carries values both ways between
 * those widgets and a ConversionSettings. The constructor looks the widgets up once by object name
 * and keeps them in bindings_; settings() reads through these bindings and apply() writes through
 * them. Both branch on the kind of setting and then on the kind of widget, so a new kind needs a
 * matching branch in each. The casts are mostly static, so the table must agree with the form
 * about widget types.
 */
#include "ui/setting_controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QWidget>
#include <variant>

#include "ui/radio_group.h"
#include "ui/spin_edit.h"
#include "ui/text_bytes.h"

namespace quorvel {
namespace {

// The stored text of a combo box's item: its data, else its own text.
QString itemValue(const QComboBox* combo, int index) {
  // With no item selected the index is -1: there is no data, and the result is an empty string.
  const QVariant data = combo->itemData(index);
  return data.isValid() ? data.toString() : combo->itemText(index);
}

}  // namespace

SettingControls::SettingControls(QWidget* form) {
  for (const SettingInfo& setting : storedSettings()) {
    auto* control = form->findChild<QWidget*>(QString::fromLatin1(setting.controlName));
    // Stops the program at construction, so the code below can use controls without null checks.
    if (!control) qFatal("No control %s for the setting %s", setting.controlName, setting.valueName);
    RadioGroup* group = nullptr;
    const auto* number = std::get_if<NumberSetting>(&setting.value);
    if (number && number->isChoice()) {
      // The group becomes a child of its box and is deleted with it. It collects buttons numbered
      // from 0 up to the first gap, so buttons _0, _1 and _3 count as 2 and fail a check for 3
      // choices.
      group = new RadioGroup(static_cast<QGroupBox*>(control));
      if (group->count() != number->choices) {
        qFatal("The group %s does not have %d choices", setting.controlName, number->choices);
      }
    }
    // Keeps the address of the table entry, so the table must outlive this object. The group stays
    // null except for choices, and later code tells the two number widgets apart by that.
    bindings_.push_back(Binding{&setting, control, group});
  }
}

ConversionSettings SettingControls::settings() const {
  // Fields that no table entry names keep their default values.
  ConversionSettings s;
  for (const Binding& b : bindings_) {
    std::visit(Overload{
                   [&](const TextSetting& t) {
                     if (const auto* combo = qobject_cast<const QComboBox*>(b.control)) {
                       s.*(t.field) = itemValue(combo, combo->currentIndex()).toStdString();
                       return;
                     }
                     const QString text = static_cast<QLineEdit*>(b.control)->text();
                     // File specs and other texts use different byte conversions; apply() must use
                     // the counterpart of the one chosen here.
                     s.*(t.field) = t.isFileSpec ? nameBytes(text) : editTextBytes(static_cast<QLineEdit*>(b.control));
                   },
                   [&](const FlagSetting& f) { s.*(f.field) = static_cast<QCheckBox*>(b.control)->isChecked(); },
                   [&](const NumberSetting& n) {
                     if (b.group) {
                       // Passes on -1 when no button is checked.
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
                     if (auto* combo = qobject_cast<QComboBox*>(b.control)) {
                       // Names match in any case; a text that no item holds
                       // (a set named on the command line) becomes an item.
                       const QString value = QString::fromStdString(text);
                       int index = -1;
                       for (int i = 0; i < combo->count() && index < 0; ++i) {
                         // A match keeps the item's own spelling: applying "ABC" to an item that
                         // holds "abc" makes settings() return "abc".
                         if (itemValue(combo, i).compare(value, Qt::CaseInsensitive) == 0) index = i;
                       }
                       if (index < 0) {
                         // The value is stored as data as well, so a later apply() of the same
                         // text finds this item instead of adding another.
                         combo->addItem(value, value);
                         index = combo->count() - 1;
                       }
                       combo->setCurrentIndex(index);
                       return;
                     }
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
                       // Out-of-range numbers are clamped by the group: with 3 choices, 7 selects
                       // index 2 and -5 clears the choice.
                       b.group->setItemIndex(n.get(s));
                     } else {
                       static_cast<TSpinEdit*>(b.control)->setValue(n.get(s));
                     }
                   },
               },
               b.setting->value);
  }
}

// The name must match exactly, including case. Unknown names and settings that are not choices
// give null.
RadioGroup* SettingControls::radioGroup(std::string_view valueName) const {
  for (const Binding& b : bindings_) {
    if (b.group && valueName == b.setting->valueName) return b.group;
  }
  return nullptr;
}

}  // namespace quorvel
