// Syncing many files at once. One fdatasync after another makes the device
// flush its cache once per file and the caller wait for each; with all of
// them in flight together (Linux AIO), the flushes of a batch of small files
// coalesce and the wait is about that of one.
#ifndef QUORVEL_PLATFORM_BATCH_SYNC_H_
#define QUORVEL_PLATFORM_BATCH_SYNC_H_

#include <linux/aio_abi.h>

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

/// syncFiles in two steps: the syncs start when it is made, and wait()
/// returns the outcomes, so that the caller can do other work while the
/// device writes. The files must stay open until then; a batch not waited
/// for is waited for when it goes.
class SyncsInFlight {
 public:
  explicit SyncsInFlight(std::vector<WritableFile*> files);
  ~SyncsInFlight();
  SyncsInFlight(const SyncsInFlight&) = delete;
  SyncsInFlight& operator=(const SyncsInFlight&) = delete;

  /// Each file's outcome, in order (once).
  std::vector<Status> wait();

 private:
  std::vector<WritableFile*> files_;
  std::vector<Status> results_;
  std::vector<size_t> chosen_;      // synced through the kernel's AIO
  std::vector<size_t> alone_;       // synced one by one in wait()
  std::vector<size_t> firstChunk_;  // of chosen_, submitted at the start
  std::vector<struct iocb> requests_;
  aio_context_t context_ = 0;
  size_t submitted_ = 0;
  bool waited_ = false;
};

/// For a short-lived program (the console): opening the kernel's AIO makes
/// the process's exit wait for it (60-100 ms), more than a few files synced
/// one after another cost. A long-lived one (the window) leaves it off.
void syncFewFilesOneByOne(bool oneByOne);

/// For a short-lived program too: the first context opened starts a keeper
/// that takes the teardown off the program's exit (exit_teardown.h); a few
/// files then go through the kernel's AIO as well, where it started.
void keepAioTeardownOffExit(bool keeper);

}  // namespace quorvel

#endif  // QUORVEL_PLATFORM_BATCH_SYNC_H_
