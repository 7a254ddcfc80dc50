#include "filters/blank_chunks.h"

#include <bit>

#include "filters/byte_packer.h"

namespace quorvel {

#if defined(QUORVEL_X86_SCANS)
namespace {

using blank_chunks_detail::kCr;
using blank_chunks_detail::kLf;
using blank_chunks_detail::kTab;

bool isBlank(char c) { return c == ' ' || c == kTab; }

uint32_t reverseBits(uint32_t x) {
  x = ((x >> 1) & 0x55555555u) | ((x & 0x55555555u) << 1);
  x = ((x >> 2) & 0x33333333u) | ((x & 0x33333333u) << 2);
  x = ((x >> 4) & 0x0F0F0F0Fu) | ((x & 0x0F0F0F0Fu) << 4);
  return __builtin_bswap32(x);
}

}  // namespace

// The blanks to drop are the runs that an LF or CR follows: with the bits in
// reverse order, the runs that begin after a line end, which an addition
// seeded there clears.
__attribute__((target("avx2"))) size_t trimBlanksInChunks(const char* in, size_t size, char*& out) {
  const auto mask = [](__m256i v, char c) __attribute__((target("avx2"))) {
    return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(c))));
  };
  char* w = out;
  size_t pos = 0;
  while (pos + 33 <= size) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + pos));
    const uint32_t blanks = mask(v, ' ') | mask(v, kTab);
    const uint32_t ends = mask(v, kCr) | mask(v, kLf);
    const char next = in[pos + 32];
    size_t decided = 32;
    if ((blanks >> 31) != 0 && isBlank(next)) {
      if (blanks == UINT32_MAX) break;
      decided = 32 - static_cast<size_t>(std::countl_zero(~blanks));  // up to the last non-blank
    }
    const uint64_t reversed = reverseBits(blanks);
    const uint64_t seeds = ((uint64_t{reverseBits(ends)} << 1) | (next == kCr || next == kLf ? 1 : 0)) & reversed;
    const auto dropped = reverseBits(static_cast<uint32_t>(reversed & ~(reversed + seeds)));
    const uint32_t decidedBits = decided == 32 ? UINT32_MAX : (uint32_t{1} << decided) - 1;
    w = putKept(v, ~dropped & decidedBits, w);
    pos += decided;
  }
  out = w;
  return pos;
}
#endif

}  // namespace quorvel
