// The output stream of a conversion. A small output stays in memory (the
// save queue writes it out); one that grows beyond the limit spills into a
// temporary file in its target's folder. A spilled output fills one buffer while
// a writer thread writes the other, so that converting and writing overlap.
#ifndef QUORVEL_JOB_TEMP_FILE_OUTPUT_H_
#define QUORVEL_JOB_TEMP_FILE_OUTPUT_H_

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "filters/filter.h"
#include "platform/aligned_buffer.h"
#include "platform/file_system.h"
#include "platform/save_folder.h"

namespace quorvel {

class TempFileOutput : public OutputStream {
 public:
  static constexpr size_t kMemoryLimit = 1 << 20;
  static constexpr size_t kBufferSize = 256 * 1024;
  /// Every this many bytes a sync of what was written so far starts in the
  /// background, so that the final sync of a large file has little left.
  static constexpr uint64_t kWritebackInterval = 16u << 20;

  /// The temporary file is made in `folder` if needed, with `mode` as
  /// SaveFolder::CreateTemporary takes it; `folder` must outlive the output
  /// or its file.
  explicit TempFileOutput(SaveFolder* folder, size_t memoryLimit = kMemoryLimit, uint32_t mode = 0600);
  /// A temporary file that was not taken over through file() is abandoned.
  ~TempFileOutput() override;
  TempFileOutput(const TempFileOutput&) = delete;
  TempFileOutput& operator=(const TempFileOutput&) = delete;

  /// Takes all of `data` or, once a write has failed, nothing.
  size_t Write(const char* data, size_t size) override;
  /// Writes out what is still buffered and waits for the writer; the first
  /// failure, if any.
  Status Finish();
  /// Gives the output up, at any point and on any failure: stops the writer
  /// first (it may be inside a write), then removes and closes the
  /// temporary file. Only then is the descriptor free for another file.
  void Abandon();

  uint64_t written() const { return written_; }

  /// Whether the output went to a temporary file.
  bool spilled() const { return file_ != nullptr; }
  /// The output, while it is in memory.
  std::string& content() { return memory_; }
  /// The temporary file, once spilled; the writer has stopped once Finish
  /// returned.
  std::unique_ptr<WritableFile>& file() { return file_; }

 private:
  bool Spill();
  /// Hands the filled buffer to the writer and takes the other one.
  bool HandOver();
  bool Failed();
  void WriterLoop();
  void StopWriter();

  SaveFolder* folder_;
  size_t memoryLimit_;
  uint32_t mode_;
  std::string memory_;
  std::unique_ptr<WritableFile> file_;
  uint64_t written_ = 0;
  Status status_;  // of creating the file; the writer's own below

  AlignedBuffer filling_;  // the worker's buffer
  size_t used_ = 0;
  std::mutex mu_;
  std::condition_variable cv_;
  AlignedBuffer writing_;  // the writer's buffer
  size_t toWrite_ = 0;
  bool busy_ = false;  // the writer holds `writing_`
  bool stop_ = false;
  bool abandoned_ = false;
  Status writeStatus_;
  uint64_t sinceWriteback_ = 0;
  std::thread writer_;
};

}  // namespace quorvel

#endif  // QUORVEL_JOB_TEMP_FILE_OUTPUT_H_
