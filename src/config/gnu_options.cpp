/*
 * Turns command-line arguments into a ConversionPlan or a usage error, and holds the help text.
 * One Parser walks the arguments from left to right: an option is looked up in kOptions, given its
 * value by longOption or shortOptions, and stored by apply, while other arguments become operands.
 * The first error ends the walk. Checks such as --from needing --to wait for finish, which runs
 * after the last argument, so those options may come in either order. convertsAnything then reads
 * the finished plan and tells whether it asks for a text conversion.
 */
#include "config/gnu_options.h"

#include <charconv>
#include <optional>
#include <string_view>
#include <utility>

namespace quorvel {
namespace {

// Shared by --suffix and --backup, so that both reject a bad suffix with the same words.
constexpr char kSuffixWanted[] = "a non-empty suffix without '/'";

// How an option takes its value.
enum class Arg { None, Required, Optional };

// One row of the option table. The long name is also the key by which apply picks its branch, so
// renaming a row means renaming it there too.
struct Option {
  std::string_view longName;
  char shortName;  // 0: none
  // Decides how the callers look for a value: Required may take the next argument, while Optional
  // sees a value only after '='.
  Arg arg;
};

// A new row also needs a branch in apply: that chain has no final else, so an option without one
// would be accepted and do nothing. Short letters must differ from each other, since findShort
// returns the first match.
constexpr Option kOptions[] = {
    {"to", 0, Arg::Required},
    {"from", 0, Arg::Required},
    {"remove-stray-eol", 0, Arg::None},
    {"case", 0, Arg::Required},
    {"ebcdic", 0, Arg::Required},
    {"to-ebcdic", 0, Arg::None},
    {"from-ebcdic", 0, Arg::None},
    {"codepage", 0, Arg::Required},
    {"drawing", 0, Arg::None},
    {"tabs", 0, Arg::Optional},
    {"strip-colour", 0, Arg::None},
    {"strip-color", 0, Arg::None},
    {"strip-binary", 0, Arg::None},
    {"strip-terminal", 0, Arg::None},
    {"apply-cr", 0, Arg::None},
    {"strip-trailing", 0, Arg::None},
    {"strip-leading", 0, Arg::None},
    {"strip-blank-lines", 0, Arg::None},
    {"strip-tags", 0, Arg::None},
    {"backspaces", 0, Arg::Required},
    {"from-charset", 0, Arg::Required},
    {"to-charset", 0, Arg::Required},
    {"bom", 0, Arg::Required},
    {"substitute", 0, Arg::Optional},
    {"replace", 0, Arg::Required},
    {"search", 's', Arg::Required},
    {"replace-with", 'R', Arg::Required},
    {"ignore-case", 0, Arg::None},
    {"match-case", 0, Arg::None},
    {"prefix", 0, Arg::Required},
    {"binary", 0, Arg::Required},
    {"recursive", 'r', Arg::None},
    {"no-skip-vcs", 0, Arg::None},
    {"keep-date", 0, Arg::None},
    {"jobs", 'j', Arg::Required},
    {"stdout", 'O', Arg::None},
    {"suffix", 0, Arg::Required},
    {"backup", 'b', Arg::Optional},
    {"files-from", 0, Arg::Required},
    {"null", '0', Arg::None},
    {"info", 'i', Arg::None},
    {"check", 0, Arg::None},
    {"diff", 0, Arg::None},
    {"quiet", 'q', Arg::None},
    {"verbose", 'v', Arg::None},
    {"help", 'h', Arg::None},
    {"version", 0, Arg::None},
};

// Names match in full, so an abbreviation such as --rec is unknown. The result points into the
// constant table and stays valid; null means there is no such option.
const Option* findLong(std::string_view name) {
  for (const Option& o : kOptions) {
    if (o.longName == name) return &o;
  }
  return nullptr;
}

const Option* findShort(char c) {
  for (const Option& o : kOptions) {
    if (o.shortName == c) return &o;
  }
  return nullptr;
}

// A whole decimal number within [low, high].
std::optional<int32_t> number(std::string_view text, int32_t low, int32_t high) {
  // std::from_chars takes no leading blanks and no plus sign, so " 4" and "+4" fail.
  int32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check rejects trailing text: "4x" parses as 4 but stops before the x. A number too
  // large for int32_t is reported through ec, so it fails here like one that is out of range.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < low || value > high) {
    return std::nullopt;
  }
  return value;
}

// Holds the state of one parse: the plan being filled, the first error, and what finish needs to
// know about options seen earlier. run moves the plan and the error out, so a Parser serves for a
// single run.
class Parser {
 public:
  GnuParse run(const std::vector<std::string>& args) {
    // The index is passed by reference to longOption and shortOptions, which advance it when they
    // take the next argument as a value. The loop then goes on behind that value.
    for (size_t i = 0; i < args.size() && ok(); ++i) {
      const std::string& a = args[i];
      // Must be tested before the "--" prefix below, or the bare "--" would be looked up as an
      // option with an empty name.
      if (a == "--") {
        // Runs the shared index to the end, so what follows becomes operands even if it looks like
        // an option.
        for (++i; i < args.size(); ++i) p_.operands.push_back(args[i]);
        break;
      }
      // Long options go first because they also begin with a single '-'. The size test in the next
      // branch lets a lone "-" through as an operand, and an empty argument ends up there as well.
      if (a.starts_with("--")) {
        longOption(a, args, i);
      } else if (a.size() > 1 && a[0] == '-') {
        shortOptions(a, args, i);
      } else {
        p_.operands.push_back(a);
      }
    }
    if (ok()) finish();
    // After an error the plan holds whatever was stored up to that point, so callers must look at
    // the error before using it.
    return GnuParse{std::move(p_), std::move(error_)};
  }

