#include "app/cli_stateless.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <tuple>

#include "app/cli_diff.h"
#include "app/cli_progress.h"
#include "app/cli_standard_streams.h"
#include "app/cli_terminal_text.h"
#include "config/chain_assembly.h"
#include "config/gnu_options.h"
#include "config/path_list.h"
#include "filters/byte_map_fusion.h"
#include "job/entry_walk.h"
#include "job/file_conversion.h"
#include "job/parallel_files.h"
#include "job/save_queue.h"
#include "job/write_behind_output.h"
#include "platform/aligned_buffer.h"
#include "platform/file_system.h"
#include "platform/journal_limit.h"
#include "platform/paths.h"
#include "platform/standard_descriptors.h"

namespace quorvel::cli {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr char kStdin[] = "-";

// The first SIGINT, SIGTERM or SIGHUP; the run stops between blocks. The
// handler runs on the thread that reads, so that a read that waits returns.
std::atomic<bool> stopRequested{false};
volatile sig_atomic_t stopSignal = 0;

void onStopSignal(int signal) {
  if (stopSignal == 0) stopSignal = signal;
  stopRequested.store(true);
}

// Without SA_RESTART, so that a read of standard input that waits returns.
void watchStopSignals() {
  struct sigaction action = {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  // A signal ignored when the program started (as under nohup) stays ignored.
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old = {};
    if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
}

// The progress line of the run, when it shows one; messages erase it first.
ProgressLine* progressLine = nullptr;

// `text` as it goes to `fd`: on a terminal, the control bytes of names (an
// ESC, a CR, a line feed) are shown as escapes instead of acting on it.
std::string shownOn(int fd, const std::string& text) {
  static const bool outIsTerminal = ::isatty(STDOUT_FILENO) == 1, errIsTerminal = ::isatty(STDERR_FILENO) == 1;
  const bool terminal = fd == STDOUT_FILENO ? outIsTerminal : errIsTerminal;
  return terminal ? terminalText(text) : text;
}

void message(const std::string& text) {
  if (progressLine != nullptr) progressLine->clear();
  std::fprintf(stderr, "quorvel-cli: %s\n", shownOn(STDERR_FILENO, text).c_str());
}

// The files of a run, listed by one thread while others read them.
class ListedItems {
 public:
  // Appends `item`; returns how many there are now.
  size_t add(WalkItem&& item) {
    std::lock_guard<std::mutex> lock(mutex_);
    items_.push_back(std::move(item));
    return items_.size();
  }
  WalkItem at(size_t i) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return items_[i];
  }
  size_t size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return items_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::deque<WalkItem> items_;
};

std::string temporaryFolder() {
  const char* dir = std::getenv("TMPDIR");
  std::string folder = dir != nullptr && *dir ? dir : "/tmp";
  if (!folder.ends_with('/')) folder += '/';
  return folder;
}

struct Counts {
  int converted = 0, unchanged = 0, skipped = 0, failed = 0, notFound = 0, wouldChange = 0, files = 0;
  int untrustedSymlinks = 0;  // skipped too, and not followed
  int special = 0;            // FIFOs, sockets and devices met in folders: skipped
};

// The originals replaced in place that wait at most to be closed (their
// space freed) off the converting threads.
constexpr size_t kClosingAtMost = 128;

class Run {
 public:
  explicit Run(const ConversionPlan& plan)
      : plan_(plan),
        fs_(*DefaultFileSystem()),
        user_(fs_.CurrentUser()),
        chain_(makeChain()) {}

