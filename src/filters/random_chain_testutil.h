// Random filter chains for the block-independence property test and the
// chain fuzz target: every filter class, chains in the order in which the
// chain assembly builds them, random arguments, and inputs dense in the bytes
// the filters react to. Header-only, so that the fuzz target (which links only
// the core library) can use it too.
#ifndef QUORVEL_FILTERS_RANDOM_CHAIN_TESTUTIL_H_
#define QUORVEL_FILTERS_RANDOM_CHAIN_TESTUTIL_H_

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "filters/case_filters.h"
#include "filters/charset_conversion.h"
#include "filters/charset_filters.h"
#include "filters/eol_filters.h"
#include "filters/filter.h"
#include "filters/line_filters.h"
#include "filters/markup_filters.h"
#include "filters/search_replace.h"
#include "filters/terminal_filters.h"
#include "filters/utf8_case_filters.h"
#include "filters/utf8_folded_search.h"
#include "filters/utf8_tab_expansion.h"
#include "platform/case_mapping.h"

namespace quorvel::testing {

/// Where the random decisions come from.
class ChoiceSource {
 public:
  virtual ~ChoiceSource() = default;
  /// A number from 0 to bound - 1; bound is 1 to 256.
  virtual uint32_t below(uint32_t bound) = 0;
  bool coin() { return below(2) == 1; }
};

/// Decisions from a seeded generator.
class RandomChoices : public ChoiceSource {
 public:
  explicit RandomChoices(uint32_t seed) : rng_(seed) {}
  uint32_t below(uint32_t bound) override { return static_cast<uint32_t>(rng_() % bound); }