 private:
  bool ok() const { return error_.empty(); }
  // Keeps the first error, and later ones are dropped. The text must not be empty, because an
  // empty error_ means success. It returns nothing, which lets the void methods leave with "return
  // fail(...)".
  void fail(std::string text) {
    if (ok()) error_ = std::move(text);
  }

  void longOption(const std::string& a, const std::vector<std::string>& args, size_t& i) {
    const size_t eq = a.find('=');
    // For "--to=unix" the '=' is at 4, so the name is the 4 - 2 = 2 characters from position 2,
    // "to". Without '=' the name runs to the end.
    const std::string name = a.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
    const Option* o = findLong(name);
    if (o == nullptr) return fail("unknown option '--" + name + "'");
    const std::string shown = "--" + name;
    // Stays unset when no value was given, which apply tells apart from an empty one: "--tabs"
    // means the default width, while "--tabs=" is a bad value.
    std::optional<std::string> value;
    if (eq != std::string::npos) {
      if (o->arg == Arg::None) return fail("option '" + shown + "' takes no value");
      // Only the first '=' separates, so "--replace=a=b" passes on the value "a=b".
      value = a.substr(eq + 1);
    } else if (o->arg == Arg::Required) {
      if (i + 1 >= args.size()) return fail("option '" + shown + "' needs a value");
      // The next argument is taken whatever it looks like, even with a leading '-'. An Optional
      // option never gets here: in "--tabs 4" the 4 is left to become an operand.
      value = args[++i];
    }
    apply(*o, shown, value);
  }

  void shortOptions(const std::string& a, const std::vector<std::string>& args, size_t& i) {
    // Goes through the letters of one argument. "-rqO0" applies r, q, O and 0 in turn, and an
    // error from one letter stops the rest.
    for (size_t k = 1; k < a.size() && ok(); ++k) {
      const Option* o = findShort(a[k]);
      const std::string shown = std::string("-") + a[k];
      if (o == nullptr) {
        // "-b.bak": an optional value is taken only in the long form.
        const Option* before = k > 1 ? findShort(a[k - 1]) : nullptr;
        if (before != nullptr && before->arg == Arg::Optional) {
          return fail("unknown option '" + shown + "' in '" + a + "' (a value for '-" + a[k - 1] + "' is given as --" +
                      std::string(before->longName) + "=VALUE)");
        }
        return fail("unknown option '" + shown + "'");
      }
      // Optional counts as no value here, so the letters after it are read as further options.
      if (o->arg != Arg::Required) {
        apply(*o, shown, std::nullopt);
        continue;
      }
      // The rest of this argument, else the next one, is the value.
      if (k + 1 < a.size()) {
        apply(*o, shown, a.substr(k + 1));
      } else if (i + 1 < args.size()) {
        apply(*o, shown, args[++i]);
      } else {
        fail("option '" + shown + "' needs a value");
      }
      // The value used up the rest of this argument, so its characters must not be read as more
      // letters.
      return;
    }
  }

