// The POSIX files behind FileSystem, for the units of the platform that open
// descriptors themselves (the save folder). Not for the rest of the core.
#ifndef QUORVEL_PLATFORM_POSIX_FILE_H_
#define QUORVEL_PLATFORM_POSIX_FILE_H_

#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/file_system.h"
#include "platform/unique_fd.h"

namespace quorvel {

FileInfo fileInfoFrom(const struct stat& st);
/// Opens `name` (relative to the folder `dirFd`, or AT_FDCWD) for reading, a
/// regular file only; `flags` are added to the open's (O_NOFOLLOW).
Status openRegularFile(int dirFd, const std::string& name, int flags, std::unique_ptr<ReadableFile>* file);
/// A file open for writing; `path` empty for an unnamed one.
std::unique_ptr<WritableFile> makePosixWritable(UniqueFd fd, std::string path, const struct stat& st);
/// True for a local file system whose listings give the inode numbers that
/// stat gives and whose new files get the owner, group and rights that POSIX
/// says (ext2/3/4, XFS, Btrfs, tmpfs, F2FS); false when in doubt (overlays,
/// FUSE, network file systems).
bool isLocalPosixFileSystem(int fd);
/// The process's umask, read without changing it (another thread may be
/// creating files); nullopt when the system does not tell it. Read once:
/// Quorvel never changes its umask.
std::optional<uint32_t> processUmask();
/// A fresh name that IsTemporaryName accepts.
std::string newTemporaryName();

}  // namespace quorvel

#endif  // QUORVEL_PLATFORM_POSIX_FILE_H_
