// Turns a set of options into a filter chain in the fixed order of a job.
#ifndef QUORVEL_CONFIG_CHAIN_ASSEMBLY_H_
#define QUORVEL_CONFIG_CHAIN_ASSEMBLY_H_

#include <optional>
#include <string>
#include <vector>

#include "config/conversion_settings.h"
#include "filters/charset_conversion.h"
#include "filters/filter.h"

namespace quorvel {

/// The output line end chosen by `convertTo`: LF, CR, CR LF, or empty for
/// "None" and for no choice.
std::string outputEOLFor(ConvertTo convertTo);

/// Builds the chain back to front: the first filter created is the last
/// before the sink. A file's bytes meet EBCDIC to ASCII, terminal sequences
/// removed, lone CRs applied, line ends,
/// backspaces, prefix, tags, drawing, colour codes, binary, leading blanks,
/// trailing blanks, blank lines, search and replace, tabs, case, OEM/ANSI and
/// ASCII to EBCDIC, in that order. The chain is empty (null head) when no
/// option yields a filter. The settings' character sets (storedCharset)
/// convert as the overload with CharsetConversionOptions below does.
FilterChain create_filters(const ConversionSettings& settings);

/// The character-set conversion of the settings' fromCharset, toCharset and
/// bom: none while fromCharset is empty, or when either names a set that
/// ICU does not know (fromCharset may also be "auto"); an empty toCharset is
/// fromCharset. bom "remove" and "add" remove and add a byte order mark,
/// anything else keeps it as the file had it.
std::optional<CharsetConversionOptions> storedCharset(const ConversionSettings& settings);

/// One search text and its replacement.
struct SearchPair {
  std::string search;
  std::string replace;
  bool operator==(const SearchPair&) const = default;
};

/// The same chain with the search and replace slot holding one filter per
/// pair of `searches` (in place of the settings' own search text), the text
/// meeting them in the order given, each matching case as `caseMatch` says.
FilterChain create_filters(const ConversionSettings& settings, const std::vector<SearchPair>& searches);

/// The same chain with character-set conversion: from `charset.from` to
/// UTF-8 first when the source is not UTF-8, so that every filter sees UTF-8,
/// and from UTF-8 to `charset.to` last when the target is not. The byte
/// order mark policy and substitution apply to the file's own text; with
/// UTF-8 on both sides a single UTF-8 check applies them. With `from`
/// "auto", a file with a UTF-16 byte order mark is converted to UTF-8 for
/// the filters and back to its UTF-16 (utf16_bridge.h), and any other file
/// passes as it is (the other fields are not used). Throws
/// std::invalid_argument for a set that ICU does not know.
FilterChain create_filters(const ConversionSettings& settings, const std::vector<SearchPair>& searches,
                           const CharsetConversionOptions& charset);

}  // namespace quorvel

#endif  // QUORVEL_CONFIG_CHAIN_ASSEMBLY_H_
