// The stretches of UTF-8 text that the case filters convert without ICU:
// ASCII, 16 bytes at a time where the processor allows, and the two-byte
// characters (U+0080 to U+07FF) whose case is one two-byte character that
// needs no context. Each run stops at the first character it cannot take;
// the filter hands the stretch around it to ICU. A run's output has the
// length of its input.
#ifndef QUORVEL_FILTERS_UTF8_CASE_RUNS_H_
#define QUORVEL_FILTERS_UTF8_CASE_RUNS_H_

#include <array>
#include <cstddef>
#include <cstdint>

namespace quorvel {

/// Per code point below U+0800: its upper or lower case when that is one
/// two-byte character in every context, as its two UTF-8 bytes (the first
/// in the low byte), else 0 (ASCII entries are 0 too).
using TwoByteCaseMap = std::array<uint16_t, 0x800>;

/// The full upper case (ß and the like, whose upper case is longer, are 0).
const TwoByteCaseMap& twoByteUpper();
/// The full lower case; capital sigma is 0, as its lower case depends on
/// whether it ends a word.
const TwoByteCaseMap& twoByteLower();

/// The code point of the two-byte character at in[0], of `size` bytes
/// left, or 0 when none starts there.
uint32_t twoByteAt(const char* in, size_t size);

/// Copies in[0, size) to out with ASCII letters in upper case (or lower)
/// and the two-byte characters mapped by `map`, up to the first other
/// character; returns where it stopped. out[0, size) may be written.
size_t mapCaseRun(const char* in, size_t size, char* out, const TwoByteCaseMap& map, bool upper);

/// Title case as ICU gives it by the Unicode word boundaries (the first
/// letter or digit of a word in title case, the rest of its letters in
/// lower case), for ASCII, two-byte letters and two-byte characters that
/// neither join words nor have a case; returns where it stopped at any other
/// character. in[0] starts a word (the text's start or after a blank, as ICU
/// sees it when handed the text from there). out[0, size) may be written.
size_t titleCaseRun(const char* in, size_t size, char* out);

/// The length of the letter that ends just before text[end] (1 or 2 bytes),
/// or 0 when none does: an ASCII letter, or a two-byte letter that
/// titleCaseRun takes, that case mapping does not skip and that the sentence
/// rules see as a letter. Such a letter screens the text on either side from
/// the other: no word or sentence boundary rule and no final sigma looks past
/// it, and a word or sentence that runs on across it has had its title-case
/// letter by then. Its upper, lower and title case are one character as long
/// as itself, whatever surrounds it.
size_t plainLetterBefore(const char* text, size_t end);

}  // namespace quorvel

#endif  // QUORVEL_FILTERS_UTF8_CASE_RUNS_H_
