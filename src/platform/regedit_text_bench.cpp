// Loading and storing a large settings file: 100,000 keys, and 100,000
// values in one key. Both grow linearly with the file.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/regedit_text.h"

namespace quorvel {
namespace {

constexpr int kCount = 100000;

// REGEDIT4 text of kCount keys with one value each, or of one key with
// kCount values.
std::string generatedHive(bool manyKeys) {
  std::string text = "REGEDIT4\n";
  if (!manyKeys) text += "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Many]\n";
  for (int i = 0; i < kCount; ++i) {
    std::string n = std::to_string(i);
    if (manyKeys) text += "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Many\\Key" + n + "]\n";
    text += "\"Value" + n + "\"=\"text " + n + "\"\n";
  }
  return text;
}

void BM_ParseHive(benchmark::State& state) {
  const std::string text = generatedHive(state.range(0) != 0);
  for (auto _ : state) {
    Result<Hive> hive = parseHive(text);
    if (!hive.ok()) state.SkipWithError(hive.status().message().c_str());
    benchmark::DoNotOptimize(hive);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseHive)->ArgName("manyKeys")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_SerializeHive(benchmark::State& state) {
  const Hive hive = parseHive(generatedHive(state.range(0) != 0)).value();
  for (auto _ : state) benchmark::DoNotOptimize(serializeHive(hive));
}
BENCHMARK(BM_SerializeHive)->ArgName("manyKeys")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvel
