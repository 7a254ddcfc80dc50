// The Preview dialog: a file before and after the current options, side by
// side, line ends made visible and the changed lines marked.
#ifndef QUORVEL_UI_PREVIEW_DIALOG_H_
#define QUORVEL_UI_PREVIEW_DIALOG_H_

#include <QDialog>
#include <QString>
#include <string_view>

#include "job/preview.h"

namespace Ui {
class PreviewDialog;
}

namespace quorvel {

/// A line as the preview shows it: its text (UTF-8 where valid) followed by
/// its line end as visible marks: "←↓" (CR LF), "↓" (LF) or "←" (CR).
QString visibleLine(std::string_view line);

class PreviewDialog : public QDialog {
  Q_OBJECT
 public:
  explicit PreviewDialog(QWidget* parent = nullptr);
  ~PreviewDialog() override;

  /// Shows `text` of the file `fileName`.
  void showPreview(const QString& fileName, const PreviewText& text);

  QString beforeText() const;
  QString afterText() const;
  /// The summary under the two sides: how many lines changed, and whether
  /// only the start of the file is shown.
  QString summary() const;
  /// The lines marked as changed on each side, counted from 0.
  QList<int> markedBefore() const;
  QList<int> markedAfter() const;

 private:
  Ui::PreviewDialog* ui;
};

}  // namespace quorvel

#endif  // QUORVEL_UI_PREVIEW_DIALOG_H_
