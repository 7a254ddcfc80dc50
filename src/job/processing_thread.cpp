#include "job/processing_thread.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>
#include <new>
#include <numeric>
#include <optional>
#include <utility>

#include "filters/byte_map_fusion.h"
#include "filters/stage_pipeline.h"
#include "filters/text_encoding.h"
#include "job/background_close.h"
#include "job/binary_detection.h"
#include "job/parallel_files.h"
#include "job/same_text_check.h"
#include "job/save_queue.h"
#include "job/temp_file_output.h"
#include "platform/file_search.h"
#include "platform/journal_limit.h"
#include "platform/paths.h"
#include "platform/save_folder.h"
#include "platform/wildcard.h"

namespace quorvel {

JobOptions jobOptionsFor(const ConversionSettings& settings, std::vector<std::string> fileList) {
  return JobOptions{.fileList = std::move(fileList),
                    .recursion = settings.recursion,
                    .testMode = settings.testMode,
                    .skipBinary = settings.skipBinary,
                    .binaryTest = binaryTestFor(settings.fromCharset),
                    .retainDate = settings.retainDate,
                    .promptEachFile = settings.promptEachFile};
}

ProcessingThread::ProcessingThread(JobOptions options, FilterChain filters, JobView* view,
                                   std::function<void()> reportEnd, FileSystem* fs, ChainFactory moreChains)
    : view_(view),
      fs_(fs != nullptr ? fs : DefaultFileSystem()),
      reportEnd_(std::move(reportEnd)),
      fileSpecs_(std::move(options.fileList)),
      filters_(fuseByteMaps(std::move(filters))),
      moreChains_(std::move(moreChains)),
      testMode_(options.testMode),
      skipBinary_(options.skipBinary),
      binaryTest_(options.binaryTest),
      recursion_(options.recursion),
      retainDate_(options.retainDate),
      promptEachFile_(options.promptEachFile) {
  // Every field is set before the worker starts.
  worker_ = std::thread([this] { Execute(); });
}

ProcessingThread::~ProcessingThread() {
  requestStop();
  if (!worker_.joinable()) return;
  if (worker_.get_id() == std::this_thread::get_id()) {
    worker_.detach();  // destroyed from its own threadDone: the body has ended
  } else {
    worker_.join();
  }
}

void ProcessingThread::join() {
  if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
}

bool ProcessingThread::isBinaryFile(std::string_view start, BinaryTest test) {
  if (const std::optional<bool> text = isWideText(start.substr(0, kBinaryTestBytes), test)) return !*text;
  if (byteOrderMark(start).starts_with("UTF-16")) return false;
  start = start.substr(0, kBinaryTestBytes);
  if (start.find('\0') != std::string_view::npos) return true;
  if (test == BinaryTest::NulBytes) return false;
  const size_t n = std::min(start.size(), kTextShareBytes);
  size_t text = 0;
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(start[i]);
    if (c >= 1 && c <= 128) ++text;
  }
  if (text * 5 >= n * 4) return false;
  return !isUtf8Prefix(start);
}

void ProcessingThread::showStatus() { view_->showStatus(statusText_); }
void ProcessingThread::showProgress() { view_->showProgress(progressText_, percent_); }

void ProcessingThread::pathNotFound(const std::string& folder) {
  statusText_ = "Path was not found: " + folder;
  view_->pathNotFound(folder, statusText_);
}

