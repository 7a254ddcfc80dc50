/*
 * Shows a job's lines in a read-only text box that can grow while the dialog is open. The
 * constructor joins the lines it is given, addLine appends later ones, and copyAll takes its text
 * from the same box, so the box is the one place where the lines are held.
 */
#include "ui/job_details.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorvel {

JobDetailsDialog::JobDetailsDialog(const QString& jobCaption, const QStringList& lines, QWidget* parent)
    : QDialog(parent), list_(new QPlainTextEdit(this)) {
  setObjectName(QStringLiteral("jobDetails"));
  setWindowTitle(jobCaption + QStringLiteral(" - Details"));
  list_->setObjectName(QStringLiteral("detailsText"));
  list_->setReadOnly(true);
  // Read-only, yet the keyboard can move through it and select.
  list_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  list_->setLineWrapMode(QPlainTextEdit::NoWrap);
  list_->setPlainText(lines.join(QLatin1Char('\n')));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  QPushButton* copy = buttons->addButton(QStringLiteral("&Copy all"), QDialogButtonBox::ActionRole);
  copy->setObjectName(QStringLiteral("copyAllButton"));
  connect(copy, &QPushButton::clicked, this, &JobDetailsDialog::copyAll);
  // A Close button has the reject role, so pressing it arrives here as rejected.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_);
  layout->addWidget(buttons);
  resize(560, 300);
  list_->setFocus();
}

void JobDetailsDialog::addLine(const QString& line) {
  // The first line becomes the whole text; later ones start a new paragraph at the end.
  if (list_->document()->isEmpty()) {
    list_->setPlainText(line);
  } else {
    list_->appendPlainText(line);
  }
}

QString JobDetailsDialog::text() const { return list_->toPlainText(); }

// Copies the full text, whatever part of it is selected.
void JobDetailsDialog::copyAll() { QApplication::clipboard()->setText(text()); }

}  // namespace quorvel
