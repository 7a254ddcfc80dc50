#include "ui/radio_group.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QRadioButton>

namespace quorvel {

RadioGroup::RadioGroup(QGroupBox* box) : QObject(box), box_(box) {
  for (int i = 0;; ++i) {
    auto* b = box->findChild<QRadioButton*>(box->objectName() + QLatin1Char('_') + QString::number(i));
    if (!b) break;
    group_.addButton(b, i);
  }
  connect(&group_, &QButtonGroup::buttonClicked, this, [this](QAbstractButton*) { emit clicked(); });
  connect(&group_, &QButtonGroup::buttonToggled, this, [this](QAbstractButton*, bool) { updateTabStop(); });
  updateTabStop();
}

// Tab reaches the group at its checked button only (the first when none is
// checked), so that Space there cannot change the choice; the arrow keys
// move within the group.
void RadioGroup::updateTabStop() {
  const QList<QAbstractButton*> buttons = group_.buttons();
  QAbstractButton* stop = group_.checkedButton();
  if (!stop && !buttons.isEmpty()) stop = buttons.first();
  for (QAbstractButton* b : buttons) b->setFocusPolicy(b == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

int RadioGroup::count() const { return static_cast<int>(group_.buttons().size()); }

int RadioGroup::itemIndex() const { return group_.checkedId(); }

QRadioButton* RadioGroup::button(int index) const {
  return static_cast<QRadioButton*>(group_.button(index));
}

void RadioGroup::setItemIndex(int index) {
  if (count() == 0) return;
  if (index < -1) index = -1;
  if (index >= count()) index = count() - 1;
  if (index == -1) {
    // An exclusive group cannot be emptied directly.
    group_.setExclusive(false);
    for (QAbstractButton* b : group_.buttons()) b->setChecked(false);
    group_.setExclusive(true);
  } else {
    group_.button(index)->setChecked(true);
  }
}

}  // namespace quorvel
