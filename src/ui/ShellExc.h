// The window's launcher: opens files, documents and URLs with the
// application the desktop registers for them, remembers the last result and
// words its failures.
#ifndef QUORVEL_UI_SHELLEXC_H_
#define QUORVEL_UI_SHELLEXC_H_

#include <cstdint>
#include <string>

namespace quorvel {

class Launcher;

inline constexpr int SW_SHOW = 5;

/// The code of the most recent request; 0 before the first one.
extern int32_t LastShellResult;

/// The launcher that requests go to; the system's unless set (tests set a fake).
void setShellLauncher(Launcher* launcher);

/// Opens `file` (a path, document or URL) in `directory` when that is not
/// empty. Parameters and the show mode have no counterpart for the desktop's
/// opener, which takes the target alone. True exactly when the code is above 32.
bool ExecuteFile(const std::string& file, const std::string& parameters,
                 const std::string& directory, int showMode);
bool OpenDocument(const std::string& file);
/// Sets `text` to the sentence for LastShellResult; leaves it for other codes.
void ShellErrorText(std::string& text);

}  // namespace quorvel

#endif  // QUORVEL_UI_SHELLEXC_H_
