// A conversion job: a worker thread that finds every file matching a list of
// wildcards and runs each through the job's filter chain, talking to the user
// only through a JobView. Where it asks no questions, threads of its own
// convert the files already found (one per core, each with its own chain)
// while the search goes on; the view hears of the files one by one, in the
// sorted order of the list, from the worker alone.
//
// A file is saved only whole: the converted text goes to a temporary file
// beside the target, which is synced and then renamed over the target (or to
// the target's name with ".qRv" appended in test mode). Until that rename the
// original and any earlier ".qRv" file stay as they were. Small outputs are
// held in memory until one of the saver threads writes them; large ones
// stream into their temporary file, so memory does not grow with the file.
//
// Every step of one file goes through a handle on its folder (SaveFolder),
// and the save is refused when the original changed while it was converted.
// The temporary file has no name until the end where the file system allows
// it, so a job killed in the middle of a file leaves nothing behind (only a
// kill in the moment between its link and its rename leaves a hidden name).
// Where it has to be named from the start, it is hidden, ".~qrv-" + ten
// letters or digits + ".tmp"; a job never lists such a name, whatever its
// wildcard, and never removes a file that it did not create itself.
#ifndef QUORVEL_JOB_PROCESSING_THREAD_H_
#define QUORVEL_JOB_PROCESSING_THREAD_H_

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "config/conversion_settings.h"
#include "filters/filter.h"
#include "job/background_close.h"
#include "job/binary_detection.h"
#include "job/job_view.h"
#include "job/listing_pool.h"
#include "job/save_queue.h"
#include "platform/aligned_buffer.h"
#include "platform/file_system.h"
#include "platform/save_folder.h"

namespace quorvel {

/// What a job converts and how; the defaults are those of a first start.
struct JobOptions {
  std::vector<std::string> fileList;  // files and wildcards, as the user gave them
  bool recursion = true;              // also search every subfolder
  bool testMode = true;               // write "name.qRv" beside a file instead of replacing it
  SkipBinary skipBinary = SkipBinary::Process;  // what becomes of a binary file
  BinaryTest binaryTest = BinaryTest::Guess;    // how one is told, by the set the files are read in
  bool retainDate = true;             // a replaced file keeps its last-write time
  bool promptEachFile = false;        // ask before each file

  bool operator==(const JobOptions&) const = default;
};

/// The options of a job over `fileList` with `settings`.
JobOptions jobOptionsFor(const ConversionSettings& settings, std::vector<std::string> fileList);

/// Makes another filter chain like a job's own, for a thread that converts
/// files beside the job's.
using ChainFactory = std::function<FilterChain()>;

class ProcessingThread {
 public:
  /// Starts the worker at once. `filters` is owned by the job, which fuses
  /// its adjacent byte maps (fuseByteMaps); `view` must
  /// outlive the job; `reportEnd` is called by threadDone on the view's
  /// thread when the job has ended. `fs` is for tests; null means the real
  /// file system. With `moreChains`, a job that asks no questions converts
  /// several files at a time, one per core, each thread with a chain of its
  /// own; the view still hears of the files one by one, in the list's order.
  ProcessingThread(JobOptions options, FilterChain filters, JobView* view, std::function<void()> reportEnd,
                   FileSystem* fs = nullptr, ChainFactory moreChains = nullptr);
  /// Requests the stop and waits for the worker (the file in work is
  /// finished first). Called from the worker itself (inside reportEnd when
  /// the view runs threadDone there), it lets the thread end on its own.
  ~ProcessingThread();
  ProcessingThread(const ProcessingThread&) = delete;
  ProcessingThread& operator=(const ProcessingThread&) = delete;

  /// The termination request (Cancel button, Ctrl-C); nothing waits for it.
  void requestStop() { stopRequested_.store(true); }
  bool stopRequested() const { return stopRequested_.load(); }

  int processedFiles() const { return processedFiles_.load(); }
  int skippedFiles() const { return skippedFiles_.load(); }
  /// Files that could not be read, converted or saved.
  int failedFiles() const { return failedFiles_.load(); }

  /// Waits until the worker has ended.
  void join();

  // What the worker last handed to the view. Read these only from inside a
  // view call (the worker waits for it) or after join().
  const std::string& statusText() const { return statusText_; }
  const std::string& progressText() const { return progressText_; }
  int percent() const { return percent_; }
  const std::string& question() const { return question_; }
  Answer answer() const { return answer_; }
  /// The files found, sorted; valid after the list is built until threadDone.
  const std::vector<std::string>& files() const { return files_; }

  /// A file whose start has a UTF-16 byte order mark is text. Otherwise it is
  /// binary when its first kBinaryTestBytes hold a NUL byte, or when fewer
  /// than four fifths of its first kTextShareBytes lie between 1 and 128 and
  /// its first kBinaryTestBytes are not valid UTF-8 (a character cut at the
  /// end of those bytes counts as valid). `start` may be longer or shorter.
  static bool isBinaryFile(std::string_view start, BinaryTest test = BinaryTest::Guess);

  /// Bytes read from a file per Process call of the chain.
  static constexpr size_t kBlockSize = 64 * 1024;
  /// The bytes of a file that its binary test looks at.
  static constexpr size_t kBinaryTestBytes = 8 * 1024;
  /// The bytes of a file whose share of text-like bytes counts.
  static constexpr size_t kTextShareBytes = 100;
  /// The output of one file that a thread of the pool keeps in memory until
  /// it saves its run; a longer one is written to its temporary file first.
  static constexpr size_t kPoolHeldBytes = 16 * 1024;
  /// Appended to a file's name for its output in test mode.
  static constexpr std::string_view kTestOutputSuffix = ".qRv";

