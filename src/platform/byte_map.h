// Byte-for-byte mapping through a 256-entry table, the inner loop of the code
// page, case and EBCDIC conversions.
#ifndef QUORVEL_PLATFORM_BYTE_MAP_H_
#define QUORVEL_PLATFORM_BYTE_MAP_H_

#include <array>
#include <cstddef>
#include <string_view>

namespace quorvel {

/// out[i] = table[in[i]] for i below `size`; `out` may equal `in`. Unrolled,
/// so that its speed does not hang on where the compiler places the loop.
inline void MapBytes(const unsigned char* table, const char* in, size_t size, char* out) {
  const auto* src = reinterpret_cast<const unsigned char*>(in);
  auto* dst = reinterpret_cast<unsigned char*>(out);
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    dst[i] = table[src[i]];
    dst[i + 1] = table[src[i + 1]];
    dst[i + 2] = table[src[i + 2]];
    dst[i + 3] = table[src[i + 3]];
    dst[i + 4] = table[src[i + 4]];
    dst[i + 5] = table[src[i + 5]];
    dst[i + 6] = table[src[i + 6]];
    dst[i + 7] = table[src[i + 7]];
  }
  for (; i < size; ++i) dst[i] = table[src[i]];
}

/// Maps every byte of `text` through `table` into out[0, text.size()).
inline void MapBytes(const std::array<unsigned char, 256>& table, std::string_view text,
                     char* out) {
  MapBytes(table.data(), text.data(), text.size(), out);
}

}  // namespace quorvel

#endif  // QUORVEL_PLATFORM_BYTE_MAP_H_
