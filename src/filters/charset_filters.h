// Character-set translation: byte-for-byte mappings between ASCII and EBCDIC,
// between the ANSI and OEM code pages, from PC line-drawing characters to
// ASCII look-alikes, and the removal of binary bytes. None keeps any state.
#ifndef QUORVEL_FILTERS_CHARSET_FILTERS_H_
#define QUORVEL_FILTERS_CHARSET_FILTERS_H_

#include <array>

#include "filters/filter.h"

namespace quorvel {

/// ASCII to EBCDIC, indexed by the input byte; a permutation of all 256
/// values ("!" 4F, "[" 4A, "]" 5A, "^" 5F, "|" 6A, "~" A1).
extern const std::array<unsigned char, 256> AsciiToEbcdicTable;
/// The exact inverse of AsciiToEbcdicTable.
extern const std::array<unsigned char, 256> EbcdicToAsciiTable;
/// Code page 437 line- and block-drawing characters to ASCII look-alikes;
/// 20 to 7D, CR and LF pass, every other byte becomes a space.
extern const std::array<unsigned char, 256> DrawingTable;

/// Writes the bytes of `text` that TRemoveBinary keeps at `out` and returns
/// the end of them.
char* KeepPrintable(std::string_view text, char* out);

/// Deletes every byte that is neither printable ASCII (20 to 7E) nor CR or LF.
class TRemoveBinary : public TFilter {
 public:
  explicit TRemoveBinary(TFilter* next) : TFilter(next) {}
  bool Process(std::string_view text) override;
};

/// ANSI (Windows-1252) to OEM (code page 437).
class TANSItoOEM : public TFilter {
 public:
  explicit TANSItoOEM(TFilter* next) : TFilter(next) {}
  bool Process(std::string_view text) override;
};

/// OEM (code page 437) to ANSI (Windows-1252).
class TOEMtoANSI : public TFilter {
 public:
  explicit TOEMtoANSI(TFilter* next) : TFilter(next) {}
  bool Process(std::string_view text) override;
};

class TASCIItoEBCDIC : public TFilter {
 public:
  explicit TASCIItoEBCDIC(TFilter* next) : TFilter(next) {}
  bool Process(std::string_view text) override;
};

class TEBCDICtoASCII : public TFilter {
 public:
  explicit TEBCDICtoASCII(TFilter* next) : TFilter(next) {}
  bool Process(std::string_view text) override;
};

/// Replaces PC line-drawing characters per DrawingTable.
class TTranslateDrawing : public TFilter {
 public:
  explicit TTranslateDrawing(TFilter* next) : TFilter(next) {}
  bool Process(std::string_view text) override;
};

}  // namespace quorvel

#endif  // QUORVEL_FILTERS_CHARSET_FILTERS_H_
