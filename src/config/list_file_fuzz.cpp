// Random bytes as a list file: reading never fails badly, the entries hold
// no CR and no byte 26, and writing them reads back the same entries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "config/list_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quorvel;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> entries = parseListFile(text);
  size_t bytes = 0;
  for (const std::string& entry : entries) {
    if (entry.find_first_of("\r\x1a") != std::string::npos) std::abort();
    bytes += entry.size();
  }
  if (bytes > size) std::abort();
  if (parseListFile(formatListFile(entries)) != entries) std::abort();
  return 0;
}
