// TEMPORARY stand-in until the command line lands.
#pragma once
#include <string>
#include <vector>
#include "config/conversion_settings.h"
namespace quorvel {
// Folds only the ASCII letters a to z, by subtracting 32, so the result doesn't depend on the
// locale. "-Uninstall" matches, while a longer argument that merely begins that way does not.
inline bool isUninstallArgument(const std::string& a) {
  std::string u = a;
  for (char& c : u) if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return u == "-UNINSTALL";
}
class CommandLineTarget {
 public:
  virtual ~CommandLineTarget() = default;
  virtual ConversionSettings& settings() = 0;
  virtual void settingsChanged() {}
  virtual void processFile(const std::string& listFileName) = 0;
  virtual void testThenAdd(const std::string& entry) = 0;
  virtual bool startJob() = 0;
  virtual void clearFileList() = 0;
  virtual void setExitWhenDone() = 0;
  virtual void statusBarText(const std::string& text) = 0;
};
// Arguments take effect strictly from left to right, so a setting must stand before the -G that is
// to use it, and entries after a -G belong to a new list.
inline void processCommandLine(const std::vector<std::string>& args, CommandLineTarget& t) {
  for (const auto& a : args) {
    // The list is cleared whether or not the job started.
    if (a == "-G") { if (!t.startJob()) t.statusBarText("Error - no filters specified"); t.clearFileList(); }
    else if (a == "-E") t.setExitWhenDone();
    else if (a.rfind("-T", 0) == 0) { t.settings().testMode = a == "-T+"; t.settingsChanged(); }
    else if (a.rfind("-LF", 0) == 0) { t.settings().enableEOL = true; t.settingsChanged(); }
    else t.testThenAdd(a);
  }
}
}  // namespace quorvel
