// Fusing byte maps: a run of adjacent filters that each turn one byte into
// one byte, or delete it, whatever came before, becomes one filter with one
// 256-entry table, so the run costs one pass over the text instead of one per
// filter.
#ifndef QUORVEL_FILTERS_BYTE_MAP_FUSION_H_
#define QUORVEL_FILTERS_BYTE_MAP_FUSION_H_

#include <array>
#include <optional>

#include "filters/filter.h"

namespace quorvel {

/// What each byte value becomes, or that it is deleted.
struct FusedTable {
  std::array<unsigned char, 256> map;   // the output byte of a kept byte
  std::array<unsigned char, 256> keep;  // 1 where the byte stays, 0 where it is deleted
  bool dropsAny = false;

  static FusedTable identity();
  /// The table of this one followed by `then`.
  FusedTable then(const FusedTable& then) const;
};

/// The table of `filter` when it maps bytes the same way for every file of the
/// job: EBCDIC and code page translation, drawing characters, binary removal,
/// upper, lower and toggle case. Exactly these classes: a class derived from
/// them, which may choose its way per file, has none.
std::optional<FusedTable> fixedByteMapOf(const TFilter& filter);

/// One pass through a FusedTable: stands for the filters it was made from.
class TFusedByteMap : public TFilter {
 public:
  TFusedByteMap(TFilter* next, const FusedTable& table) : TFilter(next), table_(table) {}
  bool Process(std::string_view text) override;
  const FusedTable& table() const { return table_; }

 private:
  FusedTable table_;
};

/// `chain` with every run of two or more adjacent filters that have a fixed
/// byte map replaced by one TFusedByteMap. It writes the same bytes.
FilterChain fuseByteMaps(FilterChain chain);

}  // namespace quorvel

#endif  // QUORVEL_FILTERS_BYTE_MAP_FUSION_H_
