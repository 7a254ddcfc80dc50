// A scripted stand-in for the window's dialogs: each call takes the next
// prepared answer (or a neutral one when none is left) and records what was
// shown, so tests can both answer and check the dialogs.
#ifndef QUORVEL_UI_FAKE_DIALOGS_H_
#define QUORVEL_UI_FAKE_DIALOGS_H_

#include <deque>
#include <functional>
#include <vector>

#include "ui/dialogs.h"

namespace quorvel {

class FakeDialogs : public Dialogs {
 public:
  struct Shown {
    Icon icon;
    QString text;  // message text, or the title of a file dialog
  };

  std::deque<Answer> answers;              // for askYesNoCancel; Cancel when empty
  std::deque<QStringList> openResults;     // for getOpenFileNames; empty when none
  std::deque<QString> saveResults;         // for getSaveFileName; empty when none
  std::vector<Shown> questions, messages;
  QStringList openTitles, openFilters, saveTitles;
  /// Runs inside each question before it is answered, as a user's other
  /// actions would while the box is open.
  std::function<void(const QString& text)> onQuestion;

  Answer askYesNoCancel(QWidget*, Icon icon, const QString& text) override {
    questions.push_back({icon, text});
    if (onQuestion) onQuestion(text);
    if (answers.empty()) return Answer::Cancel;
    Answer a = answers.front();
    answers.pop_front();
    return a;
  }
  void showMessage(QWidget*, Icon icon, const QString& text) override {
    messages.push_back({icon, text});
  }
  QStringList getOpenFileNames(QWidget*, const QString& title, const QString& filter) override {
    openTitles << title;
    openFilters << filter;
    if (openResults.empty()) return {};
    QStringList r = openResults.front();
    openResults.pop_front();
    return r;
  }
  QString getSaveFileName(QWidget*, const QString& title) override {
    saveTitles << title;
    if (saveResults.empty()) return {};
    QString r = saveResults.front();
    saveResults.pop_front();
    return r;
  }
};

}  // namespace quorvel

#endif  // QUORVEL_UI_FAKE_DIALOGS_H_
