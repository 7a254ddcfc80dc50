/*
 * Turns the entries given to add into items, each a file to take or a path with the reason it is
 * not taken. A folder or a wildcard is searched level by level in sorted order, and what is found
 * passes through addFile or one of the reporting methods to emit, which hands it to the sink or
 * collects it. Folder ids in `visited` keep one add from entering a known folder twice, while
 * files_ and unknownFiles_ drop repeated files across calls. A sink that returns false sets
 * ended_, which stops add and the folder loops.
 */
#include "job/entry_walk.h"

#include <algorithm>

#include "platform/file_search.h"
#include "platform/paths.h"
#include "platform/wildcard.h"

namespace quorvel {
namespace {

// error() compares its reason with this text to set the item's third field, so a path that does
// not exist must be reported with this constant.
constexpr char kNoSuchFile[] = "No such file or directory";
constexpr char kNotRegular[] = "Not a regular file";

std::string joined(const std::string& folder, const std::string& name) {
  std::string path = folder;
  if (!path.empty()) addTrailingBackslash(path);
  return path + name;
}

// The entries sorted as a job sorts its files.
std::vector<FoundEntry> sortedEntries(std::vector<FoundEntry> entries) {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const FoundEntry& a, const FoundEntry& b) { return PathLess(a.name, b.name); });
  return entries;
}

// An id taken from the listing comes without a link count, so the file may have other names;
// addFile then keeps its paths just as for Several.
EntryWalk::Links linksOf(const FoundEntry& entry) {
  if (entry.idFromListing) return EntryWalk::Links::Unknown;
  return entry.hardLinked ? EntryWalk::Links::Several : EntryWalk::Links::One;
}

}  // namespace

