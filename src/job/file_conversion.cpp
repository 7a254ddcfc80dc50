#include "job/file_conversion.h"

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "filters/stage_pipeline.h"
#include "filters/text_encoding.h"
#include "job/parallel_files.h"
#include "job/processing_thread.h"
#include "job/temp_file_output.h"
#include "platform/aligned_buffer.h"
#include "platform/file_search.h"
#include "platform/paths.h"
#include "platform/save_folder.h"

namespace quorvel {

LineEndCounter::LineEndCounter(std::string_view bom)
    : unitBytes_(bom.starts_with("UTF-16") ? 2 : 1), bigEndian_(bom == "UTF-16BE") {}

void LineEndCounter::unit(uint32_t u) {
  if (u == '\n') {
    if (pendingCR_) {
      ++stats_.crlf;
    } else {
      ++stats_.lf;
    }
    pendingCR_ = false;
  } else {
    if (pendingCR_) ++stats_.cr;
    pendingCR_ = u == '\r';
  }
}

void LineEndCounter::add(std::string_view piece) {
  if (unitBytes_ == 1) {
    for (char c : piece) unit(static_cast<unsigned char>(c));
    return;
  }
  for (char c : piece) {
    const auto byte = static_cast<unsigned char>(c);
    if (pendingByte_ < 0) {
      pendingByte_ = byte;
      continue;
    }
    const auto first = static_cast<uint32_t>(pendingByte_);
    unit(bigEndian_ ? (first << 8 | byte) : (first | static_cast<uint32_t>(byte) << 8));
    pendingByte_ = -1;
  }
}

TextStats LineEndCounter::finish() const {
  TextStats stats = stats_;
  if (pendingCR_) ++stats.cr;
  return stats;
}

namespace {

constexpr size_t kBlockSize = ProcessingThread::kBlockSize;
// The largest output that waits to be saved with others (deferSave).
constexpr size_t kDeferredSaveLimit = 64 * 1024;

bool stopped(const std::atomic<bool>* stop) { return stop != nullptr && stop->load(); }

// Reads until `size` bytes or the end.
Status readFully(ReadableFile& in, char* buffer, size_t size, size_t* got) {
  *got = 0;
  while (*got < size) {
    size_t n = 0;
    Status s = in.Read(buffer + *got, size - *got, &n);
    if (!s.ok()) return s;
    if (n == 0) break;
    *got += n;
  }
  return Status::Ok();
}

// Passes everything on to `next` (if any) and tells whether it differs from
// what a second reading of the original gives.
class ComparingOutput : public OutputStream {
 public:
  ComparingOutput(std::unique_ptr<ReadableFile> original, OutputStream* next)
      : original_(std::move(original)), next_(next) {}
  /// Compares with `whole`, the whole original in memory.
  ComparingOutput(std::string_view whole, OutputStream* next) : whole_(whole), inMemory_(true), next_(next) {}

  size_t Write(const char* data, size_t size) override {
    if (!differs_) compare(data, size);
    return next_ != nullptr ? next_->Write(data, size) : size;
  }

  /// Whether the result differs, once it is complete.
  bool differs() {
    if (inMemory_) return differs_ || !whole_.empty();
    if (!differs_) {
      char extra = 0;
      size_t got = 0;
      differs_ = !readFully(*original_, &extra, 1, &got).ok() || got != 0;
    }
    return differs_;
  }

 private:
  void compare(const char* data, size_t size) {
    if (inMemory_) {
      differs_ = size > whole_.size() || std::memcmp(whole_.data(), data, size) != 0;
      whole_.remove_prefix(std::min(size, whole_.size()));
      return;
    }
    while (size > 0 && !differs_) {
      const size_t n = std::min(size, kBlockSize);
      buffer_.resize(n);
      size_t got = 0;
      differs_ = !readFully(*original_, buffer_.data(), n, &got).ok() || got != n ||
                 std::memcmp(buffer_.data(), data, n) != 0;
      data += n;
      size -= n;
    }
  }

