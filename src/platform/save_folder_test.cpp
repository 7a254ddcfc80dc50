#include "platform/save_folder.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "platform/call_batch.h"
#include "platform/file_search.h"
#include "platform/file_system_testutil.h"
#include "platform/posix_file.h"
#include "platform/unique_fd.h"

namespace quorvel {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::ScratchDir;

std::unique_ptr<SaveFolder> Open(const std::string& dir, SaveFolderOptions options = {}) {
  std::unique_ptr<SaveFolder> folder;
  Status s = openPosixSaveFolder(dir, options, &folder);
  EXPECT_TRUE(s.ok()) << s.message();
  return folder;
}

std::unique_ptr<WritableFile> Temporary(SaveFolder& folder, const std::string& content) {
  std::unique_ptr<WritableFile> temp;
  Status s = folder.CreateTemporary(&temp);
  EXPECT_TRUE(s.ok()) << s.message();
  if (temp != nullptr) {
    EXPECT_TRUE(temp->Write(content.data(), content.size()).ok());
  }
  return temp;
}

// A named temporary file is still locked when it is renamed, so that another
// run can tell it is in use up to the end.
bool LockedUntilTheRename(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  return fd.valid() && ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

// Unnamed where the file system allows it, else hidden and locked; never
// listed, and never removed by another run, even once its process is gone.
TEST(SaveFolderTest, TemporaryFilesAreUnnamedOrHiddenAndLeftToTheirRun) {
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed);
    ScratchDir dir;
    auto folder = Open(dir.path(), {.unnamedTemporaries = unnamed});
    auto temp = Temporary(*folder, "x");
    ASSERT_NE(temp, nullptr);
    struct stat st {};
    ASSERT_EQ(::fstat(temp->descriptor(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    if (unnamed && temp->path().empty()) {
      EXPECT_THAT(dir.Tree(), IsEmpty());
      continue;
    }
    std::string name = temp->path().substr(dir.path().size());
    EXPECT_TRUE(IsTemporaryName(name)) << name;
    EXPECT_EQ(name[0], '.');
    EXPECT_TRUE(LockedUntilTheRename(temp->path()));  // in use

    FileSystem& fs = *DefaultFileSystem();
    EXPECT_EQ(FindFiles(fs, dir.path(), "*").outcome, SearchOutcome::NothingFound);
    temp.reset();  // closed: as if its process had died
    EXPECT_EQ(FindFiles(fs, dir.path(), "*.tmp").outcome, SearchOutcome::NothingFound);
    EXPECT_THAT(dir.Tree(), ElementsAre(name));
  }
  for (const char* other : {".~qrv-short.tmp", ".~qrv-abcdefghij.txt", "~qrv-abcdefghij.tmp", ".~qrv-abc_efghij.tmp"})
    EXPECT_FALSE(IsTemporaryName(other)) << other;
}

TEST(SaveFolderTest, CommitNamesTheFileWithItsModeAndTimeAndLeavesNothingElse) {
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed);
    ScratchDir dir;
    dir.Write("a.txt", "old");
    std::string tempPath;
    bool locked = true;
    auto folder = Open(dir.path(), {.unnamedTemporaries = unnamed, .beforeRename = [&] {
                                      if (!tempPath.empty()) locked = LockedUntilTheRename(tempPath);
                                    }});
    auto temp = Temporary(*folder, "abc");
    FileInfo original;
    original.mode = 0640;
    original.owner = ::getuid();
    original.group = ::getgid();
    ASSERT_TRUE(temp->CopyAttributes(original).ok());
    ASSERT_TRUE(temp->SetModified(FileTime{1000, 5}).ok());
    ASSERT_TRUE(temp->Sync().ok());
    tempPath = temp->path();
    Status s = folder->Commit(*temp, "a.txt", SaveCheck{});
    EXPECT_TRUE(locked);
    ASSERT_TRUE(s.ok()) << s.message();
    ASSERT_TRUE(temp->Close().ok());
    FileInfo info;
    ASSERT_TRUE(DefaultFileSystem()->Stat(dir / "a.txt", &info).ok());
    EXPECT_EQ(info.mode, 0640u);
    EXPECT_EQ(info.size, 3u);
    EXPECT_EQ(info.modified, (FileTime{1000, 5}));
    EXPECT_EQ(dir.Read("a.txt"), "abc");
    EXPECT_THAT(dir.Tree(), ElementsAre("a.txt"));
  }
}

// An unnamed temporary file starts with the rights it is asked for (less
// the umask), so that the usual original's rights need no change; a named
// one, which others could open by its name, is private whatever is asked.
TEST(SaveFolderTest, AnUnnamedTemporaryFileStartsWithTheRightsAskedFor) {
  const std::optional<uint32_t> umask = processUmask();
  ASSERT_TRUE(umask.has_value());
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed);
    ScratchDir dir;
    auto folder = Open(dir.path(), {.unnamedTemporaries = unnamed});
    for (uint32_t asked : {0644u, 0600u, 04755u}) {
      std::unique_ptr<WritableFile> temp;
      ASSERT_TRUE(folder->CreateTemporary(&temp, asked).ok());
      struct stat st {};
      ASSERT_EQ(::fstat(temp->descriptor(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, unnamed ? (asked & 0777 & ~*umask) : 0600u) << std::oct << asked;
      folder->Discard(*temp);
    }
  }
}

// The new file's owner, group and rights are not asked of it where the
// folder makes them plain; they must still end as the original's, whatever
// the umask takes away and whatever group a set-group-ID folder hands on.
TEST(SaveFolderTest, TheSavedFileEndsWithTheOriginalsRightsAndGroup) {
  struct Case {
    const char* name;
    gid_t folderGroup;  // with the set-group-ID bit when not the process's
  };
  const gid_t own = ::getegid();
  std::vector<Case> cases = {{"own folder", own}};
  if (::geteuid() == 0) cases.push_back({"set-group-ID folder of another group", own + 4242});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    if (c.folderGroup != own) {
      ASSERT_EQ(::chown(dir.path().c_str(), static_cast<uid_t>(-1), c.folderGroup), 0);
      ASSERT_EQ(::chmod(dir.path().c_str(), 02777), 0);
    }
    auto folder = Open(dir.path());
    for (uint32_t mode : {0600u, 0640u, 0644u, 0664u, 0666u, 0755u, 0604u}) {
      SCOPED_TRACE(mode);
      std::unique_ptr<WritableFile> temp;  // asked for the original's rights, as a save asks
      ASSERT_TRUE(folder->CreateTemporary(&temp, mode).ok());
      FileInfo original;
      original.mode = mode;
      original.owner = ::geteuid();
      original.group = own;
      ASSERT_TRUE(temp->CopyAttributes(original).ok());
      ASSERT_TRUE(folder->Commit(*temp, "a.txt", SaveCheck{}).ok());
      ASSERT_TRUE(temp->Close().ok());
      struct stat st {};
      ASSERT_EQ(::stat((dir / "a.txt").c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, mode);
      EXPECT_EQ(st.st_uid, ::geteuid());
      EXPECT_EQ(st.st_gid, own);
    }
  }
}

// A folder removed after the temporary file was made takes no new name: the
// unnamed file cannot be linked into it.
TEST(SaveFolderTest, ARemovedFolderTakesNoNewFile) {
  ScratchDir dir;
  dir.MakeDir("gone");
  auto folder = Open(dir / "gone/");
  auto temp = Temporary(*folder, "x");
  if (!temp->path().empty()) GTEST_SKIP() << "no unnamed temporary files on this file system";
  ASSERT_EQ(::rmdir((dir / "gone").c_str()), 0);
  Status s = folder->Commit(*temp, "a.txt", SaveCheck{});
  EXPECT_EQ(s.code(), ENOENT) << s.message();
  EXPECT_THAT(dir.Tree(), IsEmpty());
}

// The folder is renamed and a symlink to another folder takes its place
// after the file was read: the save still lands in the folder read, and the
// other folder's file of the same name stays as it was.
TEST(SaveFolderTest, AFolderSwappedForASymlinkCannotRedirectTheSave) {
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed);
    ScratchDir dir;
    dir.Write("user/a.txt", "mine");
    dir.Write("other/a.txt", "not yours");
    auto folder = Open(dir / "user/", {.unnamedTemporaries = unnamed});
    std::unique_ptr<ReadableFile> source;
    ASSERT_TRUE(folder->OpenForReading("a.txt", false, &source).ok());
    auto temp = Temporary(*folder, "MINE");
    ASSERT_EQ(::rename((dir / "user").c_str(), (dir / "moved").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "other").c_str(), (dir / "user").c_str()), 0);
    SaveCheck check{.source = source.get(), .read = source->info(), .replacesSource = true};
    Status s = folder->Commit(*temp, "a.txt", check);
    ASSERT_TRUE(s.ok()) << s.message();
    EXPECT_EQ(dir.Read("other/a.txt"), "not yours");
    EXPECT_EQ(dir.Read("moved/a.txt"), "MINE");
    EXPECT_THAT(dir.Tree(), ElementsAre("moved/", "moved/a.txt", "other/", "other/a.txt", "user"));
  }
}

