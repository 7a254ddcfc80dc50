#include "platform/status.h"

#include <cstring>

namespace quorvel {

Status Status::Error(int code, std::string message) {
  return Status(code == 0 ? kUnknown : code, std::make_shared<const std::string>(std::move(message)));
}

std::string Status::message() const {
  if (message_) return *message_;
  if (code_ == 0) return "OK";
  if (code_ < 0) return "Unknown error";
  char buffer[256];
  // The GNU strerror_r returns the text, which may not be in `buffer`.
  return std::string(::strerror_r(code_, buffer, sizeof buffer));
}

Status Status::withContext(std::string_view what) const {
  if (ok()) return *this;
  std::string text(what);
  text += ": ";
  text += message();
  return Error(code_, std::move(text));
}

}  // namespace quorvel
