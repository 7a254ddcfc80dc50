// The kernels of the blank-removing line filters, 32 bytes at a time on
// AVX2: which blanks go is worked out for a whole chunk from its masks of
// blanks and line ends, by carries through an addition.
#ifndef QUORVEL_FILTERS_BLANK_CHUNKS_H_
#define QUORVEL_FILTERS_BLANK_CHUNKS_H_

#include <cstddef>
#include <cstdint>

#include "filters/byte_finder.h"

namespace quorvel {

#if defined(QUORVEL_X86_SCANS)
namespace blank_chunks_detail {
constexpr char kTab = 9;
constexpr char kLf = 10;
constexpr char kCr = 13;
}  // namespace blank_chunks_detail

// The bytes that removing blanks at the start of lines keeps, 32 at a time.
// A blank goes when only blanks stand between it and the line's start: the
// runs of blanks that begin at a line's start are those an addition seeded
// there clears, and a run that reaches the chunk's end carries on into the
// next one.
struct KeptByRemoveBlanksFromSOL {
  uint64_t atLineStart;  // 1 when the next chunk begins at a line's start (or in its blanks)
  __attribute__((target("avx2"))) static uint32_t mask(__m256i v, char c) {
    return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(c))));
  }
  __attribute__((target("avx2"))) uint32_t operator()(__m256i v) {
    const uint64_t blanks = mask(v, ' ') | mask(v, blank_chunks_detail::kTab);
    const uint32_t ends = mask(v, blank_chunks_detail::kCr) | mask(v, blank_chunks_detail::kLf);
    const uint64_t seeds = ((uint64_t{ends} << 1 | atLineStart) & blanks) & 0xFFFFFFFFu;
    const uint64_t sum = blanks + seeds;
    const auto dropped = static_cast<uint32_t>(blanks & ~sum);
    atLineStart = (sum >> 32 & 1) | ends >> 31;
    return ~dropped;
  }
};

/// Removes the blanks before line ends from in[0, size), 32 bytes at a time
/// while 33 are left (a chunk looks at the byte after it), writing at `out`,
/// which moves on; returns how far it got. A run of blanks at a chunk's end
/// that goes on into the next is left for the next chunk; a chunk of blanks
/// only ends the loop.
__attribute__((target("avx2"))) size_t trimBlanksInChunks(const char* in, size_t size, char*& out);
#endif

}  // namespace quorvel

#endif  // QUORVEL_FILTERS_BLANK_CHUNKS_H_