// Whatever changed the original since it was read, the commit refuses and
// leaves the folder as it was.
TEST(SaveFolderTest, CommitRefusesWhenTheOriginalChanged) {
  struct Case {
    const char* name;
    std::function<void(const ScratchDir&)> change;
    const char* left;  // a.txt afterwards
  };
  const Case cases[] = {
      {"cut to 0 bytes", [](const ScratchDir& d) { ::truncate((d / "a.txt").c_str(), 0); }, ""},
      {"appended", [](const ScratchDir& d) { testing::WriteFile(d / "a.txt", "line 1\nline 2\n"); }, "line 1\nline 2\n"},
      {"same size, new time",
       [](const ScratchDir& d) { ASSERT_TRUE(setFileDate(d / "a.txt", FileTime{1, 0}).ok()); }, "line 1\n"},
      {"another file under its name",
       [](const ScratchDir& d) {
         d.Write("b.txt", "other\n");
         ::rename((d / "b.txt").c_str(), (d / "a.txt").c_str());
       },
       "other\n"},
      {"removed", [](const ScratchDir& d) { ::unlink((d / "a.txt").c_str()); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.Write("a.txt", "line 1\n");
    auto folder = Open(dir.path());
    std::unique_ptr<ReadableFile> source;
    ASSERT_TRUE(folder->OpenForReading("a.txt", false, &source).ok());
    auto temp = Temporary(*folder, "LINE 1\n");
    c.change(dir);
    SaveCheck check{.source = source.get(), .read = source->info(), .replacesSource = true};
    Status s = folder->Commit(*temp, "a.txt", check);
    EXPECT_EQ(s.message(), "the file changed while it was converted");
    folder->Discard(*temp);
    temp.reset();
    EXPECT_EQ(dir.Read("a.txt"), c.left);
    EXPECT_LE(dir.Tree().size(), 1u);
  }
}

// Committed together, each file has the outcome it has alone: made through
// the kernel's ring or a call at a time, with unnamed or named files.
TEST(SaveFolderTest, CommitAllGivesEachFileItsOwnOutcome) {
  for (bool together : {true, false}) {
    for (bool unnamed : {true, false}) {
      SCOPED_TRACE(std::string(together ? "together" : "one by one") + (unnamed ? ", unnamed" : ", named"));
      CallBatch::setTogether(together);
      ScratchDir dir;
      for (const char* name : {"kept.txt", "grown.txt", "swapped.txt", "gone.txt", "beside.txt"}) {
        dir.Write(name, "line 1\n");
      }
      auto folder = Open(dir.path(), {.unnamedTemporaries = unnamed});
      struct Case {
        const char* source;
        const char* target;
        bool ok;
      } cases[] = {{"kept.txt", "kept.txt", true},
                   {"grown.txt", "grown.txt", false},
                   {"swapped.txt", "swapped.txt", false},
                   {"gone.txt", "gone.txt", false},
                   {"beside.txt", "beside.txt.qRv", true}};
      std::vector<std::unique_ptr<ReadableFile>> sources;
      std::vector<std::unique_ptr<WritableFile>> temps;
      std::vector<CommitRequest> requests;
      for (const Case& c : cases) {
        sources.emplace_back();
        ASSERT_TRUE(folder->OpenForReading(c.source, false, &sources.back()).ok());
        temps.push_back(Temporary(*folder, "LINE 1\n"));
        const bool inPlace = std::string(c.source) == c.target;
        requests.push_back(
            {.temp = temps.back().get(),
             .name = c.target,
             .check = {.source = sources.back().get(), .read = sources.back()->info(), .replacesSource = inPlace}});
      }
      testing::WriteFile(dir / "grown.txt", "line 1\nline 2\n");
      dir.Write("other.txt", "other\n");
      ASSERT_EQ(::rename((dir / "other.txt").c_str(), (dir / "swapped.txt").c_str()), 0);
      ASSERT_EQ(::unlink((dir / "gone.txt").c_str()), 0);
      folder->CommitAll(requests);
      for (size_t k = 0; k < requests.size(); ++k) {
        EXPECT_EQ(requests[k].status.ok(), cases[k].ok) << cases[k].target << ": " << requests[k].status.message();
        if (!requests[k].status.ok()) {
          EXPECT_EQ(requests[k].status.message(), "the file changed while it was converted");
          folder->Discard(*temps[k]);
        }
      }
      temps.clear();
      EXPECT_EQ(dir.Read("kept.txt"), "LINE 1\n");
      EXPECT_EQ(dir.Read("grown.txt"), "line 1\nline 2\n");
      EXPECT_EQ(dir.Read("swapped.txt"), "other\n");
      EXPECT_EQ(dir.Read("beside.txt"), "line 1\n");
      EXPECT_EQ(dir.Read("beside.txt.qRv"), "LINE 1\n");
      EXPECT_THAT(dir.Tree(), ElementsAre("beside.txt", "beside.txt.qRv", "grown.txt", "kept.txt", "swapped.txt"));
    }
  }
  CallBatch::setTogether(true);
}

TEST(SaveFolderTest, OpenForReadingRefusesASymlinkUnlessAskedToFollow) {
  ScratchDir dir;
  dir.Write("a.txt", "a");
  ASSERT_EQ(::symlink((dir / "a.txt").c_str(), (dir / "link").c_str()), 0);
  auto folder = Open(dir.path());
  std::unique_ptr<ReadableFile> file;
  EXPECT_EQ(folder->OpenForReading("link", false, &file).code(), ELOOP);
  EXPECT_TRUE(folder->OpenForReading("link", true, &file).ok());
}

// A POSIX ACL built by hand: owner rw, one more user r, group r, mask r,
// others nothing.
std::string HandMadeAcl() {
  auto put16 = [](std::string& s, uint16_t v) { s.append(reinterpret_cast<const char*>(&v), 2); };
  auto put32 = [](std::string& s, uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); };
  std::string acl;
  put32(acl, 2);  // version
  const struct { uint16_t tag, perm; uint32_t id; } entries[] = {
      {0x01, 6, 0xFFFFFFFF}, {0x02, 4, 65534}, {0x04, 4, 0xFFFFFFFF}, {0x10, 4, 0xFFFFFFFF}, {0x20, 0, 0xFFFFFFFF}};
  for (const auto& e : entries) {
    put16(acl, e.tag);
    put16(acl, e.perm);
    put32(acl, e.id);
  }
  return acl;
}

std::string Xattr(const std::string& path, const char* name) {
  std::string value(4096, '\0');
  ssize_t n = ::getxattr(path.c_str(), name, value.data(), value.size());
  value.resize(n < 0 ? 0 : static_cast<size_t>(n));
  return n < 0 ? "(none)" : value;
}

// Extended attributes go over, also an ACL; an inherited default ACL that
// the original did not have does not stay on the new file.
TEST(SaveFolderTest, ExtendedAttributesAndAclsAreCarriedOver) {
  ScratchDir dir;
  dir.Write("a.txt", "a");
  const std::string path = dir / "a.txt";
  if (::setxattr(path.c_str(), "user.note", "kept", 4, 0) != 0) {
    GTEST_SKIP() << "user.* attributes refused here: " << std::strerror(errno);
  }
  const std::string acl = HandMadeAcl();
  const bool withAcl = ::setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
  auto folder = Open(dir.path());
  std::unique_ptr<ReadableFile> source;
  ASSERT_TRUE(folder->OpenForReading("a.txt", false, &source).ok());
  auto temp = Temporary(*folder, "A");
  ASSERT_TRUE(temp->CopyAttributes(source->info()).ok());
  SaveCheck check{.source = source.get(), .read = source->info(), .replacesSource = true};
  Status s = folder->Commit(*temp, "a.txt", check);
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_EQ(Xattr(path, "user.note"), "kept");
  if (!withAcl) GTEST_SKIP() << "the file system refuses POSIX ACLs; user.* was carried over";
  EXPECT_EQ(Xattr(path, "system.posix_acl_access"), acl);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // the mask, not the group's old bits
}

// A folder with a default ACL hands it to every new file; a file saved there
// whose original had none keeps none. (A folder without any attribute hands
// none on, so its new files are not asked.)
TEST(SaveFolderTest, AnAclInheritedFromTheFolderDoesNotStay) {
  ScratchDir dir;
  dir.Write("a.txt", "a");
  const std::string acl = HandMadeAcl();
  if (::setxattr(dir.path().c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) != 0) {
    GTEST_SKIP() << "the file system refuses POSIX ACLs: " << std::strerror(errno);
  }
  auto folder = Open(dir.path());
  std::unique_ptr<ReadableFile> source;
  ASSERT_TRUE(folder->OpenForReading("a.txt", false, &source).ok());
  auto temp = Temporary(*folder, "A");
  ASSERT_NE(Xattr("/proc/self/fd/" + std::to_string(temp->descriptor()), "system.posix_acl_access"), "(none)");
  SaveCheck check{.source = source.get(), .read = source->info(), .replacesSource = true};
  Status s = folder->Commit(*temp, "a.txt", check);
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_EQ(Xattr(dir / "a.txt", "system.posix_acl_access"), "(none)");
}

TEST(SaveFolderTest, AttributesTheOriginalLacksAreRemoved) {
  ScratchDir dir;
  dir.Write("a.txt", "a");
  dir.Write("b.txt", "b");
  if (::setxattr((dir / "b.txt").c_str(), "user.extra", "x", 1, 0) != 0) {
    GTEST_SKIP() << "user.* attributes refused here: " << std::strerror(errno);
  }
  UniqueFd from(::open((dir / "a.txt").c_str(), O_RDONLY | O_CLOEXEC));
  UniqueFd to(::open((dir / "b.txt").c_str(), O_RDWR | O_CLOEXEC));
  ASSERT_TRUE(copyExtendedAttributes(from.get(), to.get()).ok());
  EXPECT_EQ(Xattr(dir / "b.txt", "user.extra"), "(none)");
}

// A file capability (security.*) cannot be set by an ordinary user: the
// failure names the attribute and the reason. Root sets it up, a child
// that dropped to "nobody" copies.
TEST(SaveFolderTest, AnAttributeThatCannotGoOverIsAFailureThatSaysWhich) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file a capability";
  ScratchDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  dir.Write("a.txt", "a");
  dir.Write("b.txt", "b");
  ASSERT_EQ(::chown((dir / "b.txt").c_str(), 65534, 65534), 0);
  const uint32_t capability[5] = {0x02000000, 1u << 10, 0, 0, 0};  // revision 2, one permitted bit
  if (::setxattr((dir / "a.txt").c_str(), "security.capability", capability, sizeof capability, 0) != 0) {
    GTEST_SKIP() << "file capabilities refused here: " << std::strerror(errno);
  }
  EXPECT_TRUE(testing::RunAsNobody([&] {
    UniqueFd from(::open((dir / "a.txt").c_str(), O_RDONLY | O_CLOEXEC));
    UniqueFd to(::open((dir / "b.txt").c_str(), O_RDWR | O_CLOEXEC));
    Status s = copyExtendedAttributes(from.get(), to.get());
    return s.message() == "cannot carry over the extended attribute security.capability: Operation not permitted";
  }));
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// The real file system, counting the folders it opens for saving.
class CountingFolders : public testing::FaultyFileSystem {
 public:
  Status OpenSaveFolder(const std::string& dir, std::unique_ptr<SaveFolder>* folder) override {
    ++folderOpens;
    return FaultyFileSystem::OpenSaveFolder(dir, folder);
  }
  std::atomic<int> folderOpens{0};
};

TEST(SaveFolderCacheTest, ThreadsShareTheFoldersTheyHoldOpen) {
  ScratchDir dir;
  dir.MakeDir("a");
  dir.MakeDir("b");
  const std::string a = dir / "a", b = dir / "b";
  CountingFolders fs;
  SharedSaveFolders shared(fs);
  SaveFolderCache one(fs, &shared), two(fs, &shared);
  std::shared_ptr<SaveFolder> first, second;
  ASSERT_TRUE(one.open(a, &first).ok());
  ASSERT_TRUE(two.open(a, &second).ok());
  EXPECT_EQ(first, second);  // held by the first thread: the second takes it
  ASSERT_TRUE(two.open(b, &second).ok());
  EXPECT_EQ(second->path(), b + "/");
  EXPECT_EQ(fs.folderOpens.load(), 2);

  // Once no thread holds a folder, it is opened again.
  one.clear();
  first.reset();
  ASSERT_TRUE(one.open(a, &first).ok());
  EXPECT_EQ(fs.folderOpens.load(), 3);
  EXPECT_FALSE(one.open(dir / "missing", &first).ok());

  // Threads taking folders at once each get the one they asked for.
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      SaveFolderCache mine(fs, &shared);
      for (int i = 0; i < 500; ++i) {
        const std::string& want = (i + t) % 3 == 0 ? a : b;
        std::shared_ptr<SaveFolder> folder;
        if (!mine.open(want, &folder).ok() || folder->path() != want + "/") ++wrong;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace quorvel
