// The window's launcher: opens files, documents and URLs with the
// application the desktop registers for them, remembers the last result and
// words its failures.
#ifndef QUORVEL_UI_SHELLEXC_H_
#define QUORVEL_UI_SHELLEXC_H_

#include <cstdint>
#include <string>

namespace quorvel {

class Launcher;

/// The code of the most recent request; 0 before the first one.
extern int32_t LastShellResult;

/// The launcher that requests go to; the system's unless set (tests set a fake).
void setShellLauncher(Launcher* launcher);

/// Opens `file` (a path, document or URL). The desktop's opener takes the
/// target alone: there are no parameters, working folder or show mode to
/// pass. True exactly when the code is above 32.
bool ExecuteFile(const std::string& file);
/// Opens a Help document, web page or mail address; the same request.
bool OpenDocument(const std::string& file);
/// Sets `text` to the sentence for LastShellResult when it is one of the
/// failure codes that the launcher gives; leaves it for any other code.
void ShellErrorText(std::string& text);

}  // namespace quorvel

#endif  // QUORVEL_UI_SHELLEXC_H_