void ProcessingThread::Execute() {
  user_ = fs_->CurrentUser();
  block_.resize(kBlockSize);

  statusText_ = "Building file list";
  showStatus();
  currentDirectory_ = fs_->CurrentDirectory();
  for (const std::string& spec : fileSpecs_) {
    // Counted for the final status, as the view is told them: a missing
    // folder, or a folder without a match (not after a stop request, when
    // searches end early).
    const size_t matchesBefore = matches_;
    expandWildcard(spec);
    if (matches_ == matchesBefore && !stopRequested()) ++entriesMatchedNothing_;
  }
  // The files are taken in case-insensitive order of their paths; found_
  // keeps the order of the search, which the pool has begun to work on.
  order_.resize(found_.size());
  std::iota(order_.begin(), order_.end(), size_t{0});
  std::stable_sort(order_.begin(), order_.end(),
                   [this](size_t a, size_t b) { return PathLess(found_[a].path, found_[b].path); });
  files_.reserve(found_.size());
  for (size_t i : order_) files_.push_back(found_[i].path);

  // As many files wait for their saves (each with its original open and,
  // while a saver works on it, its new file) as the journal of the first
  // one's file system takes syncs at once, within the open-file limit
  // (raised as far as that needs): the syncs of many small files then go
  // together, on a saver per core.
  constexpr size_t kSpare = 128;
  const size_t inFlight = syncsInFlight(found_.empty() ? currentDirectory_ : DirectoryPart(found_.front().path));
  const size_t open = raiseOpenFileLimit(kSpare + 2 * inFlight);
  // With the pool, the savers take only the files left to the job's thread.
  saves_ = std::make_unique<SaveQueue>(std::clamp<size_t>(open > kSpare ? (open - kSpare) / 2 : 1, 1, inFlight),
                                       32u << 20,
                                       pool_ ? SaveQueue::kSavers : std::max(2 * SaveQueue::kSavers, usableCores()));
  statusText_ = "Processing files...";
  showStatus();
  const size_t count = found_.size();
  if (pool_) {
    deliverFromPool();
  } else {
    for (size_t k = 0; k < count; ++k) {
      if (stopRequested()) break;
      announce(found_[order_[k]], k, count);
      convertFile(found_[order_[k]]);
      collectSaves(false);
    }
  }
  collectSaves(true);
  saves_.reset();
  pool_.reset();
  poolState_.reset();
  folders_.clear();

  const bool interrupted = stopRequested();
  if (interrupted) {
    statusText_ = "Interrupted.";
  } else {
    statusText_ = "Complete.";
    // A full bar says that files were gone through; with none found it
    // stays empty, so that a job that did nothing never looks done.
    if (count > 0) percent_ = 100;
    showProgress();
  }
  // What went wrong, the failures first: "Complete. 1 file failed. 2 entries
  // matched nothing."
  auto tell = [this](int n, const char* one, const char* many) {
    if (n > 0) statusText_ += " " + std::to_string(n) + " " + (n == 1 ? one : many) + ".";
  };
  const int failed = failedFiles();
  tell(failed, "file failed", "files failed");
  tell(entriesMatchedNothing_, "entry matched nothing", "entries matched nothing");
  view_->jobFinished(JobEnd{.files = static_cast<int>(count),
                            .processed = processedFiles(),
                            .skipped = skippedFiles(),
                            .failed = failed,
                            .interrupted = interrupted,
                            .statusText = statusText_});
  view_->jobDone();
  // The last act of the worker: from here on the job may be destroyed.
  view_->threadEnded([this] { threadDone(); });
}

void ProcessingThread::threadDone() {
  files_.clear();
  found_.clear();
  order_.clear();
  fileSpecs_.clear();
  view_->jobDone();
  // Last: the starter may destroy the job in here.
  if (reportEnd_) {
    std::function<void()> report = std::move(reportEnd_);
    report();
  }
}

// --- Building the file list -------------------------------------------------

namespace {

// The absolute form of an entry; a folder named with a separator after it
// ("sub/", ".", "./") is that folder, as without one. A file so named stays
// as it is, and names nothing (as "f.txt/" does to the system).
std::string absoluteEntry(FileSystem& fs, const std::string& spec, const std::string& currentDirectory) {
  const std::string full = AbsolutePath(spec, currentDirectory);
  const std::string folder = WithoutTrailingSeparators(full);
  FileInfo info;
  return folder == full || (fs.Stat(folder, &info).ok() && info.isDirectory) ? folder : full;
}

}  // namespace

