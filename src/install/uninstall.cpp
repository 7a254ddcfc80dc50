/*
 * Registers the program's uninstall command, deletes its registry keys and runs the uninstall
 * dialogue. The command stored under kUninstallKey is the quoted executable path followed by
 * -uninstall. confirmUninstall touches no registry itself: its caller passes in the removal, the
 * question and the message as functions.
 */
#include "install/uninstall.h"

#include "config/settings_store.h"

namespace quorvel {

std::string quotedPath(const std::string& path) {
  std::string quoted = "\"";
  for (char c : path) {
    // A POSIX shell still interprets these four inside double quotes, so each gets a backslash:
    // a$b becomes "a\$b".
    if (c == '\\' || c == '"' || c == '$' || c == '`') quoted.push_back('\\');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  return quoted;
}

std::string uninstallCommand(const std::string& executablePath) {
  return quotedPath(executablePath) + " -uninstall";
}

bool createUninstallRegistryEntry(Registry& registry, const std::string& executablePath) {
  Result<RegKey> key = registry.openKey(kUninstallKey);
  if (!key.ok()) return false;
  key.value().writeString("DisplayName", kProductName);
  key.value().writeString("UninstallString", uninstallCommand(executablePath));
  // The result comes from closing the key, after both values are written.
  return key.value().close().ok();
}

void removeRegistryData(Registry& registry) {
  registry.deleteKey(kUninstallKey);
  registry.deleteKey(kSettingsKey);
}

std::string uninstallQuestion(const std::string& productName) {
  return "Are you sure you wish to Uninstall " + productName + " ?";
}

std::string uninstallCompleteText(const std::string& productName, const std::string& executableFolder) {
  const std::string crlf = "\r\n";
  return productName + " Uninstall Complete!" + crlf + crlf + "Please exit " + productName +
         " and then remove the " + productName + " files from the " + "installation directory, " +
         executableFolder + crlf + crlf + "Thanks for trying " + productName + crlf + crlf + kAuthorName + crlf +
         kCompanyName;
}

bool confirmUninstall(const std::string& productName, const std::function<void()>& removeData,
                      const std::function<bool(const std::string& question)>& askYes,
                      const std::function<void(const std::string& message)>& inform,
                      const std::string& executableFolder) {
  // A refusal returns before removeData, so nothing is removed and no closing message appears.
  if (!askYes(uninstallQuestion(productName))) return false;
  removeData();
  inform(uninstallCompleteText(productName, executableFolder));
  return true;
}

}  // namespace quorvel
