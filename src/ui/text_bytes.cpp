/*
 * Turns byte strings into text that can be shown, and lets a line edit hand back the original
 * bytes. The bytes and the text shown for them travel with the widget as two dynamic properties,
 * written together and compared on reading, so no separate table has to follow the widget's
 * lifetime.
 */
#include "ui/text_bytes.h"

#include <QLineEdit>
#include <QStringDecoder>
#include <QVariant>

namespace quorvel {
namespace {

constexpr char kBytesProperty[] = "quorvelTextBytes";
constexpr char kShownProperty[] = "quorvelTextShown";

}  // namespace

QString fromTextBytes(const std::string& text) {
  const QByteArrayView bytes(text.data(), static_cast<qsizetype>(text.size()));
  // Stateless makes a sequence cut off at the end count as an error instead of being held back for
  // a next call.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString shown = utf8.decode(bytes);
  if (!utf8.hasError()) return shown;
  QStringDecoder local(QStringDecoder::System, QStringDecoder::Flag::Stateless);
  shown = local.decode(bytes);
  if (!local.hasError() && !shown.contains(QChar::ReplacementCharacter)) return shown;
  // Latin-1 maps each byte to one character, so this last step cannot fail.
  return QString::fromLatin1(bytes);
}

void setEditTextBytes(QLineEdit* edit, const std::string& text) {
  const QString shown = fromTextBytes(text);
  edit->setText(shown);
  edit->setProperty(kBytesProperty, QByteArray::fromStdString(text));
  edit->setProperty(kShownProperty, shown);
}

std::string editTextBytes(const QLineEdit* edit) {
  const QVariant shown = edit->property(kShownProperty);
  // The property is invalid on an edit that never went through setEditTextBytes. Since texts are
  // compared, typing a change and then undoing it brings the stored bytes back.
  if (shown.isValid() && shown.toString() == edit->text()) return edit->property(kBytesProperty).toByteArray().toStdString();
  return textBytes(edit->text());
}

}  // namespace quorvel
