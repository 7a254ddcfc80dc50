// The program's entry in the list of removable software, and the removal of
// everything the program keeps in the registry.
//
// Every start writes the entry (createUninstallRegistryEntry). A start whose
// first argument is "-uninstall" asks confirmUninstall, which on Yes removes
// the entry and the settings (removeRegistryData) and shows the closing
// message; its result tells the caller not to store the settings again at
// the end. The dialogs are the caller's: the window shows message boxes, the
// console asks on the terminal.
#ifndef QUORVEL_INSTALL_UNINSTALL_H_
#define QUORVEL_INSTALL_UNINSTALL_H_

#include <functional>
#include <string>

#include "platform/registry.h"

namespace quorvel {

inline constexpr char kProductName[] = "Quorvel";
inline constexpr char kUninstallKey[] =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quorvel";
/// The name that signs the closing message.
inline constexpr char kAuthorName[] = "Ilse Marten";
inline constexpr char kCompanyName[] = "Tolvane Software";

/// `path` in double quotes, so that a path with blanks stays one argument;
/// the characters a POSIX shell still reads inside double quotes (\ " $ `)
/// are escaped, so the command names exactly this file.
std::string quotedPath(const std::string& path);

/// "UninstallString": the quoted executable path, a blank and "-uninstall".
std::string uninstallCommand(const std::string& executablePath);

/// Writes "DisplayName" and "UninstallString" under the uninstall key,
/// creating it. False (and nothing written) when the key cannot be opened.
bool createUninstallRegistryEntry(Registry& registry, const std::string& executablePath);

/// Deletes the uninstall key, then the settings key, each with everything
/// below it; "SOFTWARE\Tolvane Software" stays. Failures are not reported.
void removeRegistryData(Registry& registry);

/// "Are you sure you wish to Uninstall " + productName + " ?"
std::string uninstallQuestion(const std::string& productName);

/// The closing message, lines joined by CR LF; `executableFolder` ends in '/'.
std::string uninstallCompleteText(const std::string& productName, const std::string& executableFolder);

/// Asks `askYes` the question; only a Yes runs `removeData` and shows the
/// closing message through `inform`. True after a removal: the caller then
/// stores no settings and ends the program.
bool confirmUninstall(const std::string& productName, const std::function<void()>& removeData,
                      const std::function<bool(const std::string& question)>& askYes,
                      const std::function<void(const std::string& message)>& inform,
                      const std::string& executableFolder);

}  // namespace quorvel

#endif  // QUORVEL_INSTALL_UNINSTALL_H_
