/*
 * Swaps each run of neighbouring filters with fixed byte tables for one filter holding their
 * product. fuseByteMaps walks the chain from its highest index down, gets the tables from
 * fixedByteMapOf and joins them with FusedTable::then in the order the text meets them.
 * TFusedByteMap::Process applies the joined table; that filter has a fixed table too, so a chain
 * may be fused again.
 */
#include "filters/byte_map_fusion.h"

#include <typeinfo>

#include "filters/case_filters.h"
#include "filters/charset_filters.h"
#include "platform/byte_map.h"
#include "platform/codepages.h"

namespace quorvel {

namespace {

FusedTable mapping(const std::array<unsigned char, 256>& map) {
  FusedTable t = FusedTable::identity();
  t.map = map;
  return t;
}

// Compares the dynamic type; a dynamic_cast would let subclasses through as well.
template <class T>
bool isExactly(const TFilter& filter) {
  return typeid(filter) == typeid(T);
}

}  // namespace

FusedTable FusedTable::identity() {
  FusedTable t;
  for (int b = 0; b < 256; ++b) {
    t.map[b] = static_cast<unsigned char>(b);
    t.keep[b] = 1;
  }
  return t;
}

FusedTable FusedTable::then(const FusedTable& next) const {
  FusedTable t;
  for (int b = 0; b < 256; ++b) {
    const unsigned char mid = map[b];
    t.map[b] = next.map[mid];
    // Looked up by mid, not b: if this table turns 'a' into 'A' and next deletes 'A', 'a' gets 1 &
    // 0 = 0.
    t.keep[b] = keep[b] & next.keep[mid];
  }
  t.dropsAny = dropsAny || next.dropsAny;
  return t;
}

std::optional<FusedTable> fixedByteMapOf(const TFilter& f) {
  if (isExactly<TASCIItoEBCDIC>(f)) return mapping(AsciiToEbcdicTable);
  if (isExactly<TEBCDICtoASCII>(f)) return mapping(EbcdicToAsciiTable);
  if (isExactly<TANSItoOEM>(f)) return mapping(AnsiToOem);
  if (isExactly<TOEMtoANSI>(f)) return mapping(OemToAnsi);
  if (isExactly<TTranslateDrawing>(f)) return mapping(DrawingTable);
  if (isExactly<TConvertToUpperCase>(f)) return mapping(static_cast<const TConvertToUpperCase&>(f).table());
  if (isExactly<TConvertToLowerCase>(f)) return mapping(static_cast<const TConvertToLowerCase&>(f).table());
  if (isExactly<TConvertToToggleCase>(f)) return mapping(static_cast<const TConvertToToggleCase&>(f).table());
  if (isExactly<TFusedByteMap>(f)) return static_cast<const TFusedByteMap&>(f).table();
  if (isExactly<TRemoveBinary>(f)) {
    FusedTable t = FusedTable::identity();
    for (int b = 0; b < 256; ++b) t.keep[b] = (b >= 0x20 && b <= 0x7E) || b == '\r' || b == '\n';
    // Without this, Process would take the MapBytes path and never look at keep.
    t.dropsAny = true;
    return t;
  }
  return std::nullopt;
}

bool TFusedByteMap::Process(std::string_view text) {
  char* const out = OutputBufferInPlace(text.size());
  if (!table_.dropsAny) {
    MapBytes(table_.map, text, out);
    return EmitBuffer(text.size());
  }
  // Every byte is stored; the position moves on only past the kept ones.
  char* o = out;
  // o never gets ahead of the byte being read, so each store stays within text.size() and, should
  // out be the input's own memory, overwrites no unread byte.
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    *o = static_cast<char>(table_.map[b]);
    o += table_.keep[b];
  }
  return EmitBuffer(static_cast<size_t>(o - out));
}

FilterChain fuseByteMaps(FilterChain chain) {
  // Creation order runs from the tail to the head: the text meets a run's
  // filters from its last index down to its first.
  size_t end = chain.size();
  while (end > 0) {
    std::optional<FusedTable> fused = fixedByteMapOf(*chain.at(end - 1));
    if (!fused) {
      --end;
      continue;
    }
    size_t first = end - 1;
    while (first > 0) {
      std::optional<FusedTable> next = fixedByteMapOf(*chain.at(first - 1));
      if (!next) break;
      fused = fused->then(*next);
      --first;
    }
    // A lone filter stays as it is. Replacing shifts only indices above first, so the walk can go
    // on below it.
    if (end - first >= 2) chain.replace(first, end - first, std::make_unique<TFusedByteMap>(nullptr, *fused));
    end = first;
  }
  return chain;
}

}  // namespace quorvel
