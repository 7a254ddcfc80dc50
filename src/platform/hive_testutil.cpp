/*
 * Applies the changes to a copy of the hive, which replaces the original only after the last one
 * has succeeded.
 */
#include "platform/hive_testutil.h"

#include <cerrno>
#include <utility>

namespace quorvel {

Result<Hive> MemoryHiveStore::read() {
  if (failReads) return Status::Error(EIO, "cannot read the memory hive");
  return hive;
}

Status MemoryHiveStore::update(const std::vector<HiveChange>& changes) {
  if (failWrites) return Status::Error(EIO, "cannot write the memory hive");
  Hive next = hive;
  for (const HiveChange& change : changes) {
    Status status = applyChange(next, change);
    // Leaving here drops the copy, so hive and updates stay as they were.
    if (!status.ok()) return status;
  }
  hive = std::move(next);
  ++updates;
  return Status::Ok();
}

}  // namespace quorvel