  void badValue(const std::string& shown, const std::string& value, std::string_view choices) {
    fail("invalid value '" + value + "' for '" + shown + "' (" + std::string(choices) + ")");
  }

  // Repeating the same report is accepted; asking for a second, different one is an error.
  void setReport(ReportMode mode, const std::string& shown) {
    if (p_.report != ReportMode::None && p_.report != mode) return fail("only one of --info, --check and --diff");
    p_.report = mode;
    (void)shown;
  }

  // InPlace stands for "nothing chosen yet", so the first choice passes. The same mode may be
  // given again, and its last suffix then counts.
  void setOutput(OutputMode mode, std::string suffix, const std::string& shown) {
    if (p_.output != OutputMode::InPlace && p_.output != mode) {
      return fail("'" + shown + "' cannot be combined with an earlier --stdout, --suffix or --backup");
    }
    p_.output = mode;
    p_.suffix = std::move(suffix);
  }

  // Stores one option in the plan. Short and long spellings meet here because the branch is chosen
  // by the long name, while shown keeps the spelling the user typed for the messages. Options are
  // stored as they come, so of two values for the same setting the later one wins, but search
  // pairs, list files and operands add up.
  void apply(const Option& o, const std::string& shown, const std::optional<std::string>& value) {
    ConversionSettings& s = p_.settings;
    const std::string_view n = o.longName;
    // A missing value and an empty one both become "" here. Branches for options with an optional
    // value must therefore look at value itself.
    const std::string v = value.value_or("");
    if (n == "to") {
      // Remembered apart from the settings, because finish derives enableEOL from it and tests
      // --from against it.
      lineEnds_ = true;
      if (v == "unix") s.convertTo = ConvertTo::Unix;
      else if (v == "dos") s.convertTo = ConvertTo::DOS;
      else if (v == "mac") s.convertTo = ConvertTo::Macintosh;
      else if (v == "none") s.convertTo = ConvertTo::None;
      else badValue(shown, v, "unix, dos, mac or none");
    } else if (n == "from") {
      fromGiven_ = true;
      if (v == "auto") s.convertFrom = ConvertFrom::AutoDetect;
      else if (v == "unix") s.convertFrom = ConvertFrom::Unix;
      else if (v == "dos") s.convertFrom = ConvertFrom::DOS;
      else if (v == "mac") s.convertFrom = ConvertFrom::Macintosh;
      else if (auto width = v.starts_with("fixed:") ? number(std::string_view(v).substr(6), 1, 99999) : std::nullopt) {
        s.convertFrom = ConvertFrom::FixedLength;
        s.fixedLength = *width;
      } else {
        badValue(shown, v, "auto, unix, dos, mac or fixed:N with N from 1 to 99999");
      }
    } else if (n == "remove-stray-eol") {
      s.removeBad = true;
    } else if (n == "case") {
      if (v == "upper") s.caseConvert = CaseConvert::Upper;
      else if (v == "lower") s.caseConvert = CaseConvert::Lower;
      else if (v == "title") s.caseConvert = CaseConvert::Title;
      else if (v == "sentence") s.caseConvert = CaseConvert::Sentence;
      else if (v == "toggle") s.caseConvert = CaseConvert::Toggle;
      else badValue(shown, v, "upper, lower, title, sentence or toggle");
    } else if (n == "ebcdic" || n == "to-ebcdic" || n == "from-ebcdic") {
      // Brings the three spellings down to one word. The error below can be reached from --ebcdic
      // alone, since the other two always give "to" or "from".
      const std::string way = n == "ebcdic" ? v : n == "to-ebcdic" ? "to" : "from";
      if (way == "to") s.representation = Representation::AsciiToEbcdic;
      else if (way == "from") s.representation = Representation::EbcdicToAscii;
      else badValue(shown, v, "to or from");
    } else if (n == "codepage") {
      if (v == "ansi-to-oem") s.OEM = OemConvert::AnsiToOem;
      else if (v == "oem-to-ansi") s.OEM = OemConvert::OemToAnsi;
      else badValue(shown, v, "ansi-to-oem or oem-to-ansi");
    } else if (n == "drawing") {
      s.drawing = true;
    } else if (n == "tabs") {
      s.tabsToSpaces = true;
      // Set again each time, so that a plain "--tabs" after "--tabs=4" goes back to 8 instead of
      // keeping 4.
      s.spacesPerTab = 8;
      if (value) {
        if (auto width = number(v, 1, 255)) s.spacesPerTab = *width;
        else badValue(shown, v, "a width from 1 to 255");
      }
    } else if (n == "strip-colour" || n == "strip-color") {
      s.removeANSI = true;
    } else if (n == "strip-binary") {
      s.removeBinary = true;
    } else if (n == "strip-terminal") {
      s.removeTerminal = true;
    } else if (n == "apply-cr") {
      s.applyCR = true;
    } else if (n == "strip-trailing") {
      s.removeEOLblanks = true;
    } else if (n == "strip-leading") {
      s.removeSOLblanks = true;
    } else if (n == "strip-blank-lines") {
      s.removeBlankLines = true;
    } else if (n == "strip-tags") {
      s.removeHTML = true;
    } else if (n == "backspaces") {
      if (v == "remove") s.backspaces = Backspaces::Remove;
      else if (v == "apply") s.backspaces = Backspaces::Fix;
      else badValue(shown, v, "remove or apply");
    } else if (n == "from-charset" || n == "to-charset") {
      // "auto" is let through for the input side alone; "--to-charset=auto" must pass the name
      // lookup like any other value.
      if (!(n == "from-charset" && v == "auto") && !CharsetConversion::knows(v)) return badValue(shown, v, "a character set such as UTF-8, UTF-16LE, windows-1252 or CP437");
      // The member pointer picks the field to set. Calling charset() creates the options on first
      // use, which is also what makes the plan count as a conversion.
      charset().*(n == "from-charset" ? &CharsetConversionOptions::from : &CharsetConversionOptions::to) = v;
      // Marks that the target was named, so finish can refuse it together with auto whatever set
      // it names.
      if (n == "to-charset") charset().toNamed = true;
    } else if (n == "bom") {
      if (v == "keep") charset().bom = BomPolicy::Keep;
      else if (v == "remove") charset().bom = BomPolicy::Remove;
      else if (v == "add") charset().bom = BomPolicy::Add;
      else badValue(shown, v, "keep, remove or add");
    } else if (n == "substitute") {
      // Tests value and not v: a bare "--substitute" means fffd, while "--substitute=" is refused.
      if (!value || v == "fffd") charset().substitution = CharsetSubstitution::ReplacementCharacter;
      else if (v == "question") charset().substitution = CharsetSubstitution::QuestionMark;
      else badValue(shown, v, "fffd or question");
    } else if (n == "replace") {
      // Splits at the first '=': "a=b=c" replaces "a" by "b=c", and "a=" replaces "a" by nothing.
      // A text to find that itself holds '=' needs -s and -R.
      const size_t eq = v.find('=');
      if (eq == std::string::npos || eq == 0) return badValue(shown, v, "OLD=NEW with a non-empty OLD");
      // A pair may not begin while a -s still waits for its -R; otherwise it would be unclear
      // which place in the order the waiting pair has.
      if (pendingSearch_) return fail("-s '" + *pendingSearch_ + "' has no -R");
      p_.replacements.push_back({v.substr(0, eq), v.substr(eq + 1)});
    } else if (n == "search") {
      if (v.empty()) return badValue(shown, v, "a non-empty text");
      if (pendingSearch_) return fail("-s '" + *pendingSearch_ + "' has no -R");
      // Held back until -R completes the pair. Nothing enters replacements before that, so a
      // search without its replacement cannot end up in the plan.
      pendingSearch_ = v;
    } else if (n == "replace-with") {
      if (!pendingSearch_) return fail("'" + shown + "' follows no -s");
      p_.replacements.push_back({*pendingSearch_, v});
      // Cleared so that a second -R in a row is an error and does not reuse the old search text.
      pendingSearch_.reset();
    } else if (n == "ignore-case") {
      // One setting for the whole run: it applies to pairs given before it as well, and the last
      // of --ignore-case and --match-case wins.
      s.caseMatch = false;
    } else if (n == "match-case") {
      s.caseMatch = true;
    } else if (n == "prefix") {
      s.linePrefix = v;
    } else if (n == "binary") {
      if (v == "skip") p_.convertBinary = false;
      else if (v == "convert") p_.convertBinary = true;
      else badValue(shown, v, "skip or convert");
    } else if (n == "recursive") {
      p_.recursive = true;
    } else if (n == "no-skip-vcs") {
      p_.skipVcs = false;
    } else if (n == "keep-date") {
      p_.keepDate = true;
    } else if (n == "jobs") {
      // Zero is refused because the plan's own 0 stands for "not given".
      if (auto count = number(v, 1, 1024)) p_.jobs = *count;
      else badValue(shown, v, "a number of files from 1 to 1024");
    } else if (n == "stdout") {
      setOutput(OutputMode::Stdout, "", shown);
    } else if (n == "suffix") {
      // The name made ends the file's own name: it stays in the file's folder.
      if (v.empty() || v.find('/') != std::string::npos) return badValue(shown, v, kSuffixWanted);
      setOutput(OutputMode::Suffix, v, shown);
    } else if (n == "backup") {
      // Without a value the suffix is "~". An empty one, as in "--backup=", is an error, since the
      // kept original would have the same name as the file.
      if (value && (v.empty() || v.find('/') != std::string::npos)) return badValue(shown, v, kSuffixWanted);
      setOutput(OutputMode::Backup, value ? v : "~", shown);
    } else if (n == "files-from") {
      p_.filesFrom.push_back(v);
    } else if (n == "null") {
      p_.nulSeparated = true;
    } else if (n == "info") {
      setReport(ReportMode::Info, shown);
    } else if (n == "check") {
      setReport(ReportMode::Check, shown);
    } else if (n == "diff") {
      setReport(ReportMode::Diff, shown);
    } else if (n == "quiet") {
      p_.verbosity = Verbosity::Quiet;
    } else if (n == "verbose") {
      p_.verbosity = Verbosity::Verbose;
    } else if (n == "help") {
      p_.help = true;
    } else if (n == "version") {
      p_.version = true;
    }
  }

