// Random bytes as a hive file: parsing never fails badly, and whatever parses
// is written back as text that reads as the same hive, byte for byte again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/regedit_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quorvel;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  Result<Hive> parsed = parseHive(text);
  if (!parsed.ok()) return 0;
  std::string written = serializeHive(parsed.value());
  Result<Hive> again = parseHive(written);
  if (!again.ok() || !(again.value() == parsed.value())) std::abort();
  if (serializeHive(again.value()) != written) std::abort();
  return 0;
}
