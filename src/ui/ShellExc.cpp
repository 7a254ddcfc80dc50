#include "ui/ShellExc.h"

#include "platform/launcher.h"

namespace quorvel {

int32_t LastShellResult = 0;

namespace {

Launcher* g_launcher = nullptr;

Launcher& launcher() {
  static XdgLauncher system;
  return g_launcher ? *g_launcher : system;
}

}  // namespace

void setShellLauncher(Launcher* l) { g_launcher = l; }

bool ExecuteFile(const std::string& file, const std::string& /*parameters*/,
                 const std::string& directory, int /*showMode*/) {
  LastShellResult = launcher().open(file, directory);
  return LastShellResult > 32;
}

bool OpenDocument(const std::string& file) { return ExecuteFile(file, "", "", SW_SHOW); }

void ShellErrorText(std::string& text) {
  switch (LastShellResult) {
    case 0: text = "The operating system is out of memory or resources."; break;
    case 2: text = "The specified file was not found."; break;
    case 3: text = "The specified path was not found."; break;
    case 5: text = "The operating system denied access to the specified file."; break;
    case 8: text = "There was not enough memory to complete the operation."; break;
    case 11: text = "The .EXE file is invalid (non-Win32 .EXE or error in .EXE image)."; break;
    case 26: text = "A sharing violation occurred."; break;
    case 27: text = "The filename association is incomplete or invalid."; break;
    case 28:
      text = "The DDE transaction could not be completed because the request timed out.";
      break;
    case 29: text = "The DDE transaction failed."; break;
    case 30:
      text =
          "The DDE transaction could not be completed because other DDE transactions were being "
          "processed.";
      break;
    case 31: text = "There is no application associated with the given filename extension."; break;
    case 32: text = "The specified dynamic-link library was not found."; break;
    default: break;
  }
}

}  // namespace quorvel
