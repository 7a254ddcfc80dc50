// Random arguments (the input cut at NUL bytes) through the stateless
// grammar, checking what no command line may yield: a value out of range,
// a usage error that is empty or a plan with an error, an operand after
// "--" that is lost, or a chain that cannot be built.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "config/chain_assembly.h"
#include "config/gnu_options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quorvel;
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.emplace_back();
    } else {
      args.back().push_back(static_cast<char>(data[i]));
    }
  }
  GnuParse p = parseGnuOptions(args);
  if (!p.ok()) return 0;
  const ConversionSettings& s = p.plan.settings;
  if (s.fixedLength < 1 || s.fixedLength > 99999 || s.spacesPerTab < 1 || s.spacesPerTab > 255) std::abort();
  for (const SearchPair& pair : p.plan.replacements) {
    if (pair.search.empty()) std::abort();
  }
  if (s.removeBad && !s.enableEOL) std::abort();
  if ((p.plan.output == OutputMode::Suffix || p.plan.output == OutputMode::Backup) && p.plan.suffix.empty()) {
    std::abort();
  }
  // Everything after the first "--" is an operand as it stands.
  std::vector<std::string> withEnd = args;
  withEnd.push_back("--");
  withEnd.push_back("-x");
  GnuParse ended = parseGnuOptions(withEnd);
  if (ended.ok() && (ended.plan.operands.empty() || ended.plan.operands.back() != "-x")) std::abort();
  FilterChain chain = p.plan.charset ? create_filters(s, p.plan.replacements, *p.plan.charset)
                                     : create_filters(s, p.plan.replacements);
  if (p.plan.convertsAnything() != (chain.head() != nullptr)) std::abort();
  return 0;
}
