#include "platform/call_batch.h"

#include <fcntl.h>
#include <liburing.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>

namespace quorvel {
namespace {

constexpr unsigned kRingEntries = 256;

std::atomic<bool> g_together{true};

// Whether the kernel makes rings that take every call a batch holds. Asked
// once, of a small ring made for the question.
bool kernelTakesEveryCall() {
#if defined(__SANITIZE_THREAD__)
  return false;  // ThreadSanitizer cannot see what the kernel does from a ring (the closes): it would see races
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
  return false;
#endif
#endif
  static const bool takes = [] {
    struct io_uring ring {};
    if (io_uring_queue_init(4, &ring, 0) != 0) return false;  // none, or turned off (io_uring_disabled, seccomp)
    struct io_uring_probe* probe = io_uring_get_probe_ring(&ring);
    const bool all = probe != nullptr && io_uring_opcode_supported(probe, IORING_OP_CLOSE) &&
                     io_uring_opcode_supported(probe, IORING_OP_LINKAT) &&
                     io_uring_opcode_supported(probe, IORING_OP_RENAMEAT) &&
                     io_uring_opcode_supported(probe, IORING_OP_STATX);
    if (probe != nullptr) io_uring_free_probe(probe);
    io_uring_queue_exit(&ring);
    return all;
  }();
  return takes;
}

// Rings are lent to one batch at a time and kept for the next, for the life
// of the process, as threads come and go: making one takes several calls.
// One that failed in a way that leaves it in doubt is closed instead.
class RingPool;
RingPool& rings();

class RingPool {
 public:
  RingPool() {
    // A ring's memory is shared with a child after fork(): a child that
    // used the parent's rings would confuse both. The child starts with
    // none of its own (they are left alone, not closed).
    ::pthread_atfork([] { rings().mu_.lock(); }, [] { rings().mu_.unlock(); },
                     [] {
                       rings().free_.clear();
                       rings().mu_.unlock();
                     });
  }
  struct io_uring* take() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (!free_.empty()) {
        struct io_uring* ring = free_.back();
        free_.pop_back();
        return ring;
      }
      if (unavailable_) return nullptr;
    }
    auto* ring = new io_uring{};
    if (io_uring_queue_init(kRingEntries, ring, 0) == 0) {
      // Links, renames and looks are made by the kernel's workers of the
      // thread that submits them. One worker a thread makes a batch's calls
      // one after another, as the thread itself would; more only spend the
      // kernel's time waking them (20,000 small files: 1.7 s of system time
      // with one, 2.4-2.6 s unbounded, 1.5-1.7 s a call at a time; the same
      // wall time).
      unsigned most[2] = {1, 1};                       // bounded, unbounded
      io_uring_register_iowq_max_workers(ring, most);  // a kernel without the limit has the default
      return ring;
    }
    delete ring;
    // No more rings to be had (the memory they lock, the limit of open
    // files): the batches go a call at a time rather than ask again.
    std::lock_guard<std::mutex> lock(mu_);
    unavailable_ = true;
    return nullptr;
  }
  void give(struct io_uring* ring) {
    std::lock_guard<std::mutex> lock(mu_);
    free_.push_back(ring);
  }
  /// Closes the ring: requests prepared and not submitted go with it.
  static void drop(struct io_uring* ring) {
    io_uring_queue_exit(ring);
    delete ring;
  }

 private:
  std::mutex mu_;
  std::vector<struct io_uring*> free_;
  bool unavailable_ = false;
};

RingPool& rings() {
  static RingPool* pool = new RingPool;  // never destroyed: the process's exit closes the rings
  return *pool;
}

}  // namespace

CallBatch::~CallBatch() {
  if (!calls_.empty()) run();
}

size_t CallBatch::close(int fd) {
  calls_.push_back({.op = Op::Close, .fromDir = fd, .from = {}, .to = {}});
  return calls_.size() - 1;
}

size_t CallBatch::linkAt(int fromDir, std::string from, int toDir, std::string to, int flags) {
  calls_.push_back({.op = Op::Link,
                    .fromDir = fromDir,
                    .from = std::move(from),
                    .toDir = toDir,
                    .to = std::move(to),
                    .flags = flags});
  return calls_.size() - 1;
}

size_t CallBatch::renameAt(int fromDir, std::string from, int toDir, std::string to) {
  calls_.push_back(
      {.op = Op::Rename, .fromDir = fromDir, .from = std::move(from), .toDir = toDir, .to = std::move(to), .flags = 0});
  return calls_.size() - 1;
}

