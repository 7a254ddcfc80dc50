/*
 * Keeps a registry-like tree of keys and values, converts it to and from REGEDIT4 text, and stores
 * it in a file or in memory. Changes travel as HiveChange lists: RegKey queues them, a store
 * applies them to its current hive through applyChange, and the file store then writes the whole
 * text anew. File updates hold a lock from reading to renaming, so processes that update one file
 * do not lose each other's changes. The path and name checks in the tree also keep out what the
 * text form could not carry.
 */
#include "platform/registry_hive.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace quorvel {
namespace {

// Only ASCII letters fold, independent of the locale; other bytes, such as those of UTF-8 text,
// must match exactly.
char asciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (asciiUpper(a[i]) != asciiUpper(b[i])) return false;
  }
  return true;
}

// Keys nest at most this deep, as in the registry that this one stands in for.
constexpr size_t kMaxKeyDepth = 512;

// Splits a key path into its names; nullopt when the path is not valid.
std::optional<std::vector<std::string_view>> splitPath(std::string_view path) {
  // The names are views into `path`, so they are valid only while its text lives. "A\B" gives "A"
  // and "B".
  std::vector<std::string_view> names;
  size_t start = 0;
  while (true) {
    size_t end = path.find(kRegKeySeparator, start);
    std::string_view name = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // An empty name covers the empty path as well as a leading, doubled or trailing separator. A
    // line feed would break the key line in the text form.
    if (name.empty() || name.find('\n') != std::string_view::npos) return std::nullopt;
    names.push_back(name);
    // Checked inside the loop, so an overlong path stops early. The limit also bounds the
    // recursion in keyInto.
    if (names.size() > kMaxKeyDepth) return std::nullopt;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (names.front().front() == '-') return std::nullopt;  // reads back as a deletion
  return names;
}

// The empty name is valid: it is the key's default value, written as '@'. A line feed would split
// the value line.
bool validValueName(std::string_view name) { return name.find('\n') == std::string_view::npos; }

// Searches one level only, in order, ignoring ASCII case. The result points into the tree, so do
// not keep it across changes to the same list of subkeys.
RegNode* findChild(RegNode& node, std::string_view name) {
  for (RegNode& child : node.subkeys) {
    if (sameName(child.name, name)) return &child;
  }
  return nullptr;
}

const RegNode* findChild(const RegNode& node, std::string_view name) {
  for (const RegNode& child : node.subkeys) {
    if (sameName(child.name, name)) return &child;
  }
  return nullptr;
}

std::string invalidPath(std::string_view path) { return "invalid registry key \"" + std::string(path) + "\""; }

}  // namespace

// ---------------------------------------------------------------- values

RegValue RegValue::String(std::string_view text) {
  RegValue v;
  v.type = kRegSz;
  v.data.assign(text);
  v.data.push_back('\0');
  return v;
}

RegValue RegValue::ExpandString(std::string_view text) {
  RegValue v = String(text);
  v.type = kRegExpandSz;
  return v;
}

// Stores the lowest byte first whatever the machine's byte order: 42 becomes 2a 00 00 00.
RegValue RegValue::Dword(uint32_t number) {
  RegValue v;
  v.type = kRegDword;
  for (int i = 0; i < 4; ++i) v.data.push_back(static_cast<char>((number >> (8 * i)) & 0xFFu));
  return v;
}

// Returns a reference, so the case without an error needs an empty string that outlives the call.
const std::string& RegStatus::message() const {
  static const std::string kNone;
  return error_ ? *error_ : kNone;
}

// ---------------------------------------------------------------- the tree

const RegNode* Hive::findKey(std::string_view path) const {
  auto names = splitPath(path);
  if (!names) return nullptr;
  const RegNode* node = &top_;
  for (std::string_view name : *names) {
    node = findChild(*node, name);
    if (!node) return nullptr;
  }
  return node;
}

bool Hive::keyExists(std::string_view path) const { return findKey(path) != nullptr; }

// Creates each missing key along the path and leaves existing ones alone, with the spelling they
// were first given. The path is checked in full before anything is added, so a bad path changes
// nothing.
RegStatus Hive::createKey(std::string_view path) {
  auto names = splitPath(path);
  if (!names) return RegStatus::Error(invalidPath(path));
  RegNode* node = &top_;
  for (std::string_view name : *names) {
    RegNode* child = findChild(*node, name);
    if (!child) {
      node->subkeys.push_back(RegNode{std::string(name), {}, {}});
      child = &node->subkeys.back();
    }
    node = child;
  }
  return RegStatus::Ok();
}

