#include "app/cli_terminal_text.h"

#include <cstdio>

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
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      hex("\\u", 0x80 + (static_cast<unsigned char>(text[++i]) - 0x80), 4);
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
