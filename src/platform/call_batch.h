// Several file calls made in one trip to the kernel. A run of small files
// ends in calls whose outcomes are needed only all together (the names the
// new files take, the closes of their descriptors): through io_uring they
// cost one system call for the run instead of one each. Where the kernel
// has no io_uring (or it is turned off), or lacks one of the calls, they are
// made one after another, with the same outcomes.
#ifndef QUORVEL_PLATFORM_CALL_BATCH_H_
#define QUORVEL_PLATFORM_CALL_BATCH_H_

#include <sys/stat.h>

#include <cstddef>
#include <string>
#include <vector>

namespace quorvel {

class CallBatch {
 public:
  CallBatch() = default;
  /// Makes the calls still waiting: a descriptor handed over is closed.
  ~CallBatch();
  CallBatch(const CallBatch&) = delete;
  CallBatch& operator=(const CallBatch&) = delete;

  /// close(2) of `fd`, which the batch now owns. The calls return their
  /// place in the batch.
  size_t close(int fd);
  /// linkat(2).
  size_t linkAt(int fromDir, std::string from, int toDir, std::string to, int flags);
  /// renameat(2).
  size_t renameAt(int fromDir, std::string from, int toDir, std::string to);
  /// statx(2) of the basic fields into `*out`, which must outlive run().
  size_t statAt(int dir, std::string path, int flags, struct statx* out);

  bool empty() const { return calls_.empty(); }
  /// Makes every call added and returns the outcome of each, in the order
  /// added: 0, or the errno value of its failure. The calls may be made in
  /// any order, or at the same time: one that depends on another belongs in
  /// a later batch. The batch is empty then.
  std::vector<int> run();

  /// Whether batches go to the kernel in one trip where it can; turned off,
  /// every call is made on its own. For tests of both ways.
  static void setTogether(bool together);

 private:
  /// Whether batches go in one trip: io_uring is there and takes every
  /// kind of call above, and setTogether did not turn it off.
  static bool together();

  enum class Op { Close, Link, Rename, Stat };
  struct Call {
    Op op;
    int fromDir;  // the descriptor for Close
    std::string from;
    int toDir = -1;
    std::string to;
    int flags = 0;
    struct statx* stat = nullptr;
  };

  static int makeAlone(const Call& call);
  /// Makes calls_[first, last) through the ring; false when the ring would
  /// not take them (nothing was made).
  bool makeTogether(size_t first, size_t last, std::vector<int>& results);

  std::vector<Call> calls_;
};

}  // namespace quorvel

#endif  // QUORVEL_PLATFORM_CALL_BATCH_H_
