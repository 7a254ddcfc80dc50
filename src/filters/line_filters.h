// Filters that change the shape of lines: leading and trailing blanks, blank
// lines, a prefix in front of every line, tab expansion. Each keeps its line
// position in the State of its StatefulFilter base.
//
// A blank is a space or a TAB; CR and LF are the line-end characters.
#ifndef QUORVEL_FILTERS_LINE_FILTERS_H_
#define QUORVEL_FILTERS_LINE_FILTERS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "filters/filter.h"
#include "filters/held_run.h"

namespace quorvel {

/// Drops the blanks at the start of every line; a line of blanks only keeps
/// its line end. State: 0 at the start of a line, 1 within one.
class TRemoveBlanksFromSOL : public StatefulFilter {
 public:
  explicit TRemoveBlanksFromSOL(TFilter* next) : StatefulFilter(next) {}
  bool Process(std::string_view text) override;
};

/// Puts `linePrefix` in front of every line, empty ones included; nothing
/// follows the last line end. CR LF, CR and LF each end a line; after two CRs
/// an LF counts as a line of its own. Output far longer than the input (short
/// lines, a long prefix) goes on in pieces of about pieceLimit(). State: 0
/// start of a line, 1 right after a CR, 2 within a line.
class TAddQuotesToSOL : public TRemoveBlanksFromSOL {
 public:
  TAddQuotesToSOL(TFilter* next, std::string prefix)
      : TRemoveBlanksFromSOL(next), linePrefix(std::move(prefix)) {}
  bool Process(std::string_view text) override;

  const std::string linePrefix;
};

/// Drops the blanks at the end of every line, and those at the very end of
/// the input. Blanks followed by another character of the line pass, later
/// than they came; a held run longer than pieceLimit() goes ahead in pieces
/// of its own. State: 1 while blanks are held, else 0.
class TRemoveBlanksFromEOL : public StatefulFilter {
 public:
  explicit TRemoveBlanksFromEOL(TFilter* next) : StatefulFilter(next) {}
  bool Process(std::string_view text) override;
  void Reset() override;
  size_t heldBytes() const override { return StatefulFilter::heldBytes() + Held.heldBytes(); }

  /// The blanks seen since the last other character of the line, in bounded
  /// memory however many they are.
  HeldRun Held;
};

/// Drops every line that has no character at all, with its line end
/// (CR LF, CR or LF); a line with a blank in it stays. State: 0 start of a
/// line, 1 after a dropped CR, 2 within a line, 3 after a CR that ended one.
class TRemoveBlankLines : public StatefulFilter {
 public:
  explicit TRemoveBlankLines(TFilter* next) : StatefulFilter(next) {}
  bool Process(std::string_view text) override;
};

/// Expands each TAB to spaces up to the next multiple of `spacesPerTab`;
/// every other byte is one column, CR and LF return to column 0. Output far
/// longer than the input (dense tabs) goes on in pieces of about
/// pieceLimit(). State: the column of the next output byte.
class TTabsToSpaces : public StatefulFilter {
 public:
  /// A `tabWidth` outside 1 to 255 is brought to the nearer end.
  TTabsToSpaces(TFilter* next, int32_t tabWidth);
  bool Process(std::string_view text) override;

  const int32_t spacesPerTab;
};

}  // namespace quorvel

#endif  // QUORVEL_FILTERS_LINE_FILTERS_H_
