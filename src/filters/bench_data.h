// Generated input and a driver for the filter benchmarks.
#ifndef QUORVEL_FILTERS_BENCH_DATA_H_
#define QUORVEL_FILTERS_BENCH_DATA_H_

#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "filters/filter.h"

namespace quorvel::bench {

/// 64 MiB of mixed text: words, blanks, tabs, CR LF and LF line ends, colour
/// sequences, tags, backspaces and some bytes above 127. Built once.
const std::string& mixedText();

/// 16 MiB of UTF-8 prose: English with an accented word now and then, and
/// Cyrillic. Built once.
const std::string& mostlyAscii();
const std::string& cyrillic();

/// Feeds mixedText() through the chain at `head` in blocks of `block` bytes
/// into a sink that only counts, once per benchmark iteration, and reports
/// bytes processed.
void runChain(benchmark::State& state, TFilter* head, size_t block = 64 * 1024);

/// As runChain, with `text` as the input.
void runChainOn(benchmark::State& state, TFilter* head, std::string_view text,
                size_t block = 64 * 1024);

}  // namespace quorvel::bench

#endif  // QUORVEL_FILTERS_BENCH_DATA_H_