  // Checks rules that span several options, once the whole command line has been read. The first
  // rule broken gives the error, and the order of the checks decides which one that is.
  void finish() {
    ConversionSettings& s = p_.settings;
    if (pendingSearch_) return fail("-s '" + *pendingSearch_ + "' has no -R");
    // What a line end is on input matters only when line ends are written, so --from alone is an
    // error and not silently ignored.
    if (fromGiven_ && !lineEnds_) return fail("--from needs --to");
    s.enableEOL = lineEnds_;
    // Needs a definite kind of line end. The starting value AutoDetect and fixed:N name none, so
    // both are refused, as is a missing --to.
    if (s.removeBad && !(lineEnds_ && (s.convertFrom == ConvertFrom::Unix || s.convertFrom == ConvertFrom::DOS ||
                                       s.convertFrom == ConvertFrom::Macintosh))) {
      return fail("--remove-stray-eol needs --from=unix, dos or mac");
    }
    if (p_.report != ReportMode::None && p_.output != OutputMode::InPlace) {
      return fail("--info, --check and --diff change nothing; they take no --stdout, --suffix or --backup");
    }
    // With auto, each file is written back in the set it was found in.
    if (const auto& c = p_.charset;
        c && c->from == "auto" &&
        (c->toNamed || c->bom != BomPolicy::Keep || c->substitution != CharsetSubstitution::None)) {
      return fail(
          "--from-charset=auto writes each file back as it was found; it takes no --to-charset, --bom or "
          "--substitute");
    }
  }

