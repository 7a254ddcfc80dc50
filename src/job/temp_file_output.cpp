#include "job/temp_file_output.h"

#include <cstring>

namespace quorvel {

TempFileOutput::TempFileOutput(FileSystem* fs, std::string dir, size_t memoryLimit)
    : fs_(fs), dir_(std::move(dir)), memoryLimit_(memoryLimit) {}

size_t TempFileOutput::Write(const char* data, size_t size) {
  if (!status_.ok() || size == 0) return 0;
  if (file_ == nullptr) {
    if (memory_.size() + size <= memoryLimit_) {
      memory_.append(data, size);
      written_ += size;
      return size;
    }
    if (!Spill()) return 0;
  }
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

bool TempFileOutput::Spill() {
  status_ = fs_->CreateTemporary(dir_, &file_);
  if (!status_.ok()) {
    file_.reset();
    return false;
  }
  buffer_.resize(kBufferSize);
  std::string held;
  held.swap(memory_);
  written_ -= held.size();
  return WriteThrough(held.data(), held.size());
}

Status TempFileOutput::Finish() {
  if (file_ != nullptr) FlushBuffer();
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
