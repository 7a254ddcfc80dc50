#include "platform/file_search.h"

#include <cerrno>

#include "platform/paths.h"
#include "platform/wildcard.h"

namespace quorvel {

bool isUntrustedSymlink(FileSystem& fs, const std::string& path, const UserIdentity& user, const FileInfo* target) {
  if (!user.privileged) return false;
  FileInfo link;
  return fs.LinkStat(path, &link).ok() && link.isSymlink && link.owner != user.uid &&
         (target == nullptr || target->owner != link.owner);
}

std::string untrustedSymlinkOnPath(FileSystem& fs, const std::string& path, const UserIdentity& user,
                                   std::set<std::string>* checked) {
  if (!user.privileged) return {};
  // "dir/link/" and "dir/link/." go through the link as "dir/link" names it.
  const std::string whole = WithoutTrailingSeparators(path);
  for (size_t end = whole.find('/', 1);; end = whole.find('/', end + 1)) {
    const bool last = end == std::string::npos;
    const std::string step = last ? whole : whole.substr(0, end);
    if (!step.ends_with('/') && (checked == nullptr || last || !checked->contains(step))) {
      FileInfo link, target;
      if (fs.LinkStat(step, &link).ok() && link.isSymlink) {
        const bool points = fs.Stat(step, &target).ok();
        if (isUntrustedSymlink(fs, step, user, points ? &target : nullptr)) return step;
      }
      if (checked != nullptr && !last) checked->insert(step);
    }
    if (last) return {};
  }
}

SearchResult FindFiles(FileSystem& fs, const std::string& dir, std::string_view pattern,
                       const SearchOptions& options) {
  SearchResult result;
  std::vector<DirEntry> listing;
  result.status = fs.ListDirectory(dir, &listing);
  if (!result.status.ok()) {
    int code = result.status.code();
    result.outcome = (code == ENOENT || code == ENOTDIR) ? SearchOutcome::PathNotFound : SearchOutcome::Failed;
    return result;
  }
  const UserIdentity user = fs.CurrentUser();
  const bool skipSuffix = !options.wildcardsSkipSuffix.empty() && HasWildcard(pattern);
  for (DirEntry& entry : listing) {
    // Our own temporary names are never listed; nor removed, since another
    // run may be about to rename it, and the file may be the user's.
    if (IsTemporaryName(entry.name)) continue;
    bool matches = MatchesWildcard(pattern, entry.name) &&
                   !(skipSuffix && EndsWithIgnoringCase(entry.name, options.wildcardsSkipSuffix));
    bool mayBeFolder = entry.type != DirEntry::Type::Regular && entry.type != DirEntry::Type::Other;
    if (!matches && !(options.allFolders && mayBeFolder)) continue;
    FoundEntry found;
    found.name = std::move(entry.name);
    found.maybeSymlink = entry.type == DirEntry::Type::Symlink || entry.type == DirEntry::Type::Unknown;
    if (options.identityFromListing && entry.type == DirEntry::Type::Regular && entry.idKnown) {
      found.id = entry.id;
      found.known = true;
      found.idFromListing = true;
      result.entries.push_back(std::move(found));  // it matched: a regular file is no folder to list
      continue;
    }
    // Otherwise the identity comes from stat: on some file systems
    // (overlays) the listing's inode and device are not stat's.
    FileInfo info;
    const std::string path = dir + found.name;
    if (fs.Stat(path, &info).ok()) {
      found.isDirectory = info.isDirectory;
      found.id = info.id;
      found.known = true;
      found.hardLinked = !info.isDirectory && info.links > 1;
      // A symlink that Stat could not follow (dangling, or a loop) leads to
      // no text either, as a FIFO or a socket.
      found.special = !info.isDirectory && !info.isRegular;
    } else {
      // A folder that stat cannot reach (its path is too long, or this
      // folder may be listed but not searched) is still a folder: the
      // recursion tries it and reports why it cannot be entered.
      found.isDirectory = entry.type == DirEntry::Type::Directory;
      found.special = entry.type == DirEntry::Type::Other;
    }
    if (found.maybeSymlink) {
      // A dangling link (Stat described the link itself) points to no owner.
      found.untrustedSymlink = isUntrustedSymlink(fs, path, user, found.known && !info.isSymlink ? &info : nullptr);
    }
    if (!matches && !found.isDirectory) continue;
    result.entries.push_back(std::move(found));
  }
  result.outcome = result.entries.empty() ? SearchOutcome::NothingFound : SearchOutcome::Found;
  return result;
}

}  // namespace quorvel
