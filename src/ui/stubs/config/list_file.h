// TEMPORARY stand-in until the list-file reader and writer land.
#pragma once
#include <fstream>
#include <optional>
#include <string>
#include <vector>
namespace quorvel {
inline std::optional<std::vector<std::string>> readListFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::string> out;
  std::string line;
  while (std::getline(in, line)) { if (!line.empty() && line.back() == '\r') line.pop_back(); out.push_back(line); }
  return out;
}
inline bool writeListFile(const std::string& path, const std::vector<std::string>& entries) {
  std::ofstream out(path, std::ios::binary);
  if (!out) return false;
  for (const auto& e : entries) out << e << "\r\n";
  return bool(out);
}
}  // namespace quorvel