  int execute() {
    std::vector<std::string> listed;
    bool stdinOperand = false;
    for (const std::string& op : plan_.operands) stdinOperand = stdinOperand || op == kStdin;
    for (const std::string& list : plan_.filesFrom) {
      if (list == kStdin && stdinOperand) {
        message("standard input cannot be both a list (--files-from=-) and a file (-)");
        return kExitUsage;
      }
    }
    const bool filterMode = plan_.operands.empty() && plan_.filesFrom.empty();
    // A standard descriptor that the caller closed reads as /dev/null and
    // writes there (see main): the text would be empty, the results lost.
    // The list of --check is a courtesy beside its exit status.
    const bool readsStdin = filterMode || stdinOperand ||
                            std::find(plan_.filesFrom.begin(), plan_.filesFrom.end(), kStdin) != plan_.filesFrom.end();
    const bool writesStdout = (filterMode && plan_.report != ReportMode::Check) || plan_.output == OutputMode::Stdout ||
                              plan_.report == ReportMode::Info || plan_.report == ReportMode::Diff ||
                              (stdinOperand && plan_.report == ReportMode::None);
    for (const auto& [fd, uses, name] :
         {std::tuple{0, readsStdin, "standard input"}, std::tuple{1, writesStdout, "standard output"}}) {
      if (uses && wasClosedAtStart(fd)) {
        message(std::string(name) + ": " + std::strerror(EBADF));
        return kExitFailed;
      }
    }
    for (const std::string& list : plan_.filesFrom) readList(list, listed);

    if (filterMode) {
      filterStdin();
      if (plan_.report != ReportMode::None) summary();
      return exitStatus();
    }

    // Saves side by side into a file system that takes them badly are
    // fewer (savingThreads).
    if (defersSaves()) savingCores_ = savingThreads(firstFolder(listed), usableCores());
    // "-" among the entries, or a progress line (which needs the total),
    // has the whole list made first; a recursive run otherwise converts
    // the first files while the rest of the tree is still being walked.
    const bool walkWhileConverting =
        plan_.recursive && !stdinOperand && !showsProgress(1, false) && jobCount(SIZE_MAX) > 1;
    ListedItems items;
    std::vector<size_t> stdinAt;  // where "-" stands among the items
    auto walkEntries = [&](const std::function<bool(size_t)>& more) {
      const bool writesBeside = plan_.output == OutputMode::Suffix || plan_.output == OutputMode::Backup;
      EntryWalkOptions walking{.recursive = plan_.recursive,
                               .skipVcs = plan_.skipVcs,
                               .skipSuffix = writesBeside ? plan_.suffix : std::string()};
      EntryWalk walk(fs_, walking, [&](WalkItem&& item) { return more(items.add(std::move(item))); });
      for (const std::string& op : plan_.operands) {
        if (op == kStdin) {
          stdinAt.push_back(items.size());
        } else {
          walk.add(op, false);
        }
      }
      for (const std::string& entry : listed) walk.add(entry, true);
    };
    if (!walkWhileConverting) walkEntries([](size_t) { return true; });

    size_t nextStdin = 0;
    auto stdinBefore = [&](size_t i) {
      while (nextStdin < stdinAt.size() && stdinAt[nextStdin] <= i && !stopRequested.load()) {
        filterStdin();
        ++nextStdin;
      }
    };
    ParallelFilesOptions pool;
    pool.jobs = jobCount(walkWhileConverting ? SIZE_MAX : items.size());
    cores_ = std::max<size_t>(1, usableCores() / pool.jobs);
    pool.stop = &stopRequested;
    for (size_t w = 0; w < pool.jobs && pool.jobs > 1; ++w) workerChains_.push_back(makeChain());
    // A folder whose files several threads convert is opened once.
    SharedSaveFolders sharedFolders(fs_);
    std::vector<SaveFolderCache> folders(pool.jobs, SaveFolderCache(fs_, &sharedFolders));
    std::unique_ptr<ProgressLine> progress;
    std::vector<uint64_t> sizes;
    if (!walkWhileConverting && showsProgress(items.size(), !stdinAt.empty())) {
      for (size_t i = 0; i < items.size(); ++i) {
        const WalkItem item = items.at(i);
        FileInfo info;
        sizes.push_back(item.error.empty() && fs_.Stat(item.path, &info).ok() ? info.size : 0);
      }
      uint64_t total = 0;
      for (uint64_t size : sizes) total += size;
      progress = std::make_unique<ProgressLine>(items.size(), total, [](const std::string& line) {
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
      });
      progressLine = progress.get();
    }
    // Saves in place or beside the files are made by each thread for a run
    // of its files together: one sync for all of them (batch_sync.h).
    const bool deferSaves = defersSaves();
    if (deferSaves) {
      // Standard input among the files keeps its place in the messages: each
      // file is saved before the next one is converted. Otherwise a thread
      // converts its next runs while the last ones are synced (the syncs wait
      // on the journal's commits far longer than converting takes).
      const SaveRuns runs = stdinAt.empty() ? planSaveRuns(pool.jobs, syncsInFlight(firstFolder(listed))) : SaveRuns{};
      pool.batch = runs.files;
      pool.runsHeld = runs.held;
      // Every thread can have a run in work, others being synced and one
      // waiting to be reported.
      pool.ahead = std::max(pool.ahead, (runs.held + 2) * pool.jobs * pool.batch);
      // The originals replaced in place are closed (their space freed) on
      // threads of their own.
      if (plan_.output == OutputMode::InPlace) {
        closer_ = std::make_unique<BackgroundCloser>(BackgroundCloser::kThreads, kClosingAtMost);
      }
      begunSaves_ = BegunSaves(pool.jobs);
      pool.batchDone = [this](size_t worker, size_t, std::vector<FileConversion>& results) {
        begunSaves_.add(worker, startSavingConverted(results));
      };
      pool.batchFinish = [this](size_t worker, size_t, std::vector<FileConversion>& results) {
        SavesInFlight saves = begunSaves_.takeOldest(worker);
        finishSavingConverted(results, saves, closer_.get());
      };
    }
    auto work = [&](size_t worker, size_t i) {
      // One at a time, standard input keeps its place among the files
      // written to standard output.
      if (pool.jobs == 1) stdinBefore(i);
      const WalkItem item = items.at(i);
      if (!item.error.empty() || item.laterLink || stopRequested.load()) return FileConversion{};
      FilterChain& chain = pool.jobs > 1 ? workerChains_[worker] : chain_;
      return convertFile(chain, item, &folders[worker], deferSaves);
    };
    auto deliver = [&](size_t i, FileConversion& r) {
      stdinBefore(i);
      const WalkItem item = items.at(i);
      if (stopRequested.load()) {
        // What was converted before the stop is saved: it is still told,
        // so that a run again over the rest does not convert a file twice.
        // The pool ends at the first item it did not take.
        if (item.error.empty() && !item.laterLink && r.kind != FileConversion::Kind::Failed)
          take(item.path, item.path, r);
        return true;
      }
      if (item.untrustedSymlink) {
        ++counts_.untrustedSymlinks;
        if (plan_.verbosity != Verbosity::Quiet) message(item.error + ": " + item.path);
      } else if (item.special) {
        ++counts_.special;
        if (plan_.verbosity == Verbosity::Verbose) message(item.path + ": skipped (not a regular file)");
      } else if (!item.error.empty()) {
        ++(item.missing ? counts_.notFound : counts_.failed);
        message(item.path + ": " + item.error);
      } else {
        // Saved with others, a file may find no room that it finds
        // alone, once the others' originals are gone.
        // A hard link of an earlier file is converted here too, once that
        // file is saved.
        if (r.noRoom || item.laterLink) {
          if (r.noRoom && closer_) closer_->Drain();  // the space of the originals replaced so far
          r = convertFile(pool.jobs > 1 ? retryChain() : chain_, item);
        }
        take(item.path, item.path, r);
      }
      if (progress) progress->fileDone(sizes[i]);
      return true;
    };
    if (walkWhileConverting) {
      runInOrderWhileListing(walkEntries, pool, work, deliver);
    } else {
      runInOrder(items.size(), pool, work, deliver);
    }
    stdinBefore(items.size());
    closer_.reset();  // every original closed before the run ends
    finishStdout();
    summary();  // erases the progress line
    if (progress) progress->clear();
    progressLine = nullptr;
    return exitStatus();
  }