const RegValue* Hive::findValue(std::string_view path, std::string_view name) const {
  const RegNode* node = findKey(path);
  if (!node) return nullptr;
  for (const auto& [valueName, value] : node->values) {
    if (sameName(valueName, name)) return &value;
  }
  return nullptr;
}

// Creates the key when needed, then replaces the value in place or appends it. A replaced value
// keeps its position and its first spelling.
RegStatus Hive::setValue(std::string_view path, std::string_view name, RegValue value) {
  // Checked before createKey, so a bad name does not leave a new key behind.
  if (!validValueName(name)) return RegStatus::Error("invalid registry value name");
  RegStatus created = createKey(path);
  if (!created.ok()) return created;
  auto names = splitPath(path);
  RegNode* node = &top_;
  // No null check is needed: createKey has just made sure that every part exists.
  for (std::string_view part : *names) node = findChild(*node, part);
  for (auto& [valueName, existing] : node->values) {
    if (sameName(valueName, name)) {
      existing = std::move(value);
      return RegStatus::Ok();
    }
  }
  node->values.emplace_back(std::string(name), std::move(value));
  return RegStatus::Ok();
}

// Stops at the parent, because the node is erased from the parent's list and takes its subtree
// with it. For a path of one name the loop does not run and the parent is top_. False means that
// nothing was removed.
bool Hive::deleteKey(std::string_view path) {
  auto names = splitPath(path);
  if (!names) return false;
  RegNode* parent = &top_;
  for (size_t i = 0; i + 1 < names->size(); ++i) {
    parent = findChild(*parent, (*names)[i]);
    if (!parent) return false;
  }
  auto& siblings = parent->subkeys;
  for (auto it = siblings.begin(); it != siblings.end(); ++it) {
    if (sameName(it->name, names->back())) {
      siblings.erase(it);
      return true;
    }
  }
  return false;
}

// The key stays, even when its last value is removed.
bool Hive::deleteValue(std::string_view path, std::string_view name) {
  auto names = splitPath(path);
  if (!names) return false;
  RegNode* node = &top_;
  for (std::string_view part : *names) {
    node = findChild(*node, part);
    if (!node) return false;
  }
  auto& values = node->values;
  for (auto it = values.begin(); it != values.end(); ++it) {
    if (sameName(it->first, name)) {
      values.erase(it);
      return true;
    }
  }
  return false;
}

// Deleting something that is not there counts as success, so repeating a deletion is harmless.
// Creating and setting can fail on an invalid path, and setting also on an invalid name.
RegStatus applyChange(Hive& hive, const HiveChange& change) {
  switch (change.kind) {
    case HiveChange::Kind::CreateKey:
      return hive.createKey(change.path);
    case HiveChange::Kind::SetValue:
      return hive.setValue(change.path, change.name, change.value);
    case HiveChange::Kind::DeleteKey:
      hive.deleteKey(change.path);
      return RegStatus::Ok();
    case HiveChange::Kind::DeleteValue:
      hive.deleteValue(change.path, change.name);
      return RegStatus::Ok();
  }
  return RegStatus::Ok();
}

// ---------------------------------------------------------------- parser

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
  return text.size() >= prefix.size() && sameName(text.substr(0, prefix.size()), prefix);
}

