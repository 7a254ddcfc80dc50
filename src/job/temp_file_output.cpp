/*
 * Keeps an output in memory while it fits the limit and moves it to a temporary file once it does
 * not. From then on Write fills one buffer while the writer thread empties the other; HandOver
 * swaps the two under mu_, and busy_ tells whether the writer still has one to write. The file may
 * be taken through file() only after Finish, since until then the writer may be using it.
 */
#include "job/temp_file_output.h"

#include <cstring>

namespace quorvel {

TempFileOutput::TempFileOutput(SaveFolder* folder, size_t memoryLimit, uint32_t mode)
    : folder_(folder), memoryLimit_(memoryLimit), mode_(mode) {}

TempFileOutput::~TempFileOutput() { Abandon(); }

size_t TempFileOutput::Write(const char* data, size_t size) {
  if (!status_.ok() || size == 0) return 0;
  if (file_ == nullptr) {
    // With the default limit, exactly 1,048,576 bytes stay in memory; one more byte spills them.
    if (memory_.size() + size <= memoryLimit_) {
      memory_.append(data, size);
      written_ += size;
      return size;
    }
    if (!Spill()) return 0;
  }
  if (Failed()) return 0;
  size_t taken = 0;
  while (taken < size) {
    size_t n = std::min(size - taken, filling_.size() - used_);
    std::memcpy(filling_.data() + used_, data + taken, n);
    used_ += n;
    taken += n;
    if (used_ == filling_.size() && !HandOver()) return 0;
  }
  written_ += size;
  return size;
}

bool TempFileOutput::Spill() {
  status_ = folder_->CreateTemporary(&file_, mode_);
  if (!status_.ok()) {
    file_.reset();
    return false;
  }
  filling_.resize(kBufferSize);
  writing_.resize(kBufferSize);
  writer_ = std::thread([this] { WriterLoop(); });
  std::string held;
  held.swap(memory_);
  // Write counts the held bytes again as it copies them into the buffers; file_ is set by now, so
  // it cannot spill a second time.
  written_ = 0;
  return Write(held.data(), held.size()) == held.size() || held.empty();
}

bool TempFileOutput::Failed() {
  std::lock_guard<std::mutex> lock(mu_);
  return !writeStatus_.ok();
}

bool TempFileOutput::HandOver() {
  std::unique_lock<std::mutex> lock(mu_);
  cv_.wait(lock, [&] { return !busy_; });
  if (!writeStatus_.ok()) return false;
  filling_.swap(writing_);
  toWrite_ = used_;
  used_ = 0;
  busy_ = true;
  lock.unlock();
  cv_.notify_all();
  return true;
}

// Looks at busy_ before leaving, so a buffer handed over just before StopWriter is still written,
// unless the output was abandoned.
void TempFileOutput::WriterLoop() {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    cv_.wait(lock, [&] { return busy_ || stop_; });
    // An abandoned output drops a buffer that the writer has not begun.
    if (!busy_ || abandoned_) return;
    size_t n = toWrite_;
    lock.unlock();
    Status s = file_->Write(writing_.data(), n);
    if (s.ok()) {
      sinceWriteback_ += n;
      // Full buffers of 256 KiB reach the 16 MiB interval at the 64th.
      if (sinceWriteback_ >= kWritebackInterval) {
        file_->SyncInBackground();
        sinceWriteback_ = 0;
      }
    }
    lock.lock();
    if (!s.ok() && writeStatus_.ok()) writeStatus_ = s;
    busy_ = false;
    cv_.notify_all();
  }
}

void TempFileOutput::StopWriter() {
  if (!writer_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  writer_.join();
}

void TempFileOutput::Abandon() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    abandoned_ = true;
  }
  // Discarded first: its data goes unwritten, and a writer held up by the
  // device's backlog gets on the sooner.
  if (file_ != nullptr) folder_->Discard(*file_);
  StopWriter();
  if (file_ == nullptr) return;
  file_->Close();
  file_.reset();
}

Status TempFileOutput::Finish() {
  if (!status_.ok()) return status_;
  if (file_ == nullptr) return status_;
  // The result can be ignored: a failed HandOver has its reason in writeStatus_, returned below.
  if (used_ > 0) HandOver();
  StopWriter();  // lets the writer finish the last buffer first
  return writeStatus_;
}

}  // namespace quorvel
