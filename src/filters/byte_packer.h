// Packing the bytes to keep of a block without branching on them, for the
// filters that only delete bytes: on AVX2, 32 bytes at a time, from a mask
// of the bytes to keep, by shuffles.
#ifndef QUORVEL_FILTERS_BYTE_PACKER_H_
#define QUORVEL_FILTERS_BYTE_PACKER_H_

#include <array>
#include <cstddef>
#include <cstdint>

#include "filters/byte_finder.h"

namespace quorvel {

#if defined(QUORVEL_X86_SCANS)
namespace byte_packer_detail {

// For each 8-bit mask of bytes to keep: the indices of those bytes, in
// order, one a byte of a little-endian word; and how many there are.
struct KeptBytes {
  std::array<uint64_t, 256> indices{};
  std::array<uint8_t, 256> count{};
};
constexpr KeptBytes makeKeptBytes() {
  KeptBytes kept;
  for (unsigned m = 0; m < 256; ++m) {
    unsigned n = 0;
    for (unsigned b = 0; b < 8; ++b) {
      if ((m >> b & 1) != 0) kept.indices[m] |= static_cast<uint64_t>(b) << (8 * n++);
    }
    kept.count[m] = static_cast<uint8_t>(n);
  }
  return kept;
}
inline constexpr KeptBytes kKeptBytes = makeKeptBytes();

}  // namespace byte_packer_detail

/// Writes the bytes of `x` whose bits are set in the low 16 bits of `keep`
/// at `out`, in order, and returns the end of them; 16 bytes are stored.
__attribute__((target("avx2"))) inline char* putKept(__m128i x, uint32_t keep, char* out) {
  using byte_packer_detail::kKeptBytes;
  const unsigned low = keep & 0xFF;
  const unsigned high = keep >> 8 & 0xFF;
  const __m128i order = _mm_set_epi64x(static_cast<int64_t>(kKeptBytes.indices[high] + 0x0808080808080808u),
                                       static_cast<int64_t>(kKeptBytes.indices[low]));
  const __m128i packed = _mm_shuffle_epi8(x, order);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), packed);
  out += kKeptBytes.count[low];
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_unpackhi_epi64(packed, packed));
  return out + kKeptBytes.count[high];
}

/// The same for the 32 bytes of `x` and all 32 bits of `keep`; 32 bytes
/// are stored.
__attribute__((target("avx2"))) inline char* putKept(__m256i x, uint32_t keep, char* out) {
  out = putKept(_mm256_castsi256_si128(x), keep & 0xFFFF, out);
  return putKept(_mm256_extracti128_si256(x, 1), keep >> 16, out);
}

/// Copies the bytes of in[0, size) that `keeps` marks to `out`, 32 bytes at
/// a time, and returns how many bytes of the input it took (a multiple of
/// 32); `out` moves to the end of what it wrote, and the caller takes the
/// rest. `keeps(chunk)` gives the mask of the 32 loaded bytes to keep (an
/// object whose call operator is compiled for AVX2; it sees the chunks in
/// order and may carry a state from one to the next). Needs AVX2; `out`
/// needs room for `size` bytes.
template <class Keeps>
__attribute__((target("avx2"))) size_t packKept(const char* in, size_t size, char*& out, Keeps&& keeps) {
  char* w = out;
  size_t pos = 0;
  for (; pos + 32 <= size; pos += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + pos));
    w = putKept(v, keeps(v), w);
  }
  out = w;
  return pos;
}
#endif

}  // namespace quorvel

#endif  // QUORVEL_FILTERS_BYTE_PACKER_H_
