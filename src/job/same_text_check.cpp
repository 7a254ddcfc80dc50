#include "job/same_text_check.h"

namespace quorvel {

void SameTextCheck::giveUp() {
  same_ = false;
  std::string().swap(held_);
  matched_ = 0;
}

void SameTextCheck::input(std::string_view bytes) {
  std::lock_guard lock(mu_);
  if (!same_) return;
  // What the output has passed over is dropped, once it is half the buffer.
  if (matched_ > 0 && matched_ * 2 >= held_.size()) {
    held_.erase(0, matched_);
    matched_ = 0;
  }
  if (held_.size() - matched_ + bytes.size() > holdLimit_) return giveUp();
  held_.append(bytes);
}

size_t SameTextCheck::Write(const char* data, size_t size) {
  {
    std::lock_guard lock(mu_);
    if (same_) {
      if (size > held_.size() - matched_ || held_.compare(matched_, size, data, size) != 0) {
        giveUp();
      } else {
        matched_ += size;
      }
    }
  }
  return next_->Write(data, size);
}

}  // namespace quorvel
