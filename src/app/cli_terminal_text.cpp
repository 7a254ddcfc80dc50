#include "app/cli_terminal_text.h"

#include <unicode/utf8.h>

#include <cstdint>
#include <cstdio>

#include "filters/text_encoding.h"

namespace quorvel::cli {

std::string terminalText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  auto hex = [&out](const char* prefix, unsigned value, int digits) {
    char code[8];
    std::snprintf(code, sizeof code, "%s%0*x", prefix, digits, value);
    out += code;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;  // the LF follows as a line end
    if (c == '\n' && i > 0 && text[i - 1] == '\r') {
      out += '\n';
      continue;
    }
    if (c >= 0x80) {
      const auto* p = reinterpret_cast<const uint8_t*>(text.data() + i);
      const int length = Utf8CharLength(p, text.size() - i);
      if (length <= 0) {
        // Not UTF-8: a byte from 80 to 9F is a control to an 8-bit terminal.
        if (c <= 0x9F) {
          hex("\\x", c, 2);
        } else {
          out += static_cast<char>(c);
        }
        continue;
      }
      UChar32 u = 0;
      int32_t at = 0;
      U8_NEXT_UNSAFE(p, at, u);  // valid, as Utf8CharLength told
      // The C1 controls, and the controls of text direction, which would
      // show a name other than it is (U+202E turns the rest around).
      if ((u >= 0x80 && u <= 0x9F) || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069)) {
        hex("\\u", static_cast<unsigned>(u), 4);
      } else {
        out.append(text.substr(i, static_cast<size_t>(length)));
      }
      i += static_cast<size_t>(length) - 1;
      continue;
    }
    switch (c) {
      case '\\': out += "\\\\"; break;
      case 0x1B: out += "\\e"; break;
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\v': out += "\\v"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          hex("\\x", c, 2);
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

std::string withoutCarriageReturns(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c != '\r') out.push_back(c);
  }
  return out;
}

}  // namespace quorvel::cli
