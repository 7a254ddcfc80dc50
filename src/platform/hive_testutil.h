// A hive store in memory for tests; either operation can be made to fail.
#ifndef QUORVEL_PLATFORM_HIVE_TESTUTIL_H_
#define QUORVEL_PLATFORM_HIVE_TESTUTIL_H_

#include <vector>

#include "platform/hive.h"

namespace quorvel {

class MemoryHiveStore : public HiveStore {
 public:
  Result<Hive> read() override;
  /// All changes or none, as the file store.
  Status update(const std::vector<HiveChange>& changes) override;

  Hive hive;
  bool failReads = false;
  bool failWrites = false;
  int updates = 0;  // successful updates
};

}  // namespace quorvel

#endif  // QUORVEL_PLATFORM_HIVE_TESTUTIL_H_
