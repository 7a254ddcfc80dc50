#include "job/save_queue.h"

#include <map>
#include <utility>

namespace quorvel {

SaveQueue::SaveQueue(size_t maxPending, uint64_t maxPendingBytes)
    : maxPending_(maxPending == 0 ? 1 : maxPending), maxPendingBytes_(maxPendingBytes) {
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
  uint64_t bytes = save.bytes();
  std::unique_lock<std::mutex> lock(mu_);
  changed_.wait(lock, [&] {
    size_t waiting = pending_.size() + inWork_;
    return waiting == 0 || (waiting < maxPending_ && waitingBytes_ + bytes <= maxPendingBytes_);
  });
  waitingBytes_ += bytes;
  pending_.push_back(std::move(save));
  lock.unlock();
  wake_.notify_one();
}

std::vector<PendingSave> SaveQueue::TakeDone() {
  std::lock_guard<std::mutex> lock(mu_);
  return std::exchange(done_, {});
}

std::vector<PendingSave> SaveQueue::Drain() {
  std::unique_lock<std::mutex> lock(mu_);
  changed_.wait(lock, [&] { return pending_.empty() && inWork_ == 0; });
  return std::exchange(done_, {});
}

size_t SaveQueue::outstanding() const {
  std::lock_guard<std::mutex> lock(mu_);
  return pending_.size() + inWork_ + done_.size();
}

void SaveQueue::SaveBatch(std::vector<PendingSave>& batch) {
  // Outputs held in memory get their temporary files now.
  for (PendingSave& save : batch) {
    if (save.file != nullptr || !save.failure.empty()) continue;
    save.status = save.folder->CreateTemporary(&save.file);
    if (!save.status.ok()) {
      save.file.reset();
      continue;
    }
    save.status = save.file->Write(save.content.data(), save.content.size());
    if (save.status.ok()) save.status = save.file->CopyAttributes(save.original);
    if (save.status.ok() && save.restoreTime) save.status = save.file->SetModified(save.original.modified);
    std::string().swap(save.content);
  }

  // Every sync of a file ends in a flush of the device's cache, which costs
  // about as much as writing a small file. Many files on one device are
  // therefore synced with one sync of their file system; should that fail,
  // each file is synced on its own to find the ones that failed.
  std::map<uint64_t, std::vector<PendingSave*>> byDevice;
  for (PendingSave& save : batch) {
    if (save.status.ok() && save.file != nullptr) byDevice[save.file->device()].push_back(&save);
  }
  for (auto& [device, members] : byDevice) {
    if (members.size() >= kFileSystemSyncMin && members[0]->file->SyncFileSystem().ok()) continue;
    for (PendingSave* save : members) save->file->StartWriteback();
    for (PendingSave* save : members) save->status = save->file->Sync();
  }

  // The commit checks that the source is still the file read and names the
  // new file while it is open (a named temporary file keeps its lock).
  for (PendingSave& save : batch) {
    if (save.file != nullptr) {
      if (save.status.ok()) {
        SaveCheck check{.source = save.source.get(), .read = save.original, .replacesSource = save.replacesSource};
        save.status = save.folder->Commit(*save.file, save.name, check);
      }
      if (!save.status.ok()) save.folder->Discard(*save.file);
      Status closed = save.file->Close();
      if (save.status.ok()) save.status = closed;
      save.file.reset();
    }
    save.source.reset();
    save.folder.reset();
  }
}

void SaveQueue::Run() {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || !pending_.empty(); });
    if (pending_.empty()) return;  // stopping, and nothing left
    std::vector<PendingSave> batch;
    uint64_t batchBytes = 0;
    while (!pending_.empty()) {
      batchBytes += pending_.front().bytes();
      batch.push_back(std::move(pending_.front()));
      pending_.pop_front();
    }
    inWork_ += batch.size();
    lock.unlock();

    SaveBatch(batch);

    lock.lock();
    for (PendingSave& save : batch) done_.push_back(std::move(save));
    waitingBytes_ -= batchBytes;
    inWork_ -= batch.size();
    changed_.notify_all();
  }
}

}  // namespace quorvel
