// The progress window of one conversion job. It is the job's view: the job's
// worker calls it from its own thread, and every call runs on the window
// thread while the worker waits.
#ifndef QUORVEL_UI_STATUSFORM_H_
#define QUORVEL_UI_STATUSFORM_H_

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <atomic>
#include <functional>
#include <set>
#include <string>

#include "job/job_view.h"
#include "ui/job_details.h"

class QLabel;
namespace Ui {
class TTstatusForm;
}

namespace quorvel {

class TFileLabel;

class TTstatusForm : public QWidget, public JobView {
  Q_OBJECT
 public:
  /// Shows a Yes/No/Cancel question over the window and returns the answer.
  using Asker = std::function<Answer(QWidget* parent, const QString& question)>;

  explicit TTstatusForm(QWidget* parent = nullptr);
  ~TTstatusForm() override;

  /// The job's termination request, called by the Cancel button.
  void setJob(std::function<void()> requestStop) { requestStop_ = std::move(requestStop); }
  /// How questions are asked; a plain message box unless set.
  void setAsker(Asker asker) { asker_ = std::move(asker); }
  /// Names the job in the caption: "Quorvel: Processing files (2)".
  void setJobNumber(int number);
  /// The clock of the time left, in milliseconds; a steady clock unless set.
  void setClock(std::function<qint64()> msNow);

  /// One line for every file and entry of the job so far, with what became
  /// of it, as the Details dialog shows them.
  QStringList details() const { return details_; }
  /// The Details dialog while it is open, else null.
  JobDetailsDialog* detailsDialog() const { return detailsDialog_; }

  /// How many calls that answer nothing a worker may post ahead of the window.
  static constexpr int kPostedAhead = 256;

  bool isDone() const { return done_; }
  /// True while a worker's call runs here (the worker is waiting for it).
  bool inWorkerCall() const { return workerCalls_ > 0; }
  QString statusText() const;
  QString failureList() const;
  /// The job has ended without a stop request, and no file failed, no
  /// folder was missing and every entry matched a file.
  bool wentWell() const { return finished_ && !end_.interrupted && end_.failed == 0 && entriesMissed_ == 0; }

  void showStatus(const std::string& statusText) override;
  void showProgress(const std::string& progressText, int percent) override;
  void showSkipped(int skippedFiles) override;
  void showProcessed(int processedFiles) override;
  void showFailed(int failedFiles) override;
  void reportFailure(const std::string& message) override;
  Answer askUser(const std::string& question) override;
  void jobDone() override;
  void threadEnded(std::function<void()> threadDone) override;
  void fileStarted(const std::string& path, int index, int count) override;
  void showBytes(uint64_t done, uint64_t total) override;
  void fileDone(const std::string& path, FileOutcome outcome, const std::string& reason) override;
  void searchFailed(const std::string& folder, const std::string& reason) override;
  void pathNotFound(const std::string& folder, const std::string& statusText) override;
  void entryMatchedNothing(const std::string& entry) override;
  void jobFinished(const JobEnd& end) override;

 public slots:
  void cancelButtonClick();
  void detailsButtonClick();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  /// Runs `f` on the window thread; from another thread the caller waits.
  template <class F>
  void onWindowThread(F&& f);
  /// Runs `f` on the window thread; from another thread the caller goes on
  /// at once, unless kPostedAhead calls already wait there, so that the
  /// window is never far behind the job. Calls run in the order made.
  template <class F>
  void postToWindow(F f);
  void setDone();
  void repaintNowOrSoon(QWidget* control);
  void addDetail(const QString& line);
  /// Moves the bar to `fraction` of the job and shows the time left once
  /// the job has run for two seconds.
  void showFraction(double fraction);

  Ui::TTstatusForm* ui;
  QLabel* statusLabel_;
  std::function<void()> requestStop_;
  Asker asker_;
  QStringList failures_;
  bool done_ = false;
  int workerCalls_ = 0;
  std::atomic<int> posted_{0};  // posted calls not yet run
  bool finished_ = false;
  JobEnd end_;
  int entriesMissed_ = 0;  // missing folders and entries that matched nothing
  QStringList details_;
  QPointer<JobDetailsDialog> detailsDialog_;
  std::set<std::string> inWork_;  // files started and not yet done
  int fileIndex_ = 0, fileCount_ = 0;
  std::function<qint64()> clock_;
  qint64 startedAt_ = 0;
};

}  // namespace quorvel

#endif  // QUORVEL_UI_STATUSFORM_H_
