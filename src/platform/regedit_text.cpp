/*
 * Converts between the REGEDIT4 text form and a Hive. For reading, Parser::run takes the text line
 * by line, and key lines set the current key that later value lines write to; a hex list may pull
 * further lines itself through the same nextLine. The first error ends the parse with its line
 * number, and the partly filled hive is not returned. For writing, serializeHive walks the tree
 * from the roots and picks for each value a form that the parser can read.
 */
#include "platform/regedit_text.h"

#include <cstdio>
#include <optional>

namespace quorvel {
namespace {

constexpr std::string_view kHeader = "REGEDIT4";

bool isBlank(char c) { return c == ' ' || c == '\t'; }

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && sameRegName(text.substr(0, prefix.size()), prefix);
}

class Parser {
 public:
  // Keeps a view, so the text must outlive the parser.
  explicit Parser(std::string_view text) : text_(text) {}

  Result<Hive> run() {
    bool headerSeen = false;
    std::string_view line;
    while (nextLine(line)) {
      std::string_view body = trimLeft(line);
      if (body.empty()) continue;
      if (!headerSeen) {
        // This comes before the test for ';', so a comment above the header is an error, while
        // blank lines there are skipped.
        if (trimRight(body) != kHeader) return fail("the file does not begin with " + std::string(kHeader));
        headerSeen = true;
        continue;
      }
      if (body.front() == ';') continue;
      Status status = body.front() == '[' ? keyLine(trimRight(body)) : valueLine(body);
      if (!status.ok()) return status;
    }
    // Moves the hive out, so a parser is good for one run.
    return std::move(hive_);
  }

 private:
  // Hands out the next line without its line end; false at the end.
  bool nextLine(std::string_view& line) {
    if (pos_ >= text_.size()) return false;
    size_t end = text_.find('\n', pos_);
    if (end == std::string_view::npos) end = text_.size();
    line = text_.substr(pos_, end - pos_);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // One past the line end, or past the end of the text when the last line has no '\n'; the `>=`
    // above covers both.
    pos_ = end + 1;
    ++lineNumber_;
    return true;
  }

  static std::string_view trimLeft(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    return s;
  }
  static std::string_view trimRight(std::string_view s) {
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
  }

  Status fail(const std::string& reason) const {
    return Status::Error(Status::kInvalid, "line " + std::to_string(lineNumber_) + ": " + reason);
  }

  Status keyLine(std::string_view line) {
    if (line.size() < 2 || line.back() != ']') return fail("a key line must end with ']'");
    // Only the last ']' closes the line, so "[a]b]" hands the path "a]b" to checkKeyPath.
    std::string_view path = line.substr(1, line.size() - 2);
    bool remove = !path.empty() && path.front() == '-';
    if (remove) path.remove_prefix(1);
    if (!checkKeyPath(path).ok()) return fail("invalid key name");
    if (remove) {
      hive_.deleteKey(path);
      // After a deletion no key is current, so a value line that follows fails instead of going to
      // the deleted key or an earlier one.
      currentKey_.reset();
    } else {
      hive_.createKey(path);
      currentKey_ = std::string(path);
    }
    return Status::Ok();
  }

  // Reads a quoted text from the front of `s`, removing it; \\ and \" are
  // escapes, any other backslash stands for itself.
  bool quoted(std::string_view& s, std::string& out) {
    // `s` is shortened only on success. For "a\"b"=1 `out` becomes a"b and `s` keeps =1.
    if (s.empty() || s.front() != '"') return false;
    size_t i = 1;
    out.clear();
    while (i < s.size()) {
      char c = s[i];
      if (c == '"') {
        s.remove_prefix(i + 1);
        return true;
      }
      if (c == '\\' && i + 1 < s.size() && (s[i + 1] == '\\' || s[i + 1] == '"')) {
        out.push_back(s[i + 1]);
        i += 2;
        continue;
      }
      out.push_back(c);
      ++i;
    }
    return false;
  }

  Status valueLine(std::string_view line) {
    std::string name;
    // The caller skips blank lines, so front() is valid here. For '@' the name stays empty, which
    // is how the default value is stored.
    if (line.front() == '@') {
      line.remove_prefix(1);
    } else if (!quoted(line, name)) {
      return fail("expected a key in [ ] or a quoted value name");
    }
    line = trimLeft(line);
    if (line.empty() || line.front() != '=') return fail("expected '=' after the value name");
    line = trimLeft(line.substr(1));
    if (!currentKey_) return fail("a value outside any key");

    RegValue value;
    if (!line.empty() && line.front() == '"') {
      std::string text;
      if (!quoted(line, text)) return fail("unterminated string");
      value = RegValue::String(text);
    } else if (!line.empty() && line.front() == '-') {
      line.remove_prefix(1);
      if (!trimRight(line).empty()) return fail("unexpected text after '-'");
      hive_.deleteValue(*currentKey_, name);
      return Status::Ok();
    } else if (startsWithNoCase(line, "dword:")) {
      line.remove_prefix(6);
      line = trimRight(line);
      // Eight digits fill the 32 bits, so the shift below loses none. "1f" gives 1, then 16 + 15 =
      // 31.
      if (line.empty() || line.size() > 8) return fail("a dword needs 1 to 8 hex digits");
      uint32_t number = 0;
      for (char c : line) {
        int d = hexDigit(c);
        if (d < 0) return fail("a dword needs 1 to 8 hex digits");
        number = (number << 4) | static_cast<uint32_t>(d);
      }
      value = RegValue::Dword(number);
      // Everything was consumed; emptying `line` lets the shared check for trailing text pass.
      line = {};
    } else if (startsWithNoCase(line, "hex")) {
      Status status = hexValue(line.substr(3), value);
      if (!status.ok()) return status;
      line = {};
    } else {
      return fail("unknown value data");
    }
    if (!trimRight(line).empty()) return fail("unexpected text after the value");
    hive_.setValue(*currentKey_, name, std::move(value));
    return Status::Ok();
  }

