// Helpers for driving a chain in tests: the same input fed whole, one byte per
// call, or in random cuts must give the same bytes.
#ifndef QUORVEL_FILTERS_FILTER_TESTUTIL_H_
#define QUORVEL_FILTERS_FILTER_TESTUTIL_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "filters/filter.h"

namespace quorvel::testing {

/// Runs one file through the chain as the job does (Reset, attach a sink,
/// Process the pieces, Flush, detach), cutting `input` at `cuts` (offsets).
std::string RunPieces(TFilter* head, std::string_view input, const std::vector<size_t>& cuts);

/// The whole input in one Process call.
std::string RunWhole(TFilter* head, std::string_view input);
/// One byte per Process call.
std::string RunBytewise(TFilter* head, std::string_view input);
/// Random cuts drawn from `seed`.
std::string RunRandomCuts(TFilter* head, std::string_view input, uint32_t seed);

/// A string from a list of byte values, for fixtures with control bytes.
std::string Bytes(std::initializer_list<int> values);

}  // namespace quorvel::testing

#endif  // QUORVEL_FILTERS_FILTER_TESTUTIL_H_
