// The registry stand-in: a tree of keys with typed values, kept in one text
// file in the REGEDIT4 format.
//
//   REGEDIT4
//
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Tolvane Software\Quorvel]
//   "fileSpec"="/home/ann/*.*"
//   "recursion"=dword:00000001
//   "path"=hex(2):41,00
//
// Three layers: `Hive` is the tree in memory with its parser and writer;
// `HiveStore` is where a hive lives (a file, or memory for tests); `Registry`
// and `RegKey` are the accessor that the settings code uses: open a key
// (creating it), read and write values, close.
//
// Several processes may share one file. Every change is written as a whole new
// file (temporary file, then rename) under an advisory lock, after reading the
// file again and applying only this process's changes to it, so that what
// another process wrote meanwhile survives. A file that cannot be parsed is
// moved aside (its name + ".corrupt") and reads as an empty hive.
#ifndef QUORVEL_PLATFORM_REGISTRY_HIVE_H_
#define QUORVEL_PLATFORM_REGISTRY_HIVE_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

/// One value: its type and its bytes exactly as stored. A string holds its
/// text followed by one NUL, a DWORD its four bytes least significant first.
struct RegValue {
  uint32_t type = kRegNone;
  std::string data;

  static RegValue String(std::string_view text);
  static RegValue ExpandString(std::string_view text);
  static RegValue Dword(uint32_t number);

  bool operator==(const RegValue&) const = default;
};

/// Success, or a message that names the file and the reason.
class RegStatus {
 public:
  static RegStatus Ok() { return RegStatus(); }
  static RegStatus Error(std::string message) { return RegStatus(std::move(message)); }
  bool ok() const { return !error_; }
  const std::string& message() const;

 private:
  RegStatus() = default;
  explicit RegStatus(std::string message) : error_(std::move(message)) {}
  std::optional<std::string> error_;
};

/// A value of type T, or the message of why there is none.
template <class T>
class RegResult {
 public:
  RegResult(T value) : value_(std::move(value)) {}  // NOLINT: implicit by design
  static RegResult Error(std::string message) { return RegResult(RegStatus::Error(std::move(message))); }
  RegResult(RegStatus status) : status_(std::move(status)) {}  // NOLINT

  bool ok() const { return value_.has_value(); }
  const T& value() const { return *value_; }
  T& value() { return *value_; }
  const std::string& error() const { return status_.message(); }
  RegStatus status() const { return ok() ? RegStatus::Ok() : status_; }

 private:
  std::optional<T> value_;
  RegStatus status_ = RegStatus::Ok();
};

/// One key: its values and subkeys in the order they were created. Names are
/// kept as first spelled and matched without regard to ASCII letter case.
struct RegNode {
  std::string name;
  std::vector<std::pair<std::string, RegValue>> values;
  std::vector<RegNode> subkeys;

  bool operator==(const RegNode&) const = default;
};

/// The whole tree in memory. A path is key names joined by '\'; its first
/// name is the root (HKEY_LOCAL_MACHINE). Names may not be empty nor hold a
/// line feed; key names may not hold '\', a root may not begin with '-', and
/// keys nest at most 512 deep.
class Hive {
 public:
  bool keyExists(std::string_view path) const;
  /// Creates the key and any missing parent.
  RegStatus createKey(std::string_view path);
  /// The value, or null when the key or the value does not exist.
  const RegValue* findValue(std::string_view path, std::string_view name) const;
  /// Creates the key when missing, then sets the value.
  RegStatus setValue(std::string_view path, std::string_view name, RegValue value);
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

/// Parses REGEDIT4 text. Accepts LF or CR LF line ends, blank lines, ';'
/// comments, "[-key]" and "name"=- deletions, dword:, hex: and hex(N): with
/// '\' continuation lines. Any other line is an error naming the line number.
/// Text without any non-blank line is an empty hive.
RegResult<Hive> parseHive(std::string_view text);

/// REGEDIT4 text that `parseHive` reads back to an equal hive: every key,
/// also an empty one, under its full path.
std::string serializeHive(const Hive& hive);

/// One change that a process made; re-applied to the freshest file content
/// when it is written.
struct HiveChange {
  enum class Kind { CreateKey, SetValue, DeleteKey, DeleteValue };
  Kind kind = Kind::CreateKey;
  std::string path;
  std::string name;
  RegValue value;
};

/// Applies one change; the result of the underlying operation.
RegStatus applyChange(Hive& hive, const HiveChange& change);

/// Where a hive lives.
class HiveStore {
 public:
  virtual ~HiveStore() = default;
  /// The current content.
  virtual RegResult<Hive> read() = 0;
  /// Applies `changes`, in order, to the current content and stores the
  /// result whole.
  virtual RegStatus update(const std::vector<HiveChange>& changes) = 0;
};

/// A hive in one REGEDIT4 file; see the comment at the top of this header.
/// A missing file reads as an empty hive; its folder is created on writing.
class FileHiveStore : public HiveStore {
 public:
  explicit FileHiveStore(std::string path) : path_(std::move(path)) {}
  RegResult<Hive> read() override;
  RegStatus update(const std::vector<HiveChange>& changes) override;
  const std::string& path() const { return path_; }

  /// $QUORVEL_REGISTRY, else ${XDG_CONFIG_HOME:-$HOME/.config}/quorvel/registry.reg.
  static std::string defaultPath();

 private:
  std::string path_;
};

/// A hive in memory, for tests; either operation can be made to fail.
class MemoryHiveStore : public HiveStore {
 public:
  RegResult<Hive> read() override;
  RegStatus update(const std::vector<HiveChange>& changes) override;

  Hive hive;
  bool failReads = false;
  bool failWrites = false;
  int updates = 0;
};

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
  RegResult<std::string> readString(std::string_view name) const;
  /// A REG_DWORD value of exactly four bytes.
  RegResult<uint32_t> readDword(std::string_view name) const;
  void writeString(std::string_view name, std::string_view text);
  void writeDword(std::string_view name, uint32_t number);
  /// Stores the pending writes. Closing again does nothing.
  RegStatus close();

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
  RegResult<RegKey> openKey(std::string_view path);
  /// Deletes the key with everything below it. Deleting a key that does not
  /// exist succeeds and writes nothing.
  RegStatus deleteKey(std::string_view path);
  HiveStore& store() { return *store_; }

 private:
  HiveStore* store_;
};

}  // namespace quorvel

#endif  // QUORVEL_PLATFORM_REGISTRY_HIVE_H_
