#include "platform/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/file_search.h"
#include "platform/file_system_testutil.h"

namespace quorvel {
namespace {

using ::testing::ElementsAre;
using testing::ScratchDir;

std::vector<std::string> Names(const SearchResult& r) {
  std::vector<std::string> names;
  for (const FoundEntry& e : r.entries) names.push_back(e.name + (e.isDirectory ? "/" : ""));
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FileSearchTest, MatchesNamesAndTellsFoldersApart) {
  ScratchDir dir;
  dir.Write("a.txt", "");
  dir.Write("b.TXT", "");
  dir.Write(".hidden.txt", "");
  dir.Write("c.log", "");
  dir.MakeDir("sub.txt");
  ASSERT_EQ(::symlink("sub.txt", (dir / "link.txt").c_str()), 0);
  ASSERT_EQ(::symlink("missing", (dir / "dangling.txt").c_str()), 0);
  FileSystem& fs = *DefaultFileSystem();

  SearchResult r = FindFiles(fs, dir.path(), "*.txt");
  EXPECT_EQ(r.outcome, SearchOutcome::Found);
  EXPECT_THAT(Names(r), ElementsAre(".hidden.txt", "a.txt", "b.TXT", "dangling.txt", "link.txt/", "sub.txt/"));
  EXPECT_THAT(Names(FindFiles(fs, dir.path(), "*.*")).size(), 7u);
  EXPECT_EQ(FindFiles(fs, dir.path(), "*.doc").outcome, SearchOutcome::NothingFound);
  // The folders that a recursion needs come along, whatever their names.
  EXPECT_THAT(Names(FindFiles(fs, dir.path(), "*.log", {.allFolders = true})),
              ElementsAre("c.log", "link.txt/", "sub.txt/"));
}

TEST(FileSearchTest, MissingFolderIsPathNotFound) {
  ScratchDir dir;
  dir.Write("file", "");
  FileSystem& fs = *DefaultFileSystem();
  EXPECT_EQ(FindFiles(fs, dir / "nope/", "*.*").outcome, SearchOutcome::PathNotFound);
  EXPECT_EQ(FindFiles(fs, dir / "file/", "*.*").outcome, SearchOutcome::PathNotFound);  // ENOTDIR
}

TEST(FileSearchTest, SameFileHasSameIdentity) {
  ScratchDir dir;
  dir.Write("a.txt", "x");
  ASSERT_EQ(::link((dir / "a.txt").c_str(), (dir / "hard.txt").c_str()), 0);
  ASSERT_EQ(::symlink("a.txt", (dir / "soft.txt").c_str()), 0);
  dir.Write("other.txt", "x");
  FileSystem& fs = *DefaultFileSystem();
  FileInfo a, hard, soft, other;
  ASSERT_TRUE(fs.Stat(dir / "a.txt", &a).ok());
  ASSERT_TRUE(fs.Stat(dir / "hard.txt", &hard).ok());
  ASSERT_TRUE(fs.Stat(dir / "soft.txt", &soft).ok());
  ASSERT_TRUE(fs.Stat(dir / "other.txt", &other).ok());
  EXPECT_EQ(a.id, hard.id);
  EXPECT_EQ(a.id, soft.id);
  EXPECT_NE(a.id, other.id);
}

TEST(FileSystemTest, FileDateKeepsNanoseconds) {
  ScratchDir dir;
  dir.Write("a.txt", "x");
  FileTime t{1234567890, 123456789};
  ASSERT_TRUE(setFileDate(dir / "a.txt", t).ok());
  Result<FileTime> back = getFileDate(dir / "a.txt");
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back.value(), t);
  EXPECT_EQ(getFileDate(dir / "missing").status().code(), ENOENT);
  EXPECT_EQ(setFileDate(dir / "missing", t).code(), ENOENT);
}

TEST(FileSystemTest, OpenForReadingRefusesWhatIsNotARegularFile) {
  ScratchDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  dir.MakeDir("sub");
  std::unique_ptr<ReadableFile> file;
  EXPECT_EQ(DefaultFileSystem()->OpenForReading(dir / "fifo", &file).code(), EINVAL);  // and does not hang
  EXPECT_EQ(DefaultFileSystem()->OpenForReading(dir / "sub", &file).code(), EISDIR);
  Status missing = DefaultFileSystem()->OpenForReading(dir / "none", &file);
  EXPECT_EQ(missing.code(), ENOENT);
  EXPECT_EQ(missing.message(), "No such file or directory");
}

TEST(FileSystemTest, TemporaryFilesAreHiddenLockedAndCleanedOnlyWhenStale) {
  ScratchDir dir;
  FileSystem& fs = *DefaultFileSystem();
  std::unique_ptr<WritableFile> tmp;
  ASSERT_TRUE(fs.CreateTemporary(dir.path(), &tmp).ok());
  std::string name = tmp->path().substr(dir.path().size());
  EXPECT_TRUE(IsTemporaryName(name)) << name;
  EXPECT_EQ(name[0], '.');
  struct stat st {};
  ASSERT_EQ(::stat(tmp->path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Never listed, whatever the wildcard; not removed while in use.
  EXPECT_EQ(FindFiles(fs, dir.path(), "*", {.removeStaleTemporaries = true}).outcome, SearchOutcome::NothingFound);
  EXPECT_EQ(::access(tmp->path().c_str(), F_OK), 0);

  std::string path = tmp->path();
  tmp.reset();  // closed: as if its process had died
  EXPECT_EQ(FindFiles(fs, dir.path(), "*.tmp", {.removeStaleTemporaries = true}).outcome,
            SearchOutcome::NothingFound);
  EXPECT_NE(::access(path.c_str(), F_OK), 0);

  for (const char* other : {".~qrv-short.tmp", ".~qrv-abcdefghij.txt", "~qrv-abcdefghij.tmp", ".~qrv-abc_efghij.tmp"})
    EXPECT_FALSE(IsTemporaryName(other)) << other;
}

TEST(FileSystemTest, CopyAttributesCarriesModeAndTime) {
  ScratchDir dir;
  FileSystem& fs = *DefaultFileSystem();
  FileInfo original;
  original.mode = 0640;
  original.owner = ::getuid();
  original.group = ::getgid();
  std::unique_ptr<WritableFile> tmp;
  ASSERT_TRUE(fs.CreateTemporary(dir.path(), &tmp).ok());
  ASSERT_TRUE(tmp->Write("abc", 3).ok());
  ASSERT_TRUE(tmp->CopyAttributes(original).ok());
  ASSERT_TRUE(tmp->SetModified(FileTime{1000, 5}).ok());
  ASSERT_TRUE(tmp->Sync().ok());
  ASSERT_TRUE(tmp->Close().ok());
  FileInfo info;
  ASSERT_TRUE(fs.Stat(tmp->path(), &info).ok());
  EXPECT_EQ(info.mode, 0640u);
  EXPECT_EQ(info.size, 3u);
  EXPECT_EQ(info.modified, (FileTime{1000, 5}));
}

// As an unprivileged user (root drops to "nobody" in a child), a read-only
// file is reported as not writable.
TEST(FileSystemTest, CheckWritableRefusesReadOnlyFileForOrdinaryUser) {
  ScratchDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  dir.Write("ro.txt", "x");
  dir.Write("rw.txt", "x");
  ASSERT_EQ(::chmod((dir / "ro.txt").c_str(), 0444), 0);
  ASSERT_EQ(::chmod((dir / "rw.txt").c_str(), 0666), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    FileSystem& fs = *DefaultFileSystem();
    bool ok = fs.CheckWritable(dir / "ro.txt").code() == EACCES && fs.CheckWritable(dir / "rw.txt").ok();
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace quorvel
