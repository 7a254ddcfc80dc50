// Errors as values: `Status` is success or a failure with a code and a
// message, `Result<T>` a value or the Status of why there is none. Every
// layer of the core reports through these two.
#ifndef QUORVEL_PLATFORM_STATUS_H_
#define QUORVEL_PLATFORM_STATUS_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quorvel {

/// Success, or a failure with a code (an errno, or one of our own below 0)
/// and an optional message that names the file and the reason.
class Status {
 public:
  /// Codes of our own; negative, so that they never meet an errno.
  static constexpr int kUnknown = -1;    // a failure without a known cause
  static constexpr int kInvalid = -2;    // malformed input: a key path, a value name, hive text
  static constexpr int kNotFound = -3;   // a registry value that does not exist
  static constexpr int kWrongType = -4;  // a registry value of another type

  Status() = default;
  static Status Ok() { return Status(); }
  static Status FromErrno(int code) { return Status(code == 0 ? kUnknown : code, nullptr); }
  /// A failure described by `message`; `code` 0 is taken as kUnknown.
  static Status Error(int code, std::string message);

  bool ok() const { return code_ == 0; }
  /// The errno or own code of the failure; 0 when ok.
  int code() const { return code_; }
  /// The message given, else the system's text for the code, e.g.
  /// "Permission denied".
  std::string message() const;
  /// The same failure with `what` and ": " before its message, e.g.
  /// "cannot read /a/registry.reg: Permission denied". Ok stays Ok.
  Status withContext(std::string_view what) const;

 private:
  Status(int code, std::shared_ptr<const std::string> message) : code_(code), message_(std::move(message)) {}
  int code_ = 0;
  std::shared_ptr<const std::string> message_;  // null when none was given; shared by copies
};

/// A value of type T, or the Status of why there is none.
template <class T>
class Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT: implicit by design
  /// A failure; an Ok status is taken as kUnknown, so that a Result without
  /// a value is never ok.
  Result(Status status)  // NOLINT: implicit by design
      : status_(status.ok() ? Status::FromErrno(0) : std::move(status)) {}

  bool ok() const { return value_.has_value(); }
  const T& value() const { return *value_; }
  T& value() { return *value_; }
  /// Ok when there is a value.
  const Status& status() const { return status_; }

 private:
  std::optional<T> value_;
  Status status_;
};

}  // namespace quorvel

#endif  // QUORVEL_PLATFORM_STATUS_H_
