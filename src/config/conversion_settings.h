// Every conversion option of a job, named after the registry value that
// stores it, with the window's own start values.
#ifndef QUORVEL_CONFIG_CONVERSION_SETTINGS_H_
#define QUORVEL_CONFIG_CONVERSION_SETTINGS_H_

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel {

/// "No choice" of a radio group.
inline constexpr int32_t kNoChoice = -1;

struct ConversionSettings {
  std::string fileSpec;          // the wildcard text being typed
  bool recursion = true;
  bool enableEOL = false;
  int32_t convertFrom = 3;       // Unix, Macintosh, DOS, Auto Detect, Fixed Length
  int32_t fixedLength = 80;      // 1..99999
  bool removeBad = false;
  int32_t convertTo = 2;         // Unix, Macintosh, DOS (PC), None
  int32_t caseConvert = 0;       // No change, UPPER, lower, Title, Sentence, tOGGLE
  int32_t representation = 0;    // No change, ASCII to EBCDIC, EBCDIC to ASCII
  int32_t OEM = 0;               // No change, ANSI to OEM, OEM to ANSI
  bool drawing = false;
  bool tabsToSpaces = false;
  int32_t spacesPerTab = 8;      // 1..255
  bool removeBinary = false;
  bool removeANSI = false;
  bool removeEOLblanks = false;
  bool removeSOLblanks = false;
  bool removeBlankLines = false;
  bool removeHTML = false;
  int32_t backspaces = 0;        // No change, Remove, Fix
  bool searchEnable = false;
  std::string searchString;
  std::string replaceString;
  bool caseMatch = false;
  bool testMode = true;
  bool retainDate = true;
  bool promptEachFile = false;
  std::string linePrefix;
  int32_t skipBinary = 0;        // Process, Skip, Prompt before processing
  std::vector<std::string> fileList;

  bool operator==(const ConversionSettings&) const = default;
};

}  // namespace quorvel

#endif  // QUORVEL_CONFIG_CONVERSION_SETTINGS_H_
