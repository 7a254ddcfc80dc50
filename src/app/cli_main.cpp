// quorvel-cli: the window's start, command line and jobs without a window.
//
// Start: write the uninstall entry, load the settings, ask the uninstall
// question when the first argument is "-uninstall", apply the command line
// (each "-G" queues a job with the list and options as they stand), run the
// queued jobs in order, store the settings (not after a confirmed uninstall)
// and end with a status that says how it went.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/cli_console.h"
#include "app/cli_signals.h"
#include "app/cli_standard_streams.h"
#include "app/cli_stateless.h"
#include "config/chain_assembly.h"
#include "config/command_line.h"
#include "config/settings_store.h"
#include "install/uninstall.h"
#include "job/processing_thread.h"
#include "platform/batch_sync.h"
#include "platform/executable_path.h"
#include "platform/file_system.h"
#include "platform/hive_file_store.h"
#include "platform/paths.h"
#include "platform/standard_descriptors.h"

namespace quorvel::cli {
namespace {

constexpr char kVersionText[] = "Quorvel v2.2";

// Exit statuses.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

struct JobOutcome {
  bool completed = false;
  int failed = 0;
  int pathsNotFound = 0;
  int entriesMatchedNothing = 0;
};

JobOutcome runJob(Console& console, QueuedJob& queued, int number) {
  ConsoleJobView view(console, number);
  ProcessingThread job(jobOptionsFor(queued.settings, queued.files), std::move(queued.chain), &view, [] {}, nullptr,
                       [&settings = queued.settings] { return create_filters(settings); });
  console.setStopAction([&job] { job.requestStop(); });
  job.join();
  console.setStopAction(nullptr);
  view.runThreadDone();
  console.line(view.summary());
  return JobOutcome{view.completed(), view.failed(), view.pathsNotFound(), view.entriesMatchedNothing()};
}

int run(const std::vector<std::string>& args) {
  static Console* console = new Console();  // lives as long as the signal thread
  // Before any other thread starts.
  watchStopSignals([](int signal) { console->interrupt(signal); }, console->inPlace());

  FileHiveStore store(FileHiveStore::defaultPath());
  Registry registry(store);
  const std::string exe = executablePath();
  createUninstallRegistryEntry(registry, exe);

  ConsoleTarget target(*console, [](const ConversionSettings& s) { return create_filters(s); });
  LoadedSettings loaded;  // the end stores only what this run changed
  getRegistry(registry, target.settings_, DefaultFileSystem()->CurrentDirectory(), {}, &loaded);

  bool uninstalled = false;
  if (!args.empty() && isUninstallArgument(args.front())) {
    uninstalled = confirmUninstall(
        kProductName, [&registry] { removeRegistryData(registry); },
        [](const std::string& question) { return console->ask(question) == Answer::Yes; },
        [](const std::string& message) { std::printf("%s\n", withoutCarriageReturns(message).c_str()); },
        DirectoryPart(exe));
    std::fflush(stdout);
  }

  processCommandLine(args, target);

  bool failed = target.listFileFailed_;
  bool cancelled = false;
  if (uninstalled) {
    if (!target.jobs_.empty()) console->line("Uninstalled: the jobs of this command line were not run.");
  } else {
    int number = 0;
    for (QueuedJob& queued : target.jobs_) {
      if (console->interrupted()) break;
      JobOutcome outcome = runJob(*console, queued, ++number);
      failed = failed || outcome.failed > 0 || outcome.pathsNotFound > 0 || outcome.entriesMatchedNothing > 0;
      cancelled = cancelled || !outcome.completed;
    }
  }

  // What is left in the list was never handed to a job. After a declined
  // uninstall question the "-uninstall" argument itself stands there.
  std::vector<std::string> left = target.fileList_;
  if (!uninstalled && !left.empty() && !args.empty() && isUninstallArgument(args.front()) &&
      left.front() == args.front()) {
    left.erase(left.begin());
  }
  if (!left.empty() && !uninstalled) {
    const bool one = left.size() == 1;
    const bool anyG = !target.jobs_.empty() || target.noFilters_;  // every -G queues a job or finds no filters
    const std::string count = std::to_string(left.size()) + (one ? " entry " : " entries ");
    const std::string them = one ? "it." : "them.";
    const std::string what = anyG ? std::string(one ? "follows the last -G and was" : "follow the last -G and were") +
                                        " not converted."
                                  : std::string(one ? "was" : "were") + " not converted: no -G follows " + them;
    console->line(count + what + " End the command line with -G to convert " + them);
  }
  if (args.empty()) console->line("Nothing to convert: no arguments given (see quorvel-cli --help).");
  if (target.noFilters_) console->line("(a -G found no conversion switched on; see quorvel-cli --help)");

  if (!uninstalled && !saveRegistry(registry, target.settings_, &loaded)) {
    // A settings path that must not be replaced is said once; other
    // failures to store stay silent, as in the window.
    if (Status unsafe = store.checkPath(); !unsafe.ok()) console->line("Settings not stored: " + unsafe.message());
  }

  if (console->interrupted()) return exitStatusFor(console->interruptSignal());
  if (target.noFilters_ || (!left.empty() && !uninstalled)) return kExitUsage;
  if (failed || cancelled) return kExitFailed;
  return kExitOk;
}


}  // namespace
}  // namespace quorvel::cli

int main(int argc, char** argv) {
  // First of all: a pipe or file opened later must not become standard
  // output or error because one of them was closed.
  quorvel::openClosedStandardDescriptors();
  // A run is over in moments: its exit must not wait for the kernel.
  quorvel::syncFewFilesOneByOne(true);
  quorvel::keepAioTeardownOffExit(true);
  std::vector<std::string> args(argv + 1, argv + argc);
  // "--settings" chooses the window's grammar on the stored settings; every
  // other command line is the stateless interface.
  if (args.empty() || args.front() != quorvel::cli::kSettingsGrammar) return quorvel::cli::runStateless(args);
  args.erase(args.begin());
  for (const std::string& arg : args) {
    if (arg != "--help" && arg != "--version") continue;
    const int error =
        quorvel::cli::printToStdout(arg == "--help" ? quorvel::cli::usageText(quorvel::FileHiveStore::defaultPath())
                                                    : std::string(quorvel::cli::kVersionText) + "\n");
    if (error == 0) return 0;
    std::fprintf(stderr, "quorvel-cli: standard output: %s\n", std::strerror(error));
    return 1;
  }
  return quorvel::cli::run(args);
}
