// A JobView that records every call and event, and a helper that runs a job
// to its end.
#ifndef QUORVEL_JOB_JOB_TESTUTIL_H_
#define QUORVEL_JOB_JOB_TESTUTIL_H_

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "filters/filter.h"
#include "job/job_view.h"
#include "job/processing_thread.h"
#include "platform/file_system.h"

namespace quorvel::testing {

class RecordingView : public JobView {
 public:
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
  void fileDone(const std::string& path, FileOutcome outcome, const std::string& reason) override;
  void showBytes(uint64_t done, uint64_t total) override;
  void pathNotFound(const std::string& folder, const std::string& statusText) override;
  void searchFailed(const std::string& folder, const std::string& reason) override;
  void entryMatchedNothing(const std::string& entry) override;
  void jobFinished(const JobEnd& end) override;

  /// Answers questions; Yes when not set.
  std::function<Answer(const std::string&)> answer;
  /// Called from inside showStatus, on the worker thread.
  std::function<void(const std::string&)> onStatus;
  /// Called from inside showProgress, on the worker thread.
  std::function<void(const std::string&, int)> onProgress;

  std::vector<std::string> statuses;
  std::vector<std::pair<std::string, int>> progress;
  std::vector<std::string> failures;
  std::vector<std::string> questions;
  int skipped = 0, processed = 0, failed = 0;
  int jobDoneCalls = 0;
  std::function<void()> threadDone;  // what threadEnded handed over

  struct Started {
    std::string path;
    int index, count;
    bool operator==(const Started&) const = default;
  };
  struct Done {
    std::string path;
    FileOutcome outcome;
    std::string reason;
    bool operator==(const Done&) const = default;
  };
  std::vector<Started> started;
  std::vector<std::pair<uint64_t, uint64_t>> bytes;  // showBytes: done, total
  std::vector<Done> fileResults;
  std::vector<std::string> notFound, searchFailures, matchedNothing;
  std::vector<JobEnd> finished;
};

struct JobRun {
  RecordingView view;
  int processed = 0, skipped = 0, failed = 0;
  bool ended = false;  // reportEnd was called
  std::vector<std::string> files;
};

/// Runs a job on `fileList` (in place of the options' list) with `chain`,
/// joins it and runs its threadDone on this thread, as a view's own thread
/// would. `fs` null means the real file system; with `moreChains` the job
/// may convert several files at a time.
void RunJob(JobRun& run, const std::vector<std::string>& fileList, FilterChain chain, JobOptions options = {},
            FileSystem* fs = nullptr, ChainFactory moreChains = nullptr);

/// A filter for job tests: upper-cases ASCII letters.
class TUpperForTest : public TFilter {
 public:
  using TFilter::TFilter;
  bool Process(std::string_view text) override;
};

FilterChain UpperChain();

}  // namespace quorvel::testing

#endif  // QUORVEL_JOB_JOB_TESTUTIL_H_