 private:
  std::mt19937 rng_;
};

/// Decisions read from the front of a byte string (a fuzzer's input); zeros
/// once it runs out.
class ByteChoices : public ChoiceSource {
 public:
  ByteChoices(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint32_t below(uint32_t bound) override {
    if (pos_ >= size_) return 0;
    return data_[pos_++] % bound;
  }
  size_t consumed() const { return pos_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

/// The steps of the chain assembly in creation order (tail first); a file's
/// bytes meet them in the reverse order.
enum Step : int {
  kAsciiToEbcdic,
  kCodePage,     // ANSI to OEM, OEM to ANSI
  kCase,         // upper, lower, title, sentence, toggle: 8-bit, UTF-8, switched per file
  kTabs,
  kSearch,
  kBlankLines,
  kEolBlanks,
  kSolBlanks,
  kBinary,
  kAnsiColour,
  kCarriageReturns,
  kTerminal,
  kDrawing,
  kTags,
  kPrefix,
  kBackspaces,   // remove, fix
  kLineEnds,     // Unix, Macintosh, DOS, automatic, fixed length
  kEbcdicToAscii,
  kCharset,      // a character-set conversion, with substitution
  kStepCount
};

/// How many filter classes a step chooses from.
inline int classCount(Step step) {
  switch (step) {
    case kCodePage: return 2;
    case kCase: return 15;
    case kTabs:
      return 3;  // by bytes, UTF-8 columns, switched per file
    case kSearch:
      return 3;  // by bytes, case folded in UTF-8, switched per file
    case kBackspaces: return 2;
    case kLineEnds: return 5;
    case kCharset: return 4;
    default: return 1;
  }
}

/// The bytes the filters react to, and a few that they map: the alphabet of
/// adversarial inputs, search texts and prefixes.
inline const std::string& adversarialAlphabet() {
  static const std::string alphabet("\r\n\x1b[m;1<>\b\t  abAB.'_9\xe9\xc9\xc4\x9a\xff\0", 27);
  return alphabet;
}

inline std::string shortText(ChoiceSource& c, size_t min_length, size_t max_length) {
  const std::string& alphabet = adversarialAlphabet();
  size_t length = min_length + c.below(static_cast<uint32_t>(max_length - min_length + 1));
  std::string s;
  for (size_t i = 0; i < length; ++i) {
    s.push_back(alphabet[c.below(static_cast<uint32_t>(alphabet.size()))]);
  }
  return s;
}

/// An input of about `length` bytes: mostly the adversarial alphabet, with
/// whole colour sequences, tags, line ends, long lines and any byte at all.
inline std::string adversarialText(ChoiceSource& c, size_t length) {
  static const char* const kPieces[] = {"\x1b[1;31m", "\x1b[0m", "\x1b[2J", "<b>", "</b>",
                                        "\r\n", "\r\r\n", "\n\n", "ab\b\b", "  \t ",
                                        "aab", "Cat. dog", "\xc9\xcd\xbb", "\x1b]0;t\x07",
                                        "\x1b]8;;u\x1b\\", "\x1b(B", "\x1b[?25l", "10%\r",
                                        // UTF-8 that case mapping reacts to: ß, dž, final sigma,
                                        // dotted I, a combining accent, an emoji, Cyrillic
                                        "stra\xc3\x9f" "e", "\xc7\x85", "\xce\xa3 ", "o\xcf\x83.", "\xc4\xb0",
                                        "e\xcc\x81", "\xf0\x9f\x98\x80", "\xd0\x9f\xd1\x80\xd0\xb8"};
  const std::string& alphabet = adversarialAlphabet();
  std::string s;
  while (s.size() < length) {
    uint32_t r = c.below(16);
    if (r < 10) {
      s.push_back(alphabet[c.below(static_cast<uint32_t>(alphabet.size()))]);
    } else if (r < 13) {
      s += kPieces[c.below(static_cast<uint32_t>(std::size(kPieces)))];
    } else if (r < 14) {
      s.append(40 + c.below(120), static_cast<char>('a' + c.below(3)));  // past held-text bounds
    } else {
      s.push_back(static_cast<char>(c.below(256)));
    }
  }
  return s;
}

inline const CaseMapping& randomCaseMapping(ChoiceSource& c) {
  static const CaseMapping ascii;
  static const CaseMapping latin1 = CaseMapping::ForCharset("ISO-8859-1");
  static const CaseMapping windows1252 = CaseMapping::ForCharset("WINDOWS-1252");
  switch (c.below(3)) {
    case 0: return ascii;
    case 1: return latin1;
    default: return windows1252;
  }
}

/// Adds the filter `which` (below classCount(step)) of `step` to the front of
/// `chain`, with arguments drawn from `c`; appends what it added to
/// `description`.
inline void addFilter(FilterChain& chain, Step step, int which, ChoiceSource& c,
                      std::string* description) {
  std::string d;
  switch (step) {
    case kAsciiToEbcdic:
      chain.Add<TASCIItoEBCDIC>();
      d = "ASCIItoEBCDIC";
      break;
    case kCodePage:
      if (which == 0) {
        chain.Add<TANSItoOEM>();
        d = "ANSItoOEM";
      } else {
        chain.Add<TOEMtoANSI>();
        d = "OEMtoANSI";
      }
      break;
    case kCase: {
      const CaseMapping& m = randomCaseMapping(c);
      static const char* const kNames[] = {"Upper", "Lower", "Title", "Sentence", "Toggle"};
      const int mode = which % 5;
      auto eightBit = [&](TFilter* next) -> std::unique_ptr<TFilter> {
        switch (mode) {
          case 0: return std::make_unique<TConvertToUpperCase>(next, m);
          case 1: return std::make_unique<TConvertToLowerCase>(next, m);
          case 2: return std::make_unique<TConvertToTitleCase>(next, m);
          case 3: return std::make_unique<TConvertToSentenceCase>(next, m);
          default: return std::make_unique<TConvertToToggleCase>(next, m);
        }
      };
      const auto utf8Mode = static_cast<Utf8CaseMode>(mode);
      if (which < 5) {
        switch (mode) {
          case 0: chain.Add<TConvertToUpperCase>(m); break;
          case 1: chain.Add<TConvertToLowerCase>(m); break;
          case 2: chain.Add<TConvertToTitleCase>(m); break;
          case 3: chain.Add<TConvertToSentenceCase>(m); break;
          default: chain.Add<TConvertToToggleCase>(m); break;
        }
        d = std::string(kNames[mode]) + "Case(" + m.charset() + ")";
      } else if (which < 10) {
        chain.Add<Utf8CaseFilter>(utf8Mode);
        d = std::string("Utf8") + kNames[mode] + "Case";
      } else {
        chain.Add<EncodingCaseSwitch>(utf8Mode, eightBit(nullptr));
        d = std::string("Switched") + kNames[mode] + "Case(" + m.charset() + ")";
      }
      break;
    }
    case kTabs: {
      int32_t width = c.coin() ? static_cast<int32_t>(1 + c.below(9))
                               : static_cast<int32_t>(1 + c.below(255));
      static const char* const kKinds[] = {"TabsToSpaces", "Utf8TabsToSpaces", "TabsSwitch"};
      if (which == 0) {
        chain.Add<TTabsToSpaces>(width);
      } else if (which == 1) {
        chain.Add<Utf8TabsToSpaces>(width);
      } else {
        chain.Add<TabsSwitch>(width);
      }
      d = std::string(kKinds[which]) + "(" + std::to_string(width) + ")";
      break;
    }
    case kSearch: {
      std::string search = shortText(c, 1, 5);
      std::string replace = shortText(c, 0, 4);
      if (which == 0) {
        bool match_case = c.coin();
        chain.Add<TSearchAndReplace>(search, replace, match_case);
        d = "SearchAndReplace(\"" + search + "\", \"" + replace + "\", " + (match_case ? "true" : "false") + ")";
      } else if (which == 1) {
        chain.Add<Utf8FoldedSearch>(search, replace);
        d = "Utf8FoldedSearch(\"" + search + "\", \"" + replace + "\")";
      } else {
        chain.Add<FoldedSearchSwitch>(search, replace);
        d = "FoldedSearchSwitch(\"" + search + "\", \"" + replace + "\")";
      }
      break;
    }
    case kBlankLines:
      chain.Add<TRemoveBlankLines>();
      d = "RemoveBlankLines";
      break;
    case kEolBlanks:
      chain.Add<TRemoveBlanksFromEOL>();
      d = "RemoveBlanksFromEOL";
      break;
    case kSolBlanks:
      chain.Add<TRemoveBlanksFromSOL>();
      d = "RemoveBlanksFromSOL";
      break;
    case kBinary:
      chain.Add<TRemoveBinary>();
      d = "RemoveBinary";
      break;
    case kAnsiColour:
      chain.Add<TRemoveANSIcolour>();
      d = "RemoveANSIcolour";
      break;
    case kCarriageReturns:
      chain.Add<ApplyCarriageReturns>();
      d = "ApplyCarriageReturns";
      break;
    case kTerminal:
      chain.Add<RemoveTerminalSequences>();
      d = "RemoveTerminalSequences";
      break;
    case kDrawing:
      chain.Add<TTranslateDrawing>();
      d = "TranslateDrawing";
      break;
    case kTags:
      chain.Add<TRemoveHTML>();
      d = "RemoveHTML";
      break;
    case kPrefix: {
      std::string prefix = shortText(c, 1, 3);
      chain.Add<TAddQuotesToSOL>(prefix);
      d = "AddQuotesToSOL(\"" + prefix + "\")";
      break;
    }
    case kBackspaces:
      if (which == 0) {
        chain.Add<TRemoveBackspaces>();
        d = "RemoveBackspaces";
      } else {
        chain.Add<TFixBackspaces>();
        d = "FixBackspaces";
      }
      break;
    case kLineEnds: {
      static const char* const kEols[] = {"\n", "\r", "\r\n", ""};
      static const char* const kEolNames[] = {"LF", "CR", "CRLF", "none"};
      uint32_t to = c.below(4);
      std::string eol = kEols[to];
      bool remove_bad = c.coin();
      std::string args = std::string(kEolNames[to]) + (remove_bad ? ", removeBad" : "");
      switch (which) {
        case 0:
          chain.Add<TFromUnixConversion>(eol, remove_bad);
          d = "FromUnix(" + args + ")";
          break;
        case 1:
          chain.Add<TFromMacConversion>(eol, remove_bad);
          d = "FromMac(" + args + ")";
          break;
        case 2:
          chain.Add<TFromDOSConversion>(eol, remove_bad);
          d = "FromDOS(" + args + ")";
          break;
        case 3:
          chain.Add<TAutoConversion>(eol);
          d = std::string("Auto(") + kEolNames[to] + ")";
          break;
        default: {
          // Lengths below 1 are allowed too: a line end before every byte.
          int32_t length = static_cast<int32_t>(c.below(12)) - 1;
          chain.Add<TFromFixedLineLengthConversion>(eol, length);
          d = std::string("FixedLength(") + kEolNames[to] + ", " + std::to_string(length) + ")";
          break;
        }
      }
      break;
    }
    case kEbcdicToAscii:
      chain.Add<TEBCDICtoASCII>();
      d = "EBCDICtoASCII";
      break;
    case kCharset: {
      static const char* const kPairs[][2] = {
          {"windows-1252", "UTF-8"}, {"UTF-16LE", "UTF-8"}, {"UTF-8", "UTF-16BE"}, {"UTF-8", "ibm-437"}};
      const auto sub = c.coin() ? CharsetSubstitution::QuestionMark : CharsetSubstitution::ReplacementCharacter;
      const auto bom = static_cast<BomPolicy>(c.below(3));
      chain.Add<CharsetConversion>(CharsetConversionOptions{kPairs[which][0], kPairs[which][1], sub, bom});
      d = std::string("Charset(") + kPairs[which][0] + " -> " + kPairs[which][1] + ")";
      break;
    }
    case kStepCount:
      break;
  }
  if (description != nullptr) {
    // Built back to front: the newest filter is the head and reads first.
    *description = description->empty() ? d : d + " -> " + *description;
  }
}

/// A random chain in assembly order: each step in or out at random, with a
/// random class and random arguments. May add nothing.
inline void addRandomChain(FilterChain& chain, ChoiceSource& c, std::string* description) {
  const uint32_t density = 1 + c.below(4);  // a fifth to four fifths of the steps
  for (int s = 0; s < kStepCount; ++s) {
    if (c.below(5) >= density) continue;
    Step step = static_cast<Step>(s);
    addFilter(chain, step, static_cast<int>(c.below(static_cast<uint32_t>(classCount(step)))), c,
              description);
  }
}

/// Every step of the assembly as it was first built (terminal sequences and
/// carriage returns aside, so that benchmark figures stay comparable) with
/// its option on, with the arguments a user
/// might choose: DOS line ends out, automatic detection in, fixed
/// backspaces, the prefix "> ", search "the" for "a" without case match, tabs
/// of 8, title case, ANSI to OEM. With `both_ebcdic` all sixteen steps are
/// added, both directions of EBCDIC translation included (the assembly takes
/// one of them per job: fifteen filters at most).
inline void addFullChain(FilterChain& chain, const CaseMapping& mapping, bool both_ebcdic) {
  chain.Add<TASCIItoEBCDIC>();
  chain.Add<TANSItoOEM>();
  chain.Add<TConvertToTitleCase>(mapping);
  chain.Add<TTabsToSpaces>(8);
  chain.Add<TSearchAndReplace>("the", "a", false);
  chain.Add<TRemoveBlankLines>();
  chain.Add<TRemoveBlanksFromEOL>();
  chain.Add<TRemoveBlanksFromSOL>();
  chain.Add<TRemoveBinary>();
  chain.Add<TRemoveANSIcolour>();
  chain.Add<TTranslateDrawing>();
  chain.Add<TRemoveHTML>();
  chain.Add<TAddQuotesToSOL>("> ");
  chain.Add<TFixBackspaces>();
  chain.Add<TAutoConversion>("\r\n");
  if (both_ebcdic) chain.Add<TEBCDICtoASCII>();
}

}  // namespace quorvel::testing

#endif  // QUORVEL_FILTERS_RANDOM_CHAIN_TESTUTIL_H_
