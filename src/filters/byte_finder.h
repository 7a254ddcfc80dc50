// Finding the next of a few byte values in a block, 16 or 32 bytes at a time
// where the processor allows and eight bytes at a time elsewhere, for the
// block loops of the filters: the stretches between the bytes that a filter
// reacts to are copied or skipped without looking at each byte.
#ifndef QUORVEL_FILTERS_BYTE_FINDER_H_
#define QUORVEL_FILTERS_BYTE_FINDER_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define QUORVEL_X86_SCANS 1
#endif

namespace quorvel {

/// The ways a block can be scanned, slowest first. Portable runs everywhere;
/// the others only where scanPathAvailable says so.
enum class ScanPath { kPortable, kSse2, kAvx2 };

/// Whether this processor can take `path`.
inline bool scanPathAvailable(ScanPath path) {
#if defined(QUORVEL_X86_SCANS)
  if (path == ScanPath::kAvx2) {
    __builtin_cpu_init();  // also safe before static constructors have run
    return __builtin_cpu_supports("avx2");
  }
  return true;  // SSE2 is part of every x86-64 processor
#else
  return path == ScanPath::kPortable;
#endif
}

/// The fastest path of this processor, decided once per program.
inline ScanPath bestScanPath() {
  static const ScanPath best = scanPathAvailable(ScanPath::kAvx2)   ? ScanPath::kAvx2
                               : scanPathAvailable(ScanPath::kSse2) ? ScanPath::kSse2
                                                                    : ScanPath::kPortable;
  return best;
}

/// A scan path known at compile time, handed to the block loops.
template <ScanPath P>
struct OnPath {
  static constexpr ScanPath path = P;
};

namespace byte_finder_detail {
#if defined(QUORVEL_X86_SCANS)
// Compiled for AVX2 with every call of the body inlined into it (the scans
// included), so that a block loop pays no call and no dispatch per scan.
template <class Body>
__attribute__((target("avx2"), flatten)) size_t runOnAvx2(Body& body) {
  return body(OnPath<ScanPath::kAvx2>{});
}
#endif
}  // namespace byte_finder_detail

/// Runs `body(OnPath<P>{})` for the fastest path P of this processor and
/// returns what it returns. A body scans with the *On functions and path P.
template <class Body>
size_t withBestScanPath(Body&& body) {
  switch (bestScanPath()) {
#if defined(QUORVEL_X86_SCANS)
    case ScanPath::kAvx2: return byte_finder_detail::runOnAvx2(body);
    case ScanPath::kSse2: return body(OnPath<ScanPath::kSse2>{});
#endif
    default: return body(OnPath<ScanPath::kPortable>{});
  }
}

/// Search for the bytes `Bytes...`.
template <char... Bytes>
struct ByteSet {
  /// The index of the first byte of in[0, size) in the set, or size. Runs
  /// inline on the widest path that every processor of the build has; a loop
  /// that wants AVX2 runs in withBestScanPath and calls findOn.
  static size_t find(const char* in, size_t size) { return scan<false>(kInline, in, size, nullptr); }

  /// Like find, and copies the bytes before the one found to out[0, index).
  /// `out` needs room for `size` bytes; beyond the index it may be written.
  static size_t copyUntil(const char* in, size_t size, char* out) {
    return scan<true>(kInline, in, size, out);
  }

  /// find and copyUntil on a chosen path, which must be available.
  static size_t findOn(ScanPath path, const char* in, size_t size) {
    return scan<false>(path, in, size, nullptr);
  }
  static size_t copyUntilOn(ScanPath path, const char* in, size_t size, char* out) {
    return scan<true>(path, in, size, out);
  }

  static bool contains(char c) { return ((c == Bytes) || ...); }

  /// Copies the 32 bytes at `in` to `out` and returns the mask of those in
  /// the set (bit k for in[k]), on path P, which must be available.
  template <ScanPath P>
  static uint32_t copyChunk(const char* in, char* out) {
    return chunk<P, true>(in, out);
  }
  /// The mask alone.
  template <ScanPath P>
  static uint32_t chunkMask(const char* in) {
    return chunk<P, false>(in, nullptr);
  }

 private:
  template <ScanPath P, bool Copy>
  static uint32_t chunk(const char* in, char* out) {
#if defined(QUORVEL_X86_SCANS)
    if constexpr (P == ScanPath::kAvx2) {
      return chunkWide<Copy>(in, out);
    } else if constexpr (P == ScanPath::kSse2) {
      uint32_t mask = 0;
      for (int half = 0; half < 2; ++half) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * half));
        if constexpr (Copy) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * half), v);
        const __m128i hits = (_mm_cmpeq_epi8(v, _mm_set1_epi8(Bytes)) | ...);
        mask |= static_cast<uint32_t>(_mm_movemask_epi8(hits)) << (16 * half);
      }
      return mask;
    }
#endif
    if constexpr (Copy) std::memcpy(out, in, 32);
    uint32_t mask = 0;
    for (int k = 0; k < 32; ++k) mask |= static_cast<uint32_t>(contains(in[k])) << k;
    return mask;
  }

  static constexpr uint64_t kOnes = 0x0101010101010101u;
  static constexpr uint64_t kHighs = 0x8080808080808080u;
  // The lowest set bit of a word's hits marks its first byte in the set
  // exactly (higher bits may be false alarms); that needs little-endian.
  static constexpr bool kWordwise = std::endian::native == std::endian::little;
