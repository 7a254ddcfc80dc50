/*
 * Gives access to one key at a time through a private copy of the hive. Opening reads the store
 * and, if the key is missing, creates it there and in the copy. Reads then look only at the copy,
 * while writes change the copy and queue the same change. Closing sends the queue to the store as
 * one update, and the destructor closes too, so the store must outlive its keys.
 */
#include "platform/registry.h"

#include <optional>
#include <utility>

namespace quorvel {
namespace {

// A missing value and one of the wrong type get different codes, so a caller can tell them apart.
Status noValue(std::string_view name) {
  return Status::Error(Status::kNotFound, "no value \"" + std::string(name) + "\"");
}

Status wrongType(std::string_view name, std::string_view kind) {
  return Status::Error(Status::kWrongType, "value \"" + std::string(name) + "\" is not " + std::string(kind));
}

}  // namespace

RegKey::RegKey(HiveStore* store, std::string path, Hive snapshot)
    : store_(store), path_(std::move(path)), snapshot_(std::move(snapshot)) {}

RegKey::RegKey(RegKey&& other) noexcept
    : store_(other.store_),
      path_(std::move(other.path_)),
      snapshot_(std::move(other.snapshot_)),
      pending_(std::move(other.pending_)) {
  // The moved-from key is still destroyed, and an empty queue makes its close() do nothing.
  other.pending_.clear();
}

// The status is dropped here; a caller that needs to know whether the writes were stored must call
// close() itself.
RegKey::~RegKey() { close(); }

const RegValue* RegKey::value(std::string_view name) const { return snapshot_.findValue(path_, name); }

bool RegKey::valueExists(std::string_view name) const { return value(name) != nullptr; }

Result<std::string> RegKey::readString(std::string_view name) const {
  const RegValue* v = value(name);
  if (!v) return noValue(name);
  if (v->type != kRegSz && v->type != kRegExpandSz) return wrongType(name, "a string");
  // Without a NUL, find gives npos and substr returns the whole data.
  size_t nul = v->data.find('\0');
  return v->data.substr(0, nul);
}

Result<uint32_t> RegKey::readDword(std::string_view name) const {
  const RegValue* v = value(name);
  if (!v) return noValue(name);
  std::optional<uint32_t> number = v->dword();
  if (!number) return wrongType(name, "a 32-bit number");
  return *number;
}

void RegKey::write(std::string_view name, RegValue value) {
  // The copy is changed first, so a change it refuses is never queued.
  if (!snapshot_.setValue(path_, name, value).ok()) return;
  pending_.push_back(HiveChange{HiveChange::Kind::SetValue, path_, std::string(name), std::move(value)});
}

void RegKey::writeString(std::string_view name, std::string_view text) { write(name, RegValue::String(text)); }

void RegKey::writeDword(std::string_view name, uint32_t number) { write(name, RegValue::Dword(number)); }

Status RegKey::close() {
  if (pending_.empty() || !store_) return Status::Ok();
  std::vector<HiveChange> changes = std::move(pending_);
  // Emptying the queue before the update keeps a second close() from sending it again.
  pending_.clear();
  return store_->update(changes);
}

Result<RegKey> Registry::openKey(std::string_view path) {
  if (Status valid = checkKeyPath(path); !valid.ok()) return valid;
  Result<Hive> current = store_->read();
  if (!current.ok()) return current.status();
  if (!current.value().keyExists(path)) {
    Status created = store_->update({HiveChange{HiveChange::Kind::CreateKey, std::string(path), {}, {}}});
    if (!created.ok()) return created;
    // The copy was read before the key was created, so it needs the key as well.
    current.value().createKey(path);
  }
  return RegKey(store_, std::string(path), std::move(current.value()));
}

Status Registry::deleteKey(std::string_view path) {
  Result<Hive> current = store_->read();
  if (!current.ok()) return current.status();
  if (!current.value().keyExists(path)) return Status::Ok();
  return store_->update({HiveChange{HiveChange::Kind::DeleteKey, std::string(path), {}, {}}});
}

}  // namespace quorvel
