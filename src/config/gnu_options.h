// The console program's own command line: GNU-style options that describe
// one conversion run from scratch, without any stored settings. Parsing is
// pure: it looks at the arguments only, never at files.
//
// Short options may be bundled ("-rq"); a short option that takes a value
// takes the rest of its argument or the next one ("-sOLD", "-s OLD"). Long
// options take "--name=value" or "--name value"; an optional value
// (--tabs, --backup) only as "--name=value". "--" ends the options; "-" is
// an operand (standard input). Options and operands may be mixed.
#ifndef QUORVEL_CONFIG_GNU_OPTIONS_H_
#define QUORVEL_CONFIG_GNU_OPTIONS_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/chain_assembly.h"
#include "config/conversion_settings.h"

namespace quorvel {

/// Where converted files go.
enum class OutputMode {
  InPlace,  // replace the file (only when its text changes)
  Suffix,   // write name + suffix beside it
  Backup,   // keep the original as name + suffix, then replace it
  Stdout,   // write every result to standard output
};

/// The reports that change nothing.
enum class ReportMode { None, Info, Check, Diff };

enum class Verbosity { Quiet, Normal, Verbose };

/// One run of the stateless interface.
struct ConversionPlan {
  /// The conversions; the search fields stay unused (see `replacements`).
  ConversionSettings settings;
  /// Search and replace pairs, applied in this order.
  std::vector<SearchPair> replacements;
  /// Character-set conversion, when any of its options was given.
  std::optional<CharsetConversionOptions> charset;

  std::vector<std::string> operands;   // files, folders, wildcards; "-" is standard input
  std::vector<std::string> filesFrom;  // list files; "-" is standard input
  bool nulSeparated = false;           // list entries end in NUL, not in a line end
  bool recursive = false;
  bool skipVcs = true;                 // recursion leaves out version-control folders
  bool convertBinary = false;
  bool keepDate = false;
  int jobs = 0;                        // files converted at a time; 0: one per core
  OutputMode output = OutputMode::InPlace;
  std::string suffix;                  // of Suffix and Backup
  ReportMode report = ReportMode::None;
  Verbosity verbosity = Verbosity::Normal;
  bool help = false;
  bool version = false;

  /// Whether any conversion was asked for.
  bool convertsAnything() const;
};

/// The plan, or `error` (without the program's name): a usage error.
struct GnuParse {
  ConversionPlan plan;
  std::string error;
  bool ok() const { return error.empty(); }
};

GnuParse parseGnuOptions(const std::vector<std::string>& args);

/// The --help text of the stateless interface.
std::string gnuUsageText();

}  // namespace quorvel

#endif  // QUORVEL_CONFIG_GNU_OPTIONS_H_
