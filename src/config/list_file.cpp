#include "config/list_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "config/command_line.h"

namespace quorvel {
namespace {

constexpr char kCR = '\r';
constexpr char kLF = '\n';
constexpr char kEndOfFile = 26;

std::string reason(const std::string& path, int error) { return path + ": " + std::strerror(error); }

}  // namespace

std::vector<std::string> parseListFile(std::string_view text) {
  std::vector<std::string> entries;
  std::string line;
  bool inLine = false;  // bytes of an unfinished line were seen
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == kEndOfFile) break;
    if (c == kCR) {
      entries.push_back(std::move(line));
      line.clear();
      inLine = false;
      if (i + 1 < text.size() && text[i + 1] == kLF) ++i;
      continue;
    }
    line.push_back(c);
    inLine = true;
  }
  if (inLine) entries.push_back(std::move(line));
  return entries;
}

std::string formatListFile(const std::vector<std::string>& entries) {
  std::string text;
  for (const std::string& entry : entries) {
    text += entry;
    text += "\r\n";
  }
  return text;
}

ListFileRead readListFile(const std::string& path) {
  ListFileRead result;
  if (path.empty()) {
    result.error = "no list file name given";  // "-F=" alone
    return result;
  }
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    result.error = reason(path, errno);
    return result;
  }
  result.opened = true;
  std::string text;
  char buffer[65536];
  while (true) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      result.error = reason(path, errno);
      break;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  if (!result.error.empty()) {
    // Keep the lines read to their end; the one the error cut short is not an entry.
    size_t lastEnd = text.rfind(kCR);
    text.resize(lastEnd == std::string::npos ? 0 : lastEnd + 1);
  }
  result.entries = parseListFile(text);
  return result;
}

std::string writeListFile(const std::string& path, const std::vector<std::string>& entries,
                          bool* opened) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (opened) *opened = fd >= 0;
  if (fd < 0) return reason(path, errno);
  const std::string text = formatListFile(entries);
  size_t done = 0;
  int error = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0 && error == 0) error = errno;
  return error == 0 ? std::string() : reason(path, error);
}

ListFileRead processListFile(CommandLineTarget& target, const std::string& listFileName) {
  target.statusBarText("Processing " + listFileName);
  ListFileRead read = readListFile(listFileName);
  if (!read.opened) {
    target.statusBarText("Couldn't open " + listFileName);
    return read;
  }
  for (const std::string& entry : read.entries) target.testThenAdd(entry);
  return read;
}

}  // namespace quorvel
