// Finding the next of a few byte values in a block, eight bytes at a time,
// for the block loops of the filters: the stretches between the bytes that a
// filter reacts to are copied or skipped without looking at each byte.
#ifndef QUORVEL_FILTERS_BYTE_FINDER_H_
#define QUORVEL_FILTERS_BYTE_FINDER_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quorvel {

/// Word-at-a-time search for the bytes `Bytes...`.
template <char... Bytes>
struct ByteSet {
  /// The index of the first byte of in[0, size) in the set, or size.
  static size_t find(const char* in, size_t size) {
    size_t i = 0;
    if constexpr (kWordwise) {
      for (; i + 8 <= size; i += 8) {
        uint64_t word;
        std::memcpy(&word, in + i, 8);
        if (uint64_t hits = hitsOf(word)) return i + static_cast<size_t>(std::countr_zero(hits)) / 8;
      }
    }
    while (i < size && !contains(in[i])) ++i;
    return i;
  }

  /// Like find, and copies the bytes before the one found to out[0, index).
  /// `out` needs room for `size` bytes; beyond the index it may be written.
  static size_t copyUntil(const char* in, size_t size, char* out) {
    size_t i = 0;
    if constexpr (kWordwise) {
      for (; i + 8 <= size; i += 8) {
        uint64_t word;
        std::memcpy(&word, in + i, 8);
        std::memcpy(out + i, &word, 8);
        if (uint64_t hits = hitsOf(word)) return i + static_cast<size_t>(std::countr_zero(hits)) / 8;
      }
    }
    for (; i < size && !contains(in[i]); ++i) out[i] = in[i];
    return i;
  }

  static bool contains(char c) { return ((c == Bytes) || ...); }

 private:
  static constexpr uint64_t kOnes = 0x0101010101010101u;
  static constexpr uint64_t kHighs = 0x8080808080808080u;
  // The lowest set bit of a word's hits marks its first byte in the set
  // exactly (higher bits may be false alarms); that needs little-endian.
  static constexpr bool kWordwise = std::endian::native == std::endian::little;

  static uint64_t zeroBytes(uint64_t x) { return (x - kOnes) & ~x & kHighs; }
  static uint64_t hitsOf(uint64_t word) {
    return (zeroBytes(word ^ (kOnes * static_cast<unsigned char>(Bytes))) | ...);
  }
};

}  // namespace quorvel

#endif  // QUORVEL_FILTERS_BYTE_FINDER_H_
