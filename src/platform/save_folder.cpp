#include "platform/save_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/call_batch.h"
#include "platform/paths.h"
#include "platform/posix_file.h"
#include "platform/unique_fd.h"

namespace quorvel {
namespace {

Status Errno() { return Status::FromErrno(errno); }

Status Changed() { return Status::Error(ESTALE, kChangedWhileConverted); }

// Calls `get(buffer, size)` (an f*xattr call) until the buffer is large
// enough; ENOTSUP (no extended attributes here) reads as empty.
template <class Get>
Status ReadXattrBuffer(std::string* out, Get get) {
  for (;;) {
    ssize_t n = get(nullptr, 0);
    if (n < 0) {
      if (errno == ENOTSUP) {
        out->clear();
        return Status::Ok();
      }
      return Errno();
    }
    out->resize(static_cast<size_t>(n));
    if (n == 0) return Status::Ok();
    n = get(out->data(), out->size());
    if (n >= 0) {
      out->resize(static_cast<size_t>(n));
      return Status::Ok();
    }
    if (errno != ERANGE) return Errno();  // grew meanwhile: ask again
  }
}

Status ListXattrs(int fd, std::vector<std::string>* names) {
  std::string list;
  Status s = ReadXattrBuffer(&list, [fd](char* b, size_t n) { return ::flistxattr(fd, b, n); });
  if (!s.ok()) return s;
  names->clear();
  for (size_t start = 0; start < list.size();) {
    size_t end = list.find('\0', start);
    if (end == std::string::npos) end = list.size();
    if (end > start) names->push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return Status::Ok();
}

Status GetXattr(int fd, const std::string& name, std::string* value) {
  return ReadXattrBuffer(value, [&](char* b, size_t n) { return ::fgetxattr(fd, name.c_str(), b, n); });
}

class PosixSaveFolder : public SaveFolder {
 public:
  PosixSaveFolder(UniqueFd fd, std::string path, SaveFolderOptions options)
      : dir_(std::move(fd)), path_(std::move(path)), options_(std::move(options)),
        unnamed_(options_.unnamedTemporaries) {}

  const std::string& path() const override { return path_; }

  Status OpenForReading(const std::string& name, bool followSymlink, std::unique_ptr<ReadableFile>* file) override {
    return openRegularFile(dir_.get(), name, followSymlink ? 0 : O_NOFOLLOW, file);
  }

  Status CreateTemporary(std::unique_ptr<WritableFile>* file, uint32_t mode) override {
    // The file's own path says little when the folder takes no new file
    // (its rights, a read-only or full file system): the message names it.
    return createTemporary(file, mode).withContext("cannot create a file in " + path_);
  }

  Status createTemporary(std::unique_ptr<WritableFile>* file, uint32_t mode) {
    struct stat st {};
    if (unnamed_.load()) {
      const mode_t bits = static_cast<mode_t>(mode & 0777);
      UniqueFd fd(::openat(dir_.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, bits));
      if (fd.valid()) {
        if (!predictNewFile(bits, &st) && ::fstat(fd.get(), &st) != 0) return Errno();
        *file = makePosixWritable(std::move(fd), std::string(), st);
        return Status::Ok();
      }
      // The file system (or the kernel) has no unnamed files.
      if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return Errno();
      unnamed_.store(false);
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = newTemporaryName();
      UniqueFd fd(::openat(dir_.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
      if (!fd.valid()) {
        if (errno == EEXIST) continue;
        return Errno();
      }
      // Held until the file is closed, after its rename: another run sees
      // that the name is in use.
      if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 || ::fstat(fd.get(), &st) != 0) {
        ::unlinkat(dir_.get(), name.c_str(), 0);
        continue;
      }
      *file = makePosixWritable(std::move(fd), path_ + name, st);
      return Status::Ok();
    }
    return Status::FromErrno(EEXIST);
  }

  Status Commit(WritableFile& temp, const std::string& name, const SaveCheck& check) override {
    Status s = checkBeforeNaming(temp, name, check);
    return s.ok() ? giveName(temp, name) : s;
  }

  void CommitAll(std::vector<CommitRequest>& requests) override {
    // The names that new files replace in place are looked at in one trip;
    // an unnamed file is then linked to a hidden name in another (with the
    // renames of named ones), and renamed over its target in a third.
    CallBatch looks, links, renames;
    std::vector<struct statx> seen(requests.size());
    std::vector<size_t> lookAt(requests.size(), SIZE_MAX);
    for (size_t k = 0; k < requests.size(); ++k) {
      CommitRequest& r = requests[k];
      r.status = prepareNaming(*r.temp, r.check);
      if (!r.status.ok() || !looksAtSource(r.check)) continue;
      if (r.check.replacesSource) {
        lookAt[k] = looks.statAt(dir_.get(), r.name, AT_SYMLINK_NOFOLLOW, &seen[k]);
      } else {
        r.status = checkFileRead(r.name, r.check);  // the source itself, by its descriptor
      }
    }
    const std::vector<int> looked = looks.run();
    struct Linking {
      CommitRequest* request;
      std::string hidden;
      size_t link = 0, rename = 0;
    };
    std::vector<Linking> linking;
    std::vector<std::pair<CommitRequest*, size_t>> renaming;
    for (size_t k = 0; k < requests.size(); ++k) {
      CommitRequest& r = requests[k];
      if (!r.status.ok()) continue;
      if (lookAt[k] != SIZE_MAX) {
        r.status = looked[lookAt[k]] == 0 ? stillAsRead(r.check, SeenFile::of(seen[k])) : Changed();
        if (!r.status.ok()) continue;
        if (options_.beforeRename) options_.beforeRename();
      }
      if (!r.temp->path().empty()) {
        renaming.emplace_back(&r, links.renameAt(dir_.get(), FileNamePart(r.temp->path()), dir_.get(), r.name));
        continue;
      }
      Linking l{&r, newTemporaryName()};
      l.link = links.linkAt(AT_FDCWD, procSelfFd(r.temp->descriptor()), dir_.get(), l.hidden, AT_SYMLINK_FOLLOW);
      linking.push_back(std::move(l));
    }
    const std::vector<int> linked = links.run();
    for (auto& [r, i] : renaming) r->status = linked[i] == 0 ? Status::Ok() : Status::FromErrno(linked[i]);
    std::vector<Linking*> toRename;
    for (Linking& l : linking) {
      if (linked[l.link] == 0) {
        l.rename = renames.renameAt(dir_.get(), l.hidden, dir_.get(), l.request->name);
        toRename.push_back(&l);
      } else if (linked[l.link] == EEXIST || linked[l.link] == ENOENT) {
        // A hidden name in use, or no /proc: the way of a single commit.
        l.request->status = giveName(*l.request->temp, l.request->name);
      } else {
        l.request->status = Status::FromErrno(linked[l.link]);
      }
    }
    const std::vector<int> renamed = renames.run();
    for (Linking* l : toRename) {
      if (renamed[l->rename] == 0) continue;
      l->request->status = Status::FromErrno(renamed[l->rename]);
      ::unlinkat(dir_.get(), l->hidden.c_str(), 0);
    }
  }

  void Discard(WritableFile& temp) override {
    // Dirty pages of a large file would otherwise be written out by a sync
    // that is still running when it is closed.
    if (temp.descriptor() >= 0) ::ftruncate(temp.descriptor(), 0);
    // An unnamed file goes with its descriptor.
    if (!temp.path().empty()) ::unlinkat(dir_.get(), FileNamePart(temp.path()).c_str(), 0);
  }

 private:
  static std::string procSelfFd(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

  // Everything Commit checks, and what it carries over, before the new file
  // gets its name.
  Status checkBeforeNaming(WritableFile& temp, const std::string& name, const SaveCheck& check) {
    Status s = prepareNaming(temp, check);
    return s.ok() && looksAtSource(check) ? checkFileRead(name, check) : s;
  }

  // Whether the file read is still there as it was read (see stillAsRead).
  Status checkFileRead(const std::string& name, const SaveCheck& check) {
    // When the name must still be the source, one look at the name tells
    // both: the file it names is the source inode, as it is now.
    struct stat now {};
    if (check.replacesSource) {
      if (::fstatat(dir_.get(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) return Changed();
    } else if (::fstat(check.source->descriptor(), &now) != 0) {
      return Errno();
    }
    Status s = stillAsRead(check, SeenFile::of(now));
    if (s.ok() && options_.beforeRename) options_.beforeRename();
    return s;
  }

  // What a commit carries over to the new file, and checks of the folder,
  // before it looks at the file the new one replaces.
  Status prepareNaming(WritableFile& temp, const SaveCheck& check) {
    const int tempFd = temp.descriptor();
    if (tempFd < 0) return Status::FromErrno(EBADF);
    if (looksAtSource(check)) {
      Status s = copyExtendedAttributes(check.source->descriptor(), tempFd, passesAttributesOn());
      if (!s.ok()) return s;
    }
    // The folder held must still be a folder in the tree, not one removed.
    // An unnamed file cannot be linked into a removed folder (the link
    // fails with ENOENT), so only a named one asks.
    if (!temp.path().empty()) {
      struct stat st {};
      if (::fstat(dir_.get(), &st) != 0) return Errno();
      if (st.st_nlink == 0) return Status::FromErrno(ENOENT);
    }
    return Status::Ok();
  }

  static bool looksAtSource(const SaveCheck& check) {
    return check.source != nullptr && check.source->descriptor() >= 0;
  }

  // What a look at a file told, from stat or statx.
  struct SeenFile {
    uint64_t device, inode, size;
    FileTime modified, changed;
    static SeenFile of(const struct stat& st) {
      return {static_cast<uint64_t>(st.st_dev),
              static_cast<uint64_t>(st.st_ino),
              static_cast<uint64_t>(st.st_size),
              {st.st_mtim.tv_sec, st.st_mtim.tv_nsec},
              {st.st_ctim.tv_sec, st.st_ctim.tv_nsec}};
    }
    static SeenFile of(const struct statx& st) {
      return {static_cast<uint64_t>(makedev(st.stx_dev_major, st.stx_dev_minor)),
              st.stx_ino,
              st.stx_size,
              {st.stx_mtime.tv_sec, st.stx_mtime.tv_nsec},
              {st.stx_ctime.tv_sec, st.stx_ctime.tv_nsec}};
    }
  };

  // Whether `now` is still the file that was read, unchanged: the source
  // itself, or the name it replaces (then also the same inode).
  static Status stillAsRead(const SaveCheck& check, const SeenFile& now) {
    if (check.replacesSource && (now.device != check.read.id.device || now.inode != check.read.id.inode)) {
      return Changed();
    }
    // A file that told no size when it was opened (as in /proc) is judged
    // by its times alone.
    if ((check.read.size != 0 && now.size != check.read.size) || now.modified != check.read.modified ||
        now.changed != check.read.changed) {
      return Changed();
    }
    return Status::Ok();
  }

  Status giveName(WritableFile& temp, const std::string& name) {
    const int tempFd = temp.descriptor();
    if (!temp.path().empty()) {
      if (::renameat(dir_.get(), FileNamePart(temp.path()).c_str(), dir_.get(), name.c_str()) != 0) return Errno();
      return Status::Ok();
    }
    // An unnamed file gets a hidden name first: linkat cannot replace.
    const std::string self = procSelfFd(tempFd);
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string hidden = newTemporaryName();
      int linked = ::linkat(AT_FDCWD, self.c_str(), dir_.get(), hidden.c_str(), AT_SYMLINK_FOLLOW);
      if (linked != 0 && errno == ENOENT) {  // no /proc: needs the right to link by descriptor
        linked = ::linkat(tempFd, "", dir_.get(), hidden.c_str(), AT_EMPTY_PATH);
      }
      if (linked != 0) {
        if (errno == EEXIST) continue;
        return Errno();
      }
      if (::renameat(dir_.get(), hidden.c_str(), dir_.get(), name.c_str()) != 0) {
        Status failed = Errno();
        ::unlinkat(dir_.get(), hidden.c_str(), 0);
        return failed;
      }
      return Status::Ok();
    }
    return Status::FromErrno(EEXIST);
  }

  // A new file inherits extended attributes only from its folder (a default
  // ACL; a security label where the folder has one too): a folder without
  // any gives none, and its new files need not be asked. Looked at once.
  bool passesAttributesOn() {
    int known = folderAttributes_.load();
    if (known < 0) {
      std::vector<std::string> names;
      // In doubt (the folder cannot be asked), every new file is asked.
      known = ListXattrs(dir_.get(), &names).ok() && names.empty() ? 0 : 1;
      folderAttributes_.store(known);
    }
    return known != 0;
  }

  // What a new file here is given, without asking it, where the rules are
  // plain: the process's user; its group, which is also the folder's (so
  // that neither a set-group-ID folder nor a mount that gives new files the
  // folder's group makes another); `bits` less the umask, as no default ACL
  // or other attribute of the folder passes on. Only the fields that the
  // writable file takes are set. False when any of it is in doubt.
  bool predictNewFile(mode_t bits, struct stat* st) {
    std::call_once(newFilesKnown_, [this] {
      struct stat folder {};
      const std::optional<uint32_t> umask = processUmask();
      if (!umask || !isLocalPosixFileSystem(dir_.get()) || ::fstat(dir_.get(), &folder) != 0 ||
          folder.st_gid != ::getegid() || passesAttributesOn()) {
        return;
      }
      newFiles_ = NewFiles{.user = ::geteuid(), .group = folder.st_gid, .umask = *umask, .device = folder.st_dev};
    });
    if (!newFiles_) return false;
    *st = {};
    st->st_mode = S_IFREG | (bits & ~static_cast<mode_t>(newFiles_->umask));
    st->st_uid = newFiles_->user;
    st->st_gid = newFiles_->group;
    st->st_dev = newFiles_->device;
    return true;
  }

  struct NewFiles {
    uid_t user;
    gid_t group;
    uint32_t umask;
    dev_t device;
  };

  UniqueFd dir_;
  std::string path_;
  std::once_flag newFilesKnown_;
  std::optional<NewFiles> newFiles_;  // set once, under newFilesKnown_
  SaveFolderOptions options_;
  std::atomic<bool> unnamed_;  // the saver and the worker both create files here
  std::atomic<int> folderAttributes_{-1};  // unknown, none (0), some (1)
};

}  // namespace

Status openPosixSaveFolder(const std::string& dir, const SaveFolderOptions& options,
                           std::unique_ptr<SaveFolder>* folder) {
  std::string path = dir.empty() ? std::string("./") : dir;
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return Errno();
  if (!path.ends_with('/')) path += '/';
  *folder = std::make_unique<PosixSaveFolder>(std::move(fd), std::move(path), options);
  return Status::Ok();
}

namespace {

Status openFolder(FileSystem& fs, const std::string& dir, std::shared_ptr<SaveFolder>* folder) {
  std::unique_ptr<SaveFolder> opened;
  Status s = fs.OpenSaveFolder(dir, &opened);
  if (s.ok()) *folder = std::move(opened);
  return s;
}

}  // namespace

Status SharedSaveFolders::open(const std::string& dir, std::shared_ptr<SaveFolder>* folder) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = held_.find(dir);
    if (it != held_.end()) {
      if ((*folder = it->second.lock())) return Status::Ok();
      held_.erase(it);
    }
  }
  // Opened outside the lock: a slow folder (a network share) holds up no
  // other thread. Two threads may open the same one at once; the second
  // keeps its own.
  Status s = openFolder(fs_, dir, folder);
  if (!s.ok()) return s;
  std::lock_guard<std::mutex> lock(mutex_);
  // The folders let go stay listed until the list has grown well past what
  // the threads can hold; then they are swept out.
  if (held_.size() >= kSweepAt) std::erase_if(held_, [](const auto& entry) { return entry.second.expired(); });
  held_.emplace(dir, *folder);
  return Status::Ok();
}

Status SaveFolderCache::open(const std::string& dir, std::shared_ptr<SaveFolder>* folder) {
  if (last_ == nullptr || lastDir_ != dir) {
    std::shared_ptr<SaveFolder> found;
    Status s = shared_ != nullptr ? shared_->open(dir, &found) : openFolder(fs_, dir, &found);
    if (!s.ok()) return s;
    last_ = std::move(found);
    lastDir_ = dir;
  }
  *folder = last_;
  return Status::Ok();
}

Status copyExtendedAttributes(int from, int to, bool toMayHaveAny) {
  std::vector<std::string> names, present;
  Status s = ListXattrs(from, &names);
  if (!s.ok()) return s.withContext("cannot list the extended attributes");
  if (toMayHaveAny) s = ListXattrs(to, &present);
  if (!s.ok()) return s.withContext("cannot list the extended attributes");
  std::string value, current;
  for (const std::string& name : names) {
    s = GetXattr(from, name, &value);
    if (s.ok() && std::find(present.begin(), present.end(), name) != present.end() &&
        GetXattr(to, name, &current).ok() && current == value) {
      continue;  // given already, e.g. the label the system gave the new file
    }
    if (s.ok() && ::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0) s = Errno();
    if (!s.ok()) return s.withContext("cannot carry over the extended attribute " + name);
  }
  for (const std::string& name : present) {
    if (std::find(names.begin(), names.end(), name) != names.end()) continue;
    // The system labels every new file; that label cannot always go.
    if (::fremovexattr(to, name.c_str()) != 0 && !name.starts_with("security.")) {
      return Errno().withContext("cannot remove the extended attribute " + name + " that the new file inherited");
    }
  }
  return Status::Ok();
}

}  // namespace quorvel