  // Overrides the window's start values, some of which would otherwise change what a command does:
  // ConversionSettings starts with convertTo as DOS and caseMatch off. A new setting that starts
  // switched on needs a line here too. The widths keep their start values, 80 and 8, until an
  // option sets them.
  ConversionPlan p_ = [] {
    ConversionPlan plan;
    // Nothing is on until asked for; the job options of the stored
    // settings play no part.
    plan.settings.enableEOL = false;
    plan.settings.convertFrom = ConvertFrom::AutoDetect;
    plan.settings.convertTo = ConvertTo::NoChoice;
    plan.settings.caseMatch = true;
    plan.settings.recursion = false;
    plan.settings.testMode = false;
    plan.settings.retainDate = false;
    return plan;
  }();
  // Creates the character-set options the first time one of them is given. Calling it just to read
  // would switch the conversion on, which is why finish looks at p_.charset directly.
  CharsetConversionOptions& charset() {
    if (!p_.charset) p_.charset.emplace();
    return *p_.charset;
  }

  std::string error_;
  bool lineEnds_ = false;
  bool fromGiven_ = false;
  std::optional<std::string> pendingSearch_;
};

}  // namespace

// Must name each setting that makes a filter, or a run that asks for that conversion alone would
// count as doing nothing. removeBad is left out because finish accepts it only with line ends on,
// and caseMatch and the widths change nothing by themselves. A charset counts even from UTF-8 to
// UTF-8, since it may still add or drop a byte order mark.
bool ConversionPlan::convertsAnything() const {
  const ConversionSettings& s = settings;
  return s.enableEOL || s.caseConvert != CaseConvert::NoChange || s.representation != Representation::NoChange ||
         s.OEM != OemConvert::NoChange || s.drawing || s.tabsToSpaces || s.removeBinary || s.removeANSI ||
         s.removeTerminal || s.applyCR ||
         s.removeEOLblanks || s.removeSOLblanks || s.removeBlankLines || s.removeHTML ||
         s.backspaces != Backspaces::NoChange || !replacements.empty() || !s.linePrefix.empty() || charset.has_value();
}

