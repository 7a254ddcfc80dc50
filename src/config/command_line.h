// The command line: options that change the conversion settings, list files
// and entries that fill the file list, "-G" that starts a job over the list
// and "-E" that makes the program end after its jobs. Each argument is
// applied, in order, to a target: the window's controls, or the console
// program's state, or a test's fake.
//
//   -Atext   replace text          -LF<in>[len]<out>  line ends: in U M D A F,
//   -B       skip binary files                         length after F, out U M D N
//   -C<x>    case U L T S I        -P<x>    code page A (to OEM) O (to ANSI)
//   -D       translate drawing     -Qtext   line prefix
//   -E       end after the jobs    -R<x>    remove: A B C E F H K L O S T
//   -F=file  read a list file      -Stext   search text
//   -G       start a job           -T[+|-]  test mode (toggle without sign)
//   -H<x>    A (to EBCDIC) E (to ASCII)     -I[+|-]  recurse into folders
//   -K[+|-]  case-sensitive search
//
// Option letters are matched without regard to case (only a-z are folded);
// text values keep their case and are cut to 255 characters. Any other
// argument, one that begins with '-' included, is a file-list entry as typed.
#ifndef QUORVEL_CONFIG_COMMAND_LINE_H_
#define QUORVEL_CONFIG_COMMAND_LINE_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "config/conversion_settings.h"

namespace quorvel {

/// What begins an option on this platform.
inline constexpr char kOptionPrefix = '-';
/// The longest text value an option takes, in bytes; the rest is dropped.
inline constexpr size_t kMaxOptionText = 255;
/// `text` cut to kMaxOptionText bytes, never inside a UTF-8 character.
std::string cutOptionText(std::string_view text);
/// Status text of a "-G" that finds no filter.
inline constexpr char kNoFiltersText[] = "Error - no filters specified";

/// What the command line works on.
class CommandLineTarget {
 public:
  virtual ~CommandLineTarget() = default;
  /// The options that arguments change.
  virtual ConversionSettings& settings() = 0;
  /// Called after each option that changed settings().
  virtual void settingsChanged() {}
  /// Reads a list file into the file list, reporting in the status line
  /// (processListFile below does it through testThenAdd and statusBarText).
  virtual void processFile(const std::string& listFileName) = 0;
  /// Appends one entry to the file list unchanged.
  virtual void testThenAdd(const std::string& entry) = 0;
  /// Builds a chain from settings() and starts a job over a copy of the file
  /// list; false when no option yields a filter (nothing starts).
  virtual bool startJob() = 0;
  /// Empties the file list (after every "-G"), then updates its buttons.
  virtual void clearFileList() = 0;
  virtual void setExitWhenDone() = 0;
  virtual void statusBarText(const std::string& text) = 0;
};

/// The argument with the letters a to z upper-cased and nothing else changed.
std::string upperCaseLetters(std::string_view argument);

/// True for the argument that asks for the uninstall question ("-uninstall"
/// in any mix of letter cases); only the first argument of a start asks it.
bool isUninstallArgument(std::string_view argument);

/// Applies one argument.
void applyArgument(const std::string& argument, CommandLineTarget& target);

/// Applies every argument (the program's name left out), left to right.
void processCommandLine(const std::vector<std::string>& arguments, CommandLineTarget& target);

}  // namespace quorvel

#endif  // QUORVEL_CONFIG_COMMAND_LINE_H_
