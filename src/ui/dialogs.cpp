/*
 * Asks the user through Qt's modal boxes and file dialogs and turns the outcome into an Answer or
 * into paths. Box icons pass through toBoxIcon and the open dialog's filter through
 * fileTypesForDialog; getOpenFileNames uses showMessage to explain a refusal before it asks again.
 * Each call returns only once the user has finished with the dialog.
 */
#include "ui/dialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>

namespace quorvel {
namespace {

QMessageBox::Icon toBoxIcon(Dialogs::Icon icon) {
  switch (icon) {
    case Dialogs::Icon::None: return QMessageBox::NoIcon;
    case Dialogs::Icon::Information: return QMessageBox::Information;
    case Dialogs::Icon::Warning: return QMessageBox::Warning;
    case Dialogs::Icon::Error: return QMessageBox::Critical;
    case Dialogs::Icon::Question: return QMessageBox::Question;
  }
  // Reached only by a value outside the enumeration; without a default case, compilers can warn
  // about an Icon that is not handled.
  return QMessageBox::NoIcon;
}

}  // namespace

QString fileTypesForDialog(const QString& filter) {
  // A "*.*" pattern standing alone between the parentheses or blanks of a type.
  static const QRegularExpression allFiles(QStringLiteral("(?<=[( ])\\*\\.\\*(?=[ )])"));
  // The lookarounds leave the delimiters in place: "All files (*.*);;Text files (*.txt)" becomes
  // "All files (*);;Text files (*.txt)", while "(a*.*)" stays as it is.
  QString types = filter;
  types.replace(allFiles, QStringLiteral("*"));
  return types;
}

Answer QtDialogs::askYesNoCancel(QWidget* parent, Icon icon, const QString& text) {
  QMessageBox box(toBoxIcon(icon), QStringLiteral("Quorvel"), text,
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent);
  box.setDefaultButton(QMessageBox::Yes);
  // Escape and the window's close button then count as Cancel, which the default case below
  // returns.
  box.setEscapeButton(QMessageBox::Cancel);
  switch (box.exec()) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    default: return Answer::Cancel;
  }
}

void QtDialogs::showMessage(QWidget* parent, Icon icon, const QString& text) {
  QMessageBox box(toBoxIcon(icon), QStringLiteral("Quorvel"), text, QMessageBox::Ok, parent);
  box.exec();
}

QStringList QtDialogs::getOpenFileNames(QWidget* parent, const QString& title,
                                        const QString& filter) {
  // One read-only file discards the whole selection. Cancelling ends the loop, as an empty
  // selection has no read-only files.
  for (;;) {
    QStringList files = QFileDialog::getOpenFileNames(parent, title, QString(), fileTypesForDialog(filter));
    // Files that cannot be written are refused, as the list is meant for
    // files to convert in place; the user picks again.
    QStringList readOnly;
    for (const QString& file : files) {
      if (!QFileInfo(file).isWritable()) readOnly << file;
    }
    if (readOnly.isEmpty()) return files;
    showMessage(parent, Icon::Warning,
                readOnly.join(QLatin1Char('\n')) +
                    QStringLiteral("\n\nThe file is write-protected. Choose another file."));
  }
}

QString QtDialogs::getSaveFileName(QWidget* parent, const QString& title) {
  return QFileDialog::getSaveFileName(parent, title);
}

}  // namespace quorvel