// Reads the text once, line by line, into hive_. currentKey_ is the key that value lines belong
// to; lineNumber_ counts every line handed out, so fail() names the line read last, even within a
// continued hex list. A parser serves for one run, since run() moves its hive out.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  RegResult<Hive> run() {
    bool headerSeen = false;
    std::string_view line;
    while (nextLine(line)) {
      std::string_view body = trimLeft(line);
      if (body.empty()) continue;
      // The header is the first line that is not blank, and its case must match. This test comes
      // before the one for comments, so a ';' line above the header is an error.
      if (!headerSeen) {
        if (trimRight(body) != kHeader) return fail("the file does not begin with " + std::string(kHeader));
        headerSeen = true;
        continue;
      }
      if (body.front() == ';') continue;
      RegStatus status = body.front() == '[' ? keyLine(trimRight(body)) : valueLine(body);
      if (!status.ok()) return status;
    }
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
    // At the last line this may pass the end of the text by one, which the test at the top allows
    // for. A last line without a line feed is still handed out.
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

  RegStatus fail(const std::string& reason) const {
    return RegStatus::Error("line " + std::to_string(lineNumber_) + ": " + reason);
  }

  RegStatus keyLine(std::string_view line) {
    if (line.size() < 2 || line.back() != ']') return fail("a key line must end with ']'");
    std::string_view path = line.substr(1, line.size() - 2);
    // The '-' is taken off before the path is checked, so "[-]" fails as an empty path.
    bool remove = !path.empty() && path.front() == '-';
    if (remove) path.remove_prefix(1);
    if (!splitPath(path)) return fail("invalid key name");
    if (remove) {
      hive_.deleteKey(path);
      // After a deletion no key is current, so a value line is an error until the next key line.
      currentKey_.reset();
    } else {
      // The result can be ignored, because splitPath has already accepted this path.
      hive_.createKey(path);
      currentKey_ = std::string(path);
    }
    return RegStatus::Ok();
  }

  // Reads a quoted text from the front of `s`, removing it; \\ and \" are
  // escapes, any other backslash stands for itself.
  bool quoted(std::string_view& s, std::string& out) {
    if (s.empty() || s.front() != '"') return false;
    size_t i = 1;
    out.clear();
    while (i < s.size()) {
      char c = s[i];
      if (c == '"') {
        s.remove_prefix(i + 1);
        return true;
      }
      // A quote after a lone backslash counts as escaped, so "C:\dir" reads as it stands, but
      // "C:\" has no closing quote left and is unterminated.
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

  // Takes the name, the '=' and then one of the data forms. Each form leaves in `line` whatever it
  // did not consume, so one check near the end catches trailing text. The line is never empty
  // here, because run() skips blank lines.
  RegStatus valueLine(std::string_view line) {
    std::string name;
    // '@' leaves the name empty, which is how the default value is kept.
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
      return RegStatus::Ok();
    } else if (startsWithNoCase(line, "dword:")) {
      line.remove_prefix(6);
      line = trimRight(line);
      // Eight digits of four bits fill the 32-bit number exactly, so the shift below cannot lose
      // any. Blanks after the colon are not skipped and fail as digits.
      if (line.empty() || line.size() > 8) return fail("a dword needs 1 to 8 hex digits");
      uint32_t number = 0;
      for (char c : line) {
        int d = hexDigit(c);
        if (d < 0) return fail("a dword needs 1 to 8 hex digits");
        // For "FF" this gives 15, then 15 * 16 + 15 = 255.
        number = (number << 4) | static_cast<uint32_t>(d);
      }
      value = RegValue::Dword(number);
      line = {};
    } else if (startsWithNoCase(line, "hex")) {
      RegStatus status = hexValue(line.substr(3), value);
      if (!status.ok()) return status;
      line = {};
    } else {
      return fail("unknown value data");
    }
    if (!trimRight(line).empty()) return fail("unexpected text after the value");
    // This cannot fail: keyLine has checked the key, and a name taken from a single line holds no
    // line feed.
    hive_.setValue(*currentKey_, name, std::move(value));
    return RegStatus::Ok();
  }

  // After "hex": an optional "(type)", ':' and comma-separated bytes; a '\'
  // after a comma continues the list on the next line.
  RegStatus hexValue(std::string_view s, RegValue& value) {
    value.type = kRegBinary;
    if (!s.empty() && s.front() == '(') {
      size_t close = s.find(')');
      // The position of ')' is one more than the number of digits, so this accepts one to eight of
      // them: "(7)" has it at 2.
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
    // An empty list is valid and gives a value without data, which is how the writer stores a
    // string that lacks even its NUL.
    if (trimRight(s).empty()) return RegStatus::Ok();
    while (true) {
      if (s.size() < 2 || hexDigit(s[0]) < 0 || hexDigit(s[1]) < 0) return fail("expected two hex digits");
      value.data.push_back(static_cast<char>(hexDigit(s[0]) * 16 + hexDigit(s[1])));
      s = trimLeft(s.substr(2));
      if (s.empty()) return RegStatus::Ok();
      if (s.front() != ',') return fail("expected ',' between bytes");
      s = trimLeft(s.substr(1));
      // Only a '\' that stands alone after a comma continues the list. The next line is taken
      // through nextLine, so it counts for error messages and run() does not see it again.
      if (trimRight(s) == "\\") {
        std::string_view next;
        if (!nextLine(next)) return fail("the file ends inside a hex list");
        s = trimLeft(next);
      }
      // Catches a comma at the end of the list and also a continuation line that is blank.
      if (trimRight(s).empty()) return fail("a hex list may not end with ','");
    }
  }

  std::string_view text_;
  size_t pos_ = 0;
  int lineNumber_ = 0;
  Hive hive_;
  std::optional<std::string> currentKey_;
};

// ---------------------------------------------------------------- writer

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
  // The parser adds exactly one NUL to a quoted text, so data without a closing NUL has to be
  // written as hex.
  if (value.type != kRegSz || value.data.empty() || value.data.back() != '\0') return false;
  std::string_view text(value.data.data(), value.data.size() - 1);
  // The length 3 is needed because the set begins with a NUL, at which a plain literal would end.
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
  // Counts from the last line feed, itself included, so the value name is part of the width. For
  // "blob"=hex: the count starts at 12 and reaches 75 after 21 bytes with their commas, where the
  // first line breaks.
  size_t column = out.size() - out.rfind('\n');
  for (size_t i = 0; i < value.data.size(); ++i) {
    auto byte = static_cast<unsigned char>(value.data[i]);
    out.push_back(kDigits[byte >> 4]);
    out.push_back(kDigits[byte & 15]);
    column += 2;
    // A comma, and with it a line break, is written only when another byte follows, because the
    // parser refuses a list that ends in either.
    if (i + 1 < value.data.size()) {
      out.push_back(',');
      ++column;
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
  } else if (value.type == kRegDword && value.data.size() == 4) {
    uint32_t number = 0;
    // Builds the number from the highest byte down, the reverse of RegValue::Dword. The cast to
    // unsigned char keeps a byte such as EF from being sign-extended over the higher bits.
    for (int i = 3; i >= 0; --i) number = (number << 8) | static_cast<unsigned char>(value.data[static_cast<size_t>(i)]);
    char text[24];
    std::snprintf(text, sizeof text, "dword:%08x", static_cast<unsigned>(number));
    out += text;
  } else {
    hexInto(out, value);
  }
  out.push_back('\n');
}

// Writes a key's values before its subkeys, because in the text a value belongs to the key line
// last seen above it. A key without values still gets its line, or it would be lost on reading.
void keyInto(std::string& out, const std::string& path, const RegNode& node) {
  out += "\n[" + path + "]\n";
  for (const auto& [name, value] : node.values) valueInto(out, name, value);
  for (const RegNode& child : node.subkeys) keyInto(out, path + kRegKeySeparator + child.name, child);
}

}  // namespace

