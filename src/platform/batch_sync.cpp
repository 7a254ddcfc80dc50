#include "platform/batch_sync.h"

#include <linux/aio_abi.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <vector>

#include "platform/exit_teardown.h"

namespace quorvel {
namespace {

// The kernel's AIO calls; glibc has no wrappers for them.
long ioSetup(unsigned count, aio_context_t* context) { return ::syscall(SYS_io_setup, count, context); }
long ioSubmit(aio_context_t context, long count, struct iocb** requests) {
  return ::syscall(SYS_io_submit, context, count, requests);
}
long ioGetEvents(aio_context_t context, long least, long most, struct io_event* events) {
  return ::syscall(SYS_io_getevents, context, least, most, events, nullptr);
}

constexpr size_t kInFlight = 256;

// The fewest files for which a short-lived program opens a new context
// (syncFewFilesOneByOne). The kernel tears an AIO context down only after
// two RCU grace periods, and the process's exit waits for that (60-100 ms
// here), however few files went through it: a run over two files took 70 ms
// instead of 5. Fewer files are synced one after another, which costs a
// flush of the device each (a few milliseconds, ten on a spinning disk),
// unless a context is open already.
constexpr size_t kFilesWorthAContext = 8;

std::atomic<bool> g_fewFilesOneByOne{false};
std::atomic<bool> g_keeperAtExit{false};

// Whether a batch of `files` may open a new context.
bool mayOpenContext(size_t files) {
  // With a keeper, the exit no longer waits for the contexts.
  if (g_keeperAtExit.load(std::memory_order_relaxed) && handExitTeardownToKeeper()) return true;
  return !g_fewFilesOneByOne.load(std::memory_order_relaxed) || files >= kFilesWorthAContext;
}

// Contexts are lent to one batch at a time and kept for the next, for the
// life of the process: destroying one waits for the kernel (tens of
// milliseconds), and a run's threads come and go. None is lent where the
// kernel has no AIO or its limit of contexts is reached, nor made anew for
// a batch of `files` unless mayOpenContext.
class AioContexts {
 public:
  aio_context_t take(size_t files) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (!free_.empty()) {
        aio_context_t context = free_.back();
        free_.pop_back();
        return context;
      }
      if (unavailable_) return 0;
    }
    if (!mayOpenContext(files)) return 0;
    aio_context_t context = 0;
    if (ioSetup(static_cast<unsigned>(kInFlight), &context) == 0) return context;
    std::lock_guard<std::mutex> lock(mu_);
    unavailable_ = true;
    return 0;
  }
  void give(aio_context_t context) {
    std::lock_guard<std::mutex> lock(mu_);
    free_.push_back(context);
  }

 private:
  std::mutex mu_;
  std::vector<aio_context_t> free_;
  bool unavailable_ = false;
};

AioContexts& contexts() {
  static AioContexts* pool = new AioContexts;  // never destroyed: the process's exit frees them
  return *pool;
}

// Submits syncs of files[i] for the indexes in `chosen` (at most kInFlight),
// each with its index; returns how many the kernel took (0 where this file
// system has no asynchronous sync).
size_t submitSyncs(aio_context_t context, const std::vector<WritableFile*>& files, const std::vector<size_t>& chosen,
                   std::vector<struct iocb>& requests) {
  requests.assign(chosen.size(), iocb{});
  std::vector<struct iocb*> pointers(chosen.size());
  for (size_t k = 0; k < chosen.size(); ++k) {
    requests[k].aio_data = chosen[k];
    requests[k].aio_lio_opcode = IOCB_CMD_FDSYNC;
    requests[k].aio_fildes = static_cast<__u32>(files[chosen[k]]->descriptor());
    pointers[k] = &requests[k];
  }
  size_t submitted = 0;
  while (submitted < chosen.size()) {
    long n = ioSubmit(context, static_cast<long>(chosen.size() - submitted), pointers.data() + submitted);
    if (n > 0) {
      submitted += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EINVAL: this file system has no asynchronous sync
    }
  }
  return submitted;
}

// Waits for the `submitted` first syncs of `chosen`, with their outcomes in
// `results`; false if the context broke (it should not).
bool awaitSyncs(aio_context_t context, size_t submitted, std::vector<Status>& results) {
  std::vector<struct io_event> events(submitted);
  for (size_t done = 0; done < submitted;) {
    long n = ioGetEvents(context, 1, static_cast<long>(submitted - done), events.data());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    for (long e = 0; e < n; ++e) {
      const size_t i = static_cast<size_t>(events[e].data);
      if (events[e].res < 0) results[i] = Status::FromErrno(static_cast<int>(-events[e].res));
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

void syncFewFilesOneByOne(bool oneByOne) { g_fewFilesOneByOne.store(oneByOne, std::memory_order_relaxed); }
void keepAioTeardownOffExit(bool keeper) { g_keeperAtExit.store(keeper, std::memory_order_relaxed); }

SyncsInFlight::SyncsInFlight(std::vector<WritableFile*> files) : files_(std::move(files)), results_(files_.size()) {
  for (size_t i = 0; i < files_.size(); ++i) {
    (files_[i]->SyncsByDescriptor() && files_[i]->descriptor() >= 0 ? chosen_ : alone_).push_back(i);
  }
  if (chosen_.size() > 1) context_ = contexts().take(chosen_.size());
  if (context_ != 0) {
    // The first kInFlight go now; any more, chunk by chunk in wait().
    const size_t first = std::min(chosen_.size(), kInFlight);
    firstChunk_.assign(chosen_.begin(), chosen_.begin() + static_cast<long>(first));
    submitted_ = submitSyncs(context_, files_, firstChunk_, requests_);
  } else {
    alone_.insert(alone_.end(), chosen_.begin(), chosen_.end());
    chosen_.clear();
  }
  // The rest are synced one after another in wait(), their writeback
  // started together now so that the device takes them in one go.
  if (alone_.size() > 1) {
    for (size_t i : alone_) files_[i]->StartWriteback();
  }
}

SyncsInFlight::~SyncsInFlight() {
  if (!waited_) wait();
}

std::vector<Status> SyncsInFlight::wait() {
  waited_ = true;
  if (context_ != 0) {
    std::vector<size_t> left;
    bool broke = !awaitSyncs(context_, submitted_, results_);
    // The kernel refused some (or broke): those are synced one by one.
    left.insert(left.end(), firstChunk_.begin() + static_cast<long>(broke ? 0 : submitted_), firstChunk_.end());
    for (size_t start = firstChunk_.size(); start < chosen_.size(); start += kInFlight) {
      const size_t end = std::min(chosen_.size(), start + kInFlight);
      std::vector<size_t> chunk(chosen_.begin() + static_cast<long>(start), chosen_.begin() + static_cast<long>(end));
      const size_t taken = submitSyncs(context_, files_, chunk, requests_);
      broke = !awaitSyncs(context_, taken, results_);
      left.insert(left.end(), chunk.begin() + static_cast<long>(broke ? 0 : taken), chunk.end());
    }
    contexts().give(context_);
    context_ = 0;
    alone_.insert(alone_.end(), left.begin(), left.end());
  }
  for (size_t i : alone_) results_[i] = files_[i]->Sync();
  alone_.clear();
  return std::move(results_);
}

std::vector<Status> syncFiles(const std::vector<WritableFile*>& files) { return SyncsInFlight(files).wait(); }

}  // namespace quorvel
