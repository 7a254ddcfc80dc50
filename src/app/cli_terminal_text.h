// Texts as a terminal shows them: file names may hold any byte but "/" and
// NUL, and a control byte in one (ESC, CR, BS...) would act on the terminal
// instead of being shown.
#ifndef QUORVEL_APP_CLI_TERMINAL_TEXT_H_
#define QUORVEL_APP_CLI_TERMINAL_TEXT_H_

#include <string>
#include <string_view>

namespace quorvel::cli {

/// `text` for a terminal: the core's CR LF line ends become LF, and every
/// other control byte (below 0x20, and 0x7f) is shown as a C escape: \e for
/// ESC, \a \b \t \n \v \f \r, else \xNN; the C1 controls U+0080 to U+009F
/// as \u0080 to \u009f, and so the controls of text direction (U+202A to
/// U+202E, U+2066 to U+2069); a byte from 80 to 9F outside UTF-8 (a control
/// to an 8-bit terminal) as \xNN. A backslash is doubled, so that every
/// escape reads one way only. Other bytes (UTF-8 text, or not) pass
/// unchanged.
///
/// Only for what goes to a terminal: a log or a pipe gets the bytes as they
/// are, so that the names in it can be searched for and used again.
std::string terminalText(std::string_view text);

/// `text` without its CR bytes: the core's CR LF line ends as LF.
std::string withoutCarriageReturns(std::string_view text);

}  // namespace quorvel::cli

#endif  // QUORVEL_APP_CLI_TERMINAL_TEXT_H_
