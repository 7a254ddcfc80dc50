#include "job/temp_file_output.h"

#include <cstring>

namespace quorvel {

TempFileOutput::TempFileOutput(WritableFile* file) : file_(file), buffer_(kBufferSize) {}

size_t TempFileOutput::Write(const char* data, size_t size) {
  if (!status_.ok()) return 0;
  if (size == 0) return 0;
  if (used_ + size <= buffer_.size()) {
    std::memcpy(buffer_.data() + used_, data, size);
    used_ += size;
    if (used_ == buffer_.size() && !FlushBuffer()) return 0;
    return size;
  }
  if (!FlushBuffer()) return 0;
  if (size >= buffer_.size()) return WriteThrough(data, size) ? size : 0;
  std::memcpy(buffer_.data(), data, size);
  used_ = size;
  return size;
}

Status TempFileOutput::Finish() {
  FlushBuffer();
  return status_;
}

bool TempFileOutput::FlushBuffer() {
  if (used_ == 0) return status_.ok();
  size_t n = used_;
  used_ = 0;
  return WriteThrough(buffer_.data(), n);
}

bool TempFileOutput::WriteThrough(const char* data, size_t size) {
  if (!status_.ok()) return false;
  status_ = file_->Write(data, size);
  if (!status_.ok()) return false;
  written_ += size;
  sinceWriteback_ += size;
  if (sinceWriteback_ >= kWritebackInterval) {
    file_->SyncInBackground();
    sinceWriteback_ = 0;
  }
  return true;
}

}  // namespace quorvel
