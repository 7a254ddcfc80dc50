/*
 * Shows a file name fitted to the width of the label. Setters and events that can affect the fit
 * lead to UpdateCaption, which computes the text afresh from the stored fields.
 */
#include "ui/FileLbl.h"

#include <QEvent>
#include <QFile>
#include <QFontMetrics>

namespace quorvel {
namespace {

// Passes the length along, since a string_view need not end in a null byte.
QString fromBytes(std::string_view text) {
  return QFile::decodeName(QByteArray(text.data(), static_cast<qsizetype>(text.size())));
}

}  // namespace

TFileLabel::TFileLabel(QWidget* parent) : QLabel(parent) {
  // The label keeps the width it was given, which the caption is fitted to.
  setWordWrap(false);
  // Under the default AutoText a file name that looks like HTML could be shown as rich text.
  setTextFormat(Qt::PlainText);
  // Ignored keeps the layout from following the size hint, which changes with each caption.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void TFileLabel::setFileName(const std::string& fileName) {
  if (fileName == fileName_) return;
  fileName_ = fileName;
  UpdateCaption();
}

void TFileLabel::setPrefix(const std::string& prefix) {
  if (prefix == prefix_) return;
  prefix_ = prefix;
  UpdateCaption();
}

void TFileLabel::setSeparator(const std::string& separator) {
  if (separator == separator_) return;
  separator_ = separator;
  UpdateCaption();
}

void TFileLabel::setDirection(TDirection direction) {
  if (direction == direction_) return;
  direction_ = direction;
  UpdateCaption();
}

void TFileLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  UpdateCaption();
}

void TFileLabel::moveEvent(QMoveEvent* event) {
  QLabel::moveEvent(event);
  UpdateCaption();
}

void TFileLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  // Widths are measured in the current font, so a new font can make the old caption too long or
  // needlessly short.
  if (event->type() == QEvent::FontChange) UpdateCaption();
}

void TFileLabel::UpdateCaption() {
  ++captionUpdates_;
  const QFontMetrics metrics(font());
  const auto textWidth = [&metrics](std::string_view text) {
    return metrics.horizontalAdvance(fromBytes(text));
  };
  // The qualified name is needed, because the plain one would find the member function, which
  // takes no arguments.
  setText(fromBytes(quorvel::UpdateCaption(fileName_, separator_, direction_,
                                           contentsRect().width(), textWidth, prefix_)));
}

}  // namespace quorvel
