#include "platform/batch_sync.h"

#include <liburing.h>
#include <linux/aio_abi.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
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

// The fewest files for which a new context is opened. The kernel tears an
// AIO context down only after two RCU grace periods, and the process's exit
// waits for that (60-100 ms here), however few files went through it: a run
// over two files took 70 ms instead of 5. Fewer files are synced one after
// another, which costs a flush of the device each, unless a context is open
// already.
constexpr size_t kFilesWorthAContext = 16;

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

// A thread's own ring for its syncs, made at its first batch and closed with
// the thread. The kernel's workers of the thread make a batch's syncs all at
// once, as AIO does, and a ring costs the process's exit nothing (an AIO
// context costs it two RCU grace periods). The ring is the thread's alone,
// so the kernel runs the completions' work only when the thread waits for
// them: one wakeup for the batch, not one for each file.
class SyncRing {
 public:
  /// The calling thread's ring: none where it can have none (no io_uring,
  /// or it is turned off). A ring that broke is let go; the thread's next
  /// batch makes another.
  static std::unique_ptr<SyncRing>& forThisThread() {
    thread_local std::unique_ptr<SyncRing> ring;
    thread_local bool tried = false;
    if (ring == nullptr && !tried) {
      ring = make();
      tried = ring == nullptr;  // asked once a thread
    }
    return ring;
  }
  ~SyncRing() { io_uring_queue_exit(&ring_); }
  SyncRing(const SyncRing&) = delete;
  SyncRing& operator=(const SyncRing&) = delete;

  // Syncs files[i] for the indexes in `chosen` (at most kInFlight) together;
  // those the ring would not take are left for the caller (`left`). False
  // when the ring is left in doubt (requests it did not take wait in it).
  bool sync(const std::vector<WritableFile*>& files, const std::vector<size_t>& chosen, std::vector<Status>& results,
            std::vector<size_t>& left) {
    // The thread's workers are bounded (CallBatch keeps them to one for its
    // calls): every sync of the batch needs one of its own.
    unsigned most[2] = {kInFlight, 0};  // bounded; unbounded unchanged
    io_uring_register_iowq_max_workers(&ring_, most);
    size_t prepared = 0;
    for (size_t i : chosen) {
      struct io_uring_sqe* sqe = io_uring_get_sqe(&ring_);
      if (sqe == nullptr) break;
      io_uring_prep_fsync(sqe, files[i]->descriptor(), IORING_FSYNC_DATASYNC);
      io_uring_sqe_set_data64(sqe, prepared);  // its place in `chosen`
      ++prepared;
    }
    int submitted = io_uring_submit_and_wait(&ring_, static_cast<unsigned>(prepared));
    while (submitted == -EINTR) submitted = io_uring_submit_and_wait(&ring_, static_cast<unsigned>(prepared));
    const size_t taken = submitted < 0 ? 0 : std::min(prepared, static_cast<size_t>(submitted));
    std::vector<bool> told(chosen.size());
    for (size_t done = 0; done < taken;) {
      struct io_uring_cqe* cqe = nullptr;
      const int r = io_uring_wait_cqe(&ring_, &cqe);
      if (r == -EINTR) continue;
      if (r < 0) break;  // the ring broke (it should not)
      const size_t k = static_cast<size_t>(io_uring_cqe_get_data64(cqe));
      if (cqe->res < 0) results[chosen[k]] = Status::FromErrno(-cqe->res);
      told[k] = true;
      io_uring_cqe_seen(&ring_, cqe);
      ++done;
    }
    // What the ring did not tell is synced again, one file after another.
    for (size_t k = 0; k < chosen.size(); ++k) {
      if (!told[k]) left.push_back(chosen[k]);
    }
    return taken == chosen.size() && std::find(told.begin(), told.end(), false) == told.end();
  }

 private:
  SyncRing() = default;
  static std::unique_ptr<SyncRing> make() {
#if defined(__SANITIZE_THREAD__)
    return nullptr;  // as CallBatch: ThreadSanitizer cannot see what the kernel does from a ring
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
    return nullptr;
#endif
#endif
    std::unique_ptr<SyncRing> ring(new SyncRing);
    // Kernels before 6.1 do not know the two flags.
    if (io_uring_queue_init(kInFlight, &ring->ring_, IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN) == 0 ||
        io_uring_queue_init(kInFlight, &ring->ring_, 0) == 0) {
      return ring;
    }
    return nullptr;
  }

  struct io_uring ring_ {};
};

}  // namespace

std::vector<Status> syncFiles(const std::vector<WritableFile*>& files) {
  std::vector<Status> results(files.size());
  std::vector<size_t> alone;
  std::vector<size_t> chosen;
  for (size_t i = 0; i < files.size(); ++i) {
    (files[i]->SyncsByDescriptor() && files[i]->descriptor() >= 0 ? chosen : alone).push_back(i);
  }
  if (chosen.size() > 1) {
    if (std::unique_ptr<SyncRing>& ring = SyncRing::forThisThread(); ring != nullptr) {
      std::vector<size_t> left;
      for (size_t start = 0; start < chosen.size(); start += kInFlight) {
        const size_t end = std::min(chosen.size(), start + kInFlight);
        const std::vector<size_t> part(chosen.begin() + static_cast<long>(start),
                                       chosen.begin() + static_cast<long>(end));
        if (ring == nullptr) {
          left.insert(left.end(), part.begin(), part.end());
        } else if (!ring->sync(files, part, results, left)) {
          ring.reset();
        }
      }
      chosen = std::move(left);
    }
  }
  if (chosen.size() > 1) {
    if (aio_context_t id = contexts().take(chosen.size() >= kFilesWorthAContext); id != 0) {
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
