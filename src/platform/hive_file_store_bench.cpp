// One change merged into a settings file of 100,000 keys: read, parse,
// apply, write whole. It grows linearly with the file.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/hive_file_store.h"

namespace quorvel {
namespace {

void BM_UpdateLargeHiveFile(benchmark::State& state) {
  // mkdtemp overwrites the six X characters in place, so the pattern has to be a string that can
  // be changed.
  std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-bench-XXXXXX").string();
  const std::string dir = ::mkdtemp(pattern.data());
  FileHiveStore store(dir + "/registry.reg");
  std::vector<HiveChange> keys;
  for (int i = 0; i < 100000; ++i) {
    std::string path = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Many\\Key" + std::to_string(i);
    keys.push_back(HiveChange{HiveChange::Kind::SetValue, path, "Value", RegValue::String("text")});
  }
  // All 100,000 keys go in with one update. Each update rewrites the whole file, so adding them
  // one at a time would make the setup quadratic.
  if (!store.update(keys).ok()) state.SkipWithError("cannot write the settings file");
  uint32_t n = 0;
  // Key5 exists already, so the file keeps its 100,000 keys, and the counter gives each pass a
  // value that differs from the stored one.
  for (auto _ : state) {
    Status s = store.update({HiveChange{HiveChange::Kind::SetValue, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Many\\Key5",
                                        "Value", RegValue::Dword(++n)}});
    if (!s.ok()) state.SkipWithError(s.message().c_str());
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_UpdateLargeHiveFile)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvel
