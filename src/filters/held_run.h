// Held text of any length in bounded memory: a run of bytes that a filter
// keeps back until it knows what to do with it (the blanks at the end of a
// line, which may yet be followed by a word). Repeats are kept as counts;
// what still does not fit goes to a temporary file.
#ifndef QUORVEL_FILTERS_HELD_RUN_H_
#define QUORVEL_FILTERS_HELD_RUN_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

/// An append-only temporary file. Failures throw std::system_error, whose
/// message says what could not be done and why.
class SpillFile {
 public:
  virtual ~SpillFile() = default;
  virtual void Append(const char* data, size_t size) = 0;
  /// Reads `size` bytes at `offset`, all of which were appended before.
  virtual void ReadAt(uint64_t offset, char* data, size_t size) = 0;
};

/// Makes the temporary file of a held run when it is first needed; throws
/// std::system_error when it cannot.
using SpillFileFactory = std::function<std::unique_ptr<SpillFile>()>;

/// An anonymous temporary file (std::tmpfile), gone when closed.
std::unique_ptr<SpillFile> OpenTemporarySpillFile();

/// The held bytes, in order: those in the spill file, then a list of
/// (byte, count) runs in memory. When the list would grow past its bound it
/// is written out to the spill file and starts again, so a run of one byte
/// costs one entry however long it is, and any mix costs a bounded list.
class HeldRun {
 public:
  static constexpr size_t kMaxRuns = 4096;

  explicit HeldRun(SpillFileFactory spill = OpenTemporarySpillFile, size_t maxRuns = kMaxRuns);

  void append(std::string_view bytes);
  /// Forgets the held bytes and closes the spill file, if any.
  void clear();

  uint64_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  bool spilled() const { return spill_ != nullptr; }
  /// Memory in use: the run list as allocated.
  size_t heldBytes() const { return runs_.capacity() * sizeof(Run); }
  /// A smaller bound of the run list (at least 1), so that tests reach the
  /// spill file with short runs.
  void setMaxRuns(size_t runs) { maxRuns_ = runs < 1 ? 1 : runs; }

  /// Hands the held bytes out in order, in pieces of at most `capacity`
  /// bytes written at `buffer`: `emit(n)` for each, which returns false to
  /// stop. Leaves the bytes held; false when an emit did.
  bool release(char* buffer, size_t capacity, const std::function<bool(size_t)>& emit) const;

  /// Writes all the held bytes at `out`, which has room for size() of them.
  void copyTo(char* out) const;

  /// The held bytes as one string; for tests and small runs.
  std::string str() const;

  friend bool operator==(const HeldRun& held, std::string_view bytes) { return held.str() == bytes; }
  friend std::ostream& operator<<(std::ostream& os, const HeldRun& held) {
    return os << '"' << held.str() << '"';
  }

 private:
  struct Run {
    uint64_t count;
    char byte;
  };
  void spillRuns();
  /// release() for the runs in memory.
  bool expandRuns(char* buffer, size_t capacity, const std::function<bool(size_t)>& emit) const;

  SpillFileFactory makeSpill_;
  size_t maxRuns_;
  std::vector<Run> runs_;
  std::unique_ptr<SpillFile> spill_;
  uint64_t spilledBytes_ = 0;  // the first bytes, in the spill file
  uint64_t size_ = 0;
};

}  // namespace quorvel

#endif  // QUORVEL_FILTERS_HELD_RUN_H_
