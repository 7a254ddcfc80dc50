#include "platform/batch_sync.h"

#include <linux/aio_abi.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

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

constexpr unsigned kInFlight = 256;

// The fewest files for which a short-lived program opens a new context
// (syncFewFilesOneByOne). The kernel tears an AIO context down only after
// two RCU grace periods, and the process's exit waits for that (60-100 ms
// here), however few files went through it: a run over two files took 70 ms
// instead of 5. Fewer files are synced one after another, which costs a
// flush of the device each (a few milliseconds, ten on a spinning disk),
// unless a context is open already.
constexpr size_t kFilesWorthAContext = 8;

std::atomic<bool> g_fewFilesOneByOne{false};

// Contexts are lent to one batch at a time and kept for the next, for the
// life of the process: destroying one waits for the kernel (tens of
// milliseconds), and a run's threads come and go. None is lent where the
// kernel has no AIO or its limit of contexts is reached, nor made anew
// unless `mayOpen`.
class AioContexts {
 public:
  aio_context_t take(bool mayOpen) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (!free_.empty()) {
        aio_context_t context = free_.back();
        free_.pop_back();
        return context;
      }
      if (unavailable_ || !mayOpen) return 0;
    }
    aio_context_t context = 0;
    if (ioSetup(kInFlight, &context) == 0) return context;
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

// Syncs files[i] for the indexes in `chosen` together; those the kernel
// would not take are left for the caller (`left`).
void syncTogether(aio_context_t context, const std::vector<WritableFile*>& files, const std::vector<size_t>& chosen,
                  std::vector<Status>& results, std::vector<size_t>& left) {
  std::vector<struct iocb> requests(chosen.size());
  std::vector<struct iocb*> pointers(chosen.size());
  for (size_t k = 0; k < chosen.size(); ++k) {
    std::memset(&requests[k], 0, sizeof(requests[k]));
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
  left.insert(left.end(), chosen.begin() + static_cast<long>(submitted), chosen.end());
  std::vector<struct io_event> events(submitted);
  for (size_t done = 0; done < submitted;) {
    long n = ioGetEvents(context, 1, static_cast<long>(submitted - done), events.data());
    if (n < 0) {
      if (errno == EINTR) continue;
      // The context broke (it should not): each file is synced again.
      for (size_t k = 0; k < submitted; ++k) left.push_back(chosen[k]);
      return;
    }
    for (long e = 0; e < n; ++e) {
      const size_t i = static_cast<size_t>(events[e].data);
      if (events[e].res < 0) results[i] = Status::FromErrno(static_cast<int>(-events[e].res));
    }
    done += static_cast<size_t>(n);
  }
}

}  // namespace

void syncFewFilesOneByOne(bool oneByOne) { g_fewFilesOneByOne.store(oneByOne, std::memory_order_relaxed); }

std::vector<Status> syncFiles(const std::vector<WritableFile*>& files) {
  std::vector<Status> results(files.size());
  std::vector<size_t> alone;
  std::vector<size_t> chosen;
  for (size_t i = 0; i < files.size(); ++i) {
    (files[i]->SyncsByDescriptor() && files[i]->descriptor() >= 0 ? chosen : alone).push_back(i);
  }
  if (chosen.size() > 1) {
    const bool mayOpen = !g_fewFilesOneByOne.load(std::memory_order_relaxed) || chosen.size() >= kFilesWorthAContext;
    if (aio_context_t id = contexts().take(mayOpen); id != 0) {
      std::vector<size_t> left;
      for (size_t start = 0; start < chosen.size(); start += kInFlight) {
        const size_t end = std::min(chosen.size(), start + kInFlight);
        syncTogether(id, files, std::vector<size_t>(chosen.begin() + static_cast<long>(start),
                                                    chosen.begin() + static_cast<long>(end)),
                     results, left);
      }
      contexts().give(id);
      chosen = std::move(left);
    }
  }
  // The rest one after another, their writeback started together first so
  // that the device takes them in one go.
  alone.insert(alone.end(), chosen.begin(), chosen.end());
  if (alone.size() > 1) {
    for (size_t i : alone) files[i]->StartWriteback();
  }
  for (size_t i : alone) results[i] = files[i]->Sync();
  return results;
}

}  // namespace quorvel
