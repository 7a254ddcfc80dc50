#include "platform/journal_limit.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

#include "platform/unique_fd.h"

namespace quorvel {
namespace {

// The name of the block device with the number `dev` ("loop0", "nvme0n1p2",
// "dm-1"): the last part of where its link in `devices` leads.
std::optional<std::string> deviceName(dev_t dev, const std::string& devices) {
  const std::string link = devices + "/" + std::to_string(major(dev)) + ":" + std::to_string(minor(dev));
  char target[PATH_MAX];
  const ssize_t n = ::readlink(link.c_str(), target, sizeof(target) - 1);
  if (n <= 0) return std::nullopt;
  std::string_view path(target, static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
  if (name.empty()) return std::nullopt;
  return name;
}

// The folder of the journal on device `name`: "NAME-INODE", the inode a
// number (loop1's is "loop1-8", never "loop10-8").
std::optional<std::string> journalFolder(const std::string& name, const std::string& journals) {
  DIR* dir = ::opendir(journals.c_str());
  if (dir == nullptr) return std::nullopt;
  std::optional<std::string> found;
  while (struct dirent* e = ::readdir(dir)) {
    std::string_view entry = e->d_name;
    if (entry.size() <= name.size() + 1 || !entry.starts_with(name) || entry[name.size()] != '-') continue;
    const std::string_view inode = entry.substr(name.size() + 1);
    if (inode.find_first_not_of("0123456789") != std::string_view::npos) continue;
    found = journals + "/" + std::string(entry);
    break;
  }
  ::closedir(dir);
  return found;
}

// The first bytes of the file at `path` (up to 511), empty when it cannot
// be read.
std::string readStart(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return {};
  char text[512];
  const ssize_t n = ::read(fd.get(), text, sizeof(text) - 1);
  return n > 0 ? std::string(text, static_cast<size_t>(n)) : std::string();
}

}  // namespace

std::optional<uint64_t> parseJournalInfo(std::string_view text) {
  const std::string_view line = text.substr(0, text.find('\n'));
  constexpr std::string_view kBefore = "each up to ";
  const size_t at = line.find(kBefore);
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view rest = line.substr(at + kBefore.size());
  uint64_t blocks = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), blocks);
  if (error != std::errc() || blocks == 0 || !std::string_view(end, rest.data() + rest.size()).starts_with(" blocks")) {
    return std::nullopt;
  }
  return blocks;
}

size_t savingThreadsFor(uint64_t magic, size_t cores) {
  constexpr uint64_t kBtrfs = 0x9123683E;
  return magic == kBtrfs ? std::min<size_t>(cores, 2) : cores;
}

size_t savingThreads(const std::string& path, size_t cores) {
  struct statfs fs {};
  if (::statfs(path.c_str(), &fs) != 0) return cores;
  return savingThreadsFor(static_cast<uint64_t>(fs.f_type), cores);
}

size_t syncsInFlightFor(const JournalBound& bound) {
  constexpr double kInFlight = 512, kMostInFlight = 1536, kSmallJournal = 5461;
  switch (bound.kind) {
    case JournalBound::kNoJournal:
      return static_cast<size_t>(kMostInFlight);
    case JournalBound::kTransaction: {
      const double scaled = kInFlight * std::pow(static_cast<double>(bound.transactionBlocks) / kSmallJournal, 0.4);
      return static_cast<size_t>(std::clamp(scaled, kInFlight, kMostInFlight));
    }
    case JournalBound::kUnknown:
      break;
  }
  return static_cast<size_t>(kInFlight);
}

size_t syncsInFlight(const std::string& path, const JournalPaths& paths) {
  return syncsInFlightFor(journalBound(path, paths));
}

JournalBound journalBound(const std::string& path, const JournalPaths& paths) {
  struct statfs fs {};
  if (::statfs(path.c_str(), &fs) != 0) return {};
  return journalBoundFor(static_cast<uint64_t>(fs.f_type), path, paths);
}

JournalBound journalBoundFor(uint64_t magic, const std::string& path, const JournalPaths& paths) {
  constexpr uint64_t kTmpfs = 0x01021994, kRamfs = 0x858458F6, kExt = 0xEF53;
  if (magic == kTmpfs || magic == kRamfs) return {.kind = JournalBound::kNoJournal};
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  const std::optional<std::string> name = deviceName(st.st_dev, paths.devices);
  if (!name) return {};
  const std::optional<std::string> folder = journalFolder(*name, paths.journals);
  if (!folder) {
    // ext4 names the thread of the file system's journal, "<none>" where it
    // has none. A journal on a device of its own is listed under that
    // device's name: its size is not known here.
    const bool none = magic == kExt && readStart(paths.ext4 + "/" + *name + "/journal_task").starts_with("<none>");
    return none ? JournalBound{.kind = JournalBound::kNoJournal} : JournalBound{};
  }
  const std::optional<uint64_t> blocks = parseJournalInfo(readStart(*folder + "/info"));
  if (!blocks) return {};
  return {.kind = JournalBound::kTransaction, .transactionBlocks = *blocks};
}

}  // namespace quorvel