bool isVcsFolder(const std::string& name) {
  static const char* const kNames[] = {".git", ".hg", ".svn", ".bzr", "_darcs", "CVS"};
  return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

void EntryWalk::add(const std::string& entry, bool literal) {
  if (ended_) return;
  if (entry.empty()) return error(entry, kNoSuchFile);
  FileInfo info;
  Status s = fs_.Stat(entry, &info);
  // New for each add: a folder named in two calls is walked twice, and its files are then dropped
  // by addFile.
  std::set<FileId> visited;
  // A planted link is not followed on the way to the entry either.
  if (!untrustedSymlinkOnPath(fs_, entry, user_, &trustedFolders_).empty()) return untrustedSymlink(entry);
  if (s.ok()) {
    if (info.isDirectory) {
      if (!options_.recursive) return error(entry, "Is a directory (-r converts the files under it)");
      visited.insert(info.id);
      return addFolder(entry, visited);
    }
    if (!info.isRegular) return error(entry, kNotRegular);
    return addFile(entry, &info.id, info.links > 1 ? Links::Several : Links::One);
  }
  // Reached only when Stat failed, so an existing file whose name contains * or ? is taken as
  // itself and not as a pattern.
  const bool wildcard = !literal && entry.find_first_of("*?") != std::string::npos;
  if (!wildcard) return error(entry, s.code() == ENOENT ? kNoSuchFile : s.message());
  const std::string shown = DirectoryPart(entry);
  // The search needs a real folder, but the reported paths keep the user's form: "*.txt" gives
  // "a.txt", not "./a.txt".
  const std::string dir = shown.empty() ? "." + std::string(kPathSeparator) : shown;
  if (fs_.Stat(dir, &info).ok()) visited.insert(info.id);
  if (!addWildcard(dir, shown, FileNamePart(entry), visited)) error(entry, kNoSuchFile);
}

void EntryWalk::addFolder(const std::string& folder, std::set<FileId>& visited) {
  std::string dir = folder;
  addTrailingBackslash(dir);
  SearchResult found = FindFiles(fs_, dir, "*", {.allFolders = true, .identityFromListing = true});
  if (found.outcome == SearchOutcome::PathNotFound) return error(folder, kNoSuchFile);
  if (found.outcome == SearchOutcome::Failed) return error(folder, found.status.message());
  for (const FoundEntry& entry : sortedEntries(std::move(found.entries))) {
    if (ended_) return;
    const std::string path = joined(folder, entry.name);
    // Links and special files are sorted out before the folder test, so an untrusted link to a
    // folder is reported and never entered.
    if (entry.untrustedSymlink) {
      untrustedSymlink(path);
    } else if (entry.special) {
      special(path);
    } else if (!entry.isDirectory) {
      if (!isOwnOutput(dir, entry.name)) addFile(path, entry.known ? &entry.id : nullptr, linksOf(entry));
    } else if (!(options_.skipVcs && isVcsFolder(entry.name)) && (!entry.known || visited.insert(entry.id).second)) {
      // A folder with a known id gets here once per add, which ends loops of folders; one without
      // an id cannot be checked and is always entered.
      addFolder(path, visited);
    }
  }
}

// False when nothing matched.
bool EntryWalk::addWildcard(const std::string& dir, const std::string& shown, const std::string& pattern,
                            std::set<FileId>& visited) {
  SearchResult found = FindFiles(fs_, dir, pattern, {.allFolders = options_.recursive, .identityFromListing = true});
  if (found.outcome == SearchOutcome::PathNotFound) return false;
  if (found.outcome == SearchOutcome::Failed) {
    error(dir, found.status.message());
    // The failure is reported already; false would make add report the pattern a second time as
    // not found.
    return true;
  }
  bool matched = false;
  for (const FoundEntry& entry : sortedEntries(std::move(found.entries))) {
    if (ended_) return true;
    const std::string path = shown + entry.name;
    if (entry.untrustedSymlink && (!entry.isDirectory || options_.recursive)) {
      // Where it would be taken: a file, or a folder to recurse into.
      matched = matched || MatchesWildcard(pattern, entry.name);
      untrustedSymlink(path);
    } else if (entry.special) {
      matched = true;
      special(path);
    } else if (!entry.isDirectory) {
      matched = true;
      // An own output still counts as a match, so a pattern that finds nothing else ends without
      // an error.
      if (!isOwnOutput(dir, entry.name)) addFile(path, entry.known ? &entry.id : nullptr, linksOf(entry));
    } else if (options_.recursive && !(options_.skipVcs && isVcsFolder(entry.name)) &&
               (!entry.known || visited.insert(entry.id).second)) {
      std::string sub = dir + entry.name, subShown = path;
      addTrailingBackslash(sub);
      addTrailingBackslash(subShown);
      // The call stands left of || on purpose: the other way round, an earlier match would skip
      // the search of this folder.
      matched = addWildcard(sub, subShown, pattern, visited) || matched;
    }
  }
  return matched;
}

// With the suffix ".bak", "a.txt.bak" is passed over only if "a.txt" stands beside it and is no
// folder; alone it is an ordinary file, and so is one named just ".bak".
bool EntryWalk::isOwnOutput(const std::string& dir, const std::string& name) const {
  const std::string& suffix = options_.skipSuffix;
  if (suffix.empty() || name.size() <= suffix.size() || !name.ends_with(suffix)) return false;
  FileInfo stem;
  return fs_.LinkStat(dir + name.substr(0, name.size() - suffix.size()), &stem).ok() && !stem.isDirectory;
}

void EntryWalk::error(const std::string& path, const std::string& reason) {
  emit({path, reason, reason == kNoSuchFile});
}

void EntryWalk::untrustedSymlink(const std::string& path) {
  WalkItem item{path, kUntrustedSymlink};
  item.untrustedSymlink = true;
  emit(std::move(item));
}

void EntryWalk::special(const std::string& path) {
  WalkItem item{path, kNotRegular};
  item.special = true;
  emit(std::move(item));
}

// Emits a file once per directory entry, not once per id. For hard links a and b, a is stored and
// emitted, b has the same id but is another entry, so it is emitted with the fourth field true; a
// met again is dropped. Without an id, only the path itself can show a repeat.
void EntryWalk::addFile(const std::string& path, const FileId* id, Links links) {
  if (id == nullptr) {
    if (unknownFiles_.insert(path).second) emit({path, "", false});
    return;
  }
  auto [known, first] = files_.try_emplace(*id);
  std::vector<std::string>& names = known->second;
  if (!first) {
    // A file with one name (stat told) met again is the same entry; a file
    // known from its folder's listing alone may be another name of it.
    if (names.empty()) return;
    for (const std::string& listed : names) {
      if (sameDirectoryEntry(fs_, listed, path)) return;
    }
  }
  // The paths are kept of files that may have other names, and the folders
  // asked only when such a file comes again.
  if (links != Links::One) names.push_back(path);
  WalkItem item{path, "", false, !first};
  item.id = *id;
  emit(std::move(item));
}

// Without a sink the items collect in items_ and the walk runs to its end; after a sink has
// refused one, later items are dropped.
void EntryWalk::emit(WalkItem item) {
  if (!sink_) {
    items_.push_back(std::move(item));
  } else if (!ended_ && !sink_(std::move(item))) {
    ended_ = true;
  }
}

}  // namespace quorvel
