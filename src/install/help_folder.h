// Where the window's Help documents are: beside the executable in a build or
// an unpacked folder, or in share/quorvel/ when installed under a prefix
// (bin/quorvel and share/quorvel/ReadMe.Txt).
#ifndef QUORVEL_INSTALL_HELP_FOLDER_H_
#define QUORVEL_INSTALL_HELP_FOLDER_H_

#include <string>

namespace quorvel {

/// The folder (ending in '/') of the Help documents for an executable in
/// `exeFolder`: that folder when it holds ReadMe.Txt, else
/// `exeFolder`/../share/quorvel/ when that does, else `exeFolder`.
std::string helpFolderFor(const std::string& exeFolder);

}  // namespace quorvel

#endif  // QUORVEL_INSTALL_HELP_FOLDER_H_
