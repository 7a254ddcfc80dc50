// The output stream of a conversion: a buffered writer into a temporary file.
#ifndef QUORVEL_JOB_TEMP_FILE_OUTPUT_H_
#define QUORVEL_JOB_TEMP_FILE_OUTPUT_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "filters/filter.h"
#include "platform/file_system.h"

namespace quorvel {

class TempFileOutput : public OutputStream {
 public:
  static constexpr size_t kBufferSize = 256 * 1024;
  /// Every this many bytes a sync of what was written so far starts in the
  /// background, so that the final sync of a large file has little left.
  static constexpr uint64_t kWritebackInterval = 16u << 20;

  explicit TempFileOutput(WritableFile* file);

  /// Takes all of `data` or, once a write has failed, nothing.
  size_t Write(const char* data, size_t size) override;
  /// Writes out what is still buffered; the first failure, if any.
  Status Finish();

  const Status& status() const { return status_; }
  uint64_t written() const { return written_; }

 private:
  bool FlushBuffer();
  bool WriteThrough(const char* data, size_t size);

  WritableFile* file_;
  std::vector<char> buffer_;
  size_t used_ = 0;
  uint64_t written_ = 0;
  uint64_t sinceWriteback_ = 0;
  Status status_;
};

}  // namespace quorvel

#endif  // QUORVEL_JOB_TEMP_FILE_OUTPUT_H_
