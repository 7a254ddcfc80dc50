// The two 8-bit code pages of the OEM/ANSI conversion: ANSI is Windows-1252,
// OEM is IBM PC code page 437. Conversion is a byte-for-byte table lookup, so
// every byte is converted, NUL stays NUL and a text keeps its length.
#ifndef QUORVEL_PLATFORM_CODEPAGES_H_
#define QUORVEL_PLATFORM_CODEPAGES_H_

#include <array>
#include <cstddef>
#include <string_view>

namespace quorvel {

/// Indexed by a Windows-1252 byte, gives the code page 437 byte.
///
/// A character that both pages have maps to itself. The rest, which 437
/// lacks, become a look-alike: an accented capital or small letter its plain
/// ASCII letter (À Á Â Ã to A, ã to a, Š to S, Œ to O, Ÿ to Y, Ð to D, Ø to O,
/// ø to o), curly and low quotes the straight ASCII quote, the dashes and the
/// soft hyphen and macron "-", the dagger "+", the ellipsis ".", € "E", ™ "T",
/// © "c", ® "R", × "x", ¦ "|", ¹ "1", ³ "3", the bullet 437's bullet operator
/// F9. What has no look-alike (¤ § ¶ ¾ Þ þ and the five bytes that 1252 leaves
/// undefined: 81 8D 8F 90 9D) becomes "?". No byte above 7F becomes a control
/// character, CR or LF, so a conversion never changes the line structure.
extern const std::array<unsigned char, 256> AnsiToOem;

/// Indexed by a code page 437 byte, gives the Windows-1252 byte.
///
/// A character that both pages have maps to itself. The line- and
/// block-drawing characters become the ASCII look-alikes that drawing
/// translation uses ("|" "-" "+" for lines, corners and tees, "." "x" "X" for
/// the shades, "X" for the full block, "x" for the half blocks); Greek letters
/// their Latin counterpart (α a, Γ G, π p, Σ S, σ s, τ t, Φ F, Θ T, Ω O,
/// δ d, φ f, ε e); ∞ "8", ∩ "n", ≡ "=", ≥ ">", ≤ "<", ≈ "~", ⌠ "(", ⌡ ")",
/// √ "v", ⁿ "n", ₧ "P", ⌐ "¬", the bullet operator the 1252 bullet 95, the
/// black square "*".
extern const std::array<unsigned char, 256> OemToAnsi;

/// Stand-in of CharToOemA: writes `src.size()` bytes to `dst`.
void CharToOem(std::string_view src, char* dst);
/// Stand-in of OemToCharA: writes `src.size()` bytes to `dst`.
void OemToChar(std::string_view src, char* dst);

}  // namespace quorvel

#endif  // QUORVEL_PLATFORM_CODEPAGES_H_
