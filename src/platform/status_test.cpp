/*
 * Checks that a failure keeps its code while context is added to its message, and that a Result
 * without a value is never ok. The system texts expected are the English ones that strerror_r
 * gives in the C locale.
 */
#include "platform/status.h"

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(Status, MessageIsTheGivenTextElseTheSystemText) {
  EXPECT_TRUE(Status::Ok().ok());
  EXPECT_EQ(Status::Ok().code(), 0);
  EXPECT_EQ(Status::FromErrno(EACCES).message(), "Permission denied");
  EXPECT_EQ(Status::FromErrno(0).code(), Status::kUnknown);  // a failure, even without a code
  EXPECT_FALSE(Status::FromErrno(0).ok());
  // The 0 was stored as kUnknown, -1, so message() answers from its branch for negative codes and
  // never asks strerror_r.
  EXPECT_EQ(Status::FromErrno(0).message(), "Unknown error");
  Status own = Status::Error(Status::kInvalid, "line 3: unknown value data");
  EXPECT_EQ(own.code(), Status::kInvalid);
  EXPECT_EQ(own.message(), "line 3: unknown value data");
  EXPECT_EQ(Status::Error(0, "x").code(), Status::kUnknown);
}

TEST(Status, ContextGoesBeforeTheMessageAndKeepsTheCode) {
  Status s = Status::FromErrno(ENOENT).withContext("cannot read /a/registry.reg");
  EXPECT_EQ(s.code(), ENOENT);
  EXPECT_EQ(s.message(), "cannot read /a/registry.reg: No such file or directory");
  // withContext returns a new Status built on message(), so the outermost context comes first and
  // `s` keeps its own text.
  EXPECT_EQ(s.withContext("outer").message(), "outer: cannot read /a/registry.reg: No such file or directory");
  EXPECT_TRUE(Status::Ok().withContext("unused").ok());
  Status copy = s;  // copies share the message and stay equal
  EXPECT_EQ(copy.message(), s.message());
}

TEST(Result, HoldsAValueOrTheStatusOfWhyNot) {
  Result<std::string> value = std::string("text");
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(value.value(), "text");
  EXPECT_TRUE(value.status().ok());

  Result<std::string> failed = Status::FromErrno(EIO);
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(failed.status().code(), EIO);
  // The Status constructor of Result turns Ok into kUnknown, so status() agrees with ok().
  Result<int> fromOk = Status::Ok();  // no value is never ok
  EXPECT_FALSE(fromOk.ok());
  EXPECT_FALSE(fromOk.status().ok());
}

}  // namespace
}  // namespace quorvel