 private:
  // A progress line only on a terminal, and only while nothing else is
  // written there but messages: no report, no results on standard output.
  bool showsProgress(size_t files, bool stdinOperand) const {
    return files > 0 && !stdinOperand && ::isatty(2) && plan_.verbosity != Verbosity::Quiet &&
           plan_.report == ReportMode::None && plan_.output != OutputMode::Stdout;
  }

  // Adds the paths of the list `list` ("-": standard input), read a block at
  // a time. A list that cannot be read, or is no list of paths, adds none.
  void readList(const std::string& list, std::vector<std::string>& listed) {
    const std::string shown = list == kStdin ? "standard input" : list;
    std::unique_ptr<ReadableFile> opened;
    FdInput stdinList(0, &stopRequested);
    ReadableFile* in = &stdinList;
    if (list != kStdin) {
      Status s = fs_.OpenStream(list, &opened);
      if (!s.ok()) {
        ++counts_.notFound;
        message(shown + ": " + s.message());
        return;
      }
      in = opened.get();
    }
    const size_t before = listed.size();
    PathListParser parser(plan_.nulSeparated);
    AlignedBuffer block(64 * 1024);
    Status s;
    for (;;) {
      size_t got = 0;
      s = in->Read(block.data(), block.size(), &got);
      if (!s.ok() || got == 0 || stopRequested.load()) break;
      s = parser.feed(std::string_view(block.data(), got), listed);
      if (!s.ok()) break;
    }
    if (!s.ok()) {
      listed.resize(before);
      ++counts_.failed;
      message(shown + ": " + s.message());
      return;
    }
    parser.finish(listed);
  }

