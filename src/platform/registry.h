// The registry accessor that the settings code uses: open a key (creating
// it), read and write its values, close; delete a key with its subtree. It
// works on any HiveStore: the settings file, or memory in tests.
#ifndef QUORVEL_PLATFORM_REGISTRY_H_
#define QUORVEL_PLATFORM_REGISTRY_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hive.h"
#include "platform/status.h"

namespace quorvel {

/// An open key. Reads see the hive as it was when the key was opened plus
/// this key's own writes; writes are stored when the key is closed (at the
/// latest by the destructor), all in one update.
class RegKey {
 public:
  RegKey(RegKey&& other) noexcept;
  RegKey& operator=(RegKey&&) = delete;
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;
  ~RegKey();

  const std::string& path() const { return path_; }
  bool valueExists(std::string_view name) const;
  /// The value's bytes when it exists, whatever its type.
  const RegValue* value(std::string_view name) const;
  /// A REG_SZ or REG_EXPAND_SZ value (not expanded), up to its first NUL.
  /// Fails with Status::kNotFound or Status::kWrongType.
  Result<std::string> readString(std::string_view name) const;
  /// A REG_DWORD value of exactly four bytes; fails as readString does.
  Result<uint32_t> readDword(std::string_view name) const;
  void writeString(std::string_view name, std::string_view text);
  void writeDword(std::string_view name, uint32_t number);
  /// Stores the pending writes. Closing again does nothing.
  Status close();

 private:
  friend class Registry;
  RegKey(HiveStore* store, std::string path, Hive snapshot);
  void write(std::string_view name, RegValue value);

  HiveStore* store_;
  std::string path_;
  Hive snapshot_;
  std::vector<HiveChange> pending_;
};

/// The registry accessor over one store.
class Registry {
 public:
  explicit Registry(HiveStore& store) : store_(&store) {}

  /// Opens the key for reading and writing, creating it and any missing
  /// parent (which is written at once).
  Result<RegKey> openKey(std::string_view path);
  /// Deletes the key with everything below it. Deleting a key that does not
  /// exist succeeds and writes nothing.
  Status deleteKey(std::string_view path);
  HiveStore& store() { return *store_; }

 private:
  HiveStore* store_;
};

}  // namespace quorvel

#endif  // QUORVEL_PLATFORM_REGISTRY_H_
