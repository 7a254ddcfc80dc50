// The console program's pieces: the terminal (progress line, questions,
// Ctrl-C), the job view that prints, and the command-line target that
// queues the jobs of "-G" to run after the whole command line.
#ifndef QUORVEL_APP_CLI_CONSOLE_H_
#define QUORVEL_APP_CLI_CONSOLE_H_

#include <atomic>
#include <csignal>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/cli_terminal_text.h"
#include "config/command_line.h"
#include "config/conversion_settings.h"
#include "filters/filter.h"
#include "job/job_view.h"

namespace quorvel::cli {

/// The first argument that chooses the window's grammar on the stored settings.
inline constexpr char kSettingsGrammar[] = "--settings";

/// Whether what is written to `fd` goes nowhere (it is /dev/null): then no
/// one reads the progress, and it is not written at all.
bool discardsOutput(int fd);

/// Standard error as the place for progress, standard input for answers.
/// One instance for the process; it outlives every thread that uses it.
/// What goes to a terminal has its control bytes escaped (terminalText);
/// what goes to a file or a pipe is written as it is.
class Console {
 public:
  Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  /// True when standard error is a terminal: progress is one line updated
  /// in place; otherwise every step is a line of its own.
  bool inPlace() const { return inPlace_; }
  /// Columns of the terminal on standard error.
  int width() const;

  /// A line of its own (after clearing the progress line).
  void line(const std::string& text);
  /// Replaces the progress line (terminal only); `shown` is escaped already.
  void progress(const std::string& shown);
  /// Ends the progress line, if one is shown.
  void endProgress();

  /// Asks a Yes/No/Cancel question on the terminal. Without a terminal the
  /// answer is No, and a line says so; after Ctrl-C it is Cancel.
  Answer ask(const std::string& question);

  /// A stop signal (Ctrl-C, SIGTERM, SIGHUP): sets the flag, runs the stop
  /// action and wakes a question.
  void interrupt(int signal = SIGINT);
  bool interrupted() const { return interrupted_.load(); }
  /// The signal that interrupted the run; 0 while none did.
  int interruptSignal() const { return signal_.load(); }
  /// What Ctrl-C stops (the running job); empty between jobs.
  void setStopAction(std::function<void()> stop);

 private:
  void clearProgressLocked();
  void writeLine(const std::string& shown);
  std::string readAnswerLine(bool& woken, bool& ended);

  std::mutex mutex_;
  bool inPlace_;
  bool discarded_;  // standard error is /dev/null
  bool canAsk_;
  bool progressShown_ = false;
  int wakeRead_ = -1;
  int wakeWrite_ = -1;
  std::atomic<bool> interrupted_{false};
  std::atomic<int> signal_{0};
  std::mutex stopMutex_;
  std::function<void()> stop_;
};

/// Prints what one job shows; takes what the exit status needs from the
/// job's events, never from the wording of its texts.
class ConsoleJobView : public JobView {
 public:
  ConsoleJobView(Console& console, int jobNumber) : console_(console), jobNumber_(jobNumber) {}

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

  /// Runs what threadEnded handed over, on the caller's thread.
  void runThreadDone();
  /// The summary line: "Job 1: Complete. 3 processed, 0 skipped, 0 failed".
  std::string summary() const;
  int pathsNotFound() const { return pathsNotFound_; }
  /// Entries whose folder was searched but held no matching file.
  int entriesMatchedNothing() const { return matchedNothing_; }
  /// The job reached its end without a stop request.
  bool completed() const { return finished_ && !end_.interrupted; }
  /// Files and folders that failed.
  int failed() const { return end_.failed; }

 private:
  void render();

  Console& console_;
  int jobNumber_;
  std::string status_;
  std::string file_;  // the path of the file in work
  std::string lastLinedFile_;
  int percent_ = 0;
  int processed_ = 0, skipped_ = 0, failed_ = 0;
  int pathsNotFound_ = 0;
  int matchedNothing_ = 0;
  bool finished_ = false;
  JobEnd end_;
  std::function<void()> threadDone_;
};

/// One "-G" that found filters: its list, its options and its chain.
struct QueuedJob {
  std::vector<std::string> files;
  ConversionSettings settings;
  FilterChain chain;
};

/// The command line's target in the console: status texts go to standard
/// error, "-G" queues a job, "-E" changes nothing (the program always ends
/// after its jobs).
class ConsoleTarget : public CommandLineTarget {
 public:
  using ChainBuilder = std::function<FilterChain(const ConversionSettings&)>;
  ConsoleTarget(Console& console, ChainBuilder build) : console_(console), build_(std::move(build)) {}

  ConversionSettings& settings() override { return settings_; }
  void processFile(const std::string& listFileName) override;
  void testThenAdd(const std::string& entry) override { fileList_.push_back(entry); }
  bool startJob() override;
  void clearFileList() override { fileList_.clear(); }
  void setExitWhenDone() override {}
  void statusBarText(const std::string& text) override { console_.line(text); }

  ConversionSettings settings_;
  std::vector<std::string> fileList_;
  std::vector<QueuedJob> jobs_;
  bool noFilters_ = false;
  bool listFileFailed_ = false;

 private:
  Console& console_;
  ChainBuilder build_;
};

/// The text of --help; `settingsFile` is the hive file in use.
std::string usageText(const std::string& settingsFile);

}  // namespace quorvel::cli

#endif  // QUORVEL_APP_CLI_CONSOLE_H_
