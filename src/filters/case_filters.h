// Case conversion: upper, lower and toggle case map each byte alone; title
// and sentence case carry whether they are inside a word or a sentence in the
// State of their StatefulFilter base, across Process calls and line ends.
//
// What a byte becomes is the single-byte case mapping of the locale's charset
// (platform/case_mapping.h); when words and sentences begin and end is decided
// by ASCII letters and punctuation alone. Every filter writes exactly one byte
// for each byte it reads.
#ifndef QUORVEL_FILTERS_CASE_FILTERS_H_
#define QUORVEL_FILTERS_CASE_FILTERS_H_

#include <array>
#include <cstdint>

#include "filters/filter.h"
#include "platform/case_mapping.h"

namespace quorvel {

/// Every byte upper-cased.
class TConvertToUpperCase : public TFilter {
 public:
  explicit TConvertToUpperCase(TFilter* next, const CaseMapping& mapping = LocaleCaseMapping());
  bool Process(std::string_view text) override;
  /// What each byte becomes, the same for every file of a job.
  const CaseMapping::Table& table() const { return table_; }

 private:
  CaseMapping::Table table_;
};

/// Every byte lower-cased.
class TConvertToLowerCase : public TFilter {
 public:
  explicit TConvertToLowerCase(TFilter* next, const CaseMapping& mapping = LocaleCaseMapping());
  bool Process(std::string_view text) override;
  /// What each byte becomes, the same for every file of a job.
  const CaseMapping::Table& table() const { return table_; }

 private:
  CaseMapping::Table table_;
};

/// A byte with an upper-case partner becomes it; any other byte becomes its
/// lower-case partner (itself when it has none).
class TConvertToToggleCase : public TFilter {
 public:
  explicit TConvertToToggleCase(TFilter* next, const CaseMapping& mapping = LocaleCaseMapping());
  bool Process(std::string_view text) override;
  /// What each byte becomes, the same for every file of a job.
  const CaseMapping::Table& table() const { return table_; }

 private:
  CaseMapping::Table table_;
};

/// The tables of a filter whose State is 0 or 1 and whose next state depends
/// only on the old state and the byte: next = (State & keep[c]) | set[c].
struct TwoStateCaseTables {
  std::array<uint8_t, 512> out;  // output byte at State * 256 + c
  CaseMapping::Table keep;       // 1 where c leaves State as it is
  CaseMapping::Table set;        // 1 where c makes State 1
  bool asciiUsual;               // below 80 (hex) only ASCII letters change
};

/// State 0, outside a word: an ASCII letter is upper-cased and starts a word,
/// anything else passes unchanged. State 1, inside a word: every byte is
/// lower-cased; anything but an ASCII letter, digit, "_" or "'" ends the word.
class TConvertToTitleCase : public StatefulFilter {
 public:
  explicit TConvertToTitleCase(TFilter* next, const CaseMapping& mapping = LocaleCaseMapping());
  bool Process(std::string_view text) override;

 private:
  TwoStateCaseTables tables_;
};

/// State 0, waiting for a sentence: every byte is upper-cased and an ASCII
/// letter begins the sentence. State 1, inside a sentence: every byte is
/// lower-cased and a full stop ends the sentence.
class TConvertToSentenceCase : public StatefulFilter {
 public:
  explicit TConvertToSentenceCase(TFilter* next, const CaseMapping& mapping = LocaleCaseMapping());
  bool Process(std::string_view text) override;

 private:
  TwoStateCaseTables tables_;
};

}  // namespace quorvel

#endif  // QUORVEL_FILTERS_CASE_FILTERS_H_