RegResult<Hive> parseHive(std::string_view text) { return Parser(text).run(); }

// An empty hive gives the header line alone, which parses back to an empty hive.
std::string serializeHive(const Hive& hive) {
  std::string out(kHeader);
  out.push_back('\n');
  for (const RegNode& root : hive.roots()) keyInto(out, root.name, root);
  return out;
}

// ---------------------------------------------------------------- stores

namespace {

std::string describe(const std::string& what, const std::string& path, int error) {
  return what + " " + path + ": " + std::strerror(error);
}

// The whole file; nullopt with errno set when it cannot be read.
std::optional<std::string> readWholeFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string data;
  char buffer[16384];
  while (true) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      // close() may change errno, and the callers read it to tell a missing file from a real
      // failure.
      int saved = errno;
      ::close(fd);
      errno = saved;
      return std::nullopt;
    }
    if (n == 0) break;
    data.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return data;
}

// Creates the folder of `path` and its parents as needed.
void makeParentFolders(const std::string& path) {
  // The search starts at 1 to skip the root slash: "/a/b/registry.reg" makes "/a" and then "/a/b".
  // Failures are ignored because the folders often exist already; a folder that is really missing
  // shows up when the lock file is opened.
  size_t slash = path.find('/', 1);
  while (slash != std::string::npos) {
    ::mkdir(path.substr(0, slash).c_str(), 0700);
    slash = path.find('/', slash + 1);
  }
}

// Holds the advisory lock of one hive file while it lives.
class FileLock {
 public:
  explicit FileLock(const std::string& hivePath) {
    std::string lockPath = hivePath + ".lock";
    fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) {
      error_ = describe("cannot open the lock file", lockPath, errno);
      return;
    }
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        error_ = describe("cannot lock", lockPath, errno);
        ::close(fd_);
        // Marks the lock as not held and keeps the destructor from closing the descriptor again.
        fd_ = -1;
        return;
      }
    }
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool locked() const { return fd_ >= 0; }
  const std::string& error() const { return error_; }

 private:
  int fd_ = -1;
  std::string error_;
};