// A fresh Parser for each call, so no state passes from one command line to the next.
GnuParse parseGnuOptions(const std::vector<std::string>& args) { return Parser().run(args); }

// The names, ranges and defaults in this text are written out by hand and not taken from kOptions
// or apply, so a change there must be repeated here. The literal ends at the first closing
// parenthesis followed by a double quote, so the text must not hold that pair.
std::string gnuUsageText() {
  return R"(Usage: quorvel-cli [OPTION]... [FILE]...
       quorvel-cli --settings [WINDOW-OPTION]...
Convert text files: line ends, case, character sets, tabs, removals, search
and replace. Each FILE is converted in place; a file whose text does not
change is left alone. With no FILE, or when FILE is -, standard input is
converted to standard output. Nothing is read from or stored in the window's
settings, so a command means the same every time.

Line ends:
      --to=unix|dos|mac|none  write LF, CR LF, CR or no line ends
      --from=auto|unix|dos|mac|fixed:N
                          what a line end is on input (default auto: every
                          line end as it comes; fixed:N cuts lines of N bytes)
      --remove-stray-eol  with --from=unix, dos or mac: drop the CR and LF
                          bytes that are not line ends of that kind
Characters:
      --case=upper|lower|title|sentence|toggle
      --to-ebcdic, --from-ebcdic  (also --ebcdic=to|from)
      --codepage=ansi-to-oem|oem-to-ansi  Windows-1252 and code page 437
      --drawing           line-drawing characters to + - |
      --tabs[=WIDTH]      tabs to spaces, tab stops every WIDTH (default 8)
                          columns: in UTF-8 text as the characters show (a
                          wide one two, an accent none), else a byte each
Character sets (UTF-8, UTF-16LE, UTF-16BE, windows-1252, ISO-8859-1,
ISO-8859-15, CP437, CP850 and any other set ICU knows by name):
      --from-charset=SET  the files are in SET (default UTF-8); the other
                          conversions see them as UTF-8. With auto, a file
                          with a UTF-16 byte order mark is converted for them
                          and written back as UTF-16; others pass as they are
                          (no --to-charset, --bom or --substitute with auto)
      --to-charset=SET    write SET (default UTF-8)
      --bom=keep|remove|add  byte order mark: as the input had it (default),
                          never, or always (in UTF-8 and UTF-16 only)
      --substitute[=fffd|question]  invalid input and characters SET lacks
                          become U+FFFD (the default) or '?'; without this
                          such a file fails and is left as it was
Removals:
      --strip-colour, --strip-color  ANSI colour codes
      --strip-binary      control and other binary characters
      --strip-terminal    every terminal control sequence: colours, cursor and
                          line clearing, window titles, links, charset changes
      --apply-cr          text after a lone CR replaces its line, as a terminal
                          shows a progress bar (CR LF stays a line end)
      --strip-trailing    blanks at line ends
      --strip-leading     blanks at line starts
      --strip-blank-lines
      --strip-tags        HTML and XML tags
      --backspaces=remove|apply  drop backspaces, or apply them
Search and replace (several pairs apply in the order given):
      --replace=OLD=NEW   replace OLD (which holds no '=') with NEW
  -s, --search=OLD -R, --replace-with=NEW  the same for any text
      --match-case        OLD matches with its case only (the default)
      --ignore-case       OLD matches in any case: of every letter in UTF-8
                          text (one letter for one: ß is not SS), of a to z
                          in other text
      --prefix=TEXT       put TEXT at the start of every line
Conversions apply in a fixed order, whatever their order on the command line:
character set to UTF-8, EBCDIC to ASCII, terminal sequences, lone CRs applied,
line ends, backspaces, prefix, tags, drawing, colour codes, binary, leading
blanks, trailing blanks, blank lines, search and replace, tabs, case, code
page, ASCII to EBCDIC, UTF-8 to character set.

Files:
  -r, --recursive         convert every file under a FOLDER argument
      --no-skip-vcs       also enter .git .hg .svn .bzr _darcs CVS folders
      --files-from=LIST   also convert the files named in LIST, one a line
                          (LF or CR LF); - reads the list from standard input
  -0, --null              entries of LIST end in NUL (find -print0,
                          git ls-files -z), and so do the names --check lists
      --binary=skip|convert  binary files are skipped (the default) or
                          converted
      --keep-date         a replaced file keeps its modification time
  -j, --jobs=N            convert N files at a time (default: one per core,
                          two when saving into btrfs); messages and reports
                          keep the order of the files
A FILE that does not exist and holds * or ? is a wildcard (with -r, also in
every subfolder); list entries are always literal. Write -- before names
that begin with -. Standard input is converted whatever it holds.

Output:
  -O, --stdout            write the results to standard output
      --suffix=SUFFIX     write each result to FILE + SUFFIX (e.g. .qRv)
  -b, --backup[=SUFFIX]   keep the original as FILE~ (or FILE + SUFFIX)
Reports (nothing is changed; standard input is named -):
  -i, --info              one line per file: CRLF, LF and CR counts, the BOM,
                          text or binary, and whether the conversion would
                          change it (change, unchanged, skipped), then the name
      --check             list the files that would change; exit 1 if any
      --diff              show what would change as a unified diff
Messages (on standard error, each starting with "quorvel-cli: "):
  -q, --quiet             errors only
  -v, --verbose           one line per file: converted, unchanged, skipped,
                          failed
  -h, --help              this text
      --version

Exit status: 0 all done, 1 a file failed or was not found (or --check found
changes), 2 usage error, 130 interrupted (Ctrl-C), 143 terminated.

Examples:
  quorvel-cli --to=unix -r src            DOS to Unix line ends over a tree
  quorvel-cli --strip-colour < build.log > clean.log
  quorvel-cli --check --strip-trailing -r .   fail CI when blanks are left
  git ls-files -z | quorvel-cli -0 --files-from=- --tabs=4
)";
}

}  // namespace quorvel
