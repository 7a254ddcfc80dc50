// The console's --diff: the system's `diff -u` between a file and what it
// would become.
#ifndef QUORVEL_APP_CLI_DIFF_H_
#define QUORVEL_APP_CLI_DIFF_H_

#include <optional>
#include <string>
#include <string_view>

namespace quorvel::cli {

enum class DiffOutcome {
  kShown,
  kFailed,        // the reason is in `why`
  kOutputClosed,  // standard output takes nothing more: the run should end
};

/// Prints the unified diff of the file read, `source` (open; -1 to open
/// `path`), named `shown`, against the open file `result` to standard
/// output; both are read from their start. A side in UTF-16 (by its byte
/// order mark), which `diff` would only call binary, is compared as UTF-8 (an
/// unnamed copy made in the folder `scratch`, ending in '/') and labelled so.
DiffOutcome showDiff(const std::string& shown, const std::string& path, int source, int result,
                     const std::string& scratch, std::string* why);

/// `name` as a diff header gives it to patch: as it is, or, where patch
/// would read it otherwise (it ends a name at a blank; a tab or a line feed
/// would cut the header), in double quotes with C escapes (\t, \n, \\, \",
/// other controls in octal), which GNU patch reads back.
std::string nameForPatch(const std::string& name);

/// `bytes` as UTF-8 when they start with a UTF-16 byte order mark (the mark
/// becomes UTF-8's; a unit that is no character becomes U+FFFD); nullopt for
/// any other text.
std::optional<std::string> utf16AsUtf8(std::string_view bytes);

/// A diff as a terminal shows it: the control bytes of the texts compared
/// made visible as `cat -v` shows them (CR as ^M, ESC as ^[, DEL as ^?), a
/// C1 control in UTF-8 as <U+009B> and a control of text direction (U+202A
/// to U+202E, U+2066 to U+2069) as <U+202E>; tab and line feed stay. A
/// change of line ends or of colour codes is then seen, and no byte of a
/// file or a name acts on the terminal or reorders a line. Takes the text
/// in pieces of any size.
class VisibleControls {
 public:
  std::string feed(std::string_view bytes);
  /// The end of the text: a lead byte kept back from the last piece.
  std::string finish();

 private:
  std::string held_;  // the last piece ended inside a character that may be one of those
};

}  // namespace quorvel::cli

#endif  // QUORVEL_APP_CLI_DIFF_H_