  void filterStdin() {
    finishStdout();  // the files' text before it
    if (plan_.report != ReportMode::None) return reportStdin();
    FdInput in(0, &stopRequested);
    FdOutput out(1, &stopRequested);
    Status s;
    if (const std::optional<FileId> into = regularFileAt(1); into && into == regularFileAt(0)) {
      ++counts_.failed;
      return message(std::string("-: ") + kInputIsOutput);
    }
    if (isRegularFile(1)) {
      // Into a file, writing costs as much as converting: both at once.
      WriteBehindOutput behind(out);
      s = convertStream(in, chain_.head(), behind, &stopRequested);
      if (!behind.Finish() && s.ok()) s = Status::Error(EIO, "write error");
    } else {
      s = convertStream(in, chain_.head(), out, &stopRequested);
    }
    if (out.error() != 0 && !s.ok()) s = Status::FromErrno(out.error());
    if (!s.ok() && !stopRequested.load()) {
      ++counts_.failed;
      message("-: " + s.message());
    } else if (s.ok()) {
      ++counts_.converted;  // standard input among files is counted as one
      if (plan_.verbosity == Verbosity::Verbose) message("-: converted");
    }
  }

  // A report reads its file twice: standard input is kept in a temporary
  // file for it.
  void reportStdin() {
    std::unique_ptr<WritableFile> spool;
    Status s = fs_.CreateScratchFile(temporaryFolder(), &spool);
    if (s.ok()) {
      FdInput in(0, &stopRequested);
      std::vector<char> block(64 * 1024);
      for (;;) {
        size_t got = 0;
        s = in.Read(block.data(), block.size(), &got);
        if (!s.ok() || got == 0) break;
        s = spool->Write(block.data(), got);
        if (!s.ok()) break;
      }
      Status closed = spool->Close();
      if (s.ok()) s = closed;
      if (s.ok()) convert(spool->path(), kStdin);
      fs_.Remove(spool->path());
    }
    if (!s.ok() && !stopRequested.load()) {
      ++counts_.failed;
      message(std::string(kStdin) + ": " + s.message());
    }
  }

  // The options every file of the run shares, made once: the set's binary
  // test opens a converter, and standard output's file is asked of the
  // kernel.
  FileConversionOptions optionsFor() const {
    FileConversionOptions o;
    o.convertBinary = plan_.convertBinary;
    if (plan_.charset) o.binaryTest = binaryTestFor(plan_.charset->from);
    o.keepDate = plan_.keepDate;
    o.suffix = plan_.suffix;
    o.stop = &stopRequested;
    if (plan_.report != ReportMode::None) {
      o.action = FileAction::Report;
      if (plan_.report == ReportMode::Diff) o.keepResultIn = temporaryFolder();
      return o;
    }
    switch (plan_.output) {
      case OutputMode::InPlace: o.action = FileAction::Replace; break;
      case OutputMode::Suffix: o.action = FileAction::Suffix; break;
      case OutputMode::Backup: o.action = FileAction::Backup; break;
      case OutputMode::Stdout:
        o.action = FileAction::Stream;
        o.outputFile = regularFileAt(STDOUT_FILENO);
        break;
    }
    return o;
  }

