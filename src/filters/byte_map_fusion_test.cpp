/*
 * Checks fusion at two levels: whole chains, whose layout and output are compared before and after
 * fuseByteMaps, and single tables joined by hand with FusedTable::then. The kinds helper turns a
 * chain into labels, so a test can state which filters merged and which stayed.
 */
#include "filters/byte_map_fusion.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "filters/case_filters.h"
#include "filters/charset_filters.h"
#include "filters/eol_filters.h"
#include "filters/filter_testutil.h"
#include "filters/line_filters.h"

namespace quorvel {
namespace {

// The class names of a chain from the head on, as the text meets them.
std::vector<std::string> kinds(const FilterChain& chain) {
  std::vector<std::string> names;
  for (TFilter* f = chain.head(); f != nullptr; f = f->Next) {
    // Tested first because fixedByteMapOf also gives a table for a TFusedByteMap, which would then
    // be labelled "map".
    if (typeid(*f) == typeid(TFusedByteMap)) {
      names.push_back("fused");
    } else if (typeid(*f) == typeid(TRemoveBlankLines)) {
      names.push_back("blank lines");
    } else {
      names.push_back(fixedByteMapOf(*f) ? "map" : "other");
    }
  }
  return names;
}

// An upper-case filter that picks its way per file, as a Unicode-aware one
// would: never fused.
class PerFileUpperCase : public TConvertToUpperCase {
 public:
  using TConvertToUpperCase::TConvertToUpperCase;
  // Behaves just like its base, so only its type can keep it out of a run.
  bool Process(std::string_view text) override { return TConvertToUpperCase::Process(text); }
};

TEST(ByteMapFusionTest, FusesOnlyRunsOfFixedMaps) {
  using Kinds = std::vector<std::string>;
  FilterChain chain;  // built back to front
  chain.Add<TASCIItoEBCDIC>();
  chain.Add<TANSItoOEM>();
  chain.Add<TConvertToLowerCase>();
  chain.Add<TRemoveBlankLines>();
  chain.Add<TRemoveBinary>();
  chain.Add<PerFileUpperCase>();
  chain.Add<TTranslateDrawing>();
  chain.Add<TEBCDICtoASCII>();
  chain.Add<TFromUnixConversion>("\r\n", false);
  chain.Add<TTranslateDrawing>();
  EXPECT_EQ(kinds(chain), (Kinds{"map", "other", "map", "map", "other", "map", "blank lines", "map", "map", "map"}));
  const std::string input = "\xc1\x81\x15\x25\xc9\xcd\x00Ab\n\n\r\n";
  // Taken while chain still owns its filters; the move below gives them away.
  const std::string before = testing::RunWhole(chain.head(), input);

  FilterChain fused = fuseByteMaps(std::move(chain));
  // Ten filters become seven: the pair at indices 6 and 7 and the three at 0 to 2 each shrink to
  // one, while the single maps at 4 and 9 have no neighbour to join.
  EXPECT_EQ(kinds(fused), (Kinds{"map", "other", "fused", "other", "map", "blank lines", "fused"}));
  EXPECT_EQ(testing::RunWhole(fused.head(), input), before);
  // A second pass finds nothing more to do.
  EXPECT_EQ(fuseByteMaps(std::move(fused)).size(), 7u);
}

TEST(ByteMapFusionTest, TableComposesMapsAndDeletions) {
  FusedTable upper = FusedTable::identity();
  upper.map['a'] = 'A';
  FusedTable dropA = FusedTable::identity();
  dropA.keep['A'] = 0;
  dropA.dropsAny = true;
  const FusedTable both = upper.then(dropA);
  EXPECT_EQ(both.keep['a'], 0);  // became A, then deleted
  EXPECT_EQ(both.keep['A'], 0);
  EXPECT_EQ(both.keep['b'], 1);
  EXPECT_TRUE(both.dropsAny);
  // In the other order 'a' meets the deletion while still 'a', so it is kept and only then becomes
  // 'A'.
  const FusedTable other = dropA.then(upper);
  EXPECT_EQ(other.keep['a'], 1);
  EXPECT_EQ(other.map['a'], 'A');
  EXPECT_EQ(other.keep['A'], 0);

  FilterChain chain;
  chain.Add<TFusedByteMap>(both);
  // Both 'a's and the 'A' are stored but not stepped over, so the next byte overwrites each: six
  // bytes in, three out.
  EXPECT_EQ(testing::RunWhole(chain.head(), "abAcab"), "bcb");
}

}  // namespace
}  // namespace quorvel
