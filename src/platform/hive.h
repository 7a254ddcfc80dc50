// The registry stand-in's value tree: keys with typed values in memory, the
// changes a process makes to it, and the interface of where a tree is kept
// (HiveStore). The text form is in regedit_text.h, the file that keeps it in
// hive_file_store.h, the accessor that the settings code uses in registry.h.
#ifndef QUORVEL_PLATFORM_HIVE_H_
#define QUORVEL_PLATFORM_HIVE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/status.h"

namespace quorvel {

// Value types, numbered as the registry numbers them.
inline constexpr uint32_t kRegNone = 0;
inline constexpr uint32_t kRegSz = 1;
inline constexpr uint32_t kRegExpandSz = 2;
inline constexpr uint32_t kRegBinary = 3;
inline constexpr uint32_t kRegDword = 4;
inline constexpr uint32_t kRegMultiSz = 7;

/// Separator of key names in a path.
inline constexpr char kRegKeySeparator = '\\';

/// Whether two key or value names are the same: ASCII letters match without
/// regard to case, every other byte exactly.
bool sameRegName(std::string_view a, std::string_view b);

/// One value: its type and its bytes exactly as stored. A string holds its
/// text followed by one NUL, a DWORD its four bytes least significant first.
struct RegValue {
  uint32_t type = kRegNone;
  std::string data;

  static RegValue String(std::string_view text);
  static RegValue ExpandString(std::string_view text);
  static RegValue Dword(uint32_t number);

  /// The number of a REG_DWORD of exactly four bytes; nullopt otherwise.
  std::optional<uint32_t> dword() const;

  bool operator==(const RegValue&) const = default;
};

/// Hash and equality of names as sameRegName compares them; also for lookups
/// by string_view.
struct RegNameHash {
  using is_transparent = void;
  size_t operator()(std::string_view name) const;
};
struct RegNameEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return sameRegName(a, b); }
};
/// Position of each name in its vector, so that a key with many values or
/// subkeys is searched in constant time.
using RegNameIndex = std::unordered_map<std::string, size_t, RegNameHash, RegNameEqual>;

/// One key: its values and subkeys in the order they were created. Names are
/// kept as first spelled and matched with sameRegName. Hive keeps the two
/// indexes in step with the vectors; read the vectors, change through Hive.
struct RegNode {
  std::string name;
  std::vector<std::pair<std::string, RegValue>> values;
  std::vector<RegNode> subkeys;
  RegNameIndex valueIndex;
  RegNameIndex keyIndex;

  bool operator==(const RegNode&) const = default;
};

/// Ok when `path` is a valid key path (see Hive), else the error that names it.
Status checkKeyPath(std::string_view path);

/// The whole tree in memory. A path is key names joined by '\'; its first
/// name is the root (HKEY_LOCAL_MACHINE). Names may not be empty nor hold a
/// line feed; key names may not hold '\', a root may not begin with '-', and
/// keys nest at most 512 deep.
class Hive {
 public:
  bool keyExists(std::string_view path) const;
  /// Creates the key and any missing parent.
  Status createKey(std::string_view path);
  /// The value, or null when the key or the value does not exist.
  const RegValue* findValue(std::string_view path, std::string_view name) const;
  /// Creates the key when missing, then sets the value.
  Status setValue(std::string_view path, std::string_view name, RegValue value);
  /// Deletes the key with everything below it; false when it did not exist.
  bool deleteKey(std::string_view path);
  bool deleteValue(std::string_view path, std::string_view name);
  const RegNode* findKey(std::string_view path) const;

  /// The top-level keys (the roots).
  const std::vector<RegNode>& roots() const { return top_.subkeys; }
  bool empty() const { return top_.subkeys.empty(); }

  bool operator==(const Hive&) const = default;

 private:
  RegNode top_;  // nameless; its subkeys are the roots
};

/// One change that a process made; re-applied to the freshest content of a
/// store when it is written.
struct HiveChange {
  enum class Kind { CreateKey, SetValue, DeleteKey, DeleteValue };
  Kind kind = Kind::CreateKey;
  std::string path;
  std::string name;
  RegValue value;
};

/// Applies one change; the result of the underlying operation (deleting
/// what does not exist succeeds).
Status applyChange(Hive& hive, const HiveChange& change);

/// Where a hive lives: a file (FileHiveStore), or memory in tests.
class HiveStore {
 public:
  virtual ~HiveStore() = default;
  /// The current content.
  virtual Result<Hive> read() = 0;
  /// Applies `changes`, in order, to the current content and stores the
  /// result whole.
  virtual Status update(const std::vector<HiveChange>& changes) = 0;
};

}  // namespace quorvel

#endif  // QUORVEL_PLATFORM_HIVE_H_
