#include "job/save_queue.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/batch_sync.h"
#include "platform/call_batch.h"

namespace quorvel {
PendingSave::~PendingSave() {
  if (file != nullptr && folder != nullptr) {
    folder->Discard(*file);
    file->Close();
  }
}

SaveQueue::SaveQueue(size_t maxPending, uint64_t maxPendingBytes, size_t savers)
    : maxPending_(maxPending == 0 ? 1 : maxPending), maxPendingBytes_(maxPendingBytes) {
  for (size_t i = 0; i < (savers == 0 ? 1 : savers); ++i) lanes_.push_back(std::make_unique<Lane>());
  for (auto& lane : lanes_) lane->thread = std::thread([this, l = lane.get()] { Run(*l); });
}

SaveQueue::~SaveQueue() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
  }
  for (auto& lane : lanes_) lane->wake.notify_all();
  for (auto& lane : lanes_) lane->thread.join();
  closer_.reset();  // every original closed
}

size_t SaveQueue::LaneOf(uint64_t seq) const {
  // Runs of files, most often of one folder, go to the savers in turn: a
  // tree is listed folder by folder, and every saver has work at once.
  return static_cast<size_t>(seq / kRun % lanes_.size());
}

void SaveQueue::Submit(PendingSave save) {
  uint64_t bytes = save.bytes();
  std::unique_lock<std::mutex> lock(mu_);
  changed_.wait(lock, [&] {
    uint64_t waiting = nextSeq_ - published_;
    return waiting == 0 || (waiting < maxPending_ && waitingBytes_ + bytes <= maxPendingBytes_);
  });
  const uint64_t seq = nextSeq_++;
  if (save.folder == nullptr) {  // failed already: only its place in the order
    finished_.emplace(seq, std::move(save));
    PublishLocked();
    return;
  }
  waitingBytes_ += bytes;
  Lane& lane = *lanes_[LaneOf(seq)];
  lane.pending.emplace_back(seq, std::move(save));
  lock.unlock();
  lane.wake.notify_one();
}

void SaveQueue::PublishLocked() {
  bool any = false;
  for (auto it = finished_.begin(); it != finished_.end() && it->first == published_; it = finished_.erase(it)) {
    done_.push_back(std::move(it->second));
    ++published_;
    any = true;
  }
  if (any) changed_.notify_all();
}

std::vector<PendingSave> SaveQueue::TakeDone() {
  std::lock_guard<std::mutex> lock(mu_);
  return std::exchange(done_, {});
}

std::vector<PendingSave> SaveQueue::Drain() {
  std::unique_lock<std::mutex> lock(mu_);
  changed_.wait(lock, [&] { return published_ == nextSeq_; });
  return std::exchange(done_, {});
}

size_t SaveQueue::outstanding() const {
  std::lock_guard<std::mutex> lock(mu_);
  return static_cast<size_t>(nextSeq_ - published_) + done_.size();
}

bool isNoRoom(const Status& s) { return s.code() == ENOSPC || s.code() == EDQUOT; }

namespace {

// Runs shorter than this sync too few files together to be worth it.
constexpr size_t kFewestPerRun = 16;

// The temporary file of an output held in memory; the text is kept, as it
// may have to be written again.
Status makeTemporary(PendingSave& save) {
  Status s = save.folder->CreateTemporary(&save.file, save.original.mode);
  if (!s.ok()) {
    save.file.reset();
    return s;
  }
  s = save.file->Write(save.content.data(), save.content.size());
  if (s.ok()) s = save.file->CopyAttributes(save.original);
  if (s.ok() && save.restoreTime) s = save.file->SetModified(save.original.modified);
  return s;
}

}  // namespace

Status writeOut(PendingSave& save) {
  Status s = makeTemporary(save);
  std::string().swap(save.content);
  return s;
}

