#include "job/save_queue.h"

namespace quorvel {

SaveQueue::SaveQueue(FileSystem* fs, size_t maxPending, uint64_t maxPendingBytes)
    : fs_(fs), maxPending_(maxPending == 0 ? 1 : maxPending), maxPendingBytes_(maxPendingBytes) {
  saver_ = std::thread([this] { Run(); });
}

SaveQueue::~SaveQueue() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
  }
  wake_.notify_all();
  saver_.join();
}

void SaveQueue::Submit(PendingSave save) {
  save.file->StartWriteback();
  std::unique_lock<std::mutex> lock(mu_);
  changed_.wait(lock, [&] {
    size_t waiting = pending_.size() + inWork_;
    return waiting == 0 || (waiting < maxPending_ && pendingBytes_ + save.bytes <= maxPendingBytes_);
  });
  pendingBytes_ += save.bytes;
  pending_.push_back(std::move(save));
  ++outstanding_;
  lock.unlock();
  wake_.notify_one();
}

std::vector<SaveResult> SaveQueue::TakeResults() {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<SaveResult> out;
  out.swap(results_);
  outstanding_ -= out.size();
  return out;
}

std::vector<SaveResult> SaveQueue::Drain() {
  std::unique_lock<std::mutex> lock(mu_);
  changed_.wait(lock, [&] { return pending_.empty() && inWork_ == 0; });
  std::vector<SaveResult> out;
  out.swap(results_);
  outstanding_ -= out.size();
  return out;
}

size_t SaveQueue::outstanding() const {
  std::lock_guard<std::mutex> lock(mu_);
  return outstanding_;
}

void SaveQueue::Run() {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || !pending_.empty(); });
    if (pending_.empty()) return;  // stopping, and nothing left
    std::vector<PendingSave> batch;
    uint64_t batchBytes = 0;
    while (!pending_.empty()) {
      batchBytes += pending_.front().bytes;
      batch.push_back(std::move(pending_.front()));
      pending_.pop_front();
    }
    inWork_ = batch.size();
    lock.unlock();

    // Sync the whole batch first: the data of all of them goes out together.
    std::vector<Status> synced;
    synced.reserve(batch.size());
    for (PendingSave& save : batch) synced.push_back(save.file->Sync());
    std::vector<SaveResult> done;
    done.reserve(batch.size());
    for (size_t i = 0; i < batch.size(); ++i) {
      SaveResult result{batch[i].displayPath, synced[i]};
      Status closed = batch[i].file->Close();
      if (result.status.ok()) result.status = closed;
      if (result.status.ok()) result.status = fs_->Rename(batch[i].file->path(), batch[i].target);
      if (!result.status.ok()) fs_->Remove(batch[i].file->path());
      done.push_back(std::move(result));
    }
    batch.clear();  // releases the files outside the lock

    lock.lock();
    for (SaveResult& r : done) results_.push_back(std::move(r));
    pendingBytes_ -= batchBytes;
    inWork_ = 0;
    changed_.notify_all();
  }
}

}  // namespace quorvel
