// An output stream that writes on a thread of its own, so that converting the
// next blocks overlaps writing the last ones: to a file, the kernel's copy
// into the page cache costs as much as reading and converting together.
#ifndef QUORVEL_JOB_WRITE_BEHIND_OUTPUT_H_
#define QUORVEL_JOB_WRITE_BEHIND_OUTPUT_H_

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "filters/filter.h"
#include "platform/aligned_buffer.h"

namespace quorvel {

/// Gathers what it is given in blocks and hands full blocks to a writer
/// thread that passes them on to `next`, in order; at most `depth` blocks
/// wait, so memory stays flat. Text that has waited `linger` without its
/// block filling is written anyway: a slow input still reaches the output
/// promptly.
class WriteBehindOutput : public OutputStream {
 public:
  explicit WriteBehindOutput(OutputStream& next, size_t blockSize = size_t{1} << 20, size_t depth = 3,
                             std::chrono::milliseconds linger = std::chrono::milliseconds(20));
  /// Finishes, if Finish was not called.
  ~WriteBehindOutput() override;

  /// Takes all of `data`, or nothing once a write to `next` came short.
  size_t Write(const char* data, size_t size) override;
  /// Room in the block being filled (a full one is handed on first); none
  /// for more than a block, or once a write came short.
  char* Lend(size_t size) override;
  size_t Commit(size_t size) override;
  /// Writes everything taken and ends the writer thread; false when any
  /// write to `next` came short (nothing after it was written).
  bool Finish();
  /// Waits until everything taken so far is written; false when a write to
  /// `next` came short. The writer thread goes on.
  bool Flush();

 private:
  struct Block {
    AlignedBuffer bytes;
    size_t used = 0;
  };

  void writeAll();
  // A block to fill, reused from the written ones; waits while `depth` wait.
  bool nextBlock(std::unique_lock<std::mutex>& lock);
  // Makes a written block (or a new one) the one being filled.
  void takeSpare();
  // The room lent is given back (committed, or given up).
  void endLend();

  OutputStream& next_;
  const size_t blockSize_;
  const size_t depth_;
  const std::chrono::milliseconds linger_;

  std::mutex mutex_;
  std::condition_variable changed_;
  Block filling_;
  std::chrono::steady_clock::time_point fillingSince_;
  std::deque<Block> waiting_;
  std::vector<Block> spare_;
  bool finishing_ = false;
  bool flushing_ = false;  // Flush waits: the block being filled goes at once
  bool writing_ = false;   // the writer holds a block
  bool lent_ = false;      // the block being filled has room lent: it stays
  bool writerWaitsForLend_ = false;  // the writer left a lingering block alone for it
  bool failed_ = false;
  std::thread writer_;
};

}  // namespace quorvel

#endif  // QUORVEL_JOB_WRITE_BEHIND_OUTPUT_H_
