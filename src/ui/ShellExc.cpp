/*
 * Sends open requests to a replaceable launcher and keeps the code of the latest one. ExecuteFile
 * stores that code in LastShellResult and ShellErrorText words it, so the text has to be fetched
 * before another request overwrites the code.
 */
#include "ui/ShellExc.h"

#include "platform/launcher.h"

namespace quorvel {

int32_t LastShellResult = 0;

namespace {

Launcher* g_launcher = nullptr;

// Chosen anew on each call, so a launcher set later serves the next request and null brings back
// the system's.
Launcher& launcher() {
  static XdgLauncher system;
  return g_launcher ? *g_launcher : system;
}

}  // namespace

// The pointer is kept but not owned: reset it before the launcher is destroyed.
void setShellLauncher(Launcher* l) { g_launcher = l; }

bool ExecuteFile(const std::string& file) {
  LastShellResult = launcher().open(file);
  // 33 counts as success, 32 as failure.
  return LastShellResult > 32;
}

bool OpenDocument(const std::string& file) { return ExecuteFile(file); }

void ShellErrorText(std::string& text) {
  switch (LastShellResult) {
    case launch_code::kFileNotFound: text = "The specified file was not found."; break;
    case launch_code::kPathNotFound: text = "The specified path was not found."; break;
    case launch_code::kAccessDenied:
      text = "The operating system denied access to the specified file.";
      break;
    case launch_code::kOutOfMemory:
      text = "There was not enough memory to complete the operation.";
      break;
    case launch_code::kAssociationInvalid:
      text = "The filename association is incomplete or invalid.";
      break;
    case launch_code::kNoAssociation:
      text = "There is no application associated with the given filename extension.";
      break;
    default: break;
  }
}

}  // namespace quorvel
