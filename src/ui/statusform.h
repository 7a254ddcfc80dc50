// The progress window of one conversion job. It is the job's view: the job's
// worker calls it from its own thread, and every call runs on the window
// thread while the worker waits.
#ifndef QUORVEL_UI_STATUSFORM_H_
#define QUORVEL_UI_STATUSFORM_H_

#include <QWidget>
#include <functional>
#include <string>

#include "job/job_view.h"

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
  void pathNotFound(const std::string& folder, const std::string& statusText) override;
  void entryMatchedNothing(const std::string& entry) override;
  void jobFinished(const JobEnd& end) override;

 public slots:
  void cancelButtonClick();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  /// Runs `f` on the window thread; from another thread the caller waits.
  template <class F>
  void onWindowThread(F&& f);
  void setDone();

  Ui::TTstatusForm* ui;
  QLabel* statusLabel_;
  std::function<void()> requestStop_;
  Asker asker_;
  QStringList failures_;
  bool done_ = false;
  int workerCalls_ = 0;
  bool finished_ = false;
  JobEnd end_;
  int entriesMissed_ = 0;  // missing folders and entries that matched nothing
};

}  // namespace quorvel

#endif  // QUORVEL_UI_STATUSFORM_H_