  std::unique_ptr<ReadableFile> original_;
  std::string_view whole_;  // what is left to compare, in memory
  bool inMemory_ = false;
  OutputStream* next_;
  bool differs_ = false;
  std::vector<char> buffer_;
};

// Writes everything to an open temporary file.
class WritableOutput : public OutputStream {
 public:
  explicit WritableOutput(WritableFile* file) : file_(file) {}
  size_t Write(const char* data, size_t size) override {
    if (!status_.ok()) return 0;
    status_ = file_->Write(data, size);
    return status_.ok() ? size : 0;
  }
  const Status& status() const { return status_; }

 private:
  WritableFile* file_;
  Status status_;
};

std::string folderOf(const std::string& path) {
  std::string dir = DirectoryPart(path);
  return dir.empty() ? "." + std::string(kPathSeparator) : dir;
}

// Opens the folder of `path` (through `folders` when given) and the file in
// it.
Status openInFolder(FileSystem& fs, SaveFolderCache* folders, const std::string& path, bool followSymlink,
                    std::shared_ptr<SaveFolder>* folder, std::unique_ptr<ReadableFile>* input) {
  Status s;
  if (folders != nullptr) {
    s = folders->open(folderOf(path), folder);
  } else {
    std::unique_ptr<SaveFolder> opened;
    s = fs.OpenSaveFolder(folderOf(path), &opened);
    *folder = std::move(opened);
  }
  if (!s.ok()) return s;
  return (*folder)->OpenForReading(FileNamePart(path), followSymlink, input);
}

// Syncs a finished temporary file and gives it `name` in `folder`, once the
// folder and the source are still the ones read; drops it on failure.
Status install(SaveFolder& folder, WritableFile& file, const std::string& name, const SaveCheck& check) {
  Status s = file.Sync();
  if (s.ok()) s = folder.Commit(file, name, check);
  if (!s.ok()) folder.Discard(file);
  Status closed = file.Close();
  return s.ok() ? closed : s;
}

// A copy of `name` in `folder` as `copyName`, with its rights and time.
Status copyFile(SaveFolder& folder, const std::string& name, const FileInfo& original, const std::string& copyName,
                const SaveCheck& check) {
  std::unique_ptr<ReadableFile> in;
  Status s = folder.OpenForReading(name, /*followSymlink=*/false, &in);
  if (!s.ok()) return s;
  std::unique_ptr<WritableFile> copy;
  s = folder.CreateTemporary(&copy);
  if (!s.ok()) return s;
  std::vector<char> block(kBlockSize);
  for (;;) {
    size_t got = 0;
    s = in->Read(block.data(), block.size(), &got);
    if (!s.ok() || got == 0) break;
    s = copy->Write(block.data(), got);
    if (!s.ok()) break;
  }
  if (s.ok()) s = copy->CopyAttributes(original);
  if (s.ok()) s = copy->SetModified(original.modified);
  if (!s.ok()) {
    folder.Discard(*copy);
    copy->Close();
    return s;
  }
  return install(folder, *copy, copyName, check);
}

FileConversion failure(std::string reason) {
  FileConversion r;
  r.kind = FileConversion::Kind::Failed;
  r.reason = std::move(reason);
  return r;
}

// Why a result saved beside its file could not be: with the result's name,
// as the file named is not the one that failed.
std::string writeFailure(const std::string& resultPath, const Status& s) {
  return s.withContext("cannot write " + resultPath).message();
}

// Why the chain refused a stream: the text's fault, or the output's.
Status refused(const TFilter* head) {
  std::string why = chainFailure(head);
  return Status::Error(why.empty() ? EIO : EINVAL, why.empty() ? "write error" : why);
}

}  // namespace

Status convertStream(ReadableFile& in, TFilter* head, OutputStream& out, const std::atomic<bool>* stop) {
  std::vector<char> block(kBlockSize);
  TFileOutput direct(&out);
  if (head != nullptr) head->Reset();
  TFilter* entry = head != nullptr ? head : &direct;
  AttachedSink sink(head, &out);
  ChainFeed feed(entry, FeedOptions{.cores = usableCores()});  // a long stream runs across threads
  for (;;) {
    if (stopped(stop)) return Status::Error(EINTR, "interrupted");
    size_t got = 0;
    Status s = in.Read(block.data(), block.size(), &got);
    if (!s.ok()) return s;
    if (got == 0) break;
    if (!feed.Process(std::string_view(block.data(), got))) return refused(head);
  }
  if (!feed.Flush()) return refused(head);
  return Status::Ok();
}

SavesInFlight startSavingConverted(std::vector<FileConversion>& results) {
  std::vector<PendingSave*> saves;
  for (FileConversion& r : results) {
    if (r.save) saves.push_back(r.save.get());
  }
  return startSavingRun(saves);
}

void saveConverted(std::vector<FileConversion>& results, BackgroundCloser* closer) {
  SavesInFlight saves = startSavingConverted(results);
  finishSavingConverted(results, saves, closer);
}

void finishSavingConverted(std::vector<FileConversion>& results, SavesInFlight& saves, BackgroundCloser* closer) {
  finishSavingRun(saves, closer);
  for (FileConversion& r : results) {
    if (!r.save) continue;
    if (!r.save->status.ok()) {
      r.kind = FileConversion::Kind::Failed;
      // Saved beside its file, the result's own name is told.
      r.reason = r.save->replacesSource
                     ? r.save->status.message()
                     : writeFailure(DirectoryPart(r.save->displayPath) + r.save->name, r.save->status);
      r.noRoom = isNoRoom(r.save->status);
    }
    r.save.reset();
  }
}

FileConversion convertOneFile(FileSystem& fs, TFilter* head, const std::string& path,
                              const FileConversionOptions& options) {
  // A file to be saved is read through a handle on its folder, held until
  // the rename, so that a folder swapped meanwhile cannot redirect the save.
  // In place, a symlink's target is replaced and the link stays: a name that
  // the open finds to be a symlink is resolved and opened again.
  const FileAction action = options.action;
  const bool inPlace = action == FileAction::Replace || action == FileAction::Backup;
  std::string source = path;
  std::shared_ptr<SaveFolder> folder;
  std::unique_ptr<ReadableFile> input;
  Status s;
  if (inPlace || action == FileAction::Suffix) {
    s = openInFolder(fs, options.folders, source, /*followSymlink=*/!inPlace, &folder, &input);
    if (inPlace && s.code() == ELOOP) {
      // The name is a symlink. A privileged run follows it only under the
      // rule of the walk (isUntrustedSymlink), held against the file that it
      // opens: the link may have been planted after the walk. The link is
      // looked at before it is resolved, so that a swap between the two
      // steps cannot pass for a trusted link.
      const UserIdentity user = fs.CurrentUser();
      FileInfo link;
      const bool othersLink =
          user.privileged && fs.LinkStat(path, &link).ok() && link.isSymlink && link.owner != user.uid;
      s = fs.RealPath(path, &source);
      if (s.ok()) s = openInFolder(fs, options.folders, source, /*followSymlink=*/false, &folder, &input);
      if (s.ok() && othersLink && input->info().owner != link.owner) return failure(kUntrustedSymlink);
    }
  } else {
    s = fs.OpenForReading(path, &input);
  }
  if (!s.ok()) return failure(s.message());
  const std::string name = FileNamePart(source);
  const FileInfo original = input->info();
  // A file mounted over the name keeps the identity of the one beneath in
  // its folder's listing; no user can mount one to mislead a run.
  if (options.expected && original.id != *options.expected &&
      !(input->descriptor() >= 0 && isMountRoot(input->descriptor()))) {
    return failure(kNotTheFileFound);
  }
  if (action == FileAction::Stream && options.outputFile && original.id == *options.outputFile) {
    return failure(kInputIsOutput);
  }

  // The first block holds at least the bytes of the binary test, unless the
  // file is shorter. A short read that reaches the size the file had when it
  // was opened is its end: a small file is read once and compared in memory.
  // (A file that grows meanwhile fails the save's check.)
  // One page-aligned block per thread, kept from file to file.
  thread_local AlignedBuffer block(kBlockSize);
  size_t have = 0;
  bool atEnd = false;
  for (;;) {
    size_t got = 0;
    s = input->Read(block.data() + have, block.size() - have, &got);
    if (!s.ok()) return failure(s.message());
    have += got;
    atEnd = got == 0 || (original.size > 0 && have < block.size() && have >= original.size);
    if (atEnd || have >= ProcessingThread::kBinaryTestBytes) break;
  }

  FileConversion result;
  const std::string_view start(block.data(), have);
  result.stats.binary = ProcessingThread::isBinaryFile(start, options.binaryTest);
  result.stats.bom = byteOrderMark(start);
  const bool convert = !result.stats.binary || options.convertBinary;
  if (!convert && action != FileAction::Report) {
    result.kind = FileConversion::Kind::SkippedBinary;
    return result;
  }

  // The rename would replace a file that the user may not write; the open
  // file's owner and rights answer that for the usual cases.
  if (inPlace) {
    const UserIdentity user = options.user != nullptr ? *options.user : fs.CurrentUser();
    s = fs.CheckWritableHeld(source, original, user);
    if (!s.ok()) return failure(s.message());
  }
  std::unique_ptr<TempFileOutput> temp;
  std::unique_ptr<WritableFile> kept;
  std::unique_ptr<WritableOutput> keptOutput;
  OutputStream* sinkStream = nullptr;
  if (folder) {
    temp = std::make_unique<TempFileOutput>(folder.get(), TempFileOutput::kMemoryLimit, original.mode);
    sinkStream = temp.get();
  } else if (action == FileAction::Stream) {
    sinkStream = options.out;
  } else if (!options.keepResultIn.empty() && convert) {
    s = fs.CreateScratchFile(options.keepResultIn, &kept);
    if (!s.ok()) return failure(s.withContext("cannot make a temporary file in " + options.keepResultIn).message());
    // Held by its descriptor alone from here on: however the run ends, no
    // copy of the text is left behind.
    fs.Remove(kept->path());
    keptOutput = std::make_unique<WritableOutput>(kept.get());
    sinkStream = keptOutput.get();
  }
  auto discard = [&](const std::string& reason) {
    if (temp) temp->Abandon();
    if (kept) kept->Close();
    return failure(reason);
  };
  // The suffix file is written whatever it holds; the others compare, with
  // the block in memory when it is the whole file, else with a second
  // reading of the original.
  std::unique_ptr<ComparingOutput> comparing;
  OutputStream* out = sinkStream;
  if (action == FileAction::Replace || action == FileAction::Backup || action == FileAction::Report) {
    if (atEnd) {
      comparing = std::make_unique<ComparingOutput>(start, sinkStream);
    } else {
      std::unique_ptr<ReadableFile> again;
      s = folder ? folder->OpenForReading(name, /*followSymlink=*/false, &again) : fs.OpenForReading(path, &again);
      if (!s.ok()) return discard(s.message());
      comparing = std::make_unique<ComparingOutput>(std::move(again), sinkStream);
    }
    out = comparing.get();
  }

  LineEndCounter counter(result.stats.bom);
  bool fed = true;
  {
    TFileOutput direct(out);
    if (head != nullptr) head->Reset();
    TFilter* entry = head != nullptr ? head : &direct;
    AttachedSink sink(head, out);
    ChainFeed feed(entry, FeedOptions{.cores = options.cores});
    size_t got = have;
    uint64_t total = have;
    for (;;) {
      if (action == FileAction::Report) counter.add(std::string_view(block.data(), got));
      if (convert && got > 0) fed = feed.Process(std::string_view(block.data(), got));
      if (!fed || atEnd) break;
      if (stopped(options.stop)) {
        feed.Abandon();
        return discard("interrupted");
      }
      s = input->Read(block.data(), block.size(), &got);
      if (!s.ok()) {
        feed.Abandon();
        return discard(s.message());
      }
      if (got == 0) break;
      total += got;
      atEnd = original.size > 0 && got < block.size() && total >= original.size;
    }
    if (convert && fed) fed = feed.Flush() && !feed.refusedBeforeEnd();
  }
  TextStats counted = counter.finish();
  counted.bom = std::move(result.stats.bom);
  counted.binary = result.stats.binary;
  result.stats = std::move(counted);
  if (!fed) {
    // A filter that refused the text says why; else the output refused it.
    if (std::string why = chainFailure(head); !why.empty()) return discard(why);
    if (temp) {
      // The temporary file's own reason ("No space left on device").
      if (Status written = temp->Finish(); !written.ok()) return discard(written.message());
    }
    return discard(keptOutput && !keptOutput->status().ok() ? keptOutput->status().message()
                                                            : "the converted text could not be written");
  }
  if (temp) {
    Status written = temp->Finish();
    if (!written.ok()) return discard(written.message());
  }
  result.changed = convert && comparing != nullptr && comparing->differs();
  // A report writes nothing: `changed` tells what a conversion would do.
  const bool written = action == FileAction::Suffix || action == FileAction::Stream ||
                       (result.changed && action != FileAction::Report);
  result.kind = written ? FileConversion::Kind::Converted : FileConversion::Kind::Unchanged;
  if (!convert) result.kind = FileConversion::Kind::SkippedBinary;

  if (kept) {
    result.result = UniqueFd(kept->ReleaseDescriptor());
    // The text that was read goes with it: its name may lead elsewhere by
    // the time the two are compared.
    result.source = UniqueFd(input->ReleaseDescriptor());
  }
  if (!temp) return result;
  if (action != FileAction::Suffix && !result.changed) {
    temp->Abandon();  // a byte-identical result is not written at all
    return result;
  }

  // Saved whole: the original's rights (and owner where allowed) carry over,
  // and the name is given only while the original is still the file read.
  const std::string target = action == FileAction::Suffix ? FileNamePart(path) + options.suffix : name;
  const bool restoreTime = options.keepDate && action != FileAction::Suffix;
  // Only small outputs wait for a save with others: what a run of them holds
  // stays small, and a large file's own sync costs little beside its writing.
  if (options.deferSave && action != FileAction::Backup && !temp->spilled() &&
      temp->content().size() <= kDeferredSaveLimit) {
    PendingSave save;
    save.folder = folder;
    save.name = target;
    save.displayPath = path;
    save.original = original;
    save.restoreTime = restoreTime;
    save.content = std::move(temp->content());
    save.source = std::move(input);
    save.replacesSource = inPlace;
    result.save = std::make_unique<PendingSave>(std::move(save));
    return result;
  }
  std::unique_ptr<WritableFile> file;
  if (temp->spilled()) {
    file = std::move(temp->file());
  } else {
    s = folder->CreateTemporary(&file, original.mode);
    if (!s.ok()) return discard(s.message());
    s = file->Write(temp->content().data(), temp->content().size());
  }
  const SaveCheck check{.source = input.get(), .read = original, .replacesSource = inPlace};
  if (s.ok()) s = file->CopyAttributes(original);
  if (s.ok() && restoreTime) s = file->SetModified(original.modified);
  if (s.ok() && action == FileAction::Backup) {
    s = copyFile(*folder, name, original, name + options.suffix, {.source = input.get(), .read = original})
            .withContext("cannot keep the original as " + name + options.suffix);
  }
  if (!s.ok()) {
    folder->Discard(*file);
    file->Close();
    return failure(s.message());
  }
  s = install(*folder, *file, target, check);
  if (!s.ok()) return failure(action == FileAction::Suffix ? writeFailure(path + options.suffix, s) : s.message());
  return result;
}

}  // namespace quorvel
