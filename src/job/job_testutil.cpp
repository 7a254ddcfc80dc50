/*
 * Runs a conversion job to its end and keeps what it told its view, so that tests can check it
 * afterwards. RunJob hands the view to a ProcessingThread, whose calls RecordingView stores with
 * no lock of its own. Read the records after RunJob returns, or from inside a hook.
 */
#include "job/job_testutil.h"

namespace quorvel::testing {

void RecordingView::showStatus(const std::string& statusText) {
  // Stored before the hook runs, so a hook already finds this text in `statuses`.
  statuses.push_back(statusText);
  if (onStatus) onStatus(statusText);
}
void RecordingView::showProgress(const std::string& progressText, int percent) {
  progress.emplace_back(progressText, percent);
  if (onProgress) onProgress(progressText, percent);
}
void RecordingView::showSkipped(int n) { skipped = n; }
void RecordingView::showProcessed(int n) { processed = n; }
void RecordingView::showFailed(int n) { failed = n; }
void RecordingView::reportFailure(const std::string& message) { failures.push_back(message); }
Answer RecordingView::askUser(const std::string& question) {
  questions.push_back(question);
  return answer ? answer(question) : Answer::Yes;
}
void RecordingView::jobDone() { ++jobDoneCalls; }
void RecordingView::threadEnded(std::function<void()> done) { threadDone = std::move(done); }

void RecordingView::fileStarted(const std::string& path, int index, int count) {
  started.push_back({path, index, count});
}
void RecordingView::fileDone(const std::string& path, FileOutcome outcome, const std::string& reason) {
  fileResults.push_back({path, outcome, reason});
}
void RecordingView::showBytes(uint64_t done, uint64_t total) { bytes.emplace_back(done, total); }
// The base version calls the virtual showStatus, so the text also lands in `statuses` and fires
// onStatus.
void RecordingView::pathNotFound(const std::string& folder, const std::string& statusText) {
  notFound.push_back(folder);
  JobView::pathNotFound(folder, statusText);
}
void RecordingView::searchFailed(const std::string& folder, const std::string& reason) {
  searchFailures.push_back(folder + ": " + reason);
}
void RecordingView::entryMatchedNothing(const std::string& entry) { matchedNothing.push_back(entry); }
void RecordingView::jobFinished(const JobEnd& end) {
  finished.push_back(end);
  JobView::jobFinished(end);
}

void RunJob(JobRun& run, const std::vector<std::string>& fileList, FilterChain chain, JobOptions options,
            FileSystem* fs, ChainFactory moreChains) {
  options.fileList = fileList;
  ProcessingThread job(std::move(options), std::move(chain), &run.view, [&run] { run.ended = true; }, fs,
                       std::move(moreChains));
  // The counts and the file list are read only after the join, when the worker no longer changes
  // them.
  job.join();
  run.files = job.files();
  if (run.view.threadDone) run.view.threadDone();
  run.processed = job.processedFiles();
  run.skipped = job.skippedFiles();
  run.failed = job.failedFiles();
}

// Output is as long as the input, so one buffer of text.size() bytes fits exactly. For 'q', 113 -
// 97 + 65 gives 81, 'Q'; bytes outside a to z pass unchanged.
bool TUpperForTest::Process(std::string_view text) {
  char* out = OutputBuffer(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    out[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return EmitBuffer(text.size());
}

FilterChain UpperChain() {
  FilterChain chain;
  chain.Add<TUpperForTest>();
  return chain;
}

}  // namespace quorvel::testing
