// The console program run as a user runs it: the built binary on temporary
// folders, with a temporary settings file.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "app/pty_testutil.h"
#include "config/settings_store.h"
#include "install/uninstall.h"
#include "platform/file_system_testutil.h"
#include "platform/hive_file_store.h"
#include "platform/regedit_text.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

std::string cliPath() { return testing::builtProgram("quorvel-cli"); }

struct CliRun {
  int exitCode = -1;
  std::string out, err;
};

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "quorvel-cli-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    dir_ = root_ + "/work";
    fs::create_directory(dir_);
    registry_ = root_ + "/config/registry.reg";
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string file(const std::string& name) const { return dir_ + "/" + name; }

  // Starts the program in the work folder; `stdinFd` -1 means /dev/null,
  // `stderrFd` -1 the file that finish() reads.
  pid_t start(const std::vector<std::string>& args, int stdinFd = -1, int stderrFd = -1) {
    std::string out = root_ + "/out", err = root_ + "/err";
    pid_t pid = ::fork();
    if (pid == 0) {
      int in = stdinFd >= 0 ? stdinFd : ::open("/dev/null", O_RDONLY);
      ::dup2(in, 0);
      ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
      ::dup2(stderrFd >= 0 ? stderrFd : ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
      if (::chdir(dir_.c_str()) != 0) ::_exit(99);
      ::setenv("QUORVEL_REGISTRY", registry_.c_str(), 1);
      if (ignoreHangUp_) ::signal(SIGHUP, SIG_IGN);  // as nohup starts a program
      std::vector<char*> argv;
      std::string program = cliPath();
      argv.push_back(program.data());
      // These tests run the window's grammar on the stored settings.
      std::vector<std::string> copy = args;
      copy.insert(copy.begin(), "--settings");
      for (std::string& a : copy) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      ::_exit(98);
    }
    return pid;
  }

  CliRun finish(pid_t pid) {
    CliRun run;
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 200 + WTERMSIG(status);
    run.out = testing::ReadFile(root_ + "/out");
    run.err = testing::ReadFile(root_ + "/err");
    return run;
  }

  CliRun cli(const std::vector<std::string>& args) { return finish(start(args)); }

  // The settings as the next start would load them.
  ConversionSettings stored() {
    FileHiveStore store(registry_);
    Registry registry(store);
    ConversionSettings settings;
    EXPECT_TRUE(getRegistry(registry, settings, "/unused"));
    return settings;
  }

  // Stores the settings of a first run with "prompt for each file" on.
  void storePromptEachFile() {
    FileHiveStore store(registry_);
    Registry registry(store);
    ConversionSettings settings;
    getRegistry(registry, settings, dir_);
    settings.promptEachFile = true;
    ASSERT_TRUE(saveRegistry(registry, settings));
  }

  Hive hive() {
    Result<Hive> parsed = parseHive(testing::ReadFile(registry_));
    EXPECT_TRUE(parsed.ok()) << parsed.status().message();
    return parsed.ok() ? parsed.value() : Hive();
  }

  // Waits (at most ten seconds) until standard error holds `text`.
  bool waitForError(const std::string& text) {
    for (int i = 0; i < 1000; ++i) {
      if (testing::ReadFile(root_ + "/err").find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  std::string root_, dir_, registry_;
  bool ignoreHangUp_ = false;
};

using testing::Pty;

TEST_F(CliTest, VersionAndHelp) {
  CliRun version = cli({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, "Quorvel v2.2\n");
  CliRun help = cli({"-T-", "--help"});
  EXPECT_EQ(help.exitCode, 0);
  for (const char* text : {"-LF", "-F=", "-uninstall", "Exit status", "130", "QUORVEL_REGISTRY"}) {
    EXPECT_NE(help.out.find(text), std::string::npos) << text;
  }
  EXPECT_NE(help.out.find(registry_), std::string::npos);
  EXPECT_FALSE(fs::exists(registry_));  // neither touches the settings
}

TEST_F(CliTest, FirstRunStoresTheDefaultsAndTheUninstallEntry) {
  CliRun run = cli({});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "Nothing to convert: no arguments given (see quorvel-cli --help).\n");
  ConversionSettings expected;
  expected.fileSpec = dir_ + "/*.*";
  expected.enableEOL = true;
  expected.convertFrom = ConvertFrom::Unix;
  expected.removeBad = true;
  expected.spacesPerTab = 1;
  EXPECT_EQ(stored(), expected);
  Hive h = hive();
  const RegValue* command = h.findValue(kUninstallKey, "UninstallString");
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(*command, RegValue::String("\"" + fs::canonical(cliPath()).string() + "\" -uninstall"));
}

TEST_F(CliTest, SettingsPersistFromOneRunToTheNext) {
  ASSERT_EQ(cli({"-T-", "-LFUD"}).exitCode, 0);
  EXPECT_FALSE(stored().testMode);
  testing::WriteFile(file("a.txt"), "one\ntwo\n");
  CliRun run = cli({"a.txt", "-G"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(testing::ReadFile(file("a.txt")), "one\r\ntwo\r\n");  // converted in place: test mode stayed off
  EXPECT_FALSE(fs::exists(file("a.txt.qRv")));
  EXPECT_NE(run.err.find("Job 1: Complete. 1 processed, 0 skipped, 0 failed"), std::string::npos) << run.err;
}

TEST_F(CliTest, TwoJobsWithDifferentOptionsRunInOrder) {
  testing::WriteFile(file("a.txt"), "a\nb\n");
  testing::WriteFile(file("b.txt"), "c\r\nd\r\n");
  CliRun run = cli({"-LFUD", "a.txt", "-G", "-LFDU", "b.txt", "-G", "-E"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(testing::ReadFile(file("a.txt.qRv")), "a\r\nb\r\n");
  EXPECT_EQ(testing::ReadFile(file("b.txt.qRv")), "c\nd\n");
  EXPECT_FALSE(fs::exists(file("b.txt.txt.qRv")));
  EXPECT_EQ(testing::ReadFile(file("a.txt")), "a\nb\n");  // test mode: originals untouched
  size_t first = run.err.find("Job 1: Complete.");
  size_t second = run.err.find("Job 2: Complete.");
  ASSERT_NE(first, std::string::npos) << run.err;
  ASSERT_NE(second, std::string::npos) << run.err;
  EXPECT_LT(first, second);
  EXPECT_EQ(stored().convertFrom, ConvertFrom::DOS);  // the options as they stood at the end
}

TEST_F(CliTest, AListFileFillsTheList) {
  fs::create_directory(file("sub"));
  testing::WriteFile(file("a.txt"), "a\n");
  testing::WriteFile(file("sub/b.txt"), "b\n");
  testing::WriteFile(file("files.lst"), "a.txt\nsub/b.txt\r\n");  // LF and CR LF both end an entry
  CliRun run = cli({"-LFUD", "-I-", "-F=files.lst", "-G"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(testing::ReadFile(file("a.txt.qRv")), "a\r\n");
  EXPECT_EQ(testing::ReadFile(file("sub/b.txt.qRv")), "b\r\n");
  EXPECT_NE(run.err.find("Processing files.lst"), std::string::npos) << run.err;
}

TEST_F(CliTest, ExitStatusSaysHowItWent) {
  testing::WriteFile(file("a.txt"), "a\n");
  testing::WriteFile(file("some.lst"), "a.txt\r\nnothing.txt\r\n");
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* message;  // on standard error
  };
  const Case cases[] = {
      {{"-LFUD", "a.txt", "-G"}, 0, "Job 1: Complete."},
      {{"-LFXU", "a.txt", "-G"}, 2, "Error - no filters specified"},
      {{"-LFUD", "a.txt", "-G", "b.txt"}, 2, "1 entry follows the last -G"},
      {{"-LFUD", "a.txt"}, 2, "1 entry was not converted: no -G follows it."},
      {{"-LFUD", "a.txt", "b.txt"}, 2, "2 entries were not converted: no -G follows them."},
      {{"-LFUD", "missing/*.txt", "-G"}, 1, "Path was not found: "},
      {{"-LFUD", "missing/*.txt", "-G"}, 1, "Job 1: Complete. 1 entry matched nothing. 0 processed"},
      {{"-LFUD", "nonexist.txt", "-G"}, 1, "No file matches nonexist.txt\n"},
      {{"-LFUD", "a.txt", "*.none", "-G"}, 1, "Job 1: Complete. 1 entry matched nothing. 1 processed"},
      {{"-LFUD", "-F=some.lst", "-G"}, 1, "No file matches nothing.txt\n"},
      {{"-LFUD", "-F=nothing.lst", "-G"}, 1, "Couldn't open nothing.lst\n  nothing.lst: No such file or directory"},
      {{"-LFUD", "-F=/dev/zero", "a.txt", "-G"}, 1, "Couldn't open /dev/zero\n  /dev/zero: not a regular file"},
      {{"-LFUD", "-F=", "-G"}, 1, "Couldn't open \n  no list file name given"},
      {{"-LFUD", "-G"}, 0, "Job 1: Complete. 0 processed"},  // a job over no files
  };
  for (const Case& c : cases) {
    CliRun run = cli(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.args[1] << "\n" << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.message << "\n" << run.err;
  }
}

TEST_F(CliTest, QuestionsWithoutATerminalAreAnsweredNo) {
  storePromptEachFile();
  testing::WriteFile(file("a.txt"), "a\n");
  CliRun run = cli({"a.txt", "-G"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("Process this file?"), std::string::npos);
  EXPECT_NE(run.err.find("no terminal to answer on: No"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("0 processed, 1 skipped"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(file("a.txt.qRv")));
}

// SIGTERM and SIGHUP stop as Ctrl-C does, each with its own exit status.
TEST_F(CliTest, QuestionsOnTheTerminalAndCtrlCActsAsCancel) {
  QUORVEL_SKIP_SIGNAL_TEST_UNDER_TSAN();
  for (auto [signal, exitCode] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}, std::pair{SIGHUP, 129}}) {
    SCOPED_TRACE(signal);
    fs::remove(registry_);
    fs::remove(root_ + "/err");  // waitForError must see this run's questions
    for (const char* name : {"a.txt.qRv", "b.txt.qRv", "c.txt.qRv"}) fs::remove(file(name));
    storePromptEachFile();
    testing::WriteFile(file("a.txt"), "a\n");
    testing::WriteFile(file("b.txt"), "b\n");
    testing::WriteFile(file("c.txt"), "c\n");
    Pty pty;
    pid_t pid = start({"*.txt", "-G", "-T-"}, pty.slave());
    ASSERT_TRUE(waitForError("Process this file?"));
    pty.type("y\n");
    ASSERT_TRUE(waitForError("b.txt\n\nProcess this file?"));
    ::kill(pid, signal);
    CliRun run = finish(pid);
    EXPECT_EQ(run.exitCode, exitCode) << run.err;
    EXPECT_NE(run.err.find("Job 1: Interrupted. 1 processed, 1 skipped, 0 failed"), std::string::npos) << run.err;
    EXPECT_TRUE(fs::exists(file("a.txt.qRv")));
    EXPECT_FALSE(fs::exists(file("b.txt.qRv")));
    EXPECT_FALSE(fs::exists(file("c.txt.qRv")));
    EXPECT_FALSE(stored().testMode);  // the settings are stored after a stop signal too
  }
}

// A program started with SIGHUP ignored (under nohup) goes on when the
// terminal hangs up.
TEST_F(CliTest, AnIgnoredHangUpStaysIgnored) {
  QUORVEL_SKIP_SIGNAL_TEST_UNDER_TSAN();
  storePromptEachFile();
  testing::WriteFile(file("a.txt"), "a\n");
  ignoreHangUp_ = true;
  Pty pty;
  pid_t pid = start({"a.txt", "-G"}, pty.slave());
  ASSERT_TRUE(waitForError("Process this file?"));
  ::kill(pid, SIGHUP);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  pty.type("y\n");
  CliRun run = finish(pid);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(fs::exists(file("a.txt.qRv")));
}

// Waits at most `seconds` for `pid` to end; kills it when it does not.
// Returns whether it ended by itself, with its wait status in `status`.
bool endsWithin(pid_t pid, int seconds, int& status, const std::function<void()>& meanwhile = {}) {
  for (int i = 0; i < seconds * 5; ++i) {
    if (meanwhile) meanwhile();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (::waitpid(pid, &status, WNOHANG) == pid) return true;
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return false;
}

// A second signal ends the run at once, even while the first one's clean
// stop cannot go on (here: standard error is a pipe nobody reads). Every
// file is left whole: converted, or as it was.
TEST_F(CliTest, ASecondSignalEndsTheRunAtOnce) {
  QUORVEL_SKIP_SIGNAL_TEST_UNDER_TSAN();
  const std::string dos = "line\r\n";
  for (int i = 0; i < 60; ++i) {
    testing::WriteFile(file("f" + std::to_string(100 + i) + std::string(150, 'n') + ".txt"), dos);
  }
  int pipeFds[2];
  ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
  ::fcntl(pipeFds[0], F_SETPIPE_SZ, 4096);
  const int capacity = ::fcntl(pipeFds[0], F_GETPIPE_SZ);
  pid_t pid = start({"-LFDU", "-T-", "*.txt", "-G"}, -1, pipeFds[1]);
  ::close(pipeFds[1]);
  // Until the pipe is full (a line that does not fit waits): the job then
  // waits to print.
  int held = 0, before = -1;
  for (int i = 0; i < 100 && (held != before || held < capacity / 2); ++i) {
    before = held;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::ioctl(pipeFds[0], FIONREAD, &held);
  }
  EXPECT_GT(held, capacity / 2);
  // Signals of one kind that arrive together count once: sent until it ends.
  int status = 0;
  const bool ended = endsWithin(pid, 10, status, [pid] { ::kill(pid, SIGINT); });
  ::close(pipeFds[0]);
  ASSERT_TRUE(ended) << "still running after the second signal";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  // The files converted ahead of the lines that could not be printed are
  // saved whole too (several are converted at a time).
  for (const auto& entry : fs::directory_iterator(dir_)) {
    if (entry.path().extension() != ".txt") continue;
    const std::string content = testing::ReadFile(entry.path().string());
    EXPECT_TRUE(content == dos || content == "line\n") << entry.path();
  }
}

// With standard output and error closed the run still ends, and converts
// every file: nothing it opens takes their places.
TEST_F(CliTest, ClosedStandardOutputAndErrorDoNotHangTheRun) {
  // Once a pipe took the place of standard error, the run waited for ever
  // when its 64 KiB were full: here more than 100 KiB of lines.
  const int files = 400;
  for (int i = 0; i < files; ++i) {
    testing::WriteFile(file("f" + std::to_string(1000 + i) + std::string(220, 'n') + ".txt"), "a\n");
  }
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(1);
    ::close(2);
    if (::chdir(dir_.c_str()) != 0) ::_exit(99);
    ::setenv("QUORVEL_REGISTRY", registry_.c_str(), 1);
    std::string program = cliPath();
    ::execl(program.c_str(), program.c_str(), "--settings", "-LFUD", "*.txt", "-G", static_cast<char*>(nullptr));
    ::_exit(98);
  }
  int status = 0;
  ASSERT_TRUE(endsWithin(pid, 30, status)) << "the run hung";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  int outputs = 0;
  for (const auto& entry : fs::directory_iterator(dir_)) outputs += entry.path().extension() == ".qRv";
  EXPECT_EQ(outputs, files);
}

// On a terminal a control byte in a file name is shown as an escape; a log
// gets the name's bytes as they are.
TEST_F(CliTest, ControlBytesInNamesAreEscapedOnATerminalOnly) {
  const std::string name = "a\x1b[31mred\ttab.txt";
  testing::WriteFile(file(name), "a\n");
  Pty pty;
  CliRun onTerminal = finish(start({"-LFUD", "*.txt", "nope\x1b[2J.txt", "-G"}, -1, pty.slave()));
  EXPECT_EQ(onTerminal.exitCode, 1);
  std::string shown = pty.written();
  EXPECT_NE(shown.find("a\\e[31mred\\ttab.txt"), std::string::npos) << shown;
  EXPECT_NE(shown.find("No file matches nope\\e[2J.txt"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("\x1b[31m"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("\x1b[2J"), std::string::npos) << shown;
  EXPECT_EQ(shown.find('\t'), std::string::npos) << shown;

  CliRun logged = cli({"-LFUD", "*.txt", "nope\x1b[2J.txt", "-G"});
  EXPECT_NE(logged.err.find("Processing " + file(name) + "\n"), std::string::npos) << logged.err;
  EXPECT_NE(logged.err.find("No file matches nope\x1b[2J.txt\n"), std::string::npos) << logged.err;
}

TEST_F(CliTest, WithStandardErrorInALogTheQuestionIsAskedOnTheTerminalOfTheAnswer) {
  storePromptEachFile();
  testing::WriteFile(file("a.txt"), "a\n");
  Pty pty;
  pid_t pid = start({"a.txt", "-G"}, pty.slave());
  std::string shown;
  for (int i = 0; i < 1000 && shown.find("[c]ancel: ") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    shown += pty.written();
  }
  EXPECT_NE(shown.find("a.txt\r\n\r\nProcess this file? [y]es, [n]o, [c]ancel: "), std::string::npos) << shown;
  pty.type("y\n");
  CliRun run = finish(pid);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(fs::exists(file("a.txt.qRv")));
  EXPECT_NE(run.err.find("a.txt\n\nProcess this file?\n(answered Yes)\n"), std::string::npos) << run.err;
}

TEST_F(CliTest, OnATerminalProgressIsOneLineWithTheStatusWhole) {
  testing::WriteFile(file("a.txt"), "a\n");
  Pty pty;
  CliRun run = finish(start({"-LFUD", "a.txt", "-G"}, -1, pty.slave()));
  EXPECT_EQ(run.exitCode, 0);
  std::string shown = pty.written();
  EXPECT_NE(shown.find("\r[  0%] 0 processed, 0 skipped, 0 failed  Processing files...\x1b[K"), std::string::npos)
      << shown;
  EXPECT_NE(shown.find("failed  " + dir_ + "/a.txt\x1b[K"), std::string::npos) << shown;  // a file: its path alone
  EXPECT_NE(shown.find("Job 1: Complete. 1 processed, 0 skipped, 0 failed"), std::string::npos) << shown;
}

TEST_F(CliTest, UninstallAsksAndRemovesBothKeys) {
  ASSERT_EQ(cli({"-T-"}).exitCode, 0);
  // Without a terminal: No, and the run goes on as usual.
  CliRun declined = cli({"-uninstall"});
  EXPECT_EQ(declined.exitCode, 0) << declined.err;
  EXPECT_NE(declined.err.find("Are you sure you wish to Uninstall Quorvel ?"), std::string::npos);
  EXPECT_TRUE(hive().keyExists(kSettingsKey));

  Pty pty;
  pty.type("y\n");
  CliRun removed = finish(start({"-UNINSTALL", "-T+"}, pty.slave()));
  EXPECT_EQ(removed.exitCode, 0) << removed.err;
  EXPECT_NE(removed.out.find("Quorvel Uninstall Complete!\n\nPlease exit Quorvel and then remove the Quorvel files "
                             "from the installation directory, " +
                             fs::canonical(cliPath()).parent_path().string() + "/\n"),
            std::string::npos)
      << removed.out;
  Hive h = hive();
  EXPECT_FALSE(h.keyExists(kUninstallKey));
  EXPECT_FALSE(h.keyExists(kSettingsKey));  // and not stored again at the end
  EXPECT_TRUE(h.keyExists("HKEY_LOCAL_MACHINE\\SOFTWARE\\Tolvane Software"));
}

TEST_F(CliTest, TwoProcessesStoringAtOnceLeaveAWholeHive) {
  {
    FileHiveStore store(registry_);
    ASSERT_TRUE(store.update({HiveChange{HiveChange::Kind::SetValue, "HKEY_CURRENT_USER\\Other", "keep",
                                         RegValue::String("me")}})
                    .ok());
  }
  for (int round = 0; round < 5; ++round) {
    std::vector<pid_t> pids;
    for (int p = 0; p < 4; ++p) {
      // Forked one after the other, each with its own output files.
      std::string out = root_ + "/out" + std::to_string(p);
      pid_t pid = ::fork();
      if (pid == 0) {
        ::setenv("QUORVEL_REGISTRY", registry_.c_str(), 1);
        ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        std::string program = cliPath();
        // Each process sets both switches, one way or the other.
        const char* test = p % 2 ? "-T+" : "-T-";
        const char* recurse = p % 2 ? "-I+" : "-I-";
        ::execl(program.c_str(), program.c_str(), "--settings", test, recurse, nullptr);
        ::_exit(98);
      }
      pids.push_back(pid);
    }
    for (pid_t pid : pids) {
      int status = 0;
      ::waitpid(pid, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    Hive h = hive();
    EXPECT_EQ(*h.findValue("HKEY_CURRENT_USER\\Other", "keep"), RegValue::String("me"));
    EXPECT_TRUE(h.keyExists(kUninstallKey));
    ASSERT_EQ(h.findKey(kSettingsKey)->values.size(), 29u);
    ConversionSettings s = stored();
    // One process's settings whole, never a mix of two.
    EXPECT_EQ(s.testMode, s.recursion);
  }
}

TEST_F(CliTest, ASettingsPathThatIsNoRegularFileIsNeverReplaced) {
  fs::create_directories(fs::path(registry_).parent_path());
  fs::create_symlink("/dev/null", registry_);
  testing::WriteFile(file("a.txt"), "a\n");
  CliRun run = cli({"-LFUD", "-T-", "a.txt", "-G"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(testing::ReadFile(file("a.txt")), "a\r\n");  // the job runs all the same
  const std::string line = "Settings not stored: the settings file " + registry_ + " is not a regular file\n";
  EXPECT_NE(run.err.find(line), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find(line), run.err.rfind(line)) << run.err;  // said once
  EXPECT_TRUE(fs::is_symlink(registry_));
  EXPECT_EQ(fs::read_symlink(registry_), "/dev/null");
  EXPECT_FALSE(fs::exists(registry_ + ".lock"));
}

TEST_F(CliTest, ACorruptHiveIsMovedAsideAndTheRunGoesOnWithDefaults) {
  fs::create_directories(fs::path(registry_).parent_path());
  testing::WriteFile(registry_, "\x01\x02 not a hive at all");
  testing::WriteFile(file("a.txt"), "a\n");
  CliRun run = cli({"-LFUD", "a.txt", "-G"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(testing::ReadFile(registry_ + ".corrupt"), "\x01\x02 not a hive at all");
  EXPECT_EQ(testing::ReadFile(file("a.txt.qRv")), "a\r\n");  // defaults: test mode on
  ConversionSettings s = stored();
  EXPECT_TRUE(s.testMode);
  EXPECT_EQ(s.convertTo, ConvertTo::DOS);
}

}  // namespace
}  // namespace quorvel
