// How much the journal of a file system takes in one transaction. On ext4
// every sync in flight holds room in the running transaction (its writeback
// reserves blocks there); more syncs at once than the journal can take force
// early, small commits, and a run of many small files slows down several
// times over. Callers size their batches of syncs by it.
#ifndef QUORVEL_PLATFORM_JOURNAL_LIMIT_H_
#define QUORVEL_PLATFORM_JOURNAL_LIMIT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

/// Where the kernel tells of block devices and of its journals; tests point
/// them at a tree of their own.
struct JournalPaths {
  std::string devices = "/sys/dev/block";  // "MAJOR:MINOR" links to each device
  std::string journals = "/proc/fs/jbd2";  // "DEVICE-INODE/info" for each journal
  std::string ext4 = "/sys/fs/ext4";       // "DEVICE/journal_task" for each ext4 mounted
};

/// What bounds the syncs in flight on a file system: the most blocks one
/// transaction of its journal may hold, no journal at all (tmpfs, ramfs,
/// or ext2/3/4 mounted without one), or nothing known.
struct JournalBound {
  enum Kind { kUnknown, kNoJournal, kTransaction };
  Kind kind = kUnknown;
  uint64_t transactionBlocks = 0;  // for kTransaction
  bool operator==(const JournalBound&) const = default;
};

/// The bound of the file system that holds `path`, of type `magic`
/// (statfs's f_type). An ext4 counts as without a journal only when the
/// kernel says so of its device (journal_task "<none>"); one whose journal
/// is on another device is unknown.
JournalBound journalBoundFor(uint64_t magic, const std::string& path, const JournalPaths& paths = {});
/// The same, with the type from statfs of `path`.
JournalBound journalBound(const std::string& path, const JournalPaths& paths = {});

/// How many syncs of small files may be in flight at once, over all
/// threads, for saves into a file system with `bound`: 512 where the
/// journal's transactions hold 5,461 blocks (ext4's journal of 64 MiB) or
/// nothing is known, more with the 0.4th power of its size up to 1,536
/// (a fit to the best of each, measured with each thread's runs under way
/// together: 660 for 128 MiB, where 990 took 1.3 s instead of 0.7, and
/// 1,536 for 1 GiB). More than the journal takes force small commits,
/// several times slower. Without a journal there are no commits to force:
/// 1,536, whose longer runs save system calls per run (tmpfs: 6-13 % less
/// time than 512; ext4 without a journal: the same time, 7.95 calls a
/// file instead of 8.53).
size_t syncsInFlightFor(const JournalBound& bound);
/// The same for the file system that holds `path`.
size_t syncsInFlight(const std::string& path, const JournalPaths& paths = {});

/// How many threads should save small files side by side into the file
/// system that holds `path`, of `cores`: all of them, but two on btrfs,
/// where every link and rename of a file synced in the running transaction
/// is logged again under locks of the whole tree (20,000 small files: 3.4 s
/// on two threads, 4.4 s on one, 5.0 s on fifteen).
size_t savingThreads(const std::string& path, size_t cores);
/// The same for a file system of type `magic` (statfs's f_type).
size_t savingThreadsFor(uint64_t magic, size_t cores);

/// The figure in the text of a journal's info file, whose first line ends
/// in "each up to N blocks".
std::optional<uint64_t> parseJournalInfo(std::string_view text);

}  // namespace quorvel

#endif  // QUORVEL_PLATFORM_JOURNAL_LIMIT_H_