// Reads and parses the file; a file that does not parse is moved aside.
// Must run under the lock.
RegResult<Hive> readLocked(const std::string& path) {
  std::optional<std::string> text = readWholeFile(path);
  if (!text) {
    // A file that does not exist yet is an empty hive, not an error.
    if (errno == ENOENT) return Hive();
    return RegResult<Hive>::Error(describe("cannot read", path, errno));
  }
  RegResult<Hive> parsed = parseHive(*text);
  if (parsed.ok()) return parsed;
  // Moving the file keeps its content for inspection and lets the next update start a new one at
  // `path`.
  std::string aside = path + ".corrupt";
  if (::rename(path.c_str(), aside.c_str()) != 0) {
    return RegResult<Hive>::Error(describe("cannot move the unreadable file aside", path, errno));
  }
  return Hive();
}

bool writeAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write may take only part of the data: if 4 of 10 bytes went out, the next call starts at
    // offset 4 with 6 left.
    done += static_cast<size_t>(n);
  }
  return true;
}

// Writes the text to a temporary file beside `path` and renames it over.
RegStatus replaceFile(const std::string& path, const std::string& text) {
  std::string temp = path + ".XXXXXX";
  // mkstemp puts the chosen name into `temp` itself, which the later rename and unlink use.
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return RegStatus::Error(describe("cannot create a temporary file for", path, errno));
  // A replaced file passes its permission bits on to the new one; a first file is private to its
  // owner.
  struct stat old;
  ::fchmod(fd, ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0600);
  // The data is flushed before the rename, so that after a crash the name does not lead to a file
  // whose content never reached the disk.
  bool ok = writeAll(fd, text) && ::fsync(fd) == 0;
  int error = errno;
  // A close error counts only when everything before it worked, so the first error is the one
  // reported.
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    return RegStatus::Error(describe("cannot write", path, error));
  }
  return RegStatus::Ok();
}

}  // namespace

// The first attempt needs no lock, because updates replace the file as a whole by rename.
RegResult<Hive> FileHiveStore::read() {
  std::optional<std::string> text = readWholeFile(path_);
  if (!text) {
    if (errno == ENOENT) return Hive();
    return RegResult<Hive>::Error(describe("cannot read", path_, errno));
  }
  RegResult<Hive> parsed = parseHive(*text);
  if (parsed.ok()) return parsed;
  // Look again under the lock: another process may just have replaced it.
  FileLock lock(path_);
  if (!lock.locked()) return Hive();
  RegResult<Hive> again = readLocked(path_);
  return again.ok() ? again : RegResult<Hive>(Hive());
}

// Applies the changes to what the file holds now, not to the copy a RegKey read earlier, so values
// written by others in between survive. If one change fails, the function returns before writing
// and none is stored.
RegStatus FileHiveStore::update(const std::vector<HiveChange>& changes) {
  // The folders come first, since the lock file is created in the same one.
  makeParentFolders(path_);
  // Held until the function returns, so no other update can come between the read and the rename.
  FileLock lock(path_);
  if (!lock.locked()) return RegStatus::Error(lock.error());
  RegResult<Hive> current = readLocked(path_);
  if (!current.ok()) return current.status();
  Hive hive = std::move(current.value());
  for (const HiveChange& change : changes) {
    RegStatus status = applyChange(hive, change);
    if (!status.ok()) return RegStatus::Error(status.message() + " in " + path_);
  }
  return replaceFile(path_, serializeHive(hive));
}

std::string FileHiveStore::defaultPath() {
  const char* named = std::getenv("QUORVEL_REGISTRY");
  // This variable names the file itself, so nothing is appended to it.
  if (named && *named) return named;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  // A relative XDG_CONFIG_HOME is ignored, and HOME is used instead. With HOME=/h the result is
  // /h/.config/quorvel/registry.reg; without HOME the path starts at the current folder.
  if (config && *config == '/') {
    base = config;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home && *home ? home : ".") + "/.config";
  }
  return base + "/quorvel/registry.reg";
}

RegResult<Hive> MemoryHiveStore::read() {
  if (failReads) return RegResult<Hive>::Error("cannot read the memory hive");
  return hive;
}

