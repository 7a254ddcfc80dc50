// TEMPORARY stand-in until the registry hive lands: stores nothing.
#pragma once
#include <cstdlib>
#include <string>
namespace quorvel {
class FileHiveStore {
 public:
  explicit FileHiveStore(std::string path) : path_(std::move(path)) {}
  static std::string defaultPath() { const char* p = std::getenv("QUORVEL_REGISTRY"); return p ? p : ""; }
 private:
  std::string path_;
};
class Registry {
 public:
  explicit Registry(FileHiveStore&) {}
};
}  // namespace quorvel
