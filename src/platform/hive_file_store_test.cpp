/*
 * Runs the store on files in a scratch folder and compares both the status it returns and what is
 * left on disk. The FileHive tests cover missing, corrupt, linked and irregular paths, several
 * writers on one file, and the choice of the default path. The FileHiveFaults tests start from a
 * hive holding the value 1, make one step fail with a chosen errno, and check that the old bytes
 * are still there. Expected contents are mostly read straight from the file, because reading
 * through a store can itself move a corrupt file aside.
 */
#include "platform/hive_file_store.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "platform/file_system_testutil.h"
#include "platform/registry.h"
#include "platform/regedit_text.h"

namespace quorvel {
namespace {

constexpr char kKey[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Tolvane Software\\Quorvel";

TEST(FileHive, MissingFileReadsEmptyAndWritingCreatesFolders) {
  testing::ScratchDir dir;
  FileHiveStore store(dir / "a/b/registry.reg");
  Result<Hive> empty = store.read();
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty.value().empty());
  ASSERT_TRUE(store.update({HiveChange{HiveChange::Kind::SetValue, kKey, "v", RegValue::Dword(3)}}).ok());
  Result<Hive> parsed = parseHive(testing::ReadFile(store.path()));
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(*parsed.value().findValue(kKey, "v"), RegValue::Dword(3));
  // No temporary file is left behind.
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir / "a/b")) ++files;
  EXPECT_EQ(files, 2);  // the hive and its lock file
}

TEST(FileHive, CorruptFileIsMovedAsideAndReadsEmpty) {
  testing::ScratchDir dir;
  std::string path = dir / "registry.reg";
  testing::WriteFile(path, "this is not a hive\n");
  FileHiveStore store(path);
  // A read alone is enough to move the file: afterwards the path no longer exists, and only the
  // .corrupt copy holds the text.
  Result<Hive> read = store.read();
  ASSERT_TRUE(read.ok());
  EXPECT_TRUE(read.value().empty());
  EXPECT_EQ(testing::ReadFile(path + ".corrupt"), "this is not a hive\n");
  EXPECT_FALSE(std::filesystem::exists(path));

  // A second unreadable file is numbered: the first one is kept.
  for (const char* text : {"REGEDIT4\n[A]\n\"v\"=dword:zz\n", "third\n"}) {
    // This overwrites the good hive left by the previous pass, so each update meets a corrupt file
    // again. The first text has a valid header and key but a bad dword. It is still rejected as a
    // whole: key A does not reach the new file, which holds only B.
    testing::WriteFile(path, text);
    ASSERT_TRUE(store.update({HiveChange{HiveChange::Kind::CreateKey, "B", {}, {}}}).ok());
    EXPECT_EQ(testing::ReadFile(path), "REGEDIT4\n\n[B]\n");
  }
  EXPECT_EQ(testing::ReadFile(path + ".corrupt"), "this is not a hive\n");
  EXPECT_EQ(testing::ReadFile(path + ".corrupt.2"), "REGEDIT4\n[A]\n\"v\"=dword:zz\n");
  EXPECT_EQ(testing::ReadFile(path + ".corrupt.3"), "third\n");
}

