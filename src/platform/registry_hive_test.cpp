#include "platform/registry_hive.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/file_system_testutil.h"

namespace quorvel {
namespace {

constexpr char kKey[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Tolvane Software\\Quorvel";

// Owns a fresh folder for one test; the destructor removes it with whatever the store left there,
// such as lock files and ".corrupt" copies.
class TempDir {
 public:
  TempDir() {
    // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable string
    // and not a literal.
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-hive-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// One hive holding the values that are hardest to write as text; the round-trip test depends on
// each of them.
Hive sampleHive() {
  Hive hive;
  EXPECT_TRUE(hive.setValue(kKey, "fileSpec", RegValue::String("/home/ann/*.*")).ok());
  // Ends in a backslash, which would swallow the closing quote if it were written unescaped.
  EXPECT_TRUE(hive.setValue(kKey, "quoted", RegValue::String("say \"hi\" to C:\\dir\\")).ok());
  // The format is line-based, so a text with line breaks must be stored in a form that does not
  // split its line.
  EXPECT_TRUE(hive.setValue(kKey, "lines", RegValue::String("one\ntwo\r\n")).ok());
  EXPECT_TRUE(hive.setValue(kKey, "recursion", RegValue::Dword(1)).ok());
  // The top bit is set, so a signed conversion on either side would show up.
  EXPECT_TRUE(hive.setValue(kKey, "masked", RegValue::Dword(0xDEADBEEF)).ok());
  EXPECT_TRUE(hive.setValue(kKey, "path", RegValue::ExpandString("%HOME%/x")).ok());
  // Forty bytes make 119 characters of hex pairs and commas, long enough that any wrapping by the
  // writer must be read back too.
  EXPECT_TRUE(hive.setValue(kKey, "blob", RegValue{kRegBinary, std::string(40, '\x7f')}).ok());
  // The explicit length 5 keeps the inner NULs; built from the bare literal, the string would stop
  // after "a".
  EXPECT_TRUE(hive.setValue(kKey, "multi", RegValue{kRegMultiSz, std::string("a\0b\0\0", 5)}).ok());
  // A DWORD of two bytes cannot be written as dword: without changing its length, yet it must come
  // back as the same two bytes.
  EXPECT_TRUE(hive.setValue(kKey, "short", RegValue{kRegDword, "\x01\x02"}).ok());
  // No bytes at all, which differs from String("") with its single NUL; the text has to keep the
  // two apart.
  EXPECT_TRUE(hive.setValue(kKey, "empty", RegValue{kRegSz, ""}).ok());
  EXPECT_TRUE(hive.setValue(kKey, "", RegValue::String("default")).ok());
  EXPECT_TRUE(hive.createKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\Empty Key").ok());
  return hive;
}

TEST(HiveText, RoundTripKeepsEveryKindOfValue) {
  Hive hive = sampleHive();
  std::string text = serializeHive(hive);
  RegResult<Hive> back = parseHive(text);
  ASSERT_TRUE(back.ok()) << back.error() << "\n" << text;
  // Equality covers the spelling of names and the order of values and subkeys, not just the
  // content.
  EXPECT_EQ(back.value(), hive);
  EXPECT_EQ(serializeHive(back.value()), text);
}

TEST(HiveText, WritesTheRegedit4Forms) {
  Hive hive;
  hive.setValue("HKEY_LOCAL_MACHINE\\A", "s", RegValue::String("a\"b\\c"));
  hive.setValue("HKEY_LOCAL_MACHINE\\A", "n", RegValue::Dword(42));
  hive.setValue("HKEY_LOCAL_MACHINE\\A", "e", RegValue::ExpandString("A"));
  hive.setValue("HKEY_LOCAL_MACHINE\\A", "", RegValue{kRegBinary, "\x01\xff"});
  // Values appear in the order they were set, and the root gets a section although it has no
  // values. 42 becomes 0000002a, "A" with its NUL becomes 41,00, and the value with the empty name
  // is written as @.
  EXPECT_EQ(serializeHive(hive),
            "REGEDIT4\n\n[HKEY_LOCAL_MACHINE]\n\n[HKEY_LOCAL_MACHINE\\A]\n"
            "\"s\"=\"a\\\"b\\\\c\"\n\"n\"=dword:0000002a\n\"e\"=hex(2):41,00\n@=hex:01,ff\n");
}

TEST(HiveText, ReadsWhatOtherToolsWrite) {
  const std::string text =
      "\xef\xbb\xbfREGEDIT4\r\n"  // a byte-order mark is not the header
      "";
  EXPECT_FALSE(parseHive(text).ok());

  // Deliberately loose input: a blank line before the header, spaces around "=", upper-case DWORD,
  // a hex list continued on an indented line, and a backslash that escapes nothing.
  RegResult<Hive> parsed = parseHive(
      "\r\n  REGEDIT4  \r\n"
      "; a comment\r\n"
      "[HKEY_LOCAL_MACHINE\\Soft]\r\n"
      "\"Name\" = \"Text\"\r\n"
      "\"num\"=DWORD:FF\r\n"
      "\"list\"=hex(7):61,00,\\\r\n"
      "    62,00,00,00\r\n"
      "\"gone\"=\"x\"\r\n"
      "\"gone\"=-\r\n"
      "\"odd\"=\"C:\\dir\"\r\n"
      "[hkey_local_machine\\soft\\Sub]\r\n"
      "[HKEY_LOCAL_MACHINE\\Other]\r\n"
      "[-HKEY_LOCAL_MACHINE\\Other]\r\n");
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  const Hive& hive = parsed.value();
  EXPECT_EQ(*hive.findValue("HKEY_LOCAL_MACHINE\\SOFT", "name"), RegValue::String("Text"));
  // Fewer than eight digits are accepted: FF is 255.
  EXPECT_EQ(*hive.findValue("HKEY_LOCAL_MACHINE\\Soft", "num"), RegValue::Dword(255));
  // Four bytes end the first line (61,00) and the continuation (62,00,00,00) together, six in all.
  EXPECT_EQ(*hive.findValue("HKEY_LOCAL_MACHINE\\Soft", "list"), (RegValue{kRegMultiSz, std::string("a\0b\0\0\0", 6)}));
  // Lines take effect in order: the value is set first, then "gone"=- removes it.
  EXPECT_EQ(hive.findValue("HKEY_LOCAL_MACHINE\\Soft", "gone"), nullptr);
  // A backslash before a character other than a quote or backslash stays in the text.
  EXPECT_EQ(*hive.findValue("HKEY_LOCAL_MACHINE\\Soft", "odd"), RegValue::String("C:\\dir"));
  // The lower-case section header led to the existing key, so Sub was added below Soft.
  ASSERT_NE(hive.findKey("HKEY_LOCAL_MACHINE\\Soft\\Sub"), nullptr);
  EXPECT_EQ(hive.findKey("HKEY_LOCAL_MACHINE\\Soft")->name, "Soft");  // first spelling kept
  EXPECT_FALSE(hive.keyExists("HKEY_LOCAL_MACHINE\\Other"));
}

TEST(HiveText, BlankTextIsAnEmptyHive) {
  for (const char* text : {"", "\n\n", "  \r\n"}) {
    RegResult<Hive> parsed = parseHive(text);
    ASSERT_TRUE(parsed.ok()) << text;
    EXPECT_TRUE(parsed.value().empty());
  }
}

TEST(HiveText, RejectsMalformedLines) {
  // All entries but the first start with a valid header, so the parser gets as far as the faulty
  // line. The faults include an empty key name, nine dword digits, and a hex list that ends after
  // a comma or a continuation mark.
  const char* bad[] = {
      "junk\n",
      "REGEDIT4\n\"v\"=\"outside a key\"\n",
      "REGEDIT4\n[A\n",
      "REGEDIT4\n[]\n",
      "REGEDIT4\n[A\\\\B]\n",
      "REGEDIT4\n[A]\n\"v\"=\"unterminated\n",
      "REGEDIT4\n[A]\n\"v\"=dword:123456789\n",
      "REGEDIT4\n[A]\n\"v\"=dword:xyz\n",
      "REGEDIT4\n[A]\n\"v\"=hex:01,\n",
      "REGEDIT4\n[A]\n\"v\"=hex:01,\\\n",
      "REGEDIT4\n[A]\n\"v\"=hex(zz):01\n",
      "REGEDIT4\n[A]\n\"v\"=\"x\" trailing\n",
      "REGEDIT4\n[A]\nnot a value\n",
  };
  for (const char* text : bad) {
    RegResult<Hive> parsed = parseHive(text);
    EXPECT_FALSE(parsed.ok()) << text;
    EXPECT_NE(parsed.error().find("line "), std::string::npos) << parsed.error();
  }
}

TEST(HiveTree, CreatesParentsAndDeletesWholeSubtrees) {
  Hive hive;
  ASSERT_TRUE(hive.createKey("R\\A\\B\\C").ok());
  EXPECT_TRUE(hive.keyExists("R\\A"));
  EXPECT_TRUE(hive.keyExists("r\\a\\b"));
  hive.setValue("R\\A\\B\\C", "v", RegValue::Dword(1));
  EXPECT_TRUE(hive.deleteKey("R\\A\\B"));
  EXPECT_FALSE(hive.keyExists("R\\A\\B\\C"));
  EXPECT_TRUE(hive.keyExists("R\\A"));
  EXPECT_FALSE(hive.deleteKey("R\\A\\B"));
  // Leading, trailing and doubled separators each yield an empty name. A root "-R" would be
  // written as [-R], which reads back as a deletion, and a line feed would break the section line.
  for (const char* path : {"", "R\\", "\\R", "R\\\\A", "-R", "R\nX"}) {
    EXPECT_FALSE(hive.createKey(path).ok()) << path;
  }
  EXPECT_FALSE(hive.setValue("R", "bad\nname", RegValue::Dword(1)).ok());
  // One name plus 511 more from the loop gives 512, the deepest path allowed; the next level must
  // be refused.
  std::string deep = "R";
  for (int i = 1; i < 512; ++i) deep += "\\k";
  EXPECT_TRUE(hive.createKey(deep).ok());
  EXPECT_FALSE(hive.createKey(deep + "\\k").ok());
}

TEST(RegKeyReads, TypesAreCheckedAndStringsEndAtNul) {
  MemoryHiveStore store;
  // Filling store.hive directly bypasses update(), so the key already exists when it is opened.
  // This value has a NUL in the middle of its five bytes, and reading it stops at "ab".
  store.hive.setValue(kKey, "sz", RegValue{kRegSz, std::string("ab\0cd", 5)});
  store.hive.setValue(kKey, "expand", RegValue::ExpandString("$HOME"));
  // A string without even its closing NUL must read as empty text, not as an error.
  store.hive.setValue(kKey, "zero", RegValue{kRegSz, ""});
  store.hive.setValue(kKey, "num", RegValue::Dword(7));
  store.hive.setValue(kKey, "short", RegValue{kRegDword, "\x01"});
  Registry registry(store);
  RegResult<RegKey> key = registry.openKey(kKey);
  ASSERT_TRUE(key.ok());
  EXPECT_EQ(key.value().readString("sz").value(), "ab");
  EXPECT_EQ(key.value().readString("expand").value(), "$HOME");
  EXPECT_EQ(key.value().readString("zero").value(), "");
  EXPECT_FALSE(key.value().readString("num").ok());
  EXPECT_FALSE(key.value().readString("absent").ok());
  EXPECT_EQ(key.value().readDword("NUM").value(), 7u);
  EXPECT_FALSE(key.value().readDword("short").ok());
  EXPECT_FALSE(key.value().readDword("sz").ok());
  EXPECT_TRUE(key.value().valueExists("short"));
  EXPECT_FALSE(key.value().valueExists("absent"));
}

TEST(RegKeyWrites, AreStoredTogetherWhenTheKeyCloses) {
  MemoryHiveStore store;
  Registry registry(store);
  {
    // The result owns the key, so the end of this block destroys it and thereby stores the pending
    // writes.
    RegResult<RegKey> key = registry.openKey(kKey);
    ASSERT_TRUE(key.ok());
    EXPECT_EQ(store.updates, 1);  // the key was created
    key.value().writeString("s", "text");
    key.value().writeDword("n", 5);
    EXPECT_EQ(key.value().readDword("n").value(), 5u);  // reads see own writes
    // The store still lacks the value: until closing, the write is visible only through this key.
    EXPECT_EQ(store.hive.findValue(kKey, "n"), nullptr);
  }
  // One update created the key and one more carried both values.
  EXPECT_EQ(store.updates, 2);
  EXPECT_EQ(*store.hive.findValue(kKey, "s"), RegValue::String("text"));
  EXPECT_EQ(*store.hive.findValue(kKey, "n"), RegValue::Dword(5));
}

TEST(RegistryOpen, FailsOnlyWhenAMissingKeyCannotBeCreated) {
  MemoryHiveStore store;
  store.failWrites = true;
  Registry registry(store);
  EXPECT_FALSE(registry.openKey(kKey).ok());
  // Puts the key in place behind the store's back, since update() still fails; opening now needs
  // only a read.
  store.hive.createKey(kKey);
  EXPECT_TRUE(registry.openKey(kKey).ok());
  store.failReads = true;
  EXPECT_FALSE(registry.openKey(kKey).ok());
  EXPECT_FALSE(registry.openKey("bad\\\\path").ok());
}

TEST(RegistryDelete, RemovesTheKeyAndLeavesItsParent) {
  MemoryHiveStore store;
  // The value sits one level below kKey, so the deletion has to take a subtree with it.
  store.hive.setValue("HKEY_LOCAL_MACHINE\\SOFTWARE\\Tolvane Software\\Quorvel\\Deep", "v", RegValue::Dword(1));
  Registry registry(store);
  EXPECT_TRUE(registry.deleteKey(kKey).ok());
  EXPECT_FALSE(store.hive.keyExists(kKey));
  EXPECT_TRUE(store.hive.keyExists("HKEY_LOCAL_MACHINE\\SOFTWARE\\Tolvane Software"));
  int updates = store.updates;
  EXPECT_TRUE(registry.deleteKey(kKey).ok());  // absent: nothing written
  EXPECT_EQ(store.updates, updates);
}

TEST(FileHive, MissingFileReadsEmptyAndWritingCreatesFolders) {
  TempDir dir;
  FileHiveStore store(dir.file("a/b/registry.reg"));
  RegResult<Hive> empty = store.read();
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty.value().empty());
  // Neither "a" nor "b" exists yet; the write has to create both.
  ASSERT_TRUE(store.update({HiveChange{HiveChange::Kind::SetValue, kKey, "v", RegValue::Dword(3)}}).ok());
  RegResult<Hive> parsed = parseHive(testing::ReadFile(store.path()));
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(*parsed.value().findValue(kKey, "v"), RegValue::Dword(3));
  // No temporary file is left behind.
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.file("a/b"))) ++files;
  EXPECT_EQ(files, 2);  // the hive and its lock file
}

TEST(FileHive, CorruptFileIsMovedAsideAndReadsEmpty) {
  TempDir dir;
  std::string path = dir.file("registry.reg");
  testing::WriteFile(path, "this is not a hive\n");
  FileHiveStore store(path);
  RegResult<Hive> read = store.read();
  ASSERT_TRUE(read.ok());
  EXPECT_TRUE(read.value().empty());
  EXPECT_EQ(testing::ReadFile(path + ".corrupt"), "this is not a hive\n");
  EXPECT_FALSE(std::filesystem::exists(path));

  // The second round damages the file again and goes through update() instead of read().
  testing::WriteFile(path, "REGEDIT4\n[A]\n\"v\"=dword:zz\n");
  ASSERT_TRUE(store.update({HiveChange{HiveChange::Kind::CreateKey, "B", {}, {}}}).ok());
  // The change was applied to an empty hive, so nothing of the damaged key A is carried over.
  EXPECT_EQ(testing::ReadFile(path), "REGEDIT4\n\n[B]\n");
  // The newer damaged file has replaced the earlier ".corrupt" copy.
  EXPECT_EQ(testing::ReadFile(path + ".corrupt"), "REGEDIT4\n[A]\n\"v\"=dword:zz\n");
}

TEST(FileHive, UnreadableFileIsAnErrorNotAnEmptyHive) {
  TempDir dir;
  std::string path = dir.file("registry.reg");
  std::filesystem::create_directory(path);  // reading a folder fails, also for root
  RegResult<Hive> read = FileHiveStore(path).read();
  EXPECT_FALSE(read.ok());
  EXPECT_NE(read.error().find(path), std::string::npos) << read.error();
  // A read failure is not a parse failure: the path must stay where it is and not be moved aside.
  EXPECT_TRUE(std::filesystem::is_directory(path));
}

TEST(FileHive, KeysWrittenByAnotherProcessMeanwhileSurvive) {
  TempDir dir;
  std::string path = dir.file("registry.reg");
  FileHiveStore mine(path), theirs(path);
  Registry myRegistry(mine), theirRegistry(theirs);
  // This key's snapshot is taken before the other store writes, so it knows nothing of R\Theirs.
  // Writing that snapshot back whole would erase the other key.
  RegResult<RegKey> myKey = myRegistry.openKey("R\\Mine");
  ASSERT_TRUE(myKey.ok());
  {
    RegResult<RegKey> theirKey = theirRegistry.openKey("R\\Theirs");
    ASSERT_TRUE(theirKey.ok());
    theirKey.value().writeString("who", "them");
  }
  myKey.value().writeString("who", "me");
  ASSERT_TRUE(myKey.value().close().ok());
  RegResult<Hive> hive = mine.read();
  ASSERT_TRUE(hive.ok());
  EXPECT_EQ(*hive.value().findValue("R\\Mine", "who"), RegValue::String("me"));
  EXPECT_EQ(*hive.value().findValue("R\\Theirs", "who"), RegValue::String("them"));
}

TEST(FileHive, ProcessesWritingAtOnceKeepEveryKey) {
  TempDir dir;
  std::string path = dir.file("registry.reg");
  // Six processes with 25 keys each make 150 keys; creating and closing each one takes two
  // updates, so about 300 compete for the file.
  constexpr int kProcesses = 6;
  constexpr int kWrites = 25;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child leaves through _exit, so its copy of TempDir is not destroyed and the shared
    // folder stays for the others. Its exit code carries the outcome to the parent.
    if (pid == 0) {
      FileHiveStore store(path);
      Registry registry(store);
      bool ok = true;
      for (int w = 0; w < kWrites; ++w) {
        RegResult<RegKey> key = registry.openKey("R\\P" + std::to_string(p) + "\\W" + std::to_string(w));
        if (!key.ok()) {
          ok = false;
          continue;
        }
        key.value().writeDword("n", static_cast<uint32_t>(w));
        // close() stands first so that it runs even after an earlier failure; with ok in front, &&
        // would skip it.
        ok = key.value().close().ok() && ok;
      }
      ::_exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The exit code means something only after a normal exit, so a child killed by a signal fails
    // here too.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  RegResult<Hive> hive = parseHive(testing::ReadFile(path));
  ASSERT_TRUE(hive.ok()) << hive.error();
  for (int p = 0; p < kProcesses; ++p) {
    for (int w = 0; w < kWrites; ++w) {
      std::string key = "R\\P" + std::to_string(p) + "\\W" + std::to_string(w);
      const RegValue* v = hive.value().findValue(key, "n");
      ASSERT_NE(v, nullptr) << key;
      EXPECT_EQ(*v, RegValue::Dword(static_cast<uint32_t>(w)));
    }
  }
}

// Restores one environment variable at the end of a test, so that changes do not leak into later
// ones.
class EnvGuard {
 public:
  explicit EnvGuard(const char* name) : name_(name) {
    const char* value = std::getenv(name);
    // Copied at once, because later changes to the environment may invalidate the pointer from
    // getenv. An unset variable leaves saved_ without a value, distinct from one set to empty.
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
  // Only the pointer is kept, so the name must outlive the guard; string literals do.
  const char* name_;
  std::optional<std::string> saved_;
};

TEST(FileHive, DefaultPathFollowsTheEnvironment) {
  // The guards come before the first setenv, or they would save the test's own values.
  EnvGuard a("QUORVEL_REGISTRY"), b("XDG_CONFIG_HOME"), c("HOME");
  ::setenv("QUORVEL_REGISTRY", "/tmp/x.reg", 1);
  EXPECT_EQ(FileHiveStore::defaultPath(), "/tmp/x.reg");
  ::unsetenv("QUORVEL_REGISTRY");
  ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
  EXPECT_EQ(FileHiveStore::defaultPath(), "/cfg/quorvel/registry.reg");
  ::setenv("XDG_CONFIG_HOME", "", 1);
  ::setenv("HOME", "/home/ann", 1);
  // An empty XDG_CONFIG_HOME counts as unset, so the path falls back to .config under HOME.
  EXPECT_EQ(FileHiveStore::defaultPath(), "/home/ann/.config/quorvel/registry.reg");
}

}  // namespace
}  // namespace quorvel