size_t CallBatch::statAt(int dir, std::string path, int flags, struct statx* out) {
  calls_.push_back({.op = Op::Stat, .fromDir = dir, .from = std::move(path), .to = {}, .flags = flags, .stat = out});
  return calls_.size() - 1;
}

void CallBatch::setTogether(bool together) { g_together.store(together); }

bool CallBatch::together() { return g_together.load(std::memory_order_relaxed) && kernelTakesEveryCall(); }

int CallBatch::makeAlone(const Call& call) {
  int r = 0;
  switch (call.op) {
    case Op::Close:
      r = ::close(call.fromDir);  // closed even when interrupted
      break;
    case Op::Link:
      r = ::linkat(call.fromDir, call.from.c_str(), call.toDir, call.to.c_str(), call.flags);
      break;
    case Op::Rename:
      r = ::renameat(call.fromDir, call.from.c_str(), call.toDir, call.to.c_str());
      break;
    case Op::Stat:
      r = ::statx(call.fromDir, call.from.c_str(), call.flags, STATX_BASIC_STATS, call.stat);
      break;
  }
  return r == 0 ? 0 : errno;
}

bool CallBatch::makeTogether(size_t first, size_t last, std::vector<int>& results) {
  if (!together()) return false;
  struct io_uring* ring = rings().take();
  if (ring == nullptr) return false;
  for (size_t i = first; i < last; ++i) {
    struct io_uring_sqe* sqe = io_uring_get_sqe(ring);  // the ring is empty between batches
    const Call& call = calls_[i];
    switch (call.op) {
      case Op::Close:
        io_uring_prep_close(sqe, call.fromDir);
        break;
      case Op::Link:
        io_uring_prep_linkat(sqe, call.fromDir, call.from.c_str(), call.toDir, call.to.c_str(), call.flags);
        break;
      case Op::Rename:
        io_uring_prep_renameat(sqe, call.fromDir, call.from.c_str(), call.toDir, call.to.c_str(), 0);
        break;
      case Op::Stat:
        io_uring_prep_statx(sqe, call.fromDir, call.from.c_str(), call.flags, STATX_BASIC_STATS, call.stat);
        break;
    }
    io_uring_sqe_set_data(sqe, reinterpret_cast<void*>(static_cast<uintptr_t>(i)));
  }
  const unsigned wanted = static_cast<unsigned>(last - first);
  int submitted = 0;
  do {
    submitted = io_uring_submit_and_wait(ring, wanted);
  } while (submitted == -EINTR);
  const size_t made = submitted > 0 ? std::min<size_t>(static_cast<size_t>(submitted), wanted) : 0;
  std::vector<bool> told(last - first, false);
  bool broken = false;
  for (size_t reaped = 0; reaped < made;) {
    struct io_uring_cqe* cqe = nullptr;
    const int r = io_uring_wait_cqe(ring, &cqe);
    if (r == -EINTR) continue;
    if (r < 0) {
      // Made, with outcomes unknown: told as failed, and the ring given up.
      broken = true;
      for (size_t i = first; i < first + made; ++i) {
        if (!told[i - first]) results[i] = EIO;
      }
      break;
    }
    const size_t i = static_cast<size_t>(reinterpret_cast<uintptr_t>(io_uring_cqe_get_data(cqe)));
    if (i >= first && i < last && !told[i - first]) {
      results[i] = cqe->res < 0 ? -cqe->res : 0;
      told[i - first] = true;
      ++reaped;
    }
    io_uring_cqe_seen(ring, cqe);
  }
  if (made < wanted) {
    // The kernel took only the first ones; the rest are made here, once the
    // ring that holds them is closed.
    RingPool::drop(ring);
    for (size_t i = first + made; i < last; ++i) results[i] = makeAlone(calls_[i]);
  } else if (broken) {
    RingPool::drop(ring);
  } else {
    rings().give(ring);
  }
  return true;
}

std::vector<int> CallBatch::run() {
  std::vector<int> results(calls_.size(), 0);
  for (size_t first = 0; first < calls_.size(); first += kRingEntries) {
    const size_t last = std::min<size_t>(calls_.size(), first + kRingEntries);
    if (!makeTogether(first, last, results)) {
      for (size_t i = first; i < last; ++i) results[i] = makeAlone(calls_[i]);
    }
  }
  calls_.clear();
  return results;
}

}  // namespace quorvel