  // The files converted at a time: one when results go to standard output
  // (each file's text stays whole there).
  size_t jobCount(size_t files) const {
    if (plan_.output == OutputMode::Stdout && plan_.report == ReportMode::None) return 1;
    size_t jobs = plan_.jobs > 0 ? static_cast<size_t>(plan_.jobs) : savingCores_;
    // Each thread holds a file it reads, the file it writes and a handle on
    // their folder at the least, besides the originals that wait to be
    // closed: under a limit of open files too low for them all, fewer
    // threads (with 64, -j32 failed whole folders: "Too many open files").
    const size_t open = raiseOpenFileLimit(kOpenBesideThreads + kOpenPerThread * jobs);
    if (open < kOpenBesideThreads + kOpenPerThread * jobs) {
      jobs = std::min(jobs, open > kOpenBesideThreads ? (open - kOpenBesideThreads) / kOpenPerThread : 1);
    }
    return std::max<size_t>(1, std::min(jobs, files));
  }
  static constexpr size_t kOpenPerThread = 8;
  static constexpr size_t kOpenBesideThreads = 32 + kClosingAtMost;

  // The folder of the first file or folder named (where the saves go, most
  // often all of them), "." when none is named.
  std::string firstFolder(const std::vector<std::string>& listed) const {
    std::string first;
    for (const std::string& op : plan_.operands) {
      if (op != kStdin) {
        first = op;
        break;
      }
    }
    if (first.empty() && !listed.empty()) first = listed.front();
    if (first.empty()) return ".";
    FileInfo info;
    if (fs_.Stat(first, &info).ok() && info.isDirectory) return first;
    const std::string dir = DirectoryPart(first);
    return dir.empty() ? std::string(".") : dir;
  }

  // A chain for the calling thread while the pool's threads use theirs.
  FilterChain& retryChain() {
    if (!retryChain_) retryChain_ = std::make_unique<FilterChain>(makeChain());
    return *retryChain_;
  }

  FilterChain makeChain() const {
    return fuseByteMaps(plan_.charset ? create_filters(plan_.settings, plan_.replacements, *plan_.charset)
                                      : create_filters(plan_.settings, plan_.replacements));
  }

  // Whether files are saved in runs (saveConverted): in place or beside them,
  // but not with a backup, which must land before its file is replaced.
  bool defersSaves() const {
    return plan_.report == ReportMode::None &&
           (plan_.output == OutputMode::InPlace || plan_.output == OutputMode::Suffix);
  }

  // Converts `path` with `chain`; safe on any thread (messages wait for take).
  FileConversion convertFile(FilterChain& chain, const WalkItem& item, SaveFolderCache* folders = nullptr,
                             bool deferSave = false) const {
    return convertFile(chain, item.path, folders, deferSave, item.id);
  }
  FileConversion convertFile(FilterChain& chain, const std::string& path, SaveFolderCache* folders = nullptr,
                             bool deferSave = false, std::optional<FileId> expected = std::nullopt) const {
    FileConversionOptions options = runOptions_;
    options.expected = expected;
    StdoutOfOneFile out(stdout_, [this]() -> WriteBehindOutput* { return stdoutBehind(); });
    if (options.action == FileAction::Stream) options.out = &out;
    options.user = &user_;
    options.folders = folders;
    options.deferSave = deferSave;
    options.cores = cores_;
    FileConversion r = convertOneFile(fs_, chain.head(), path, options);
    if (options.action != FileAction::Stream) return r;
    // A file is reported once its text is written; one whose text was not
    // fails with the reason standard output gave.
    const bool written = !out.wentBehind() || stdoutBehind_->Flush();
    if (out.cameShort() || !written) {
      r.kind = FileConversion::Kind::Failed;
      r.reason = Status::FromErrno(stdout_.error() != 0 ? stdout_.error() : EIO).message();
      stdoutFailed_ = true;
    }
    return r;
  }

