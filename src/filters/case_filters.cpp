#include "filters/case_filters.h"

#include "platform/byte_map.h"

namespace quorvel {

namespace {

bool IsAsciiLetter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Maps the block byte for byte through `table` into `out`.
void MapBlock(const CaseMapping::Table& table, std::string_view text, char* out) {
  MapBytes(table.data(), text.data(), text.size(), out);
}

// Runs the two-state machine over the block. The state's only loop-carried
// work is an and and an or, so the loop stays fast on long blocks.
void MapTwoState(const TwoStateCaseTables& t, std::string_view text, char* out, int32_t& state) {
  const auto* in = reinterpret_cast<const uint8_t*>(text.data());
  const size_t n = text.size();
  const uint8_t* table = t.out.data();
  const uint8_t* keep = t.keep.data();
  const uint8_t* set = t.set.data();
  unsigned s = state != 0 ? 1 : 0;
  for (size_t i = 0; i < n; ++i) {
    const unsigned c = in[i];
    out[i] = static_cast<char>(table[(s << 8) | c]);  // indexed, not branched
    s = (s & keep[c]) | set[c];
  }
  state = static_cast<int32_t>(s);
}

CaseMapping::Table ToggleTable(const CaseMapping& m) {
  CaseMapping::Table t;
  for (int b = 0; b < 256; ++b) {
    uint8_t c = static_cast<uint8_t>(b);
    t[b] = m.Upper(c) != c ? m.Upper(c) : m.Lower(c);
  }
  return t;
}

TwoStateCaseTables TitleTables(const CaseMapping& m) {
  TwoStateCaseTables t;
  for (int b = 0; b < 256; ++b) {
    uint8_t c = static_cast<uint8_t>(b);
    bool letter = IsAsciiLetter(b);
    bool in_word = letter || (b >= '0' && b <= '9') || b == '_' || b == '\'';
    t.out[b] = letter ? m.Upper(c) : c;
    t.out[256 + b] = m.Lower(c);
    // From outside a word only a letter enters one; inside, word characters
    // stay and everything else leaves.
    t.keep[b] = in_word && !letter ? 1 : 0;
    t.set[b] = letter ? 1 : 0;
  }
  return t;
}

TwoStateCaseTables SentenceTables(const CaseMapping& m) {
  TwoStateCaseTables t;
  for (int b = 0; b < 256; ++b) {
    uint8_t c = static_cast<uint8_t>(b);
    bool letter = IsAsciiLetter(b);
    t.out[b] = m.Upper(c);
    t.out[256 + b] = m.Lower(c);
    // A letter begins (or continues) a sentence, a full stop ends one, any
    // other byte leaves the state as it is.
    t.keep[b] = letter || b == '.' ? 0 : 1;
    t.set[b] = letter ? 1 : 0;
  }
  return t;
}

}  // namespace

TConvertToUpperCase::TConvertToUpperCase(TFilter* next, const CaseMapping& mapping)
    : TFilter(next), table_(mapping.upper_table()) {}

bool TConvertToUpperCase::Process(std::string_view text) {
  MapBlock(table_, text, OutputBuffer(text.size()));
  return EmitBuffer(text.size());
}

TConvertToLowerCase::TConvertToLowerCase(TFilter* next, const CaseMapping& mapping)
    : TFilter(next), table_(mapping.lower_table()) {}

bool TConvertToLowerCase::Process(std::string_view text) {
  MapBlock(table_, text, OutputBuffer(text.size()));
  return EmitBuffer(text.size());
}

TConvertToToggleCase::TConvertToToggleCase(TFilter* next, const CaseMapping& mapping)
    : TFilter(next), table_(ToggleTable(mapping)) {}

bool TConvertToToggleCase::Process(std::string_view text) {
  MapBlock(table_, text, OutputBuffer(text.size()));
  return EmitBuffer(text.size());
}

TConvertToTitleCase::TConvertToTitleCase(TFilter* next, const CaseMapping& mapping)
    : TRemoveANSIcolour(next), tables_(TitleTables(mapping)) {}

bool TConvertToTitleCase::Process(std::string_view text) {
  MapTwoState(tables_, text, OutputBuffer(text.size()), State);
  return EmitBuffer(text.size());
}

TConvertToSentenceCase::TConvertToSentenceCase(TFilter* next, const CaseMapping& mapping)
    : TRemoveANSIcolour(next), tables_(SentenceTables(mapping)) {}

bool TConvertToSentenceCase::Process(std::string_view text) {
  MapTwoState(tables_, text, OutputBuffer(text.size()), State);
  return EmitBuffer(text.size());
}

}  // namespace quorvel
