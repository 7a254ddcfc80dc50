// A fixed-size byte buffer that starts on a page boundary, for the blocks that
// go to and come from the file system: the kernel copies whole pages, and the
// filters' wide loads never straddle one at the start of a block.
#ifndef QUORVEL_PLATFORM_ALIGNED_BUFFER_H_
#define QUORVEL_PLATFORM_ALIGNED_BUFFER_H_

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>

namespace quorvel {

class AlignedBuffer {
 public:
  static constexpr size_t kAlignment = 4096;

  AlignedBuffer() = default;
  /// `size` bytes, not cleared.
  explicit AlignedBuffer(size_t size) { resize(size); }

  /// Makes room for `size` bytes; what the buffer held is lost.
  void resize(size_t size) {
    if (size == size_) return;
    const size_t rounded = (size + kAlignment - 1) / kAlignment * kAlignment;
    char* bytes = size == 0 ? nullptr : static_cast<char*>(std::aligned_alloc(kAlignment, rounded));
    if (size != 0 && bytes == nullptr) throw std::bad_alloc();
    bytes_.reset(bytes);
    size_ = size;
  }

  char* data() { return bytes_.get(); }
  const char* data() const { return bytes_.get(); }
  size_t size() const { return size_; }
  void swap(AlignedBuffer& other) noexcept {
    bytes_.swap(other.bytes_);
    std::swap(size_, other.size_);
  }

 private:
  struct Free {
    void operator()(char* p) const { std::free(p); }
  };
  std::unique_ptr<char, Free> bytes_;
  size_t size_ = 0;
};

}  // namespace quorvel

#endif  // QUORVEL_PLATFORM_ALIGNED_BUFFER_H_
