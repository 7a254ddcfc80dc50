// Which encoding a file's text is in, judged from its first bytes: a byte
// order mark, else whether the bytes are valid UTF-8, else the locale's
// 8-bit character set.
#ifndef QUORVEL_FILTERS_TEXT_ENCODING_H_
#define QUORVEL_FILTERS_TEXT_ENCODING_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvel {

enum class TextEncoding { Utf8, Utf8Bom, Utf16Le, Utf16Be, EightBit };

/// The byte order mark at the start of `start`: "UTF-8", "UTF-16LE",
/// "UTF-16BE", "UTF-32LE" (FF FE 00 00, which begins as UTF-16LE's does:
/// such a text is not UTF-16), "UTF-32BE", or empty for none.
std::string byteOrderMark(std::string_view start);

/// How many bytes of a file's start the judgement reads at most.
inline constexpr size_t kEncodingProbeBytes = 8192;

/// The encoding of a file that starts with `start`. `whole` says `start` is
/// the entire file; otherwise a character cut at the end of `start` does not
/// count against UTF-8. Pure ASCII is UTF-8.
TextEncoding DetectEncoding(std::string_view start, bool whole);

/// The length of the valid UTF-8 character starting at `p` (at most `n`
/// bytes available, n > 0), 0 when it is invalid, or -(bytes it needs) when
/// the bytes so far are a valid start that `n` cuts.
int Utf8CharLength(const uint8_t* p, size_t n);

/// The length of the ASCII prefix of `text`, read a word at a time.
size_t AsciiPrefix(std::string_view text);

/// The length of the longest prefix of `text` that is valid UTF-8 (shortest
/// forms, no surrogates, nothing above U+10FFFF).
size_t ValidUtf8Prefix(std::string_view text);

/// How many bytes at the end of `text` begin a UTF-8 character that the end
/// cuts (0 to 3); 0 when the last character is whole or the bytes are not
/// the start of a valid one.
size_t CutUtf8Tail(std::string_view text);

}  // namespace quorvel

#endif  // QUORVEL_FILTERS_TEXT_ENCODING_H_
