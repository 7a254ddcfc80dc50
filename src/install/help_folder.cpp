/*
 * Probes the disk for ReadMe.Txt on each call; F_OK tests that it exists, not that it can be read.
 */
#include "install/help_folder.h"

#include <unistd.h>

namespace quorvel {

std::string helpFolderFor(const std::string& exeFolder) {
  std::string beside = exeFolder;
  // An empty exeFolder becomes "/".
  if (!beside.ends_with('/')) beside += '/';
  if (::access((beside + "ReadMe.Txt").c_str(), F_OK) == 0) return beside;
  const std::string shared = beside + "../share/quorvel/";
  if (::access((shared + "ReadMe.Txt").c_str(), F_OK) == 0) return shared;
  return beside;
}

}  // namespace quorvel
