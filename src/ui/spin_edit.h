// A number field with arrows whose text may stray outside the range while it
// is being typed: the value is pulled to the nearest bound when the field
// loses the focus, and a text that is no whole number reads as the minimum.
#ifndef QUORVEL_UI_SPIN_EDIT_H_
#define QUORVEL_UI_SPIN_EDIT_H_

#include <QSpinBox>

namespace quorvel {

class TSpinEdit : public QSpinBox {
  Q_OBJECT
 public:
  explicit TSpinEdit(QWidget* parent = nullptr);

  /// The value a text stands for: a whole number limited to the range, or
  /// the minimum.
  int readValue(const QString& text) const;

 protected:
  QValidator::State validate(QString& input, int& pos) const override;
  void fixup(QString& input) const override;
  int valueFromText(const QString& text) const override;
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace quorvel

#endif  // QUORVEL_UI_SPIN_EDIT_H_
