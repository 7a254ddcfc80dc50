// The program's own read-only viewer of a text file, for where the desktop
// has no application to open it with: the Help documents and "View...".
#ifndef QUORVEL_UI_TEXT_VIEWER_H_
#define QUORVEL_UI_TEXT_VIEWER_H_

#include <QDialog>
#include <QString>
#include <string>

class QLabel;
class QPlainTextEdit;

namespace quorvel {

class TextViewer : public QDialog {
  Q_OBJECT
 public:
  explicit TextViewer(QWidget* parent = nullptr);

  /// Shows the first 1 MiB of `path`; false, with the reason in `error`,
  /// when it cannot be read.
  bool showFile(const std::string& path, std::string* error);

  QString text() const;
  /// Says when only the start of the file is shown; empty otherwise.
  QString note() const;

 private:
  QPlainTextEdit* text_;
  QLabel* note_;
};

}  // namespace quorvel

#endif  // QUORVEL_UI_TEXT_VIEWER_H_
