/*
 * Lets a text outside the range stand while it is typed and turns it into a number in range
 * afterwards. keyPressEvent drops keys that no number uses, validate rates the remaining text, and
 * fixup and valueFromText both go through readValue, so the corrected text and the value agree.
 */
#include "ui/spin_edit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>

namespace quorvel {
namespace {

bool allowedChar(QChar c, const QLocale& locale) {
  return c.isDigit() || c == QLatin1Char('+') || c == QLatin1Char('-') ||
         c == locale.decimalPoint().front();
}

}  // namespace

TSpinEdit::TSpinEdit(QWidget* parent) : QSpinBox(parent) {
  // Qt's default mode would go back to the last valid value instead.
  setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
}

int TSpinEdit::readValue(const QString& text) const {
  const QString number = text.trimmed();
  bool ok = false;
  const qlonglong v = number.toLongLong(&ok);
  if (!ok) {
    // Too many digits for any integer is still a whole number beyond a bound.
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    // With a range of 1 to 100, twenty nines give 100 and the same with a minus give 1, while
    // "1.5" or an empty text falls through to the minimum.
    if (whole.match(number).hasMatch()) {
      return number.startsWith(QLatin1Char('-')) ? minimum() : maximum();
    }
    return minimum();
  }
  if (v < minimum()) return minimum();
  if (v > maximum()) return maximum();
  return static_cast<int>(v);
}

QValidator::State TSpinEdit::validate(QString& input, int&) const {
  const QLocale loc = locale();
  for (QChar c : input) {
    if (!allowedChar(c, loc)) return QValidator::Invalid;
  }
  bool ok = false;
  const qlonglong v = input.toLongLong(&ok);
  if (ok && v >= minimum() && v <= maximum()) return QValidator::Acceptable;
  // Invalid would make Qt refuse the key: with a range of 10 to 99, the "4" of "42" has to pass.
  return QValidator::Intermediate;
}

void TSpinEdit::fixup(QString& input) const { input = QString::number(readValue(input)); }

int TSpinEdit::valueFromText(const QString& text) const { return readValue(text); }

void TSpinEdit::keyPressEvent(QKeyEvent* event) {
  const QString text = event->text();
  if (text.size() == 1 && text.front().isPrint() && !allowedChar(text.front(), locale()) &&
      !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    QApplication::beep();
    event->accept();
    return;
  }
  QSpinBox::keyPressEvent(event);
}

}  // namespace quorvel
