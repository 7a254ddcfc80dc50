// The pieces of the job's binary test that look at the bytes themselves.
#ifndef QUORVEL_JOB_BINARY_DETECTION_H_
#define QUORVEL_JOB_BINARY_DETECTION_H_

#include <string_view>

namespace quorvel {

/// True when `bytes` is valid UTF-8 (no overlong forms, surrogates or code
/// points past U+10FFFF), where a character cut off by the end of `bytes`
/// still counts: `bytes` may be the first part of a longer file.
bool isUtf8Prefix(std::string_view bytes);

}  // namespace quorvel

#endif  // QUORVEL_JOB_BINARY_DETECTION_H_