void ProcessingThread::expandWildcard(const std::string& spec) {
  // A relative entry in a folder that no longer exists names nothing; taken
  // against "/" instead, it would reach files nobody asked for.
  if (currentDirectory_.empty() && !spec.starts_with(kPathSeparator)) {
    std::string given = DirectoryPart(spec);
    pathNotFound(given.empty() ? "." + std::string(kPathSeparator) : given);
    return;
  }
  // Run with privileges, a link planted by another user is not followed on
  // the way to the entry's folder (the entry's own name is looked at with
  // the folder's other names).
  std::string dir = DirectoryPart(absoluteEntry(*fs_, spec, currentDirectory_));
  if (!untrustedSymlinkOnPath(*fs_, dir, user_).empty()) {
    ++matches_;  // skipped, as such a link met in a folder is
    skipSymlink(spec);
    return;
  }
  // Folders already entered for this entry, so that a symlink back up the
  // tree cannot make the recursion loop.
  std::set<FileId> visited;
  FileInfo info;
  if (fs_->Stat(dir, &info).ok()) visited.insert(info.id);
  const size_t matchesBefore = matches_;
  // A name without wildcards is that one file, not every file of that name
  // below; a folder named so is searched whole when the job recurses.
  const Reach reach = HasWildcard(FileNamePart(spec)) ? Reach::Wildcard : Reach::ExactName;
  const bool folderFound = expandIn(spec, visited, reach);
  if (folderFound && matches_ == matchesBefore && !stopRequested()) view_->entryMatchedNothing(spec);
}

// False when the folder of `spec` does not exist.
bool ProcessingThread::expandIn(const std::string& spec, std::set<FileId>& visited, Reach reach) {
  std::string full = absoluteEntry(*fs_, spec, currentDirectory_);
  std::string dir = DirectoryPart(full);
  addTrailingBackslash(dir);
  std::string name = FileNamePart(full);

  // One listing gives the matches and, for the recursion, the folders. The
  // outputs of test mode are never taken by a wildcard, or each run would
  // convert the last run's outputs again.
  const bool intoSubfolders = recursion_ && reach == Reach::Wildcard;
  // A regular file's identity may come from the listing: each file is
  // checked against it when it is opened, and hard links are told apart by
  // identity and folder.
  SearchResult found = FindFiles(*fs_, dir, name,
                                 {.allFolders = intoSubfolders,
                                  .wildcardsSkipSuffix = kTestOutputSuffix,
                                  .identityFromListing = true});
  if (found.outcome == SearchOutcome::PathNotFound) {
    pathNotFound(dir);
    return false;
  }
  if (found.outcome == SearchOutcome::Failed) {
    // A folder that exists but cannot be read (or whose path is longer than
    // the system takes): its files are not converted, so the job must not
    // end as if everything went well.
    failedFiles_.fetch_add(1);
    view_->searchFailed(dir, found.status.message());
    view_->reportFailure("Couldn't search " + dir + ": " + found.status.message());
    view_->showFailed(failedFiles());
    return true;
  }
  if (recursion_) {
    for (const FoundEntry& entry : found.entries) {
      if (stopRequested()) break;
      if (!entry.isDirectory) continue;
      const std::string folder = dir + entry.name;
      if (entry.untrustedSymlink) {
        if (reach == Reach::ExactName) ++matches_;  // the folder named is skipped, not missing
        skipSymlink(folder);
        continue;
      }
      if (entry.known && !visited.insert(entry.id).second) continue;
      // A folder named exactly is taken whole; a wildcard goes on matching.
      const std::string pattern = reach == Reach::ExactName ? "*" : name;
      expandIn(folder + std::string(kPathSeparator) + pattern, visited, Reach::Wildcard);
    }
  }
  for (const FoundEntry& entry : found.entries) {
    if (stopRequested()) break;
    if (entry.isDirectory) continue;
    ++matches_;
    if (entry.untrustedSymlink) {
      skipSymlink(dir + entry.name);
      continue;
    }
    addFile(FoundFile{dir + entry.name, entry.id, entry.known, entry.maybeSymlink});
  }
  return true;
}

void ProcessingThread::skipSymlink(const std::string& path) {
  skippedFiles_.fetch_add(1);
  view_->fileDone(path, FileOutcome::Skipped, "a symlink owned by another user");
  view_->reportFailure(std::string(kUntrustedSymlink) + ": " + path);
  view_->showSkipped(skippedFiles());
}

