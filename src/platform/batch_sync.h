// Syncing many files at once. One fdatasync after another makes the device
// flush its cache once per file and the caller wait for each; with all of
// them in flight together (Linux AIO), the flushes of a batch of small files
// coalesce and the wait is about that of one.
#ifndef QUORVEL_PLATFORM_BATCH_SYNC_H_
#define QUORVEL_PLATFORM_BATCH_SYNC_H_

#include <vector>

#include "platform/file_system.h"
#include "platform/status.h"

namespace quorvel {

/// Syncs every file as WritableFile::Sync would and returns each file's
/// outcome, in order. Files whose Sync is a plain fdatasync of their
/// descriptor (SyncsByDescriptor) are synced together; the others, and all
/// of them where the kernel cannot (no AIO, or not for this file system),
/// one after another once the writeback of each has started; so are a few
/// files after syncFewFilesOneByOne(true) while the process has synced none
/// together yet.
std::vector<Status> syncFiles(const std::vector<WritableFile*>& files);

/// For a short-lived program (the console): opening the kernel's AIO makes
/// the process's exit wait for it (60-100 ms), more than a few files synced
/// one after another cost. A long-lived one (the window) leaves it off.
void syncFewFilesOneByOne(bool oneByOne);

}  // namespace quorvel

#endif  // QUORVEL_PLATFORM_BATCH_SYNC_H_
