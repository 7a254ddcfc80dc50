/*
 * Builds a dialog with a read-only text area, a note line and a Close button, and fills it from a
 * file through the preview reader. The constructor leaves it empty with the note hidden; showFile
 * then sets title, text and note together, and may be called again for another file. Showing the
 * window is left to the caller.
 */
#include "ui/text_viewer.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "job/preview.h"
#include "platform/file_system.h"
#include "ui/text_bytes.h"

namespace quorvel {

TextViewer::TextViewer(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TextViewer"));
  resize(640, 480);
  auto* layout = new QVBoxLayout(this);
  text_ = new QPlainTextEdit(this);
  text_->setObjectName(QStringLiteral("viewerText"));
  text_->setReadOnly(true);
  text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  layout->addWidget(text_);
  note_ = new QLabel(this);
  note_->setObjectName(QStringLiteral("viewerNote"));
  note_->hide();
  layout->addWidget(note_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  // The Close button has the reject role, so pressing it emits rejected and not accepted.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

bool TextViewer::showFile(const std::string& path, std::string* error) {
  // The preview's reader: the same limit, and nothing converted.
  Result<PreviewText> read = previewFile(*DefaultFileSystem(), path, nullptr);
  // Returns before any widget is changed, so after a failure the dialog still holds what it showed
  // before. error may be null.
  if (!read.ok()) {
    if (error) *error = read.status().message();
    return false;
  }
  setWindowTitle(QStringLiteral("Quorvel: ") + fromNameBytes(path));
  // Wrapping a long text takes seconds: only a short one (a Help document) wraps.
  constexpr size_t kWrapLimit = size_t{64} << 10;
  // Set before the text goes in, so that a long text is never laid out wrapped. The limit counts
  // bytes and is inclusive: 65536 still wraps, 65537 does not.
  text_->setLineWrapMode(read.value().before.size() <= kWrapLimit ? QPlainTextEdit::WidgetWidth
                                                                  : QPlainTextEdit::NoWrap);
  // The length is passed explicitly, so a zero byte does not end the text early. Bytes that are
  // not valid UTF-8 appear as replacement characters.
  text_->setPlainText(QString::fromUtf8(read.value().before.data(), qsizetype(read.value().before.size())));
  note_->setText(read.value().cut ? QStringLiteral("Only the first 1 MiB of the file is shown.") : QString());
  // Hides the note again when a file shown in full follows one that was cut.
  note_->setVisible(read.value().cut);
  return true;
}

// Line ends come back as "\n", whatever the file had.
QString TextViewer::text() const { return text_->toPlainText(); }
QString TextViewer::note() const { return note_->text(); }

}  // namespace quorvel