void ProcessingThread::addFile(FoundFile file) {
  // The same file reached by another path (a symlink, a symlinked folder) is
  // converted once. Hard links are names of their own: each is replaced on
  // its own, so each is converted, or the others would keep the old text.
  bool laterName = false;
  if (!file.known) {
    if (!foundUnknown_.insert(file.path).second) return;
  } else {
    std::vector<size_t>& names = foundIds_[file.id];
    for (size_t index : names) {
      if (sameDirectoryEntry(*fs_, found_[index].path, file.path)) return;
    }
    laterName = !names.empty();
    names.push_back(found_.size());
  }
  found_.push_back(file);
  // A second file starts the pool, which takes files as they are found.
  if (found_.size() == 2 && mayUsePool()) {
    startPool();
    pool_->add(PoolItem{found_.front(), leftToJobThread(found_.front(), false)});
  }
  if (pool_) pool_->add(PoolItem{std::move(file), leftToJobThread(found_.back(), laterName)});
}

// --- Converting one file ------------------------------------------------------

// The bar moves within a large file, but the worker waits for each view
// call: a call is made only when the file is a hundredth further on and the
// last one is 50 ms ago, so a file makes at most a hundred of them.
void ProcessingThread::showBytes(BytesShown& shown, uint64_t done, uint64_t size) {
  using Clock = std::chrono::steady_clock;
  if (size > 0 && (done - shown.done) * 100 < size) return;
  const auto now = Clock::now();
  if (shown.any && now - shown.at < std::chrono::milliseconds(50)) return;
  shown = BytesShown{.done = done, .at = now, .any = true};
  view_->showBytes(done, size);
}

bool ProcessingThread::ask(const std::string& text) {
  question_ = text;
  answer_ = view_->askUser(question_);
  if (answer_ == Answer::Cancel) requestStop();
  return answer_ == Answer::Yes;
}

void ProcessingThread::skip(const std::string& path, const std::string& reason) {
  skippedFiles_.fetch_add(1);
  view_->fileDone(path, FileOutcome::Skipped, reason);
  view_->showSkipped(skippedFiles());
}

void ProcessingThread::fail(const std::string& path, const std::string& reason) {
  failedFiles_.fetch_add(1);
  view_->fileDone(path, FileOutcome::Failed, reason);
  view_->reportFailure("Couldn't convert " + path + ": " + reason);
  view_->showFailed(failedFiles());
}

void ProcessingThread::failInOrder(const std::string& path, const std::string& reason) {
  PendingSave failed;
  failed.displayPath = path;
  failed.failure = reason;
  saves_->Submit(std::move(failed));
}

void ProcessingThread::collectSaves(bool wait) {
  if (!saves_) return;
  std::vector<PendingSave> done = wait ? saves_->Drain() : saves_->TakeDone();
  for (const PendingSave& save : done) {
    if (!save.failure.empty()) {
      fail(save.displayPath, save.failure);
    } else if (save.status.ok()) {
      processedFiles_.fetch_add(1);
      view_->fileDone(save.displayPath, save.unchanged ? FileOutcome::Unchanged : FileOutcome::Converted,
                      std::string());
      view_->showProcessed(processedFiles());
    } else {
      fail(save.displayPath, save.status.message());
    }
  }
  if (saves_->outstanding() == 0) pendingTargets_.clear();
}

void ProcessingThread::announce(const FoundFile& file, size_t position, size_t count) {
  progressText_ = "Processing " + file.path;
  percent_ = static_cast<int>(static_cast<uint64_t>(position) * 100 / count);
  view_->fileStarted(file.path, static_cast<int>(position), static_cast<int>(count));
  showProgress();
}

void ProcessingThread::convertFile(const FoundFile& file) {
  // A queued save may be about to replace this very file (a ".qRv" file of
  // this job that an earlier job left and the list holds, or another hard
  // link of a file being replaced): let it land first.
  if (file.known && pendingTargets_.count(file.id) != 0) collectSaves(true);
  Converter own{filters_.head(), &block_, &folders_};
  finishFile(file, prepareFile(file, own, Place::JobThread));
}

