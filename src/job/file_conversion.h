// One file, or one stream, through a filter chain for the console's
// stateless interface: replaced in place only when its text changes, written
// beside it, kept as a backup, sent to an output stream, or only looked at.
//
// A replaced file is saved whole, as a job saves it: the result goes to a
// temporary file beside the target, is synced and renamed over it; until
// then the original stays as it was. Whether the result differs is found
// while converting, by reading the original a second time alongside, so
// memory does not grow with the file.
#ifndef QUORVEL_JOB_FILE_CONVERSION_H_
#define QUORVEL_JOB_FILE_CONVERSION_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "filters/filter.h"
#include "filters/text_encoding.h"
#include "job/background_close.h"
#include "job/binary_detection.h"
#include "job/save_queue.h"
#include "platform/file_system.h"
#include "platform/save_folder.h"
#include "platform/unique_fd.h"

namespace quorvel {

/// Counts of one text's line ends and what its start says.
struct TextStats {
  uint64_t crlf = 0;
  uint64_t lf = 0;   // LF without a CR before it
  uint64_t cr = 0;   // CR without an LF after it
  std::string bom;   // "UTF-8", "UTF-16LE", "UTF-16BE", or empty
  bool binary = false;
};

/// Counts line ends over a text given in pieces.
class LineEndCounter {
 public:
  /// `bom` as byteOrderMark names a text's mark: a UTF-16 text is counted in
  /// its two-byte units (its CR LF is four bytes), any other byte by byte.
  explicit LineEndCounter(std::string_view bom = {});
  void add(std::string_view piece);
  /// The counts once the text has ended.
  TextStats finish() const;

 private:
  void unit(uint32_t u);

  TextStats stats_;
  bool pendingCR_ = false;
  int unitBytes_ = 1;
  bool bigEndian_ = false;
  int pendingByte_ = -1;  // the first byte of a two-byte unit cut between pieces
};

enum class FileAction {
  Replace,  // in place, only when the text changes
  Suffix,   // to path + suffix, always
  Backup,   // in place when the text changes, the original kept as path + suffix
  Stream,   // to `out`
  Report,   // nothing is written (see keepResultIn)
};

/// Why a file that is the output's own file is not read.
inline constexpr char kInputIsOutput[] = "input file is output file";

/// Why a file whose name leads elsewhere than when it was found is not read.
inline constexpr char kNotTheFileFound[] = "the name leads to another file than when it was found";

struct FileConversionOptions {
  FileAction action = FileAction::Replace;
  std::string suffix;
  bool convertBinary = false;
  BinaryTest binaryTest = BinaryTest::Guess;  // by the set the files are read in
  bool keepDate = false;          // a replaced file keeps its modification time
  OutputStream* out = nullptr;    // of Stream
  /// Report: when not empty, the result goes to a temporary file in this
  /// folder (ending in a separator), removed at once and handed back open
  /// in FileConversion::result, with the file read in FileConversion::source.
  std::string keepResultIn;
  /// Checked between blocks: a set flag abandons the file.
  const std::atomic<bool>* stop = nullptr;
  /// The running user, asked once per run; null asks the file system for
  /// each file.
  const UserIdentity* user = nullptr;
  /// Keeps the last folder open for the next file in it (one per thread);
  /// null opens the folder for each file.
  SaveFolderCache* folders = nullptr;
  /// The cores this file may use: a long file through a chain of several
  /// stages runs across as many threads (stage_pipeline.h).
  size_t cores = 1;
  /// Replace and Suffix: a small result (up to 64 KiB) is not saved here but
  /// handed back in FileConversion::save, to be saved with others
  /// (saveConverted), which syncs many files together.
  bool deferSave = false;
  /// The file that was found: one with another identity when opened (a
  /// folder on the path was swapped for a symlink, the name for another
  /// file) fails, unread.
  std::optional<FileId> expected;
  /// Stream: the file that `out` writes into, if a file. An input that is
  /// that file fails unread, as cat refuses it: it would read its own output.
  std::optional<FileId> outputFile;
};

struct FileConversion {
  enum class Kind { Converted, Unchanged, SkippedBinary, Failed };
  Kind kind = Kind::Failed;
  std::string reason;      // why it failed
  bool noRoom = false;     // it failed for want of room on the device
  bool changed = false;    // the result differs from the file (Report, Replace, Backup)
  TextStats stats;         // the line-end counts only of a Report
  UniqueFd result;         // see keepResultIn
  UniqueFd source;         // with `result`: the file that was read, open
  /// See deferSave: the save still to be made (then the file counts as
  /// converted only once the save succeeded).
  std::unique_ptr<PendingSave> save;
};

/// Converts the file `path` with the chain at `head` (null: a copy).
FileConversion convertOneFile(FileSystem& fs, TFilter* head, const std::string& path,
                              const FileConversionOptions& options);

/// Makes the saves that `results` hold (see deferSave), all synced
/// together; a save that fails fails its file. The originals are let go.
/// With `closer`, the originals that the saves replaced are closed there
/// (their space is freed off this thread).
void saveConverted(std::vector<FileConversion>& results, BackgroundCloser* closer = nullptr);
/// saveConverted in two steps: the syncs of the saves start, and the rest is
/// done by finishSavingConverted (on the same results), so that the caller
/// can convert more files in between.
SavesInFlight startSavingConverted(std::vector<FileConversion>& results);
void finishSavingConverted(std::vector<FileConversion>& results, SavesInFlight& saves,
                           BackgroundCloser* closer = nullptr);

/// Pushes everything `in` gives through the chain at `head` into `out`, in
/// blocks. Fails when reading or writing fails or `stop` is set.
Status convertStream(ReadableFile& in, TFilter* head, OutputStream& out, const std::atomic<bool>* stop = nullptr);

}  // namespace quorvel

#endif  // QUORVEL_JOB_FILE_CONVERSION_H_
