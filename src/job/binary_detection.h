// The pieces of the job's binary test that look at the bytes themselves.
#ifndef QUORVEL_JOB_BINARY_DETECTION_H_
#define QUORVEL_JOB_BINARY_DETECTION_H_

#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

/// True when `bytes` is valid UTF-8 (no overlong forms, surrogates or code
/// points past U+10FFFF), where a character cut off by the end of `bytes`
/// still counts: `bytes` may be the first part of a longer file.
bool isUtf8Prefix(std::string_view bytes);

/// How the binary test reads the files of a run, by the set they are read in.
enum class BinaryTest {
  Guess,     // text of any 8-bit set or UTF-8: the share of high bytes counts
  NulBytes,  // a set the user named (KOI8-R, Shift_JIS): its text may be all high bytes, a NUL tells a binary file
  // UTF-16 or UTF-32 named, in the byte order named, or by the file's mark
  // (big-endian without one): NUL bytes are text; a unit that is NUL or no
  // character (a lone surrogate, past U+10FFFF) tells a binary file.
  Utf16Le,
  Utf16Be,
  Utf16,
  Utf32Le,
  Utf32Be,
  Utf32,
};

/// For a test of UTF-16 or UTF-32: whether the units of `start` (a mark
/// skipped) are text, no NUL unit and no unit that is no character (a unit
/// cut by the end of `start` does not count); nothing for the other tests.
std::optional<bool> isWideText(std::string_view start, BinaryTest test);

/// The test for files read in `charset` ("", "auto" and UTF-8: Guess).
BinaryTest binaryTestFor(const std::string& charset);

}  // namespace quorvel

#endif  // QUORVEL_JOB_BINARY_DETECTION_H_
