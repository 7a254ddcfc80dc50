// The Details dialog of a progress window: one line for every file of the
// job with what became of it, and for every entry that found nothing. The
// text is read-only but can be selected, and "Copy all" puts it on the
// clipboard. The dialog follows the job while it is open.
#ifndef QUORVEL_UI_JOB_DETAILS_H_
#define QUORVEL_UI_JOB_DETAILS_H_

#include <QDialog>
#include <QString>
#include <QStringList>

class QPlainTextEdit;

namespace quorvel {

class JobDetailsDialog : public QDialog {
  Q_OBJECT
 public:
  JobDetailsDialog(const QString& jobCaption, const QStringList& lines, QWidget* parent);

  void addLine(const QString& line);
  QString text() const;

 public slots:
  void copyAll();

 private:
  QPlainTextEdit* list_;
};

}  // namespace quorvel

#endif  // QUORVEL_UI_JOB_DETAILS_H_