  // The writer of standard output on a thread of its own, when standard
  // output is a file (made at the first call); null when it is not.
  WriteBehindOutput* stdoutBehind() const {
    if (!stdoutBehind_ && !stdoutIsPipeOrDevice_) {
      stdoutIsPipeOrDevice_ = !isRegularFile(1);
      if (!stdoutIsPipeOrDevice_) stdoutBehind_ = std::make_unique<WriteBehindOutput>(stdout_);
    }
    return stdoutBehind_.get();
  }
  // Writes out what waits for standard output; a failure there fails the run.
  void finishStdout() {
    if (!stdoutBehind_) return;
    const bool written = stdoutBehind_->Finish();
    stdoutBehind_.reset();
    if (!written && !stdoutFailed_ && !stopRequested.load()) {
      ++counts_.failed;
      message("-: " + Status::FromErrno(stdout_.error() != 0 ? stdout_.error() : EIO).message());
    }
  }

  // Converts `path`, named `shown` in messages.
  void convert(const std::string& path, const std::string& shown) {
    FileConversion r = convertFile(chain_, path);
    take(shown, path, r);
  }

  // Counts and reports the conversion of `path`, named `shown`.
  void take(const std::string& shown, const std::string& path, const FileConversion& r) {
    if (r.kind == FileConversion::Kind::Failed && stopRequested.load()) return;  // left as it was
    ++counts_.files;
    if (r.kind == FileConversion::Kind::Failed) {
      ++counts_.failed;
      message(shown + ": failed: " + r.reason);
      return;
    }
    const bool skipped = r.kind == FileConversion::Kind::SkippedBinary;
    if (plan_.report != ReportMode::None) return report(shown, path, r);
    const char* what = skipped ? "skipped (binary)"
                       : r.kind == FileConversion::Kind::Converted ? "converted"
                                                                   : "unchanged";
    ++(skipped ? counts_.skipped : r.kind == FileConversion::Kind::Converted ? counts_.converted : counts_.unchanged);
    if (plan_.verbosity == Verbosity::Verbose) message(shown + ": " + what);
  }

  void report(const std::string& shown, const std::string& path, const FileConversion& r) {
    const bool skipped = r.kind == FileConversion::Kind::SkippedBinary;
    if (skipped) ++counts_.skipped;
    if (r.changed) ++counts_.wouldChange;
    switch (plan_.report) {
      case ReportMode::Info: {
        const char* change = skipped ? "skipped" : r.changed ? "change" : "unchanged";
        std::printf("%7" PRIu64 " %7" PRIu64 " %7" PRIu64 "  %-8s  %-6s  %-9s  %s\n", r.stats.crlf, r.stats.lf,
                    r.stats.cr, r.stats.bom.empty() ? "no-bom" : r.stats.bom.c_str(),
                    r.stats.binary ? "binary" : "text", change, shownOn(STDOUT_FILENO, shown).c_str());
        break;
      }
      case ReportMode::Check:
        // With -0 the list is one for xargs -0, as the list read was: a
        // name may hold a line end.
        if (r.changed) {
          const std::string name = shownOn(STDOUT_FILENO, shown);
          std::fwrite(name.data(), 1, name.size(), stdout);
          std::fputc(plan_.nulSeparated ? '\0' : '\n', stdout);
        }
        break;
      case ReportMode::Diff: {
        if (!r.changed || stopRequested.load()) break;
        std::string why;
        const DiffOutcome shownDiff = showDiff(shown, path, r.source.get(), r.result.get(), temporaryFolder(), &why);
        if (shownDiff == DiffOutcome::kOutputClosed) {
          // As a program that writes into a closed pipe ends: at once and
          // quietly, with the status of SIGPIPE.
          if (stopSignal == 0) stopSignal = SIGPIPE;
          stopRequested.store(true);
        } else if (shownDiff == DiffOutcome::kFailed) {
          ++counts_.failed;
          message(shown + ": failed: " + why);
        }
        break;
      }
      case ReportMode::None: break;
    }
    if (plan_.verbosity == Verbosity::Verbose && plan_.report != ReportMode::Info) {
      message(shown + (skipped ? ": skipped (binary)" : r.changed ? ": would change" : ": unchanged"));
    }
  }

