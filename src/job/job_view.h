// What a conversion job shows and asks. The window, the console program and
// the tests each implement it; the job calls it from its worker thread and
// waits for every call to return.
#ifndef QUORVEL_JOB_JOB_VIEW_H_
#define QUORVEL_JOB_JOB_VIEW_H_

#include <functional>
#include <string>

namespace quorvel {

enum class Answer { Yes, No, Cancel };

class JobView {
 public:
  virtual ~JobView() = default;

  virtual void showStatus(const std::string& statusText) = 0;
  virtual void showProgress(const std::string& progressText, int percent) = 0;
  virtual void showSkipped(int skippedFiles) = 0;
  virtual void showProcessed(int processedFiles) = 0;
  virtual void showFailed(int failedFiles) = 0;
  /// One file could not be converted; `message` names the path and the reason.
  virtual void reportFailure(const std::string& message) = 0;
  /// A Yes/No/Cancel question; the view may answer No when nobody can answer.
  virtual Answer askUser(const std::string& question) = 0;
  /// Called twice: by the worker at the end of the job, and again by
  /// threadDone, which runs on the view's own thread (see threadEnded). The
  /// second call must change nothing.
  virtual void jobDone() = 0;
  /// Called once by the worker as its very last act: arranges for
  /// `threadDone` to run on the view's own thread, without waiting for it.
  virtual void threadEnded(std::function<void()> threadDone) = 0;
};

}  // namespace quorvel

#endif  // QUORVEL_JOB_JOB_VIEW_H_
