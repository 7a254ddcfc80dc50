/*
 * Keeps a tree of named keys and typed values in memory and changes it by path. Operations on a
 * path split it into names with splitPath, then walk down from top_ one name at a time through
 * each node's hash index. A node's entries sit in vectors in creation order, and the indexes hold
 * positions in those vectors, so adding or removing an entry has to update both. Setting a value
 * creates the missing keys on its way, while deleting stops with false at the first name not
 * found. applyChange routes a recorded change to these operations.
 */
#include "platform/hive.h"

#include <cstddef>

namespace quorvel {
namespace {

// Independent of the locale: bytes outside a to z, including those of multi-byte characters, come
// back unchanged.
char asciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Keys nest at most this deep, as in the registry that this one stands in for.
constexpr size_t kMaxKeyDepth = 512;

// Splits a key path into its names; nullopt when the path is not valid.
std::optional<std::vector<std::string_view>> splitPath(std::string_view path) {
  // The names are views into `path`, so they are valid only as long as the caller's text is.
  std::vector<std::string_view> names;
  size_t start = 0;
  while (true) {
    size_t end = path.find(kRegKeySeparator, start);
    std::string_view name = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // An empty name covers the empty path and a leading, doubled or trailing separator: after the
    // last one, `start` equals the path's size and substr gives an empty view.
    if (name.empty() || name.find('\n') != std::string_view::npos) return std::nullopt;
    names.push_back(name);
    if (names.size() > kMaxKeyDepth) return std::nullopt;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (names.front().front() == '-') return std::nullopt;  // reads back as a deletion
  return names;
}

bool validValueName(std::string_view name) { return name.find('\n') == std::string_view::npos; }

RegNode* findChild(RegNode& node, std::string_view name) {
  auto it = node.keyIndex.find(name);
  return it == node.keyIndex.end() ? nullptr : &node.subkeys[it->second];
}

const RegNode* findChild(const RegNode& node, std::string_view name) {
  auto it = node.keyIndex.find(name);
  return it == node.keyIndex.end() ? nullptr : &node.subkeys[it->second];
}

// Removes the entry at `position` of `items` and its name from `index`; the
// entries after it move up by one.
template <class Items>
void eraseIndexed(Items& items, RegNameIndex& index, RegNameIndex::iterator found) {
  // Copied first, because erasing from the index invalidates `found`.
  size_t position = found->second;
  index.erase(found);
  items.erase(items.begin() + static_cast<std::ptrdiff_t>(position));
  // With entries a, b, c at 0, 1, 2, removing b moves c to 1 and leaves a at 0. This visits the
  // whole index, so a removal takes linear time.
  for (auto& [name, at] : index) {
    if (at > position) --at;
  }
}

}  // namespace

size_t RegNameHash::operator()(std::string_view name) const {
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  // Folds case exactly as sameRegName does, since names that compare equal must hash equal. The
  // unsigned cast keeps bytes above 127 from being sign-extended into the upper bits.
  for (char c : name) hash = (hash ^ static_cast<unsigned char>(asciiUpper(c))) * 1099511628211ull;
  return static_cast<size_t>(hash);
}

bool sameRegName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (asciiUpper(a[i]) != asciiUpper(b[i])) return false;
  }
  return true;
}

Status checkKeyPath(std::string_view path) {
  if (splitPath(path)) return Status::Ok();
  return Status::Error(Status::kInvalid, "invalid registry key \"" + std::string(path) + "\"");
}

// ---------------------------------------------------------------- values

RegValue RegValue::String(std::string_view text) {
  RegValue v;
  v.type = kRegSz;
  v.data.assign(text);
  // The NUL counts in the size: "ab" is stored as three bytes, an empty text as one.
  v.data.push_back('\0');
  return v;
}

RegValue RegValue::ExpandString(std::string_view text) {
  RegValue v = String(text);
  v.type = kRegExpandSz;
  return v;
}

RegValue RegValue::Dword(uint32_t number) {
  RegValue v;
  v.type = kRegDword;
  // Shifting makes the order independent of the machine: 0x01020304 becomes 04 03 02 01.
  for (int i = 0; i < 4; ++i) v.data.push_back(static_cast<char>((number >> (8 * i)) & 0xFFu));
  return v;
}

