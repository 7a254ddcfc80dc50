// An owned file descriptor: closed when its owner goes, moved but never
// copied, so that no path through the code can leak or close it twice.
#ifndef QUORVEL_PLATFORM_UNIQUE_FD_H_
#define QUORVEL_PLATFORM_UNIQUE_FD_H_

namespace quorvel {

class UniqueFd {
 public:
  UniqueFd() = default;
  /// Takes ownership of `fd`; a negative value holds nothing.
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  bool valid() const { return fd_ >= 0; }
  int get() const { return fd_; }
  /// Gives up ownership without closing.
  int release();
  /// Closes the descriptor held, if any; the errno of a failed close(2) is
  /// returned (EINTR counts as closed), 0 otherwise.
  int reset();

 private:
  int fd_ = -1;
};

}  // namespace quorvel

#endif  // QUORVEL_PLATFORM_UNIQUE_FD_H_
