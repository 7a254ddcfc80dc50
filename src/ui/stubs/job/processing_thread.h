// TEMPORARY stand-in until the job engine lands; not used once
// src/job/processing_thread.h exists.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>
#include "filters/filter.h"
#include "job/job_view.h"
namespace quorvel {
class ProcessingThread {
 public:
  // The thread starts in the constructor body, after the initialiser list, so the lambda finds
  // files_, filters_, view_, reportEnd_ and stop_ already set up.
  ProcessingThread(const std::vector<std::string>& fileList, bool, FilterChain filters, bool,
                   int32_t, bool, bool, JobView* view, std::function<void()> reportEnd)
      : files_(fileList), filters_(std::move(filters)), view_(view), reportEnd_(std::move(reportEnd)) {
    thread_ = std::thread([this] {
      view_->showStatus("Building file list");
      view_->showStatus("Processing files...");
      view_->showProgress("", 100);
      // stop_ is read once, here; a request that comes later no longer changes the final text.
      view_->showStatus(stop_ ? "Interrupted." : "Complete.");
      view_->jobDone();
      // The handler captures this, so the object must still exist when the view runs it.
      view_->threadEnded([this] { view_->jobDone(); reportEnd_(); });
    });
  }
  ~ProcessingThread() { join(); }
  void requestStop() { stop_ = true; }
  bool stopRequested() const { return stop_; }
  int32_t processedFiles() const { return 0; }
  int32_t skippedFiles() const { return 0; }
  int32_t failedFiles() const { return 0; }
  // The joinable check allows repeated calls, such as an explicit join followed by the
  // destructor's; destroying a thread that is still joinable would end the program.
  void join() { if (thread_.joinable()) thread_.join(); }
 private:
  std::vector<std::string> files_;
  FilterChain filters_;
  JobView* view_;
  std::function<void()> reportEnd_;
  // Atomic because requestStop can be called from another thread while the worker reads it.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};
}  // namespace quorvel
