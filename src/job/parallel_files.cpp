#include "job/parallel_files.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace quorvel {

size_t runInOrder(size_t count, const ParallelFilesOptions& options, const FileWork& work,
                  const FileDelivery& deliver) {
  return runInOrderOf(count, options, work, deliver);
}

size_t runInOrderWhileListing(const ItemLister& lister, const ParallelFilesOptions& options, const FileWork& work,
                              const FileDelivery& deliver) {
  return runInOrderWhileListingOf(lister, options, work, deliver);
}

size_t usableCores() {
  // Counted once: callers ask for every file.
  static const size_t cores = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) return static_cast<size_t>(std::max(1, CPU_COUNT(&set)));
    return static_cast<size_t>(std::max(1u, std::thread::hardware_concurrency()));
  }();
  return cores;
}

}  // namespace quorvel