  void summary() {
    // A report that did not reach standard output (a full disk, a closed
    // descriptor) fails the run: a script would take it for complete.
    if (const int error = stdoutWriteError(); error != 0 && !stdoutFailed_) {
      stdoutFailed_ = reportLost_ = true;
      message(std::string("standard output: ") + std::strerror(error));
    }
    if (plan_.verbosity == Verbosity::Quiet || stopSignal == SIGPIPE) return;
    std::string text;
    if (plan_.report != ReportMode::None) {
      text = std::to_string(counts_.wouldChange) + " of " + std::to_string(counts_.files) +
             (counts_.files == 1 ? " file" : " files") + " would change";
      if (counts_.skipped > 0) text += ", " + std::to_string(counts_.skipped) + " skipped (binary)";
    } else {
      text = std::to_string(counts_.converted) + " converted, " + std::to_string(counts_.unchanged) +
             " unchanged, " + std::to_string(counts_.skipped) + " skipped (binary)";
    }
    if (counts_.untrustedSymlinks > 0) {
      text += ", " + std::to_string(counts_.untrustedSymlinks) + " skipped (symlink of another user)";
    }
    if (counts_.special > 0) text += ", " + std::to_string(counts_.special) + " skipped (not a regular file)";
    text += ", " + std::to_string(counts_.failed) + " failed";
    if (counts_.notFound > 0) text += ", " + std::to_string(counts_.notFound) + " not found";
    message(text);
  }

  int exitStatus() const {
    if (stopSignal != 0) return 128 + stopSignal;
    if (counts_.failed > 0 || counts_.notFound > 0 || reportLost_) return kExitFailed;
    if (plan_.report == ReportMode::Check && counts_.wouldChange > 0) return kExitFailed;
    return kExitOk;
  }

  const ConversionPlan& plan_;
  FileSystem& fs_;
  const UserIdentity user_;
  const FileConversionOptions runOptions_ = optionsFor();
  size_t cores_ = 1;  // for one file: the cores that the files side by side leave
  size_t savingCores_ = usableCores();  // files side by side unless -j says
  FilterChain chain_;
  std::vector<FilterChain> workerChains_;  // one per pool thread when files run side by side
  std::unique_ptr<FilterChain> retryChain_;
  Counts counts_;
  // Standard output of the files' results: only the calling thread writes
  // there (results to standard output go one file at a time).
  mutable FdOutput stdout_{1, &stopRequested};
  mutable std::unique_ptr<WriteBehindOutput> stdoutBehind_;
  mutable bool stdoutFailed_ = false;  // a file's failure told why already
  bool reportLost_ = false;            // a report did not reach standard output
  mutable bool stdoutIsPipeOrDevice_ = false;
  std::unique_ptr<BackgroundCloser> closer_;
  BegunSaves begunSaves_;  // runs whose syncs are under way
};

}  // namespace

int runStateless(const std::vector<std::string>& args) {
  GnuParse parsed = parseGnuOptions(args);
  if (!parsed.ok()) {
    message(parsed.error);
    std::fputs("Try 'quorvel-cli --help' for more information.\n", stderr);
    return kExitUsage;
  }
  const ConversionPlan& plan = parsed.plan;
  if (plan.help || plan.version) {
    if (const int error = printToStdout(plan.help ? gnuUsageText() : "Quorvel v2.2\n"); error != 0) {
      message(std::string("standard output: ") + std::strerror(error));
      return kExitFailed;
    }
    return kExitOk;
  }
  if (!plan.convertsAnything() && plan.report != ReportMode::Info) {
    message("nothing to do (see --help)");
    return kExitUsage;
  }
  watchStopSignals();
  return Run(plan).execute();
}

}  // namespace quorvel::cli
