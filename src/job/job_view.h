// What a conversion job shows and asks. The window, the console program and
// the tests each implement it; the job calls it from its worker thread and
// waits for every call to return.
//
// A view gets the texts a user reads (status, progress, failures) and, beside
// them, the same events as data (a file started or done, a path not found,
// the job's end with its counts), so that a view decides what happened from
// the events and never from the wording of a text.
#ifndef QUORVEL_JOB_JOB_VIEW_H_
#define QUORVEL_JOB_JOB_VIEW_H_

#include <cstdint>
#include <functional>
#include <string>

namespace quorvel {

enum class Answer { Yes, No, Cancel };

/// How one file of the list ended.
enum class FileOutcome {
  Converted,  // converted and saved
  Unchanged,  // converted and saved, and its text came out as it was
  Skipped,    // not converted: a binary file, or the user said No or Cancel
  Failed,     // could not be read, converted or saved
};

/// What a job did, told once at its end.
struct JobEnd {
  int files = 0;      // files found
  int processed = 0;  // files converted and saved
  int skipped = 0;
  int failed = 0;     // files that failed, and folders that could not be searched
  bool interrupted = false;  // stopped by the Cancel button, Ctrl-C or a Cancel answer
  std::string statusText;    // the final status line: "Complete." or "Interrupted.", the failures, and
                             // the entries that matched nothing

  bool operator==(const JobEnd&) const = default;
};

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

  // --- Events. The defaults do nothing, or show the status text the event
  // carries, so that a view that needs only the texts overrides none.

  /// File `index` (from 0) of `count` is next; its progress text follows.
  virtual void fileStarted(const std::string& /*path*/, int /*index*/, int /*count*/) {}
  /// Within a file of several blocks: `done` of its `total` bytes are read
  /// (total is 0 when the file gives no size). Told after a block once at
  /// least a hundredth of the file more is read, and at most every 50 ms.
  virtual void showBytes(uint64_t /*done*/, uint64_t /*total*/) {}
  /// Every started file ends once, before jobFinished; saves finish in the
  /// background, so this may come after later files have started. A symlink
  /// that the search does not follow ends as Skipped without a start, while
  /// the list is built. `reason` says why a file failed or was skipped;
  /// empty for a converted or unchanged one.
  virtual void fileDone(const std::string& /*path*/, FileOutcome /*outcome*/, const std::string& /*reason*/) {}
  /// The folder of a list entry does not exist; nothing of that entry is
  /// converted. The default shows `statusText`.
  virtual void pathNotFound(const std::string& /*folder*/, const std::string& statusText) { showStatus(statusText); }
  /// A folder exists but could not be listed; it counts as one failure and
  /// reportFailure tells it too.
  virtual void searchFailed(const std::string& /*folder*/, const std::string& /*reason*/) {}
  /// A list entry whose folder was searched matched no file (not told after
  /// a stop request, when searches end early).
  virtual void entryMatchedNothing(const std::string& /*entry*/) {}
  /// The job's end, before jobDone. The default shows `end.statusText`.
  virtual void jobFinished(const JobEnd& end) { showStatus(end.statusText); }
};

}  // namespace quorvel

#endif  // QUORVEL_JOB_JOB_VIEW_H_
