// TEMPORARY stand-in until the list-file reader and writer land.
#pragma once
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "config/command_line.h"
namespace quorvel {
struct ListFileRead {
  // Tells a file that could not be opened from an empty one, since both leave entries empty.
  bool opened = false;
  std::string error;
  std::vector<std::string> entries;
};
inline ListFileRead readListFile(const std::string& path) {
  ListFileRead r;
  std::ifstream in(path, std::ios::binary);
  if (!in) return r;
  r.opened = true;
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  if (text.empty()) return r;
  std::string entry;
  for (size_t i = 0; i < text.size(); ++i) {
    // Byte 26 ends the list; whatever was gathered before it is still added after the loop.
    if (text[i] == 26) break;
    if (text[i] == '\r') {
      r.entries.push_back(entry);
      entry.clear();
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      // Returning here keeps a final line end from adding an empty entry: "a\r\n" gives one entry,
      // whereas "a\r\n\r\nb" gives "a", an empty one and "b".
      if (i + 1 == text.size()) return r;
    } else {
      entry += text[i];
    }
  }
  // The last entry had no line end after it, so it has not been stored yet.
  r.entries.push_back(entry);
  return r;
}
// Returns an empty string on success, else the error text. Every entry, the last included, ends in
// CR LF, which readListFile takes as a terminator and not as the start of another entry.
inline std::string writeListFile(const std::string& path, const std::vector<std::string>& entries) {
  std::ofstream out(path, std::ios::binary);
  if (!out) return path + ": cannot be created";
  for (const auto& e : entries) out << e << "\r\n";
  return out ? std::string() : path + ": write error";
}
inline ListFileRead processListFile(CommandLineTarget& target, const std::string& name) {
  target.statusBarText("Processing " + name);
  ListFileRead r = readListFile(name);
  if (!r.opened) { target.statusBarText("Couldn't open " + name); return r; }
  for (const auto& e : r.entries) target.testThenAdd(e);
  return r;
}
}  // namespace quorvel
