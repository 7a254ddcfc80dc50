// Tells whether a conversion gave back its input byte for byte, without a
// second reading of the file: the input is held from when it is read until
// the output has passed over it. A chain holds back little, so little is
// held; past a bound the output counts as changed (not known to be the same).
// The input may be told on one thread while the output comes on another (a
// chain run across threads).
#ifndef QUORVEL_JOB_SAME_TEXT_CHECK_H_
#define QUORVEL_JOB_SAME_TEXT_CHECK_H_

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

#include "filters/filter.h"

namespace quorvel {

class SameTextCheck : public OutputStream {
 public:
  static constexpr size_t kHoldLimit = 1 << 20;

  /// Everything written goes on to `next`.
  explicit SameTextCheck(OutputStream* next, size_t holdLimit = kHoldLimit) : next_(next), holdLimit_(holdLimit) {}

  /// The next bytes of the input, told before the chain is given them.
  void input(std::string_view bytes);
  size_t Write(const char* data, size_t size) override;
  /// At the end of the file: the output so far is the input so far.
  bool same() const {
    std::lock_guard lock(mu_);
    return same_ && held_.size() == matched_;
  }

 private:
  void giveUp();

  OutputStream* next_;
  size_t holdLimit_;
  mutable std::mutex mu_;
  std::string held_;    // input the output has not all passed over yet
  size_t matched_ = 0;  // bytes of held_ the output has passed over
  bool same_ = true;
};

}  // namespace quorvel

#endif  // QUORVEL_JOB_SAME_TEXT_CHECK_H_
