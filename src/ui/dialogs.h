// Every modal dialog and file dialog of the window goes through Dialogs, so
// that tests can answer them (FakeDialogs) and the program asks the user
// (QtDialogs).
#ifndef QUORVEL_UI_DIALOGS_H_
#define QUORVEL_UI_DIALOGS_H_

#include <QString>
#include <QStringList>

#include "job/job_view.h"

class QWidget;

namespace quorvel {

class Dialogs {
 public:
  enum class Icon { None, Information, Warning, Error, Question };

  virtual ~Dialogs() = default;

  /// A modal box with the buttons Yes, No and Cancel; closing it is Cancel.
  virtual Answer askYesNoCancel(QWidget* parent, Icon icon, const QString& text) = 0;
  /// A modal box with the one button OK.
  virtual void showMessage(QWidget* parent, Icon icon, const QString& text) = 0;
  /// The open dialog: existing files only, several at once; empty when cancelled.
  virtual QStringList getOpenFileNames(QWidget* parent, const QString& title,
                                       const QString& filter) = 0;
  /// The save dialog; empty when cancelled.
  virtual QString getSaveFileName(QWidget* parent, const QString& title) = 0;
};

/// `filter` ("Text files (*.txt);;...") as the desktop's file dialog needs
/// it: there "*.*" matches only names with a dot, so it becomes "*".
QString fileTypesForDialog(const QString& filter);

/// The dialogs shown to the user.
class QtDialogs : public Dialogs {
 public:
  Answer askYesNoCancel(QWidget* parent, Icon icon, const QString& text) override;
  void showMessage(QWidget* parent, Icon icon, const QString& text) override;
  QStringList getOpenFileNames(QWidget* parent, const QString& title,
                               const QString& filter) override;
  QString getSaveFileName(QWidget* parent, const QString& title) override;
};

}  // namespace quorvel

#endif  // QUORVEL_UI_DIALOGS_H_
