#include "config/list_file.h"

#include <memory>

#include "config/command_line.h"

namespace quorvel {
namespace {

constexpr char kCR = '\r';
constexpr char kLF = '\n';
constexpr char kEndOfFile = 26;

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

ListFileRead readListFile(const std::string& path, FileSystem* fs) {
  ListFileRead result;
  if (path.empty()) {
    result.opened = Status::Error(Status::kInvalid, "no list file name given");  // "-F=" alone
    return result;
  }
  std::unique_ptr<ReadableFile> file;
  result.opened = fs->OpenStream(path, &file).withContext(path);
  if (!result.opened.ok()) return result;
  std::string text;
  result.complete = readToEnd(*file, &text).withContext(path);
  if (!result.complete.ok()) {
    // Keep the lines read to their end; the one the error cut short is not an entry.
    size_t lastEnd = text.rfind(kCR);
    text.resize(lastEnd == std::string::npos ? 0 : lastEnd + 1);
  }
  result.entries = parseListFile(text);
  return result;
}

ListFileWrite writeListFile(const std::string& path, const std::vector<std::string>& entries, FileSystem* fs) {
  ListFileWrite result;
  std::unique_ptr<WritableFile> file;
  result.created = fs->OpenForWriting(path, &file).withContext(path);
  if (!result.created.ok()) return result;
  const std::string text = formatListFile(entries);
  Status written = file->Write(text.data(), text.size());
  Status closed = file->Close();
  result.complete = (written.ok() ? closed : written).withContext(path);
  return result;
}

ListFileRead processListFile(CommandLineTarget& target, const std::string& listFileName, FileSystem* fs) {
  target.statusBarText("Processing " + listFileName);
  ListFileRead read = readListFile(listFileName, fs);
  if (!read.opened.ok()) {
    target.statusBarText("Couldn't open " + listFileName);
    return read;
  }
  for (const std::string& entry : read.entries) target.testThenAdd(entry);
  return read;
}

}  // namespace quorvel