std::optional<uint32_t> RegValue::dword() const {
  if (type != kRegDword || data.size() != 4) return std::nullopt;
  uint32_t number = 0;
  // Starts at the last byte, the most significant. Without the unsigned cast, a byte such as 0xFF
  // could set all the higher bits.
  for (int i = 3; i >= 0; --i) number = (number << 8) | static_cast<unsigned char>(data[static_cast<size_t>(i)]);
  return number;
}

// ---------------------------------------------------------------- the tree

const RegNode* Hive::findKey(std::string_view path) const {
  auto names = splitPath(path);
  if (!names) return nullptr;
  const RegNode* node = &top_;
  for (std::string_view name : *names) {
    node = findChild(*node, name);
    if (!node) return nullptr;
  }
  return node;
}

bool Hive::keyExists(std::string_view path) const { return findKey(path) != nullptr; }

Status Hive::createKey(std::string_view path) {
  auto names = splitPath(path);
  if (!names) return checkKeyPath(path);
  RegNode* node = &top_;
  for (std::string_view name : *names) {
    RegNode* child = findChild(*node, name);
    if (!child) {
      // The size before push_back is the new node's position, so the index entry has to be made
      // first.
      node->keyIndex.emplace(std::string(name), node->subkeys.size());
      node->subkeys.push_back(RegNode{std::string(name), {}, {}, {}, {}});
      child = &node->subkeys.back();
    }
    node = child;
  }
  return Status::Ok();
}

const RegValue* Hive::findValue(std::string_view path, std::string_view name) const {
  const RegNode* node = findKey(path);
  if (!node) return nullptr;
  auto it = node->valueIndex.find(name);
  // Points into the tree, so changing the hive can leave it dangling.
  return it == node->valueIndex.end() ? nullptr : &node->values[it->second].second;
}

Status Hive::setValue(std::string_view path, std::string_view name, RegValue value) {
  // Checked before createKey, so that a bad name leaves no new key behind. An empty name is
  // accepted.
  if (!validValueName(name)) return Status::Error(Status::kInvalid, "invalid registry value name");
  Status created = createKey(path);
  if (!created.ok()) return created;
  auto names = splitPath(path);
  RegNode* node = &top_;
  // createKey has succeeded, so the path splits and each child is found.
  for (std::string_view part : *names) node = findChild(*node, part);
  if (auto it = node->valueIndex.find(name); it != node->valueIndex.end()) {
    // Replaces the value in place: its position and the first spelling of its name stay.
    node->values[it->second].second = std::move(value);
    return Status::Ok();
  }
  node->valueIndex.emplace(std::string(name), node->values.size());
  node->values.emplace_back(std::string(name), std::move(value));
  return Status::Ok();
}

bool Hive::deleteKey(std::string_view path) {
  auto names = splitPath(path);
  if (!names) return false;
  RegNode* parent = &top_;
  // Stops one name short, at the parent. For a root the loop does not run and the parent is top_.
  for (size_t i = 0; i + 1 < names->size(); ++i) {
    parent = findChild(*parent, (*names)[i]);
    if (!parent) return false;
  }
  auto found = parent->keyIndex.find(names->back());
  if (found == parent->keyIndex.end()) return false;
  eraseIndexed(parent->subkeys, parent->keyIndex, found);
  return true;
}

bool Hive::deleteValue(std::string_view path, std::string_view name) {
  auto names = splitPath(path);
  if (!names) return false;
  RegNode* node = &top_;
  for (std::string_view part : *names) {
    node = findChild(*node, part);
    if (!node) return false;
  }
  auto found = node->valueIndex.find(name);
  if (found == node->valueIndex.end()) return false;
  eraseIndexed(node->values, node->valueIndex, found);
  return true;
}

Status applyChange(Hive& hive, const HiveChange& change) {
  switch (change.kind) {
    case HiveChange::Kind::CreateKey:
      return hive.createKey(change.path);
    case HiveChange::Kind::SetValue:
      return hive.setValue(change.path, change.name, change.value);
    case HiveChange::Kind::DeleteKey:
      hive.deleteKey(change.path);
      return Status::Ok();
    case HiveChange::Kind::DeleteValue:
      hive.deleteValue(change.path, change.name);
      return Status::Ok();
  }
  return Status::Ok();
}

}  // namespace quorvel
