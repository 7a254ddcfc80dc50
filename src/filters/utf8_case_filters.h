// Case conversion of UTF-8 text by the Unicode rules (ICU, root locale:
// Turkish dotted and dotless i follow the common rules, i <-> I): upper case
// with full mappings (ß becomes SS), lower case with the Greek final sigma,
// title case by Unicode word boundaries, sentence case by Unicode sentence
// boundaries, and toggle case per character.
//
// Streaming: a filter converts the text up to a point where no rule looks
// across (a whole character for upper and toggle case, a character after a
// blank for lower and title case, after a line end for sentence case) and
// holds the rest back. A stretch with no such point is cut within kMaxHeld
// bytes, so that memory stays bounded: after a plain letter
// (plainLetterBefore), which is converted once more in front of the text
// after it and dropped from that output, so that a word, a final sigma or a
// sentence across the cut comes out as in the whole text; failing such a
// letter, at a character boundary. Either way the result does not depend on
// how the input is cut into blocks.
#ifndef QUORVEL_FILTERS_UTF8_CASE_FILTERS_H_
#define QUORVEL_FILTERS_UTF8_CASE_FILTERS_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "filters/encoding_switch.h"
#include "filters/filter.h"
#include "filters/text_encoding.h"

struct UCaseMap;

namespace quorvel {

enum class Utf8CaseMode { Upper, Lower, Title, Sentence, Toggle };

/// One of the five case conversions on UTF-8 text. Ill-formed bytes pass
/// unchanged.
class Utf8CaseFilter : public TFilter {
 public:
  Utf8CaseFilter(TFilter* next, Utf8CaseMode mode);
  ~Utf8CaseFilter() override;

  bool Process(std::string_view text) override;
  void Reset() override;
  bool Flush() override;
  size_t heldBytes() const override { return TFilter::heldBytes() + held_.capacity() + out_.capacity(); }

  /// Converts and hands on what is held back, without ending the file.
  bool Drain();

  /// The longest stretch held back while waiting for a point to cut at.
  static constexpr size_t kMaxHeld = 64 * 1024;

 private:
  // The length of the prefix of held_ that can be converted now; with
  // `end`, everything.
  size_t convertible(bool end, size_t* forced) const;
  bool isCutPoint(std::string_view text, size_t p) const;
  // Where to cut all[pos, limit) that has no cut point; *context is the
  // length of the letter before the cut that the text after it keeps.
  static size_t forcedCut(std::string_view all, size_t pos, size_t limit, size_t* context);
  // Appends `text` converted, less the converted `context` bytes it starts with.
  void convert(std::string_view text, size_t context);
  void convert(std::string_view text);  // appends to out_
  // Appends `text` converted by `run` (utf8_case_runs.h) where it can and
  // by ICU elsewhere: `stretch(stop)` gives the stretch around the
  // character that stopped a run.
  template <class Run, class Stretch>
  void convertRuns(std::string_view text, Run run, Stretch stretch);
  // `text` converted by ICU, in scratch_; `text` itself when ICU fails.
  std::string_view convertWithIcu(std::string_view text);
  void toggle(std::string_view text);

  Utf8CaseMode mode_;
  UCaseMap* map_ = nullptr;
  std::string held_;
  std::string out_;
  std::string scratch_;
  size_t scan_ = 0;     // held_ has no cut point in (0, scan_]
  size_t context_ = 0;  // held_ starts with the letter before a forced cut, already handed on
};

/// Picks the case conversion per file (encoding_switch.h): the UTF-8
/// filter when the text is UTF-8, else the 8-bit one. For upper, lower and
/// toggle case, whose 8-bit filters map ASCII as the UTF-8 one does, the
/// ASCII start goes on at once.
class EncodingCaseSwitch : public EncodingSwitch {
 public:
  /// Takes the 8-bit filter, built with null as its Next.
  EncodingCaseSwitch(TFilter* next, Utf8CaseMode mode, std::unique_ptr<TFilter> eight_bit);

 private:
  bool finishAsciiStart(TFilter& utf8, TFilter& eightBit) override;
};

}  // namespace quorvel

#endif  // QUORVEL_FILTERS_UTF8_CASE_FILTERS_H_
