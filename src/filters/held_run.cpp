/*
 * Bytes are held as runs in memory, and the whole list moves to a temporary file when a new run
 * would exceed the bound. Since the list is always newer than the file, reading the file first and
 * then the runs restores the order. The first spilledBytes_ of the size_ bytes held are in the
 * file, and the rest are in runs_. Reading changes none of this, so the bytes can be released
 * repeatedly until clear.
 */
#include "filters/held_run.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <utility>

namespace quorvel {

namespace {

[[noreturn]] void fail(const char* what) {
  // Callers zero errno before their stdio calls, so a failure that sets none is reported as EIO
  // and not under a stale code.
  const int error = errno != 0 ? errno : EIO;
  throw std::system_error(error, std::generic_category(), what);
}

class StdioSpillFile : public SpillFile {
 public:
  explicit StdioSpillFile(std::FILE* file) : file_(file) {}
  ~StdioSpillFile() override { std::fclose(file_); }
  StdioSpillFile(const StdioSpillFile&) = delete;
  StdioSpillFile& operator=(const StdioSpillFile&) = delete;

  void Append(const char* data, size_t size) override {
    errno = 0;
    // A read moved the position; writing after reading needs a seek anyway.
    if (!atEnd_ && std::fseek(file_, 0, SEEK_END) != 0) fail("cannot write held text to a temporary file");
    atEnd_ = true;
    if (std::fwrite(data, 1, size, file_) != size) fail("cannot write held text to a temporary file");
  }

  void ReadAt(uint64_t offset, char* data, size_t size) override {
    errno = 0;
    // Cleared before the seek, so that even a failed read makes the next Append seek to the end.
    atEnd_ = false;
    // The seek also writes out what stdio still buffers.
    if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0 ||
        std::fread(data, 1, size, file_) != size) {
      fail("cannot read held text back from its temporary file");
    }
  }

 private:
  std::FILE* file_;
  bool atEnd_ = true;
};

}  // namespace

std::unique_ptr<SpillFile> OpenTemporarySpillFile() {
  errno = 0;
  std::FILE* file = std::tmpfile();
  if (file == nullptr) fail("cannot make a temporary file for held text");
  return std::make_unique<StdioSpillFile>(file);
}

HeldRun::HeldRun(SpillFileFactory spill, size_t maxRuns)
    : makeSpill_(std::move(spill)), maxRuns_(std::max<size_t>(1, maxRuns)) {}

void HeldRun::append(std::string_view bytes) {
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  while (p < end) {
    const char c = *p;
    const char* q = p + 1;
    while (q < end && *q == c) ++q;
    const auto count = static_cast<uint64_t>(q - p);
    // The last run also grows across calls, so appending one blank at a time still uses one entry.
    if (!runs_.empty() && runs_.back().byte == c) {
      runs_.back().count += count;
    } else {
      // With a bound of 2, appending a blank after " \t" first writes those 2 bytes to the file,
      // then starts the list again with the new blank.
      if (runs_.size() >= maxRuns_) spillRuns();
      runs_.push_back(Run{count, c});
    }
    size_ += count;
    p = q;
  }
}

void HeldRun::spillRuns() {
  if (spill_ == nullptr) spill_ = makeSpill_();
  char chunk[16 * 1024];
  expandRuns(chunk, sizeof chunk, [&](size_t n) {
    spill_->Append(chunk, n);
    return true;
  });
  // append adds to size_ only after storing a run, so at this point size_ counts exactly the bytes
  // in the file and not the run that caused the spill.
  spilledBytes_ = size_;
  runs_.clear();
}

bool HeldRun::expandRuns(char* buffer, size_t capacity, const std::function<bool(size_t)>& emit) const {
  size_t n = 0;
  for (const Run& run : runs_) {
    for (uint64_t left = run.count; left > 0;) {
      // Runs share the buffer: 5 blanks and a tab with capacity 4 are emitted as 4 bytes, then 2.
      // A capacity of 0 would never make progress while a run is left.
      const size_t k = static_cast<size_t>(std::min<uint64_t>(left, capacity - n));
      std::memset(buffer + n, run.byte, k);
      n += k;
      left -= k;
      if (n == capacity) {
        if (!emit(n)) return false;
        n = 0;
      }
    }
  }
  return n == 0 || emit(n);
}

void HeldRun::clear() {
  runs_.clear();
  // Dropping the file makes the next spill open a new one, whose offsets start at 0 again like
  // spilledBytes_.
  spill_.reset();
  spilledBytes_ = 0;
  size_ = 0;
}

bool HeldRun::release(char* buffer, size_t capacity, const std::function<bool(size_t)>& emit) const {
  // Pieces do not span file and memory: 6 spilled bytes and 3 in runs with capacity 4 come out as
  // 4, 2 and 3.
  for (uint64_t at = 0; at < spilledBytes_;) {
    const size_t k = static_cast<size_t>(std::min<uint64_t>(capacity, spilledBytes_ - at));
    spill_->ReadAt(at, buffer, k);
    if (!emit(k)) return false;
    at += k;
  }
  return expandRuns(buffer, capacity, emit);
}

void HeldRun::copyTo(char* out) const {
  if (spilledBytes_ > 0) spill_->ReadAt(0, out, static_cast<size_t>(spilledBytes_));
  // One piece: the capacity is exactly what the runs hold.
  expandRuns(out + spilledBytes_, static_cast<size_t>(size_ - spilledBytes_), [](size_t) { return true; });
}

std::string HeldRun::str() const {
  std::string all;
  all.reserve(static_cast<size_t>(size_));
  std::string piece(64 * 1024, '\0');
  release(piece.data(), piece.size(), [&](size_t n) {
    all.append(piece.data(), n);
    return true;
  });
  return all;
}

}  // namespace quorvel