TEST(FileHive, ASymlinkIsFollowedAndStays) {
  testing::ScratchDir dir;
  std::string path = dir / "registry.reg";
  testing::WriteFile(dir / "real.reg", "REGEDIT4\n\n[A]\n");
  // The link's target is relative, so it resolves against the folder of the link and not against
  // the current folder of the test.
  std::filesystem::create_symlink("real.reg", path);
  FileHiveStore store(path);
  ASSERT_TRUE(store.update({HiveChange{HiveChange::Kind::CreateKey, "B", {}, {}}}).ok());
  EXPECT_TRUE(std::filesystem::is_symlink(path));
  EXPECT_EQ(testing::ReadFile(dir / "real.reg"), "REGEDIT4\n\n[A]\n\n[B]\n");
  EXPECT_TRUE(store.read().value().keyExists("A"));
  EXPECT_TRUE(store.checkPath().ok());
  // An unreadable target is moved aside and an empty one takes its place,
  // so that the link does not dangle.
  testing::WriteFile(dir / "real.reg", "not a hive\n");
  EXPECT_TRUE(store.read().value().empty());
  // The name of the copy is built from the target, not from the link, so it lands beside the real
  // file.
  EXPECT_EQ(testing::ReadFile(dir / "real.reg.corrupt"), "not a hive\n");
  ASSERT_TRUE(store.update({HiveChange{HiveChange::Kind::CreateKey, "C", {}, {}}}).ok());
  EXPECT_TRUE(std::filesystem::is_symlink(path));
  EXPECT_EQ(testing::ReadFile(dir / "real.reg"), "REGEDIT4\n\n[C]\n");
}

TEST(FileHive, WhatIsNotARegularFileIsNeitherReadNorReplaced) {
  testing::ScratchDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);  // reading it would wait for a writer
  std::filesystem::create_symlink("/dev/null", dir / "null.reg");
  std::filesystem::create_symlink(dir / "fifo", dir / "tofifo.reg");
  std::filesystem::create_symlink("missing.reg", dir / "dangling.reg");
  std::filesystem::create_directory(dir / "folder.reg");
  const std::pair<std::string, std::string> cases[] = {
      {dir / "fifo", " is not a regular file"},
      {dir / "null.reg", " is not a regular file"},
      {dir / "tofifo.reg", " is not a regular file"},
      {dir / "dangling.reg", " is a symlink to a missing file"},
      {dir / "folder.reg", " is not a regular file"},
  };
  // Taken after the setup, so that the comparison at the end covers all three calls on all five
  // paths.
  const std::vector<std::string> before = dir.Tree();
  for (const auto& [path, reason] : cases) {
    FileHiveStore store(path);
    const std::string message = "the settings file " + path + reason;
    EXPECT_EQ(store.checkPath().message(), message);
    EXPECT_EQ(store.read().status().message(), message);
    EXPECT_EQ(store.update({HiveChange{HiveChange::Kind::CreateKey, "B", {}, {}}}).message(), message);
  }
  EXPECT_EQ(dir.Tree(), before);  // nothing replaced, no lock file made
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "null.reg"));
  EXPECT_TRUE(std::filesystem::is_fifo(dir / "fifo"));
}

// Another process creates the settings file just after this one found it
// missing: it is there now, not "a symlink to a missing file".
TEST(FileHive, AFileCreatedMeanwhileIsWrittenNotRefused) {
  // Plays the other process at the one moment that matters. The real lookup runs first and its
  // ENOENT is kept in s; only then is the file created, and the outdated answer is returned. The
  // store must therefore look again before it takes the path for a dangling link.
  class CreatedMeanwhile : public testing::FaultyFileSystem {
   public:
    explicit CreatedMeanwhile(std::string path) : path_(std::move(path)) {}
    Status RealPath(const std::string& path, std::string* real) override {
      Status s = FaultyFileSystem::RealPath(path, real);
      // The flag limits this to the first lookup. Writing the file again on a later ENOENT could
      // hide a store that had lost it.
      if (s.code() == ENOENT && !created_) {
        created_ = true;
        testing::WriteFile(path_, "REGEDIT4\n\n[A]\n");  // by the other process
      }
      return s;
    }

   private:
    std::string path_;
    bool created_ = false;
  };
  testing::ScratchDir dir;
  CreatedMeanwhile fs(dir / "registry.reg");
  FileHiveStore store(dir / "registry.reg", &fs);
  Status s = store.update({HiveChange{HiveChange::Kind::CreateKey, "B", {}, {}}});
  ASSERT_TRUE(s.ok()) << s.message();
  // A comes from the other process and B from this update, so the file was read after it appeared
  // and not assumed empty.
  EXPECT_EQ(testing::ReadFile(dir / "registry.reg"), "REGEDIT4\n\n[A]\n\n[B]\n");
}

