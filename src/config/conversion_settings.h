// Every conversion option of a job, named after the registry value that
// stores it, with the window's own start values.
#ifndef QUORVEL_CONFIG_CONVERSION_SETTINGS_H_
#define QUORVEL_CONFIG_CONVERSION_SETTINGS_H_

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel {

/// "No choice" of a radio group: no button is checked.
inline constexpr int32_t kNoChoice = -1;

// The choices of the seven radio groups, numbered as their buttons and as the
// registry stores them. Each keeps NoChoice, since a group may have no button
// checked.
enum class ConvertFrom : int32_t { NoChoice = kNoChoice, Unix, Macintosh, DOS, AutoDetect, FixedLength };
enum class ConvertTo : int32_t { NoChoice = kNoChoice, Unix, Macintosh, DOS, None };
enum class CaseConvert : int32_t { NoChoice = kNoChoice, NoChange, Upper, Lower, Title, Sentence, Toggle };
enum class Representation : int32_t { NoChoice = kNoChoice, NoChange, AsciiToEbcdic, EbcdicToAscii };
enum class OemConvert : int32_t { NoChoice = kNoChoice, NoChange, AnsiToOem, OemToAnsi };
enum class Backspaces : int32_t { NoChoice = kNoChoice, NoChange, Remove, Fix };
enum class SkipBinary : int32_t { NoChoice = kNoChoice, Process, Skip, Prompt };

/// The number of choices (buttons) of a radio group.
template <class Choice>
inline constexpr int32_t kChoiceCount = 0;
template <>
inline constexpr int32_t kChoiceCount<ConvertFrom> = static_cast<int32_t>(ConvertFrom::FixedLength) + 1;
template <>
inline constexpr int32_t kChoiceCount<ConvertTo> = static_cast<int32_t>(ConvertTo::None) + 1;
template <>
inline constexpr int32_t kChoiceCount<CaseConvert> = static_cast<int32_t>(CaseConvert::Toggle) + 1;
template <>
inline constexpr int32_t kChoiceCount<Representation> = static_cast<int32_t>(Representation::EbcdicToAscii) + 1;
template <>
inline constexpr int32_t kChoiceCount<OemConvert> = static_cast<int32_t>(OemConvert::OemToAnsi) + 1;
template <>
inline constexpr int32_t kChoiceCount<Backspaces> = static_cast<int32_t>(Backspaces::Fix) + 1;
template <>
inline constexpr int32_t kChoiceCount<SkipBinary> = static_cast<int32_t>(SkipBinary::Prompt) + 1;

struct ConversionSettings {
  std::string fileSpec;          // the wildcard text being typed
  bool recursion = true;
  bool enableEOL = false;
  ConvertFrom convertFrom = ConvertFrom::AutoDetect;
  int32_t fixedLength = 80;      // 1..99999
  bool removeBad = false;
  ConvertTo convertTo = ConvertTo::DOS;
  CaseConvert caseConvert = CaseConvert::NoChange;
  Representation representation = Representation::NoChange;
  OemConvert OEM = OemConvert::NoChange;
  bool drawing = false;
  bool tabsToSpaces = false;
  int32_t spacesPerTab = 8;      // 1..255
  bool removeBinary = false;
  bool removeANSI = false;
  bool removeTerminal = false;   // every terminal control sequence
  bool applyCR = false;          // text after a lone CR replaces its line
  bool removeEOLblanks = false;
  bool removeSOLblanks = false;
  bool removeBlankLines = false;
  bool removeHTML = false;
  Backspaces backspaces = Backspaces::NoChange;
  bool searchEnable = false;
  std::string searchString;
  std::string replaceString;
  bool caseMatch = false;
  bool testMode = true;
  bool retainDate = true;
  bool promptEachFile = false;
  std::string linePrefix;
  SkipBinary skipBinary = SkipBinary::Process;  // Prompt: ask before processing
  // Character sets by name ("windows-1252", "UTF-16LE", "auto" for a UTF-16
  // byte order mark). An empty fromCharset converts none; an empty toCharset
  // writes the files back in fromCharset. bom: "" keeps a byte order mark as
  // the file had it, "remove" or "add".
  std::string fromCharset;
  std::string toCharset;
  std::string bom;
  std::vector<std::string> fileList;

  bool operator==(const ConversionSettings&) const = default;
};

}  // namespace quorvel

#endif  // QUORVEL_CONFIG_CONVERSION_SETTINGS_H_