 private:
  struct FoundFile {
    std::string path;
    FileId id;
    bool known = false;
    bool maybeSymlink = true;
  };

  /// How far a list entry reaches: a wildcard matches in every subfolder
  /// when the job recurses; an exact name is one file, or a folder whose
  /// every file is taken when the job recurses.
  enum class Reach { Wildcard, ExactName };

  void Execute();
  void expandWildcard(const std::string& spec);
  bool expandIn(const std::string& spec, std::set<FileId>& visited, Reach reach);
  void addFile(FoundFile file);
  void skipSymlink(const std::string& path);

  /// What a converting thread holds from one file to the next.
  struct Converter {
    TFilter* head = nullptr;
    AlignedBuffer* block = nullptr;
    SaveFolderCache* folders = nullptr;
  };
  /// Where a file is converted: on the job's own thread, which may ask the
  /// user and shows the bytes of a long file, or on a thread of the pool.
  enum class Place { JobThread, Pool };
  /// A file converted and ready to be saved, or why not.
  struct PreparedFile {
    enum class Kind {
      Interrupted,  // neither converted nor failed: the job was stopped
      Save,         // `save` holds the result (on the pool: saved already)
      Skipped,      // for `reason`
      Failed,       // for `reason`
      JobThread,    // the pool left it to the job's own thread
    };
    Kind kind = Kind::Interrupted;
    PendingSave save;
    std::string reason;
    std::optional<FileId> replaces;  // Save: the file that the save replaces

    static PreparedFile of(Kind kind, std::string reason = {}) {
      PreparedFile f;
      f.kind = kind;
      f.reason = std::move(reason);
      return f;
    }
  };
  PreparedFile prepareFile(const FoundFile& file, Converter& converter, Place place);
  void convertFile(const FoundFile& file);
  void finishFile(const FoundFile& file, PreparedFile prepared);
  void announce(const FoundFile& file, size_t position, size_t count);
  bool mayUsePool() const;
  bool leftToJobThread(const FoundFile& file, bool laterName) const;
  void startPool();
  void deliverFromPool();

  /// A file for the pool, and whether it must be left to the job's thread.
  struct PoolItem {
    FoundFile file;
    bool onJobThread = false;
  };
  using FilePool = ListingPool<PoolItem, PreparedFile>;
  /// What the pool's threads hold, one of each per thread (the closer is
  /// theirs together); outlives the pool.
  struct PoolState {
    explicit PoolState(FileSystem& fs) : sharedFolders(fs) {}
    std::vector<FilterChain> chains;
    std::vector<AlignedBuffer> blocks;
    SharedSaveFolders sharedFolders;  // the folders the threads hold open, before their caches
    std::vector<SaveFolderCache> folders;
    BackgroundCloser closer;
    BegunSaves begun;  // runs whose syncs are under way
  };
  /// What the view was last told of the bytes of the file in work.
  struct BytesShown {
    uint64_t done = 0;
    std::chrono::steady_clock::time_point at;
    bool any = false;
  };
  void showBytes(BytesShown& shown, uint64_t done, uint64_t size);
  void threadDone();

  bool ask(const std::string& text);  // false to skip; Cancel also stops
  void skip(const std::string& path, const std::string& reason);
  void fail(const std::string& path, const std::string& reason);
  void failInOrder(const std::string& path, const std::string& reason);
  void collectSaves(bool wait);
  void showStatus();
  void showProgress();
  void pathNotFound(const std::string& folder);

  JobView* view_;
  FileSystem* fs_;
  std::function<void()> reportEnd_;

  std::vector<std::string> fileSpecs_;
  std::vector<FoundFile> found_;  // in the order they were found
  std::vector<size_t> order_;  // of found_, sorted by path: the order of the job
  /// The files found so far by identity, each with the indices in found_ of
  /// its names: hard links are one identity with several names.
  std::map<FileId, std::vector<size_t>> foundIds_;
  std::set<std::string> foundUnknown_;
  size_t matches_ = 0;  // files the searches matched, before duplicates are dropped
  int entriesMatchedNothing_ = 0;  // entries whose folder is missing or held no match
  std::vector<std::string> files_;
  FilterChain filters_;
  ChainFactory moreChains_;
  bool testMode_;
  SkipBinary skipBinary_;
  BinaryTest binaryTest_;
  bool recursion_;
  bool retainDate_;
  bool promptEachFile_;
  std::string currentDirectory_;
  UserIdentity user_;  // who the job runs as, for the rights of the files

  std::atomic<int> skippedFiles_{0};
  std::atomic<int> processedFiles_{0};
  std::atomic<int> failedFiles_{0};
  std::string statusText_;
  std::string progressText_;
  int percent_ = 0;
  std::string question_;
  Answer answer_ = Answer::Yes;

  std::unique_ptr<SaveQueue> saves_;
  std::unique_ptr<PoolState> poolState_;
  std::unique_ptr<FilePool> pool_;  // converts several files at a time
  std::set<FileId> pendingTargets_;  // files that a queued save will replace
  std::set<FileId> replacedIds_;     // files that this job's saves replaced
  SaveFolderCache folders_{*fs_};  // the last folder is held for the next file
  AlignedBuffer block_;  // page-aligned, for the reads

  std::atomic<bool> stopRequested_{false};
  std::thread worker_;
};

}  // namespace quorvel

#endif  // QUORVEL_JOB_PROCESSING_THREAD_H_