void ProcessingThread::finishFile(const FoundFile& file, PreparedFile prepared) {
  switch (prepared.kind) {
    case PreparedFile::Kind::Save:
      // In overwrite mode the target is this file (its other hard links
      // wait); in test mode an earlier ".qRv" file that the list may also
      // hold. A save made on the pool only takes its place in the order.
      if (prepared.replaces) {
        pendingTargets_.insert(*prepared.replaces);
        replacedIds_.insert(*prepared.replaces);
      }
      saves_->Submit(std::move(prepared.save));
      return;
    case PreparedFile::Kind::Failed:
      return failInOrder(file.path, prepared.reason);
    case PreparedFile::Kind::Skipped:
      return skip(file.path, prepared.reason);
    case PreparedFile::Kind::JobThread:
      return convertFile(file);
    case PreparedFile::Kind::Interrupted:
      return;  // neither processed nor failed: the job ends "Interrupted."
  }
}

bool ProcessingThread::mayUsePool() const {
  // Questions are asked one file at a time, as the files come.
  return moreChains_ != nullptr && !promptEachFile_ && skipBinary_ != SkipBinary::Prompt && usableCores() > 1;
}

// Left to the job's thread, in its place in the order: a file that an
// earlier one of the list may replace (another name of the same file, an
// output of test mode) and one of unknown identity. (A long file is left
// there too, once it is open: its bytes are shown as it goes, and it may run
// across cores itself.)
bool ProcessingThread::leftToJobThread(const FoundFile& file, bool laterName) const {
  return !file.known || laterName || (testMode_ && file.path.ends_with(kTestOutputSuffix));
}

// Files are converted on a thread per core, each with its own chain, while
// the list is still searched for: a run of them at a time, saved together
// (one sync for all). The job's thread tells them in the list's order, once
// the list is complete, as it would tell its own.
void ProcessingThread::startPool() {
  auto state = std::make_unique<PoolState>(*fs_);
  const size_t jobs = savingThreads(DirectoryPart(found_.front().path), usableCores());
  for (size_t w = 0; w < jobs; ++w) state->chains.push_back(fuseByteMaps(moreChains_()));
  state->blocks.resize(jobs);
  for (AlignedBuffer& block : state->blocks) block.resize(kBlockSize);
  for (size_t w = 0; w < jobs; ++w) state->folders.emplace_back(*fs_, &state->sharedFolders);
  PoolState* shared = state.get();
  poolState_ = std::move(state);

  FilePool::Options options;
  options.jobs = jobs;
  options.stop = &stopRequested_;
  // A thread converts its next runs while the last ones are synced.
  const SaveRuns runs = planSaveRuns(jobs, syncsInFlight(DirectoryPart(found_.front().path)));
  options.batch = runs.files;
  options.runsHeld = runs.held;
  options.ahead = std::max(options.ahead, (runs.held + 2) * jobs * options.batch);
  options.heldWhileListing = std::max<size_t>(16384, options.ahead);
  shared->begun = BegunSaves(jobs);
  options.runDone = [shared](size_t worker, std::vector<PreparedFile>& run) {
    std::vector<PendingSave*> saves;
    for (PreparedFile& f : run) {
      if (f.kind == PreparedFile::Kind::Save) saves.push_back(&f.save);
    }
    shared->begun.add(worker, startSavingRun(saves));
  };
  options.runFinish = [shared](size_t worker, std::vector<PreparedFile>&) {
    SavesInFlight saves = shared->begun.takeOldest(worker);
    finishSavingRun(saves, &shared->closer);
    // The results wait to be told: they hold no original.
    for (PendingSave* save : saves.batch) save->source.reset();
  };
  pool_ = std::make_unique<FilePool>(std::move(options), [this, shared](size_t worker, const PoolItem& item) {
    if (item.onJobThread) return PreparedFile::of(PreparedFile::Kind::JobThread);
    Converter converter{shared->chains[worker].head(), &shared->blocks[worker], &shared->folders[worker]};
    return prepareFile(item.file, converter, Place::Pool);
  });
}

void ProcessingThread::deliverFromPool() {
  const size_t count = order_.size();
  std::vector<size_t> positions(count);
  for (size_t k = 0; k < count; ++k) positions[order_[k]] = k;
  pool_->deliverInOrder(order_, [&](size_t i, PreparedFile& prepared) {
    // After a stop the files in work end (those saved are told) and no
    // other is started.
    if (prepared.kind == PreparedFile::Kind::JobThread && stopRequested()) return;
    announce(found_[i], positions[i], count);
    finishFile(found_[i], std::move(prepared));
    collectSaves(false);
  });
}

