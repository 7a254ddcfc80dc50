// A group box of radio buttons read and set as one zero-based choice, with
// -1 for "no choice". The buttons are the box's children named
// "<box>_0", "<box>_1", ... in that order.
#ifndef QUORVEL_UI_RADIO_GROUP_H_
#define QUORVEL_UI_RADIO_GROUP_H_

#include <QButtonGroup>
#include <QObject>

class QGroupBox;
class QRadioButton;

namespace quorvel {

class RadioGroup : public QObject {
  Q_OBJECT
 public:
  explicit RadioGroup(QGroupBox* box);

  int count() const;
  /// The selected choice, -1 when none is selected.
  int itemIndex() const;
  /// Below -1 reads as -1, at or beyond the last choice as the last one.
  void setItemIndex(int index);
  QGroupBox* box() const { return box_; }
  QRadioButton* button(int index) const;

 signals:
  /// The user picked a choice.
  void clicked();

 private:
  void updateTabStop();

  QGroupBox* box_;
  QButtonGroup group_;
};

}  // namespace quorvel

#endif  // QUORVEL_UI_RADIO_GROUP_H_
