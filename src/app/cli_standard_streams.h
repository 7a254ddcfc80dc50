// Standard input and output of the console as the streams that a
// conversion reads and writes.
#ifndef QUORVEL_APP_CLI_STANDARD_STREAMS_H_
#define QUORVEL_APP_CLI_STANDARD_STREAMS_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "filters/filter.h"
#include "job/write_behind_output.h"
#include "platform/file_system.h"

namespace quorvel::cli {

/// Flushes the stdio stream of standard output: the error that it or an
/// earlier write met (`seen`, the errno after that write, else EIO where the
/// stream no longer tells which), or 0.
int stdoutWriteError(int seen = 0);

/// Writes `text` (a help or version text) to standard output: 0, or the
/// error that kept it from there, EBADF when standard output was closed.
int printToStdout(const std::string& text);

// A descriptor read to its end.
class FdInput : public ReadableFile {
 public:
  /// A read that a signal interrupts goes on unless `stop` is set.
  FdInput(int fd, const std::atomic<bool>* stop) : fd_(fd), stop_(stop) {}
  Status Read(char* buffer, size_t size, size_t* got) override;
  const FileInfo& info() const override { return info_; }

 private:
  int fd_;
  const std::atomic<bool>* stop_;
  FileInfo info_;
};

// Standard output, written whole.
class FdOutput : public OutputStream {
 public:
  /// A write that a signal interrupts goes on unless `stop` is set.
  FdOutput(int fd, const std::atomic<bool>* stop) : fd_(fd), stop_(stop) {}
  size_t Write(const char* data, size_t size) override;
  /// Why the last write came short; 0 while none did.
  int error() const { return error_; }

 private:
  int fd_;
  const std::atomic<bool>* stop_;
  int error_ = 0;
};

// Standard output of one file's result: written directly while it is short
// (handing a small text to another thread costs more than it saves), from
// its second MiB on by the writer on a thread of its own, if there is one
// (into a file, writing costs as much as converting, and both then go at
// once). The text stays in order: the direct writes are done before.
class StdoutOfOneFile : public OutputStream {
 public:
  StdoutOfOneFile(OutputStream& direct, std::function<WriteBehindOutput*()> behind)
      : direct_(direct), behind_(std::move(behind)) {}
  size_t Write(const char* data, size_t size) override {
    goBehindFor(size);
    written_ += size;
    const size_t n = going_ != nullptr ? going_->Write(data, size) : direct_.Write(data, size);
    if (n < size) cameShort_ = true;
    return n;
  }
  // The writer thread's room, once the text goes there; a direct write
  // copies nothing that lending would save.
  char* Lend(size_t size) override {
    goBehindFor(size);
    return going_ != nullptr ? going_->Lend(size) : nullptr;
  }
  size_t Commit(size_t size) override {
    written_ += size;
    const size_t n = going_->Commit(size);
    if (n < size) cameShort_ = true;
    return n;
  }
  /// Whether some of the text went to the writer thread (to be flushed).
  bool wentBehind() const { return going_ != nullptr; }
  /// Whether a write of this file's text was refused.
  bool cameShort() const { return cameShort_; }

 private:
  void goBehindFor(size_t size) {
    constexpr uint64_t kLarge = 1u << 20;
    if (going_ == nullptr && written_ + size > kLarge) going_ = behind_();
  }

  OutputStream& direct_;
  std::function<WriteBehindOutput*()> behind_;
  WriteBehindOutput* going_ = nullptr;
  uint64_t written_ = 0;
  bool cameShort_ = false;
};

/// Whether `fd` is a regular file (not a pipe, a terminal or a device).
bool isRegularFile(int fd);

/// The identity of the regular file open at `fd`; nothing for any other.
std::optional<FileId> regularFileAt(int fd);

}  // namespace quorvel::cli

#endif  // QUORVEL_APP_CLI_STANDARD_STREAMS_H_