ProcessingThread::PreparedFile ProcessingThread::prepareFile(const FoundFile& file, Converter& converter, Place place) {
  const std::string& path = file.path;
  const bool onPool = place == Place::Pool;
  auto failed = [](std::string reason) { return PreparedFile::of(PreparedFile::Kind::Failed, std::move(reason)); };
  auto skipped = [](std::string reason) { return PreparedFile::of(PreparedFile::Kind::Skipped, std::move(reason)); };

  // Where the result goes, resolved once: in test mode "name.qRv" beside the
  // file as it is named (a ".qRv" name is replaced as it stands); in
  // overwrite mode the file itself, and for a symlink its target (the link
  // stays). The folder is held from here to the rename and the file is read
  // through it, so that a folder swapped for a symlink meanwhile cannot
  // send the save elsewhere.
  std::string source = path;
  Status s;
  if (!testMode_ && file.maybeSymlink) s = fs_->RealPath(path, &source);
  if (!s.ok()) return failed(s.message());
  std::shared_ptr<SaveFolder> folder;
  s = converter.folders->open(DirectoryPart(source), &folder);
  if (!s.ok()) return failed(s.message());
  const std::string name = FileNamePart(source);
  std::unique_ptr<ReadableFile> input;
  s = folder->OpenForReading(name, /*followSymlink=*/testMode_, &input);
  if (!s.ok()) return failed(s.message());
  // The time comes from the open file, so it is known exactly when the
  // content could be read; it is restored only then.
  const FileInfo original = input->info();
  // The file the listing found, not one put in its place since (unless this
  // job replaced it itself: only files on the job's thread can meet one).
  if (file.known && original.id != file.id && (onPool || replacedIds_.count(file.id) == 0)) {
    return failed(kChangedWhileConverted);
  }
  if (onPool && original.size > TempFileOutput::kMemoryLimit) {
    return PreparedFile::of(PreparedFile::Kind::JobThread);
  }

  // The first block: at least the bytes of the binary test, unless the file
  // is shorter. A short read that reaches the size the file had when it was
  // opened is its end; this spares small files a second read.
  // (Files that give no size, as in /proc, are read until a read gives 0.)
  AlignedBuffer& block = *converter.block;
  size_t have = 0;
  bool atEnd = false;
  for (;;) {
    size_t got = 0;
    s = input->Read(block.data() + have, block.size() - have, &got);
    if (!s.ok()) return failed(s.message());
    have += got;
    atEnd = got == 0 || (original.size > 0 && have < block.size() && have >= original.size);
    if (atEnd || have >= kBinaryTestBytes) break;
  }

  // Questions are asked on the job's thread only (the pool takes no job
  // that asks them).
  bool process = true;
  bool binarySkipped = false;
  if (promptEachFile_) process = ask(path + "\r\n\r\nProcess this file?");
  if (process) {
    if (skipBinary_ == SkipBinary::Skip) {
      binarySkipped = isBinaryFile(std::string_view(block.data(), have), binaryTest_);
      process = !binarySkipped;
    } else if (skipBinary_ == SkipBinary::Prompt && isBinaryFile(std::string_view(block.data(), have), binaryTest_)) {
      process = ask(path + "\r\n\r\nappears to be a binary file. Process it?");
    }
  }
  if (!process) {
    return skipped(binarySkipped ? "a binary file" : answer_ == Answer::Cancel ? "answered Cancel" : "answered No");
  }

  // The rename would replace a file that the user may not write: the
  // original, or in test mode a ".qRv" file left by an earlier run. Looked
  // at only once the file is to be converted, so that a file the user
  // declines or a skipped binary file counts as skipped, never as failed.
  const std::string target = testMode_ ? path + ".qRv" : source;
  FileInfo earlier;
  if (!testMode_ || fs_->Stat(target, &earlier).ok()) {
    // The original is judged from its open file; a ".qRv" file by name.
    s = testMode_ ? fs_->CheckWritable(target) : fs_->CheckWritableHeld(target, original, user_);
    // A dangling ".qRv" symlink is replaced as it stands.
    if (!s.ok() && !(testMode_ && s.code() == ENOENT)) return failed(s.message());
    s = Status::Ok();
  }

  // A small output stays in memory and the save queue writes it; a large
  // one goes to a temporary file in the target's folder as it is made.
  TFilter* head = converter.head;
  TempFileOutput out(folder.get(), TempFileOutput::kMemoryLimit, original.mode);
  // A long file runs across threads; the text between them is not yet output.
  const FeedOptions feedOptions{.cores = onPool ? size_t{1} : usableCores()};
  SameTextCheck check(&out, SameTextCheck::kHoldLimit + ChainFeed::maxAheadBytes(head, feedOptions));
  auto discard = [&](const std::string& reason) {
    out.Abandon();
    return failed(reason);
  };
  bool fed = true;
  // A filter that runs out of memory (or a temporary file of its own) fails
  // this file only; the job goes on with the next.
  std::optional<std::string> thrown;
  try {
    TFileOutput direct(&check);  // a chain without filters copies the file
    if (head != nullptr) head->Reset();
    TFilter* entry = head != nullptr ? head : &direct;
    AttachedSink sink(head, &check);
    ChainFeed feed(entry, feedOptions);
    check.input(std::string_view(block.data(), have));
    fed = feed.Process(std::string_view(block.data(), have));
    uint64_t total = have;
    BytesShown shown;
    while (fed && !atEnd) {
      // A stop abandons the file in work: the original stays as it was.
      if (stopRequested()) break;
      size_t got = 0;
      s = input->Read(block.data(), block.size(), &got);
      if (!s.ok() || got == 0) break;
      total += got;
      check.input(std::string_view(block.data(), got));
      fed = feed.Process(std::string_view(block.data(), got));
      atEnd = original.size > 0 && got < block.size() && total >= original.size;
      if (!atEnd && !onPool) showBytes(shown, total, original.size);
    }
    if (fed && !atEnd && stopRequested()) {
      feed.Abandon();
      out.Abandon();
      return PreparedFile{};  // interrupted
    }
    // A refusal of the text may be seen only here, and the end of the text
    // may be refused itself (a character cut off by the end of the file).
    if (fed && s.ok()) fed = feed.Flush() && !feed.refusedBeforeEnd();
  } catch (const std::bad_alloc&) {  // the sink is detached by now, whatever happened
    thrown = "out of memory";
  } catch (const std::exception& e) {
    thrown = e.what();
  }
  if (thrown) return discard(*thrown);
  if (!s.ok()) return discard(s.message());
  Status written = out.Finish();
  if (!written.ok()) return discard(written.message());
  if (!fed) {
    std::string why = chainFailure(head);
    return discard(why.empty() ? "the converted text could not be written" : why);
  }

  // Private until complete; then the original's rights (and owner where
  // allowed) carry over, also to a ".qRv" file, which holds the same text.
  // The time is restored only in overwrite mode: a ".qRv" file keeps the
  // time of its writing and the original is not touched at all.
  PreparedFile prepared = PreparedFile::of(PreparedFile::Kind::Save);
  PendingSave& save = prepared.save;
  save.folder = folder;
  save.name = testMode_ ? name + ".qRv" : name;
  save.displayPath = path;
  save.original = original;
  save.restoreTime = retainDate_ && !testMode_;
  save.unchanged = check.same();
  if (out.spilled()) {
    s = out.file()->CopyAttributes(original);
    if (s.ok() && save.restoreTime) s = out.file()->SetModified(original.modified);
    if (!s.ok()) return discard(s.message());
    save.file = std::move(out.file());
  } else {
    save.content = std::move(out.content());
    // A thread of the pool holds a whole run of outputs until it saves
    // them: all but small ones go to their temporary files now.
    if (onPool && save.content.size() > kPoolHeldBytes) {
      s = writeOut(save);
      if (!s.ok()) return failed(s.message());
    }
  }
  // Until the commit, which checks that it has not changed since.
  save.source = std::move(input);
  save.replacesSource = !testMode_;

  FileInfo replaced = original;
  if (!testMode_ || fs_->Stat(target, &replaced).ok()) prepared.replaces = replaced.id;
  return prepared;
}

}  // namespace quorvel