namespace {

// The files each of `threads` threads converts before it saves them
// together: the syncs in flight over all threads that the journal takes,
// shared by the `runsEach` runs of each thread under way at a time, no more
// than the open-file limit, raised as far as it goes, allows with the source
// and the new file of each open at once.
size_t filesPerSaveRun(size_t threads, size_t inFlight, size_t runsEach) {
  constexpr size_t kSpare = 64;
  const size_t wanted = std::clamp<size_t>(inFlight / (threads * runsEach), kFewestPerRun, 256);
  const size_t perFile = 2 * runsEach;  // its source and its new file, in each run under way
  const size_t open = raiseOpenFileLimit(kSpare + perFile * threads * wanted);
  return std::clamp<size_t>(open > kSpare ? (open - kSpare) / (perFile * threads) : 1, 1, wanted);
}

SavesInFlight startSavingTogether(const std::vector<PendingSave*>& batch, bool againWhenFull) {
  SavesInFlight run;
  run.batch = batch;
  run.againWhenFull = againWhenFull;
  // Outputs held in memory get their temporary files now, with the rights
  // of their originals where the file is unnamed (see CreateTemporary). The
  // text is kept until the save is made: it may have to be written again.
  for (PendingSave* save : batch) {
    run.inMemory.push_back(save->file == nullptr);
    if (save->file == nullptr) save->status = makeTemporary(*save);
  }

  // The batch's own files only, all synced together (see batch_sync.h).
  std::vector<WritableFile*> syncing;
  for (PendingSave* save : batch) {
    if (save->status.ok() && save->file != nullptr) {
      syncing.push_back(save->file.get());
      run.owners.push_back(save);
    }
  }
  run.syncs = std::make_unique<SyncsInFlight>(std::move(syncing));
  return run;
}

void finishSavingTogether(SavesInFlight& run) {
  const std::vector<PendingSave*>& batch = run.batch;
  std::vector<Status> synced = run.syncs->wait();
  run.syncs.reset();
  for (size_t i = 0; i < run.owners.size(); ++i) run.owners[i]->status = synced[i];

  // The commit checks that the source is still the file read and names the
  // new file while it is open (a named temporary file keeps its lock). The
  // files of one folder are committed together, and then all are closed
  // together.
  for (size_t first = 0; first < batch.size();) {
    SaveFolder* folder = batch[first]->folder.get();
    std::vector<CommitRequest> requests;
    std::vector<PendingSave*> committing;
    size_t last = first;
    for (; last < batch.size() && batch[last]->folder.get() == folder; ++last) {
      PendingSave* save = batch[last];
      if (save->file == nullptr || !save->status.ok()) continue;
      requests.push_back(
          {.temp = save->file.get(),
           .name = save->name,
           .check = {.source = save->source.get(), .read = save->original, .replacesSource = save->replacesSource}});
      committing.push_back(save);
    }
    if (!requests.empty()) folder->CommitAll(requests);
    for (size_t k = 0; k < requests.size(); ++k) committing[k]->status = requests[k].status;
    first = last;
  }
  CallBatch closes;
  std::vector<std::pair<PendingSave*, size_t>> closing;
  for (PendingSave* save : batch) {
    if (save->file == nullptr) continue;
    if (!save->status.ok()) save->folder->Discard(*save->file);
    if (const int fd = save->file->ReleaseDescriptor(); fd >= 0) {
      closing.emplace_back(save, closes.close(fd));
    } else if (Status closed = save->file->Close(); save->status.ok()) {
      save->status = closed;
    }
    save->file.reset();
  }
  const std::vector<int> closed = closes.run();
  for (auto& [save, i] : closing) {
    if (closed[i] != 0 && save->status.ok()) save->status = Status::FromErrno(closed[i]);
  }

  // A batch needs room for all its new files at once, one file alone only
  // for itself: on a nearly full device the saves that found no room are
  // made again one by one, once the originals the others replaced are freed.
  std::vector<PendingSave*> again;
  for (size_t i = 0; i < batch.size() && batch.size() > 1 && run.againWhenFull; ++i) {
    if (run.inMemory[i] && isNoRoom(batch[i]->status)) again.push_back(batch[i]);
  }
  if (!again.empty()) {
    for (PendingSave* save : batch) {
      if (save->status.ok()) save->source.reset();
    }
    for (PendingSave* save : again) {
      save->status = Status::Ok();
      saveTogether({save}, false);
    }
  }
  for (PendingSave* save : batch) {
    save->folder.reset();
    std::string().swap(save->content);
  }
}

}  // namespace

SaveRuns planSaveRuns(size_t threads, size_t inFlight) {
  threads = std::max<size_t>(1, threads);
  const size_t runsEach = std::clamp<size_t>(inFlight / (threads * kFewestPerRun), 1, 3);
  return {.files = filesPerSaveRun(threads, inFlight, runsEach), .held = runsEach - 1};
}

void saveTogether(const std::vector<PendingSave*>& batch, bool againWhenFull) {
  SavesInFlight run = startSavingTogether(batch, againWhenFull);
  finishSavingTogether(run);
}

SavesInFlight startSavingRun(const std::vector<PendingSave*>& run) {
  return run.empty() ? SavesInFlight{} : startSavingTogether(run, /*againWhenFull=*/true);
}

void finishSavingRun(SavesInFlight& run, BackgroundCloser* closer) {
  if (run.batch.empty()) return;
  finishSavingTogether(run);
  if (closer == nullptr) return;
  std::vector<std::unique_ptr<ReadableFile>> replaced;
  for (PendingSave* save : run.batch) {
    if (save->status.ok() && save->replacesSource) replaced.push_back(std::move(save->source));
  }
  closer->CloseAll(replaced);
}

void SaveQueue::SaveBatch(std::vector<PendingSave>& batch) {
  std::vector<PendingSave*> saves;
  for (PendingSave& save : batch) saves.push_back(&save);
  saveTogether(saves);
}

void SaveQueue::Run(Lane& lane) {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    lane.wake.wait(lock, [&] { return stopping_ || !lane.pending.empty(); });
    if (lane.pending.empty()) return;  // stopping, and nothing left
    std::vector<uint64_t> seqs;
    std::vector<PendingSave> batch;
    uint64_t batchBytes = 0;
    for (auto& [seq, save] : lane.pending) {
      batchBytes += save.bytes();
      seqs.push_back(seq);
      batch.push_back(std::move(save));
    }
    lane.pending.clear();
    lock.unlock();

    SaveBatch(batch);

    // The originals go to the closer once their results are out.
    std::vector<std::unique_ptr<ReadableFile>> originals;
    for (PendingSave& save : batch) {
      if (save.source != nullptr) originals.push_back(std::move(save.source));
    }
    lock.lock();
    waitingBytes_ -= batchBytes;
    for (size_t i = 0; i < batch.size(); ++i) finished_.emplace(seqs[i], std::move(batch[i]));
    PublishLocked();
    lock.unlock();
    closer_->CloseAll(originals);
    lock.lock();
  }
}

}  // namespace quorvel
