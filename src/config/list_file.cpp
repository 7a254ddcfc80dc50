/*
 * Turns list-file bytes into entries and back, and carries them between disk and a command-line
 * target. readListFile feeds one parser block by block, since a CR LF or an entry may straddle two
 * blocks, then takes the entries with finish, or with wholeEntries after a read error.
 * processListFile hands them on only if opened is Ok, so a file rejected midway adds nothing to
 * the target.
 */
#include "config/list_file.h"

#include <cerrno>
#include <memory>

#include "config/command_line.h"

namespace quorvel {
namespace {

constexpr char kCR = '\r';
constexpr char kLF = '\n';
constexpr char kEndOfFile = 26;

Status notAListFile(std::string reason) { return Status::Error(Status::kInvalid, std::move(reason)); }

}  // namespace

Status ListFileParser::feed(std::string_view bytes) {
  for (char c : bytes) {
    // Drops the rest of the block after byte 26, even a NUL, which would otherwise fail the file.
    if (ended_) return Status::Ok();
    const uint64_t at = offset_++;
    // Only an LF directly after a CR is skipped: "\r\n\n" is two line ends, and so is "\n\r".
    const bool lfOfCrLf = afterCR_ && c == kLF;
    afterCR_ = false;
    if (lfOfCrLf) continue;
    if (c == kEndOfFile) {
      ended_ = true;
      continue;
    }
    if (c == kCR || c == kLF) {
      entries_.push_back(std::move(line_));
      // A moved-from string has no specified value, so it is cleared before the next entry grows
      // in it.
      line_.clear();
      afterCR_ = c == kCR;
      continue;
    }
    if (c == '\0') return notAListFile("holds a NUL byte at offset " + std::to_string(at) + ": not a list file");
    // Tested before the byte is added: an entry of exactly 65536 bytes passes, one byte more
    // fails.
    if (line_.size() == kMaxListEntry) {
      return notAListFile("entry " + std::to_string(entries_.size() + 1) + " is longer than " +
                          std::to_string(kMaxListEntry) + " bytes: not a list file");
    }
    line_.push_back(c);
  }
  return Status::Ok();
}

std::vector<std::string> ListFileParser::wholeEntries() {
  line_.clear();
  return std::move(entries_);
}

std::vector<std::string> ListFileParser::finish() {
  // Text that ends in a line end leaves line_ empty here, so "a\n" gives one entry, not two.
  if (!line_.empty()) entries_.push_back(std::move(line_));
  line_.clear();
  return std::move(entries_);
}

Result<std::vector<std::string>> parseListFile(std::string_view text) {
  ListFileParser parser;
  if (Status fed = parser.feed(text); !fed.ok()) return fed;
  return parser.finish();
}

std::string formatListFile(const std::vector<std::string>& entries) {
  std::string text;
  for (const std::string& entry : entries) {
    text += entry;
    text += kLF;
  }
  return text;
}

ListFileRead readListFile(const std::string& path, FileSystem* fs) {
  ListFileRead result;
  if (path.empty()) {
    result.opened = Status::Error(Status::kInvalid, "no list file name given");  // "-F=" alone
    return result;
  }
  // Look before opening, so that a FIFO without a writer does not hang.
  FileInfo info;
  // A failed Stat is not reported here; OpenStream then gives the reason.
  if (fs->Stat(path, &info).ok() && !info.isRegular) {
    result.opened = notAListFile(path + ": not a regular file");
    return result;
  }
  std::unique_ptr<ReadableFile> file;
  result.opened = fs->OpenStream(path, &file).withContext(path);
  if (!result.opened.ok()) return result;
  if (!file->info().isRegular) {
    result.opened = notAListFile(path + ": not a regular file");
    return result;
  }
  // One block at a time: memory holds the entries, never more of the file.
  ListFileParser parser;
  std::string block(65536, '\0');
  while (!parser.ended()) {
    size_t got = 0;
    Status read = file->Read(block.data(), block.size(), &got);
    if (!read.ok()) {
      // Keep the lines read to their end; the one the error cut short is not an entry.
      result.complete = read.withContext(path);
      result.entries = parser.wholeEntries();
      return result;
    }
    if (got == 0) break;
    if (Status fed = parser.feed(std::string_view(block.data(), got)); !fed.ok()) {
      result.opened = fed.withContext(path);
      return result;
    }
  }
  result.entries = parser.finish();
  return result;
}

ListFileWrite writeListFile(const std::string& path, const std::vector<std::string>& entries, FileSystem* fs) {
  ListFileWrite result;
  std::unique_ptr<WritableFile> file;
  result.created = fs->OpenForWriting(path, &file).withContext(path);
  if (!result.created.ok()) return result;
  const std::string text = formatListFile(entries);
  Status written = file->Write(text.data(), text.size());
  // Close runs even after a failed write, but the write's error is the one kept.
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
  // After a read error opened is still Ok, so the whole lines before it are added.
  for (const std::string& entry : read.entries) target.testThenAdd(entry);
  return read;
}

}  // namespace quorvel