TEST(FileHive, ALockFileThatIsASymlinkIsNotFollowed) {
  testing::ScratchDir dir;
  std::string path = dir / "registry.reg";
  testing::WriteFile(path, "REGEDIT4\n\n[A]\n");
  // The link dangles on purpose: an open that followed it and created the lock file would make
  // "elsewhere", which is checked below.
  std::filesystem::create_symlink(dir / "elsewhere", path + ".lock");
  Status s = FileHiveStore(path).update({HiveChange{HiveChange::Kind::CreateKey, "B", {}, {}}});
  // ELOOP is what open gives for a symlink under O_NOFOLLOW. The system's text speaks of too many
  // levels although there is only one link.
  EXPECT_EQ(s.code(), ELOOP);
  EXPECT_EQ(s.message(), "cannot open the lock file " + path + ".lock: Too many levels of symbolic links");
  EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere"));
  EXPECT_EQ(testing::ReadFile(path), "REGEDIT4\n\n[A]\n");
}

TEST(FileHive, UnreadableFileIsAnErrorNotAnEmptyHive) {
  testing::ScratchDir dir;
  std::string path = dir / "registry.reg";
  std::filesystem::create_directory(path);  // reading a folder fails, also for root
  Result<Hive> read = FileHiveStore(path).read();
  EXPECT_FALSE(read.ok());
  EXPECT_NE(read.status().message().find(path), std::string::npos) << read.status().message();
  EXPECT_TRUE(std::filesystem::is_directory(path));
}

TEST(FileHive, KeysWrittenByAnotherProcessMeanwhileSurvive) {
  testing::ScratchDir dir;
  std::string path = dir / "registry.reg";
  FileHiveStore mine(path), theirs(path);
  // Two registries on separate stores stand in for two processes; they share nothing but the file.
  Registry myRegistry(mine), theirRegistry(theirs);
  Result<RegKey> myKey = myRegistry.openKey("R\\Mine");
  ASSERT_TRUE(myKey.ok());
  {
    // The inner scope ends their key before mine is closed, so their value has to be in the file
    // by then without an explicit close. My close must merge with it and not write back a hive
    // from before.
    Result<RegKey> theirKey = theirRegistry.openKey("R\\Theirs");
    ASSERT_TRUE(theirKey.ok());
    theirKey.value().writeString("who", "them");
  }
  myKey.value().writeString("who", "me");
  ASSERT_TRUE(myKey.value().close().ok());
  Result<Hive> hive = mine.read();
  ASSERT_TRUE(hive.ok());
  EXPECT_EQ(*hive.value().findValue("R\\Mine", "who"), RegValue::String("me"));
  EXPECT_EQ(*hive.value().findValue("R\\Theirs", "who"), RegValue::String("them"));
}