RegStatus MemoryHiveStore::update(const std::vector<HiveChange>& changes) {
  if (failWrites) return RegStatus::Error("cannot write the memory hive");
  // The changes go to a copy, so a failing one leaves both the hive and the count of updates
  // untouched, as an update of the file store leaves its file.
  Hive next = hive;
  for (const HiveChange& change : changes) {
    RegStatus status = applyChange(next, change);
    if (!status.ok()) return status;
  }
  hive = std::move(next);
  ++updates;
  return RegStatus::Ok();
}

// ---------------------------------------------------------------- accessor

RegKey::RegKey(HiveStore* store, std::string path, Hive snapshot)
    : store_(store), path_(std::move(path)), snapshot_(std::move(snapshot)) {}

RegKey::RegKey(RegKey&& other) noexcept
    : store_(other.store_),
      path_(std::move(other.path_)),
      snapshot_(std::move(other.snapshot_)),
      pending_(std::move(other.pending_)) {
  // Both objects keep the same store, so only one of them may hold the queued writes.
  other.pending_.clear();
}

// A destructor cannot return the status, so call close() first where a failed write matters.
RegKey::~RegKey() { close(); }

// The pointer leads into this key's own copy of the hive; a later write to the key may invalidate
// it.
const RegValue* RegKey::value(std::string_view name) const { return snapshot_.findValue(path_, name); }

bool RegKey::valueExists(std::string_view name) const { return value(name) != nullptr; }

RegResult<std::string> RegKey::readString(std::string_view name) const {
  const RegValue* v = value(name);
  if (!v) return RegResult<std::string>::Error("no value \"" + std::string(name) + "\"");
  if (v->type != kRegSz && v->type != kRegExpandSz) {
    return RegResult<std::string>::Error("value \"" + std::string(name) + "\" is not a string");
  }
  // Data "a", NUL, "b" gives "a"; data without any NUL is returned whole.
  size_t nul = v->data.find('\0');
  return v->data.substr(0, nul);
}

RegResult<uint32_t> RegKey::readDword(std::string_view name) const {
  const RegValue* v = value(name);
  if (!v) return RegResult<uint32_t>::Error("no value \"" + std::string(name) + "\"");
  // The length is checked too, because a hex(N) line can give this type any number of bytes.
  if (v->type != kRegDword || v->data.size() != 4) {
    return RegResult<uint32_t>::Error("value \"" + std::string(name) + "\" is not a 32-bit number");
  }
  uint32_t number = 0;
  for (int i = 3; i >= 0; --i) number = (number << 8) | static_cast<unsigned char>(v->data[static_cast<size_t>(i)]);
  return number;
}

void RegKey::write(std::string_view name, RegValue value) {
  // Passes a copy, since the value itself is moved into the queue next. A name that setValue
  // refuses is not queued, as it would make the whole update fail on closing.
  if (!snapshot_.setValue(path_, name, value).ok()) return;
  pending_.push_back(HiveChange{HiveChange::Kind::SetValue, path_, std::string(name), std::move(value)});
}

void RegKey::writeString(std::string_view name, std::string_view text) { write(name, RegValue::String(text)); }

void RegKey::writeDword(std::string_view name, uint32_t number) { write(name, RegValue::Dword(number)); }

RegStatus RegKey::close() {
  if (pending_.empty() || !store_) return RegStatus::Ok();
  std::vector<HiveChange> changes = std::move(pending_);
  // The queue is empty before the store is called, so the destructor does not send the changes
  // again after an explicit close().
  pending_.clear();
  return store_->update(changes);
}

// An existing key costs one read and no write. A missing one is created in the store at once, and
// then in the copy read before, which saves a second read.
RegResult<RegKey> Registry::openKey(std::string_view path) {
  if (!splitPath(path)) return RegResult<RegKey>::Error(invalidPath(path));
  RegResult<Hive> current = store_->read();
  if (!current.ok()) return current.status();
  if (!current.value().keyExists(path)) {
    RegStatus created = store_->update({HiveChange{HiveChange::Kind::CreateKey, std::string(path), {}, {}}});
    if (!created.ok()) return created;
    current.value().createKey(path);
  }
  return RegKey(store_, std::string(path), std::move(current.value()));
}

RegStatus Registry::deleteKey(std::string_view path) {
  RegResult<Hive> current = store_->read();
  if (!current.ok()) return current.status();
  // An invalid path also ends here with success, since keyExists finds no key for it.
  if (!current.value().keyExists(path)) return RegStatus::Ok();
  return store_->update({HiveChange{HiveChange::Kind::DeleteKey, std::string(path), {}, {}}});
}

}  // namespace quorvel
