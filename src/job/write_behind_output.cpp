/*
 * Copies what it is given into blocks and passes them to next_ from a second thread, with one
 * mutex guarding the shared state. A block goes from filling_ through waiting_ to the writer and
 * returns through spare_; a lingering one skips waiting_. The writer calls next_ without the lock,
 * so filling goes on meanwhile. A short write sets failed_ for good, and what still waits is
 * dropped.
 */
#include "job/write_behind_output.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace quorvel {

// Both sizes are at least one: with empty blocks Write would never advance, and with a depth of
// zero nextBlock would wait until a failure.
WriteBehindOutput::WriteBehindOutput(OutputStream& next, size_t blockSize, size_t depth,
                                     std::chrono::milliseconds linger)
    : next_(next), blockSize_(std::max<size_t>(blockSize, 1)), depth_(std::max<size_t>(depth, 1)), linger_(linger) {
  filling_.bytes.resize(blockSize_);
  // Touched now, so that the first blocks' copies do not fault page by page
  // (a chain measures its cost on them).
  std::memset(filling_.bytes.data(), 0, blockSize_);
  writer_ = std::thread([this] { writeAll(); });
}

WriteBehindOutput::~WriteBehindOutput() { Finish(); }

size_t WriteBehindOutput::Write(const char* data, size_t size) {
  std::unique_lock<std::mutex> lock(mutex_);
  endLend();  // room lent and never committed is given up
  size_t done = 0;
  while (done < size) {
    if (failed_) return 0;
    const bool started = filling_.used == 0;
    const size_t n = std::min(size - done, blockSize_ - filling_.used);
    std::memcpy(filling_.bytes.data() + filling_.used, data + done, n);
    filling_.used += n;
    done += n;
    if (started) {
      // The writer times the wait from the block's first byte.
      fillingSince_ = std::chrono::steady_clock::now();
      changed_.notify_all();
    }
    if (filling_.used == blockSize_ && !nextBlock(lock)) return 0;
  }
  return size;
}

char* WriteBehindOutput::Lend(size_t size) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (failed_ || size > blockSize_) return nullptr;
  // The room must be in one piece, so a block with too little left goes on part full: at 1 MiB
  // with 1,000,000 bytes used, 48,576 are left, too few for 50,000.
  if (blockSize_ - filling_.used < size && !nextBlock(lock)) return nullptr;
  lent_ = true;
  return filling_.bytes.data() + filling_.used;
}

size_t WriteBehindOutput::Commit(size_t size) {
  std::unique_lock<std::mutex> lock(mutex_);
  endLend();
  if (failed_ || size == 0) return 0;
  const bool started = filling_.used == 0;
  filling_.used += size;
  if (started) {
    fillingSince_ = std::chrono::steady_clock::now();
    changed_.notify_all();
  }
  if (filling_.used == blockSize_ && !nextBlock(lock)) return 0;
  return size;
}

void WriteBehindOutput::endLend() {
  lent_ = false;
  // The writer looks again at the block it left alone while room was lent.
  if (writerWaitsForLend_) changed_.notify_all();
}

// The wait releases the lock, but filling_ is empty then, so the writer finds nothing in it to
// take. At depth 3, the third waiting block holds the caller until the writer takes one.
bool WriteBehindOutput::nextBlock(std::unique_lock<std::mutex>& lock) {
  waiting_.push_back(std::move(filling_));
  filling_ = Block{};
  changed_.notify_all();
  changed_.wait(lock, [&] { return failed_ || waiting_.size() < depth_; });
  if (failed_) return false;
  takeSpare();
  return true;
}

void WriteBehindOutput::takeSpare() {
  if (!spare_.empty()) {
    filling_ = std::move(spare_.back());
    spare_.pop_back();
  } else {
    filling_.bytes.resize(blockSize_);
  }
  filling_.used = 0;
}

void WriteBehindOutput::writeAll() {
  // Made before the lock is taken, so that filling is not held up. At depth 3 these and the first
  // block make four, enough for three waiting and one being written.
  std::vector<Block> ready(depth_);
  for (Block& block : ready) {
    block.bytes.resize(blockSize_);
    std::memset(block.bytes.data(), 0, blockSize_);
  }
  std::unique_lock<std::mutex> lock(mutex_);
  for (Block& block : ready) spare_.push_back(std::move(block));
  for (;;) {
    Block block;
    if (!waiting_.empty()) {
      block = std::move(waiting_.front());
      waiting_.pop_front();
      changed_.notify_all();
    } else if (filling_.used > 0 && !lent_ &&
               (finishing_ || flushing_ || std::chrono::steady_clock::now() - fillingSince_ >= linger_)) {
      // Nothing full waits: what is being filled has waited long enough.
      block = std::move(filling_);
      filling_ = Block{};
      takeSpare();
    } else if (finishing_) {
      return;
    } else {
      if (filling_.used > 0 && !lent_) {
        changed_.wait_until(lock, fillingSince_ + linger_);
      } else {
        // No timeout here: the linger may run out while room is lent, and a timed wait would then
        // return at once, over and over.
        writerWaitsForLend_ = filling_.used > 0;
        changed_.wait(lock);
        writerWaitsForLend_ = false;
      }
      continue;
    }
    writing_ = true;
    lock.unlock();
    const bool written = next_.Write(block.bytes.data(), block.used) == block.used;
    lock.lock();
    writing_ = false;
    if (!written) {
      failed_ = true;
      waiting_.clear();
      // The bytes stay allocated, so a caller still filling lent room writes to valid memory until
      // its Commit returns 0.
      filling_.used = 0;
      changed_.notify_all();
      return;
    }
    block.used = 0;
    spare_.push_back(std::move(block));
    if (flushing_) changed_.notify_all();
  }
}

bool WriteBehindOutput::Flush() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!writer_.joinable()) return !failed_;
  endLend();  // room lent and never committed is given up
  flushing_ = true;
  changed_.notify_all();
  // A block being written is in neither waiting_ nor filling_, hence writing_.
  changed_.wait(lock, [&] { return failed_ || (waiting_.empty() && filling_.used == 0 && !writing_); });
  flushing_ = false;
  return !failed_;
}

bool WriteBehindOutput::Finish() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!writer_.joinable()) return !failed_;
    // With room still lent, the writer would pass over the block being filled and return, losing
    // its text.
    endLend();
    finishing_ = true;
    changed_.notify_all();
  }
  writer_.join();
  return !failed_;
}

}  // namespace quorvel
