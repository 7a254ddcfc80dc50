// Random bytes as a list file: reading never fails badly, the entries hold
// no line end, NUL or byte 26, and writing them reads back the same entries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "config/list_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quorvel;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  Result<std::vector<std::string>> parsed = parseListFile(text);
  if (!parsed.ok()) return 0;
  const std::vector<std::string>& entries = parsed.value();
  size_t bytes = 0;
  for (const std::string& entry : entries) {
    if (entry.find_first_of(std::string_view("\r\n\x1a\0", 4)) != std::string::npos) std::abort();
    bytes += entry.size();
  }
  if (bytes > size) std::abort();
  Result<std::vector<std::string>> again = parseListFile(formatListFile(entries));
  if (!again.ok() || again.value() != entries) std::abort();
  return 0;
}