  // After "hex": an optional "(type)", ':' and comma-separated bytes; a '\'
  // after a comma continues the list on the next line.
  Status hexValue(std::string_view s, RegValue& value) {
    value.type = kRegBinary;
    if (!s.empty() && s.front() == '(') {
      size_t close = s.find(')');
      // `close` is the number of digits plus one: 1 means "()" and 9 means eight digits, the most
      // that fit the type.
      if (close == std::string_view::npos || close == 1 || close > 9) return fail("invalid hex(type)");
      uint32_t type = 0;
      for (char c : s.substr(1, close - 1)) {
        int d = hexDigit(c);
        if (d < 0) return fail("invalid hex(type)");
        type = (type << 4) | static_cast<uint32_t>(d);
      }
      value.type = type;
      s.remove_prefix(close + 1);
    }
    if (s.empty() || s.front() != ':') return fail("expected ':' after hex");
    s = trimLeft(s.substr(1));
    value.data.clear();
    // "hex:" with nothing after it is a value with empty data.
    if (trimRight(s).empty()) return Status::Ok();
    while (true) {
      if (s.size() < 2 || hexDigit(s[0]) < 0 || hexDigit(s[1]) < 0) return fail("expected two hex digits");
      value.data.push_back(static_cast<char>(hexDigit(s[0]) * 16 + hexDigit(s[1])));
      s = trimLeft(s.substr(2));
      if (s.empty()) return Status::Ok();
      if (s.front() != ',') return fail("expected ',' between bytes");
      s = trimLeft(s.substr(1));
      if (trimRight(s) == "\\") {
        std::string_view next;
        // Advances the parser itself, so run() goes on after the list and errors name the
        // continuation line. "41,\" followed by "  42" gives the bytes 41 and 42.
        if (!nextLine(next)) return fail("the file ends inside a hex list");
        s = trimLeft(next);
      }
      // Also catches a continuation line that is blank.
      if (trimRight(s).empty()) return fail("a hex list may not end with ','");
    }
  }

  std::string_view text_;
  size_t pos_ = 0;
  int lineNumber_ = 0;
  Hive hive_;
  // The key that value lines write to; empty before the first key line and after a deletion.
  std::optional<std::string> currentKey_;
};

// The inverse of Parser::quoted: just the two characters that it unescapes are escaped.
void quoteInto(std::string& out, std::string_view text) {
  out.push_back('"');
  for (char c : text) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
}

// A REG_SZ that reads back from the quoted form exactly.
bool quotable(const RegValue& value) {
  if (value.type != kRegSz || value.data.empty() || value.data.back() != '\0') return false;
  std::string_view text(value.data.data(), value.data.size() - 1);
  // A line break would split the line, and an inner NUL is left to the hex form. The length 3 is
  // needed because the set itself begins with a NUL.
  return text.find_first_of(std::string_view("\0\r\n", 3)) == std::string_view::npos;
}

void hexInto(std::string& out, const RegValue& value) {
  static const char kDigits[] = "0123456789abcdef";
  if (value.type == kRegBinary) {
    out += "hex:";
  } else {
    char type[24];
    std::snprintf(type, sizeof type, "hex(%x):", static_cast<unsigned>(value.type));
    out += type;
  }
  // Counts what already stands on the line, so a long value name makes the first fold come sooner.
  size_t column = out.size() - out.rfind('\n');
  for (size_t i = 0; i < value.data.size(); ++i) {
    // Without the cast a byte of 0x80 or more could be negative and index outside kDigits.
    auto byte = static_cast<unsigned char>(value.data[i]);
    out.push_back(kDigits[byte >> 4]);
    out.push_back(kDigits[byte & 15]);
    column += 2;
    // The last byte gets neither comma nor fold, as hexValue rejects a list that ends with ','.
    if (i + 1 < value.data.size()) {
      out.push_back(',');
      ++column;
      // A continued line starts at 2 and grows by 3 a byte: 24 bytes reach 74, the 25th gives 77
      // and folds.
      if (column > 74) {
        out += "\\\n  ";
        column = 2;
      }
    }
  }
}

void valueInto(std::string& out, const std::string& name, const RegValue& value) {
  if (name.empty()) {
    out.push_back('@');
  } else {
    quoteInto(out, name);
  }
  out.push_back('=');
  if (quotable(value)) {
    quoteInto(out, std::string_view(value.data.data(), value.data.size() - 1));
  } else if (std::optional<uint32_t> number = value.dword()) {
    char text[24];
    std::snprintf(text, sizeof text, "dword:%08x", static_cast<unsigned>(*number));
    out += text;
  } else {
    hexInto(out, value);
  }
  out.push_back('\n');
}

void keyInto(std::string& out, const std::string& path, const RegNode& node) {
  out += "\n[" + path + "]\n";
  // Values must come before the subkeys: a child's key line changes the current key, and a later
  // value would be read into the child.
  for (const auto& [name, value] : node.values) valueInto(out, name, value);
  for (const RegNode& child : node.subkeys) keyInto(out, path + kRegKeySeparator + child.name, child);
}

}  // namespace

Result<Hive> parseHive(std::string_view text) { return Parser(text).run(); }

std::string serializeHive(const Hive& hive) {
  std::string out(kHeader);
  out.push_back('\n');
  for (const RegNode& root : hive.roots()) keyInto(out, root.name, root);
  return out;
}

}  // namespace quorvel
