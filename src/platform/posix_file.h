// The POSIX files behind FileSystem, for the units of the platform that open
// descriptors themselves (the save folder). Not for the rest of the core.
#ifndef QUORVEL_PLATFORM_POSIX_FILE_H_
#define QUORVEL_PLATFORM_POSIX_FILE_H_

#include <sys/stat.h>

#include <memory>
#include <string>

#include "platform/file_system.h"
#include "platform/unique_fd.h"

namespace quorvel {

FileInfo fileInfoFrom(const struct stat& st);
/// A regular file open for reading; `st` is its fstat.
std::unique_ptr<ReadableFile> makePosixReadable(UniqueFd fd, const struct stat& st);
/// A file open for writing; `path` empty for an unnamed one.
std::unique_ptr<WritableFile> makePosixWritable(UniqueFd fd, std::string path, const struct stat& st);
/// A fresh name that IsTemporaryName accepts.
std::string newTemporaryName();

}  // namespace quorvel

#endif  // QUORVEL_PLATFORM_POSIX_FILE_H_