#if defined(QUORVEL_X86_SCANS)
  static constexpr ScanPath kInline = ScanPath::kSse2;
#else
  static constexpr ScanPath kInline = ScanPath::kPortable;
#endif

  template <bool Copy>
  static size_t scan(ScanPath path, const char* in, size_t size, char* out) {
    size_t i = 0;
#if defined(QUORVEL_X86_SCANS)
    if (path == ScanPath::kAvx2) {
      i = wide<Copy>(in, size, out);
      if (i < size && contains(in[i])) return i;
    }
    if (path != ScanPath::kPortable) {
      // Whatever the wide path left, or all of it: 16 bytes at a time.
      for (; i + 16 <= size; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        if constexpr (Copy) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), v);
        const __m128i hits = (_mm_cmpeq_epi8(v, _mm_set1_epi8(Bytes)) | ...);
        if (const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits))) {
          return i + static_cast<size_t>(std::countr_zero(mask));
        }
      }
    }
#else
    (void)path;
#endif
    if constexpr (kWordwise) {
      for (; i + 8 <= size; i += 8) {
        uint64_t word;
        std::memcpy(&word, in + i, 8);
        if constexpr (Copy) std::memcpy(out + i, &word, 8);
        if (uint64_t hits = hitsOf(word)) return i + static_cast<size_t>(std::countr_zero(hits)) / 8;
      }
    }
    for (; i < size && !contains(in[i]); ++i) {
      if constexpr (Copy) out[i] = in[i];
    }
    return i;
  }

#if defined(QUORVEL_X86_SCANS)
  template <bool Copy>
  __attribute__((target("avx2"))) static uint32_t chunkWide(const char* in, char* out) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
    if constexpr (Copy) _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), v);
    const __m256i hits = (_mm256_cmpeq_epi8(v, _mm256_set1_epi8(Bytes)) | ...);
    return static_cast<uint32_t>(_mm256_movemask_epi8(hits));
  }

  // 32 bytes at a time; returns the index of the first hit, or where fewer
  // than 32 bytes are left (the caller scans those).
  template <bool Copy>
  __attribute__((target("avx2"))) static size_t wide(const char* in, size_t size, char* out) {
    size_t i = 0;
    for (; i + 32 <= size; i += 32) {
      if (const uint32_t mask = chunkWide<Copy>(in + i, Copy ? out + i : nullptr)) {
        return i + static_cast<size_t>(std::countr_zero(mask));
      }
    }
    return i;
  }
#endif

  static uint64_t zeroBytes(uint64_t x) { return (x - kOnes) & ~x & kHighs; }
  static uint64_t hitsOf(uint64_t word) {
    return (zeroBytes(word ^ (kOnes * static_cast<unsigned char>(Bytes))) | ...);
  }
};

namespace byte_finder_detail {
#if defined(QUORVEL_X86_SCANS)
__attribute__((target("avx2"))) inline size_t findFoldedWide(const char* in, size_t size, char lower) {
  size_t i = 0;
  const __m256i bit = _mm256_set1_epi8(0x20);
  const __m256i want = _mm256_set1_epi8(lower);
  for (; i + 32 <= size; i += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    const __m256i hits = _mm256_cmpeq_epi8(_mm256_or_si256(v, bit), want);
    if (const unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(hits))) {
      return i + static_cast<size_t>(std::countr_zero(mask));
    }
  }
  return i;
}
#endif
}  // namespace byte_finder_detail

/// The index of the first byte of in[0, size) that is the ASCII letter
/// `lower` (a to z) in either case, or size.
inline size_t findEitherCase(ScanPath path, const char* in, size_t size, char lower) {
  size_t i = 0;
#if defined(QUORVEL_X86_SCANS)
  if (path == ScanPath::kAvx2) {
    i = byte_finder_detail::findFoldedWide(in, size, lower);
    if (i < size && static_cast<char>(in[i] | 0x20) == lower) return i;
  }
  if (path != ScanPath::kPortable) {
    const __m128i bit = _mm_set1_epi8(0x20);
    const __m128i want = _mm_set1_epi8(lower);
    for (; i + 16 <= size; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
      if (const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(v, bit), want)))) {
        return i + static_cast<size_t>(std::countr_zero(mask));
      }
    }
  }
#else
  (void)path;
#endif
  if constexpr (std::endian::native == std::endian::little) {
    constexpr uint64_t kOnes = 0x0101010101010101u;
    const uint64_t pattern = kOnes * static_cast<unsigned char>(lower);
    for (; i + 8 <= size; i += 8) {
      uint64_t word;
      std::memcpy(&word, in + i, 8);
      // A letter and its capital differ in bit 5 only.
      const uint64_t x = (word | (kOnes * 0x20)) ^ pattern;
      if (uint64_t hits = (x - kOnes) & ~x & (kOnes * 0x80)) {
        return i + static_cast<size_t>(std::countr_zero(hits)) / 8;
      }
    }
  }
  while (i < size && static_cast<char>(in[i] | 0x20) != lower) ++i;
  return i;
}

/// findEitherCase inline on the widest path that every processor of the
/// build has, as ByteSet::find.
inline size_t findEitherCase(const char* in, size_t size, char lower) {
#if defined(QUORVEL_X86_SCANS)
  return findEitherCase(ScanPath::kSse2, in, size, lower);
#else
  return findEitherCase(ScanPath::kPortable, in, size, lower);
#endif
}

}  // namespace quorvel

#endif  // QUORVEL_FILTERS_BYTE_FINDER_H_