// Six processes write 25 keys each, every one with its own open and close, so 150 read-and-replace
// rounds compete for the lock. A round that worked from an outdated copy would drop a key written
// by another.
TEST(FileHive, ProcessesWritingAtOnceKeepEveryKey) {
  testing::ScratchDir dir;
  std::string path = dir / "registry.reg";
  constexpr int kProcesses = 6;
  constexpr int kWrites = 25;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child reports through its exit code, since a failed assertion here would only return
    // into a second copy of the test runner. It leaves with _exit, which skips the exit handlers
    // and the buffered output inherited from the parent.
    if (pid == 0) {
      FileHiveStore store(path);
      Registry registry(store);
      bool ok = true;
      for (int w = 0; w < kWrites; ++w) {
        Result<RegKey> key = registry.openKey("R\\P" + std::to_string(p) + "\\W" + std::to_string(w));
        if (!key.ok()) {
          ok = false;
          continue;
        }
        key.value().writeDword("n", static_cast<uint32_t>(w));
        // close() stands on the left of && so that it still runs after an earlier failure.
        ok = key.value().close().ok() && ok;
      }
      ::_exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    // WIFEXITED comes first because the exit code means nothing for a child that was killed by a
    // signal.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // Parsed directly, not through a store: a store would move a damaged file aside and return an
  // empty hive, which would hide the damage.
  Result<Hive> hive = parseHive(testing::ReadFile(path));
  ASSERT_TRUE(hive.ok()) << hive.status().message();
  for (int p = 0; p < kProcesses; ++p) {
    for (int w = 0; w < kWrites; ++w) {
      std::string key = "R\\P" + std::to_string(p) + "\\W" + std::to_string(w);
      const RegValue* v = hive.value().findValue(key, "n");
      ASSERT_NE(v, nullptr) << key;
      EXPECT_EQ(*v, RegValue::Dword(static_cast<uint32_t>(w)));
    }
  }
}

// A hive file with one value, and a store on it over a file system that
// fails as a test asks.
struct FaultyHive {
  testing::ScratchDir dir;
  std::string path = dir / "registry.reg";
  // The order of the members matters: path is built from dir, and store takes path and the address
  // of fs, so each must be declared before its user.
  testing::FaultyFileSystem fs;
  FileHiveStore store{path, &fs};
  std::string before;

  FaultyHive() {
    FileHiveStore healthy(path);
    EXPECT_TRUE(set(healthy, 1).ok());
    before = testing::ReadFile(path);
  }
  // Takes the store as a parameter so that the constructor can write through the healthy one and
  // setTwo through the faulty one.
  static Status set(FileHiveStore& on, uint32_t v) {
    return on.update({HiveChange{HiveChange::Kind::SetValue, kKey, "v", RegValue::Dword(v)}});
  }
  Status setTwo() { return set(store, 2); }
};

TEST(FileHiveFaults, AFailedWriteLeavesTheOldFileWholeAndNoTemporary) {
  struct Case {
    const char* name;
    testing::Faults faults;
    std::string message;
  };
  // In the rename case the temporary file is already complete when the step fails, so the check of
  // the folder shows that it is removed again.
  const Case cases[] = {
      {"rename", {.renameErrno = EXDEV}, "cannot write PATH: Invalid cross-device link"},
      {"disk full", {.writeErrno = ENOSPC, .writeFailAt = 10}, "cannot write PATH: No space left on device"},
      {"sync", {.syncErrno = EIO}, "cannot write PATH: Input/output error"},
      {"no temporary", {.createErrno = EACCES}, "cannot create a temporary file for PATH: Permission denied"},
      {"lock", {.lockErrno = ENOLCK}, "cannot lock PATH.lock: No locks available"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaultyHive h;
    h.fs.faults = c.faults;
    Status s = h.setTwo();
    EXPECT_FALSE(s.ok());
    std::string expected = c.message;
    // Only the first PATH, four letters, is replaced; in the lock case the ".lock" behind it stays
    // and completes the name of the lock file.
    expected.replace(expected.find("PATH"), 4, h.path);
    EXPECT_EQ(s.message(), expected);
    EXPECT_EQ(testing::ReadFile(h.path), h.before);
    // The lock file comes from the healthy write in the setup and stays. A leftover temporary file
    // or a .corrupt copy would add an entry.
    EXPECT_EQ(h.dir.Tree(), (std::vector<std::string>{"registry.reg", "registry.reg.lock"}));
  }
}

TEST(FileHiveFaults, AFailedReadIsReportedWithTheFileAndNothingIsWritten) {
  FaultyHive h;
  h.fs.faults.openErrno = EACCES;
  Result<Hive> read = h.store.read();
  EXPECT_FALSE(read.ok());
  EXPECT_EQ(read.status().message(), "cannot read " + h.path + ": Permission denied");
  // Assigning the whole struct also clears openErrno, so this time the open succeeds and the read
  // fails. Such a file must not count as corrupt, or a passing I/O error would replace the
  // settings with an empty hive.
  h.fs.faults = {.readErrno = EIO, .readFailAt = 5};
  EXPECT_EQ(h.setTwo().message(), "cannot read " + h.path + ": Input/output error");
  EXPECT_EQ(testing::ReadFile(h.path), h.before);
  // The same store is used again without faults, which shows that a failed access leaves nothing
  // behind that blocks later ones.
  h.fs.faults = {};
  ASSERT_TRUE(h.setTwo().ok());
  EXPECT_EQ(*h.store.read().value().findValue(kKey, "v"), RegValue::Dword(2));
}

TEST(FileHiveFaults, AFileThatCannotBeMovedAsideIsAnError) {
  FaultyHive h;
  testing::WriteFile(h.path, "not a hive\n");
  h.fs.faults.renameErrno = EPERM;
  // The update has to stop here: going on would replace the only copy of the old text.
  EXPECT_EQ(h.setTwo().message(), "cannot move the unreadable file aside " + h.path + ": Operation not permitted");
  EXPECT_EQ(testing::ReadFile(h.path), "not a hive\n");
  // Reading stays silent: the file reads as an empty hive.
  Result<Hive> read = h.store.read();
  ASSERT_TRUE(read.ok());
  EXPECT_TRUE(read.value().empty());
}

// Restores one environment variable when the scope ends, also when an assertion or GTEST_SKIP
// returns early, so that later tests see the original environment.
class EnvGuard {
 public:
  explicit EnvGuard(const char* name) : name_(name) {
    const char* value = std::getenv(name);
    // The value is copied because a later setenv may invalidate the pointer from getenv. The
    // optional keeps a variable that was unset apart from one that was set but empty.
    if (value) saved_ = value;
  }
  ~EnvGuard() {
    if (saved_) {
      ::setenv(name_, saved_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive the guard, as a string literal does.
  const char* name_;
  std::optional<std::string> saved_;
};

TEST(FileHive, DefaultPathFollowsTheEnvironment) {
  EnvGuard a("QUORVEL_REGISTRY"), b("XDG_CONFIG_HOME"), c("HOME");
  ::setenv("QUORVEL_REGISTRY", "/tmp/x.reg", 1);
  EXPECT_EQ(FileHiveStore::defaultPath(), "/tmp/x.reg");
  ::unsetenv("QUORVEL_REGISTRY");
  ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
  EXPECT_EQ(FileHiveStore::defaultPath(), "/cfg/quorvel/registry.reg");
  ::setenv("XDG_CONFIG_HOME", "", 1);
  ::setenv("HOME", "/home/ann", 1);
  // An empty XDG_CONFIG_HOME counts as unset; otherwise the result would be a path directly under
  // the root.
  EXPECT_EQ(FileHiveStore::defaultPath(), "/home/ann/.config/quorvel/registry.reg");
  // Without HOME the password database names the home folder, never the current folder.
  ::unsetenv("HOME");
  const struct passwd* user = ::getpwuid(::getuid());
  if (!user || !user->pw_dir || *user->pw_dir != '/') GTEST_SKIP() << "this user has no home folder in the password database";
  EXPECT_EQ(FileHiveStore::defaultPath(), std::string(user->pw_dir) + "/.config/quorvel/registry.reg");
}

TEST(FileHive, AStoreWithoutAPathFailsEveryAccess) {
  FileHiveStore store("");
  const std::string message = "no settings file: HOME is not set and the user has no home folder";
  EXPECT_EQ(store.read().status().message(), message);
  EXPECT_EQ(store.update({HiveChange{HiveChange::Kind::CreateKey, "B", {}, {}}}).message(), message);
}

}  // namespace
}  // namespace quorvel
