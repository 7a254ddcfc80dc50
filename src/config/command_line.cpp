#include "config/command_line.h"

#include <cstdint>
#include <limits>
#include <optional>

#include "config/settings_schema.h"
#include "filters/charset_conversion.h"

namespace quorvel {

std::string cutOptionText(std::string_view text) {
  if (text.size() <= kMaxOptionText) return std::string(text);
  // Back over the continuation bytes (10xxxxxx) of a UTF-8 character that
  // the cut would split, to the byte that begins it. Text that is not UTF-8
  // there is cut at the limit.
  size_t cut = kMaxOptionText;
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  size_t lead = cut;
  while (lead > 0 && cut - lead < 3 && (byte(lead) & 0xC0) == 0x80) --lead;
  if (lead < cut && (byte(lead) & 0xC0) == 0xC0) {
    const size_t length = byte(lead) >= 0xF0 ? 4 : byte(lead) >= 0xE0 ? 3 : 2;
    if (lead + length > cut) cut = lead;
  }
  return std::string(text.substr(0, cut));
}
namespace {

// The 1-based position of `letter` in `letters`, 0 when it is not there.
int32_t positionIn(std::string_view letters, char letter) {
  size_t at = letters.find(letter);
  return at == std::string_view::npos ? 0 : static_cast<int32_t>(at + 1);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The value of a run of digits: its first ten digits read as a decimal
// number; one beyond the 32-bit range reads as the largest 32-bit value.
int32_t readDigits(std::string_view digits) {
  uint64_t number = 0;
  for (char c : digits.substr(0, 10)) number = number * 10 + static_cast<uint64_t>(c - '0');
  constexpr auto kLargest = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
  return static_cast<int32_t>(number > kLargest ? kLargest : number);
}

class Argument {
 public:
  Argument(const std::string& typed, CommandLineTarget& target)
      : typed_(typed), upper_(upperCaseLetters(typed)), target_(target), s_(target.settings()) {}

  void apply() {
    if (prefix("A")) return setText(s_.replaceString);
    if (prefix("B")) {
      s_.skipBinary = SkipBinary::Skip;  // whatever follows is ignored
      return changed();
    }
    if (prefix("C")) return choose(s_.caseConvert, "ULTSI");
    if (prefix("D")) {
      s_.drawing = true;
      return changed();
    }
    if (exact("E")) return target_.setExitWhenDone();
    if (prefix("F=")) return target_.processFile(text(3));
    if (exact("G")) return startJob();
    if (prefix("H")) return choose(s_.representation, "AE");
    if (prefix("I")) return switchOption(s_.recursion);
    if (prefix("K")) return switchOption(s_.caseMatch);
    if (prefix("LF")) return lineEnds();
    if (prefix("P")) return choose(s_.OEM, "AO");
    if (prefix("Q")) return setText(s_.linePrefix);
    if (prefix("R")) return removal();
    if (prefix("S")) {
      setText(s_.searchString);
      // Giving a search text asks for search and replace: switch it on.
      if (!s_.searchString.empty() && !s_.searchEnable) {
        s_.searchEnable = true;
        changed();
      }
      return;
    }
    if (prefix("T")) return switchOption(s_.testMode);
    // "-X" alone stays an entry, as it was before the letter had a meaning.
    if (prefix("X") && upper_.size() > 2) return characterSets();
    target_.testThenAdd(typed_);
  }

 private:
  bool prefix(std::string_view name) const {
    return upper_.size() > name.size() && upper_[0] == kOptionPrefix && upper_.compare(1, name.size(), name) == 0;
  }
  bool exact(std::string_view name) const { return upper_.size() == name.size() + 1 && prefix(name); }

  // The typed argument from position `start`, at most 255 bytes.
  std::string text(size_t start) const {
    return start >= typed_.size() ? std::string() : cutOptionText(std::string_view(typed_).substr(start));
  }
  // The option's third character, upper-cased, when there is one.
  std::optional<char> third() const {
    if (upper_.size() < 3) return std::nullopt;
    return upper_[2];
  }

  void changed() { target_.settingsChanged(); }

  void setText(std::string& field) {
    field = text(2);
    changed();
  }

  // A radio group with "No change" first: the letter's place in `letters`,
  // which lists the letters of the choices after it.
  template <class Choice>
  void choose(Choice& field, std::string_view letters) {
    std::optional<char> letter = third();
    if (!letter) return;
    field = static_cast<Choice>(positionIn(letters, *letter));
    changed();
  }

  // "+" on, "-" off, anything else (or nothing) toggles.
  void switchOption(bool& field) {
    std::optional<char> sign = third();
    if (sign == '+') {
      field = true;
    } else if (sign == '-') {
      field = false;
    } else {
      field = !field;
    }
    changed();
  }

  void removal() {
    std::optional<char> letter = third();
    if (!letter) return;
    switch (*letter) {
      case 'A': s_.removeANSI = true; break;
      case 'B': s_.removeBinary = true; break;
      case 'C': s_.applyCR = true; break;
      case 'E': s_.removeEOLblanks = true; break;
      case 'F': s_.backspaces = Backspaces::Fix; break;
      case 'H': s_.removeHTML = true; break;
      case 'K': s_.backspaces = Backspaces::Remove; break;
      case 'L': s_.removeBlankLines = true; break;
      case 'O': s_.removeBad = true; break;
      case 'S': s_.removeSOLblanks = true; break;
      case 'T': s_.removeTerminal = true; break;
      default: return;
    }
    changed();
  }

  // -X<from>[:<to>] sets both (no target: back in the source's set), -X:<to>
  // the target alone, -X- converts none, -XB<K|R|A> keeps, removes or adds a
  // byte order mark. A set that ICU does not know changes nothing.
  void characterSets() {
    const std::string_view upper = std::string_view(upper_).substr(2);
    if (upper.size() == 2 && upper[0] == 'B') {
      switch (upper[1]) {
        case 'K': s_.bom.clear(); break;
        case 'R': s_.bom = "remove"; break;
        case 'A': s_.bom = "add"; break;
        default: return;
      }
      return changed();
    }
    if (upper == "-") {
      s_.fromCharset.clear();
      s_.toCharset.clear();
      return changed();
    }
    const std::string sets = text(2);
    const size_t colon = sets.find(':');
    std::string from = sets.substr(0, colon);
    const std::string to = colon == std::string::npos ? std::string() : sets.substr(colon + 1);
    if (upperCaseLetters(from) == "AUTO") from = "auto";
    if (!from.empty() && from != "auto" && !CharsetConversion::knows(from)) return;
    if (!to.empty() && !CharsetConversion::knows(to)) return;
    if (!from.empty()) s_.fromCharset = from;
    s_.toCharset = to;
    changed();
  }

  // Input kind, digits after F, output kind, each consumed in turn.
  void lineEnds() {
    std::string_view rest = std::string_view(upper_).substr(3);
    if (rest.empty()) return;
    // A letter that is none of the choices leaves no choice (-1).
    s_.convertFrom = static_cast<ConvertFrom>(positionIn("UMDAF", rest.front()) - 1);
    rest.remove_prefix(1);
    if (s_.convertFrom == ConvertFrom::FixedLength && !rest.empty()) {
      size_t run = 0;
      while (run < rest.size() && isDigit(rest[run])) ++run;
      // An empty run (as in -LFFD) leaves the length as it was.
      if (run > 0) s_.fixedLength = limitToRange(readDigits(rest.substr(0, run)), kFixedLengthMin, kFixedLengthMax);
      rest.remove_prefix(run);
    }
    if (!rest.empty()) s_.convertTo = static_cast<ConvertTo>(positionIn("UMDN", rest.front()) - 1);
    // Giving line ends asks for end-of-line conversion: switch it on.
    s_.enableEOL = true;
    changed();
  }

  void startJob() {
    if (!target_.startJob()) target_.statusBarText(kNoFiltersText);
    target_.clearFileList();
  }

  const std::string& typed_;
  const std::string upper_;
  CommandLineTarget& target_;
  ConversionSettings& s_;
};

}  // namespace

std::string upperCaseLetters(std::string_view argument) {
  std::string upper(argument);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

bool isUninstallArgument(std::string_view argument) {
  return upperCaseLetters(argument) == std::string(1, kOptionPrefix) + "UNINSTALL";
}

void applyArgument(const std::string& argument, CommandLineTarget& target) { Argument(argument, target).apply(); }

void processCommandLine(const std::vector<std::string>& arguments, CommandLineTarget& target) {
  for (const std::string& argument : arguments) applyArgument(argument, target);
}

}  // namespace quorvel
