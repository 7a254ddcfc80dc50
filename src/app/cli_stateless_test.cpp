// The stateless interface of the built quorvel-cli, run as a shell user runs
// it: on a scratch folder, with standard input from a file or a pipe.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>

#include "app/pty_testutil.h"
#include "platform/file_system_testutil.h"

namespace quorvel {
namespace {

std::string cliPath() { return testing::builtProgram("quorvel-cli"); }

struct Outcome {
  int exitCode = -1;
  std::string out, err;
};

// A PNG's first bytes: binary by the job's test, with CR LF inside.
constexpr char kPngStart[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10\x08\x06\0\0\0";
const std::string kPng = std::string(kPngStart, sizeof kPngStart - 1) + std::string(80, '\0') + "\r\n";

// The work folder below a scratch folder that also holds what a run reads
// and writes besides its files.
class WorkDir {
 public:
  std::string operator/(const std::string& name) const { return root_ / ("w/" + name); }
  std::string path() const { return root_ / "w"; }
  std::string outside(const std::string& name) const { return root_ / name; }
  void Write(const std::string& name, const std::string& content) const { root_.Write("w/" + name, content); }
  std::string Read(const std::string& name) const { return root_.Read("w/" + name); }
  std::vector<std::string> Tree() const {
    std::vector<std::string> tree;
    for (const std::string& name : root_.Tree()) {
      if (name.starts_with("w/") && name != "w/") tree.push_back(name.substr(2));
    }
    return tree;
  }

 private:
  testing::ScratchDir root_;
};

class StatelessCliTest : public ::testing::Test {
 protected:
  // Runs quorvel-cli ARGS in the scratch folder; `input` is standard input.
  Outcome cli(const std::vector<std::string>& args, const std::string& input = "") {
    std::vector<std::string> argv = {cliPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    return spawn(argv, input);
  }
  // Runs quorvel-cli ARGS with standard output (and standard error, with
  // `errorsToo`) on the terminal `pty`.
  Outcome onTerminal(testing::Pty& pty, const std::vector<std::string>& args, bool errorsToo) {
    std::vector<std::string> argv = {cliPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    testing::WriteFile(dir_.outside("stdin"), "");
    return finish(start(argv, ::open(dir_.outside("stdin").c_str(), O_RDONLY), pty.slave(),
                        errorsToo ? pty.slave() : -1));
  }
  // What the program wrote on `pty`, without the CR that the terminal puts
  // before each line feed.
  static std::string shownBy(testing::Pty& pty) {
    std::string shown = pty.written();
    for (size_t at; (at = shown.find("\r\n")) != std::string::npos;) shown.replace(at, 2, "\n");
    return shown;
  }
  // Runs a shell command line in which $Q is quorvel-cli.
  Outcome shell(const std::string& command) { return spawn({"/bin/sh", "-c", command}, ""); }

  Outcome spawn(std::vector<std::string> args, const std::string& input) {
    testing::WriteFile(dir_.outside("stdin"), input);
    return finish(start(std::move(args), ::open(dir_.outside("stdin").c_str(), O_RDONLY)));
  }

  // Starts `args` with `stdinFd` as standard input (closed here), and
  // `stdoutFd` and `stderrFd` as standard output and error (else the files
  // "stdout" and "stderr" outside).
  pid_t start(std::vector<std::string> args, int stdinFd, int stdoutFd = -1, int stderrFd = -1) {
    const std::string out = dir_.outside("stdout"), err = dir_.outside("stderr");
    pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(stdinFd, 0);
      ::dup2(stdoutFd >= 0 ? stdoutFd : ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
      ::dup2(stderrFd >= 0 ? stderrFd : ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
      if (::chdir(dir_.path().c_str()) != 0) ::_exit(99);
      ::setenv("QUORVEL_REGISTRY", registry_.c_str(), 1);
      ::setenv("Q", cliPath().c_str(), 1);
      ::setenv("TMPDIR", dir_.outside("tmp").c_str(), 1);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(98);
    }
    ::close(stdinFd);
    return pid;
  }

  Outcome finish(pid_t pid) {
    Outcome o;
    int status = 0;
    ::waitpid(pid, &status, 0);
    o.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 200 + WTERMSIG(status);
    o.out = testing::ReadFile(dir_.outside("stdout"));
    o.err = testing::ReadFile(dir_.outside("stderr"));
    return o;
  }

  // A tree of every kind of file: LF, CR LF and CR text, a binary file, a
  // subfolder and a version-control folder.
  void mixedTree() {
    dir_.Write("lf.txt", "one\ntwo\n");
    dir_.Write("crlf.txt", "one\r\ntwo\r\n");
    dir_.Write("cr.txt", "one\rtwo\r");
    dir_.Write("image.png", kPng);
    dir_.Write("sub/deep.txt", "deep\r\n");
    dir_.Write(".git/config", "[core]\r\n");
  }
  std::string read(const std::string& name) const { return dir_.Read(name); }

  void SetUp() override {
    dir_.Write(".keep", "");
    ::unlink((dir_ / ".keep").c_str());
    ::mkdir(dir_.outside("tmp").c_str(), 0700);
  }
  void TearDown() override {
    // A stateless run never reads or writes the window's settings, and
    // leaves no temporary file behind.
    EXPECT_NE(::access(registry_.c_str(), F_OK), 0);
    EXPECT_EQ(::rmdir(dir_.outside("tmp").c_str()), 0);
    for (const std::string& name : dir_.Tree()) EXPECT_FALSE(name.find(".~qrv-") != std::string::npos) << name;
  }

  WorkDir dir_;
  std::string registry_ = dir_.outside("settings-never-written.reg");
};

TEST_F(StatelessCliTest, MixedTreeByteForByte) {
  mixedTree();
  Outcome o = cli({"--to=unix", "-r", "."});
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "quorvel-cli: 3 converted, 1 unchanged, 1 skipped (binary), 0 failed\n");
  EXPECT_EQ(read("lf.txt"), "one\ntwo\n");
  EXPECT_EQ(read("crlf.txt"), "one\ntwo\n");
  EXPECT_EQ(read("cr.txt"), "one\ntwo\n");
  EXPECT_EQ(read("image.png"), kPng);
  EXPECT_EQ(read("sub/deep.txt"), "deep\n");
  EXPECT_EQ(read(".git/config"), "[core]\r\n");
  EXPECT_EQ(dir_.Tree(), (std::vector<std::string>{".git/", ".git/config", "cr.txt", "crlf.txt", "image.png",
                                                   "lf.txt", "sub/", "sub/deep.txt"}));

  // Verbose: one line per file in the order of the walk.
  dir_.Write("crlf.txt", "x\r\n");
  o = cli({"-rv", "--to=unix", "--no-skip-vcs", "--binary=skip", "."});
  EXPECT_EQ(o.err,
            "quorvel-cli: ./.git/config: converted\n"
            "quorvel-cli: ./cr.txt: unchanged\n"
            "quorvel-cli: ./crlf.txt: converted\n"
            "quorvel-cli: ./image.png: skipped (binary)\n"
            "quorvel-cli: ./lf.txt: unchanged\n"
            "quorvel-cli: ./sub/deep.txt: unchanged\n"
            "quorvel-cli: 2 converted, 3 unchanged, 1 skipped (binary), 0 failed\n");
  EXPECT_EQ(read(".git/config"), "[core]\n");

  o = cli({"-q", "--to=dos", "--binary=convert", "image.png"});
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(o.err, "");
  EXPECT_NE(read("image.png"), kPng);
}

// Command lines with their exit status, messages and resulting files.
TEST_F(StatelessCliTest, CommandLines) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string err;  // standard error, whole
    std::map<std::string, std::string> files;
  } cases[] = {
      {{"--frmo=dos", "a.txt"}, 2,
       "quorvel-cli: unknown option '--frmo'\nTry 'quorvel-cli --help' for more information.\n", {{"a.txt", "a\r\n"}}},
      {{"--to=linux", "a.txt"}, 2,
       "quorvel-cli: invalid value 'linux' for '--to' (unix, dos, mac or none)\n"
       "Try 'quorvel-cli --help' for more information.\n", {}},
      {{"a.txt"}, 2, "quorvel-cli: nothing to do (see --help)\n", {{"a.txt", "a\r\n"}}},
      {{"-q", "--to=unix", "nope.txt", "a.txt"}, 1, "quorvel-cli: nope.txt: No such file or directory\n",
       {{"a.txt", "a\n"}}},
      {{"-q", "--to=unix", "."}, 1, "quorvel-cli: .: Is a directory (-r converts the files under it)\n",
       {{"a.txt", "a\r\n"}}},
      {{"-q", "--to=unix", "*.txt"}, 0, "", {{"a.txt", "a\n"}, {"b.txt", "b\n"}, {"-t.txt", "t\n"}}},
      {{"-q", "--to=unix", "none*.txt"}, 1, "quorvel-cli: none*.txt: No such file or directory\n", {}},
      {{"-q", "--to=unix", "--", "-t.txt"}, 0, "", {{"-t.txt", "t\n"}, {"a.txt", "a\r\n"}}},
      {{"-q", "--to=unix", "-t.txt"}, 2, "quorvel-cli: unknown option '-t'\nTry 'quorvel-cli --help' for more information.\n",
       {{"-t.txt", "t\r\n"}}},
      {{"--to=unix", "--suffix=.qRv", "a.txt"}, 0, "quorvel-cli: 1 converted, 0 unchanged, 0 skipped (binary), 0 failed\n",
       {{"a.txt", "a\r\n"}, {"a.txt.qRv", "a\n"}}},
      {{"-q", "--to=unix", "-b", "a.txt", "b.txt"}, 0, "", {{"a.txt", "a\n"}, {"a.txt~", "a\r\n"}, {"b.txt~", ""}}},
      {{"-q", "--to=unix", "--backup=.orig", "a.txt"}, 0, "", {{"a.txt", "a\n"}, {"a.txt.orig", "a\r\n"}}},
      // Several conversions, in the chain's order: search before case.
      {{"-q", "--case=upper", "--replace=a=b", "-s", "B", "-R", "c", "--ignore-case", "a.txt"}, 0, "",
       {{"a.txt", "C\r\n"}}},
      {{"-q", "--replace=A=x", "a.txt"}, 0, "", {{"a.txt", "a\r\n"}}},  // case matched by default
      {{"-q", "--tabs=4", "--prefix=> ", "--strip-trailing", "tab.txt"}, 0, "", {{"tab.txt", ">   x\n"}}},
  };
  for (const Case& c : cases) {
    dir_.Write("a.txt", "a\r\n");
    dir_.Write("b.txt", "b\n");
    dir_.Write("-t.txt", "t\r\n");
    dir_.Write("tab.txt", "\tx \n");
    Outcome o = cli(c.args);
    const std::string line = c.args.front() + " " + c.args.back();
    EXPECT_EQ(o.exitCode, c.exitCode) << line << "\n" << o.err;
    EXPECT_EQ(o.err, c.err) << line;
    for (const auto& [name, content] : c.files) {
      if (content.empty()) {
        EXPECT_NE(::access((dir_ / name).c_str(), F_OK), 0) << line << ": " << name;
      } else {
        EXPECT_EQ(read(name), content) << line << ": " << name;
      }
    }
    for (const char* left : {"a.txt.qRv", "a.txt~", "b.txt~", "a.txt.orig"}) ::unlink((dir_ / left).c_str());
  }
}

// A file whose text does not change is not written at all; a replaced file
// gets a new time unless --keep-date.
TEST_F(StatelessCliTest, ModificationTimes) {
  const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  auto mtime = [&](const std::string& name) {
    struct stat st = {};
    ::stat((dir_ / name).c_str(), &st);
    return st.st_mtim.tv_sec;
  };
  struct Case {
    std::string content;
    std::vector<std::string> options;
    bool keepsTime;
  } cases[] = {
      {"same\n", {}, true},
      {"dos\r\n", {}, false},
      {"dos\r\n", {"--keep-date"}, true},
  };
  for (const Case& c : cases) {
    dir_.Write("f.txt", c.content);
    ::utimensat(AT_FDCWD, (dir_ / "f.txt").c_str(), old, 0);
    struct stat before = {};
    ::stat((dir_ / "f.txt").c_str(), &before);
    std::vector<std::string> args = {"-q", "--to=unix", "f.txt"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    EXPECT_EQ(cli(args).exitCode, 0);
    EXPECT_EQ(mtime("f.txt") == 1000000000, c.keepsTime) << c.content;
    struct stat after = {};
    ::stat((dir_ / "f.txt").c_str(), &after);
    if (c.content == "same\n") {
      EXPECT_EQ(after.st_ino, before.st_ino);  // not even replaced
    }
  }
}

TEST_F(StatelessCliTest, StandardInputAndPipes) {
  Outcome o = cli({"--to=unix", "--case=upper"}, "one\r\ntwo\r\n");
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(o.out, "ONE\nTWO\n");
  EXPECT_EQ(o.err, "");

  dir_.Write("a.txt", "a\r\n");
  o = cli({"--to=unix", "-q", "-", "a.txt"}, "in\r\n");
  EXPECT_EQ(o.out, "in\n");
  EXPECT_EQ(read("a.txt"), "a\n");

  dir_.Write("b.txt", "b\r\n");
  o = cli({"--to=unix", "-O", "b.txt", "a.txt"});
  EXPECT_EQ(o.out, "b\na\n");
  EXPECT_EQ(read("b.txt"), "b\r\n");

  // Character sets: the other conversions see UTF-8; a file that cannot be
  // converted fails and stays as it was.
  o = cli({"--from-charset=windows-1252", "--to-charset=UTF-16LE", "--bom=add", "--case=upper"}, "caf\xe9 \x80\n");
  EXPECT_EQ(o.out, std::string("\xff\xfe" "C\0A\0F\0\xc9\0 \0\xac\x20\n\0", 16));
  dir_.Write("euro.txt", "a line of text that costs 5 \xe2\x82\xac\n");
  o = cli({"--to-charset=ISO-8859-1", "euro.txt"});
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_NE(o.err.find("U+20AC has no form in ISO-8859-1 (at byte 28)"), std::string::npos) << o.err;
  EXPECT_EQ(read("euro.txt"), "a line of text that costs 5 \xe2\x82\xac\n");
  o = cli({"--to-charset=ISO-8859-1", "--substitute=question", "-q", "euro.txt"});
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(read("euro.txt"), "a line of text that costs 5 ?\n");
  o = cli({"--substitute"}, "bad \xff byte\n");
  EXPECT_EQ(o.out, "bad \xef\xbf\xbd byte\n");
  o = cli({"--from-charset=auto", "--to=unix"}, std::string("\xff\xfe" "a\0\r\0\n\0", 8));
  EXPECT_EQ(o.out, std::string("\xff\xfe" "a\0\n\0", 6));

  o = shell("printf 'x\\033[31mred\\033[0m\\r\\n' | $Q --strip-colour --to=unix | $Q --case=upper");
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(o.out, "XRED\n");

  // A build log with a cleared line, a window title and a progress bar.
  o = cli({"--strip-terminal", "--apply-cr"},
          "\x1b]0;make\x07\x1b[01;32mok\x1b[0m\x1b[K\n 10%\r\x1b[2K 90%\r100%\r\n");
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(o.out, "ok\n100%\r\n");

  // A large stream passes whole, also when the last filter writes straight
  // into the room the output lends (line ends, into a file).
  o = shell("head -c 3000000 /dev/zero | tr '\\0' a | $Q --case=upper > up && wc -c < up && tr -d A < up | wc -c");
  EXPECT_EQ(o.exitCode, 0) << o.err;
  std::istringstream counts(o.out);
  long total = 0, other = -1;
  counts >> total >> other;
  EXPECT_EQ(total, 3000000);
  EXPECT_EQ(other, 0);
  o = shell("yes 'aaaa\r' | head -c 3000000 | $Q --to=unix > lf && wc -c < lf && tr -d 'a\\n' < lf | wc -c");
  EXPECT_EQ(o.out, "2500000\n0\n") << o.err;

  // An output that stops taking text names why, into a file (written on a
  // thread of its own) as into a device.
  o = shell("trap '' XFSZ; ulimit -f 8; head -c 3000000 /dev/zero | $Q --case=upper > capped");
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_NE(o.err.find("quorvel-cli: -: File too large"), std::string::npos) << o.err;
  ::unlink((dir_ / "capped").c_str());
  if (::access("/dev/full", W_OK) == 0) {
    o = shell("printf 'a\r\n' | $Q --to=unix > /dev/full");
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_NE(o.err.find("quorvel-cli: -: No space left on device"), std::string::npos) << o.err;
  }

  // The named files' results (-O) in order, a large one written on a thread
  // of its own, standard input between them; a file whose text could not be
  // written fails, with the reason.
  o = shell("head -c 3000000 /dev/zero | tr '\\0' a > large && printf 'b\\r\\n' > small && "
            "printf 'in\\r\\n' | $Q -O --case=upper large - small > out && tr -d A < out");
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(o.out, "IN\r\nB\r\n");
  EXPECT_EQ(o.err, "quorvel-cli: 3 converted, 0 unchanged, 0 skipped (binary), 0 failed\n");
  EXPECT_EQ(read("out").size(), 3000000u + 7u);
  o = shell(
      "yes 'aaaa\r' | head -c 3000000 > dos && printf 'in\\r\\n' | $Q -O --to=unix dos - small > out && "
      "tr -d 'a' < out | tr -s '\\n'");
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(o.out, "\nin\nb\n");
  EXPECT_EQ(read("out").size(), 2500000u + 5u);
  o = shell("cp small small2 && trap '' XFSZ; ulimit -f 8; $Q -O -v --case=upper small large small2 > capped");
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_EQ(o.err,
            "quorvel-cli: small: converted\n"
            "quorvel-cli: large: failed: File too large\n"
            "quorvel-cli: small2: failed: File too large\n"
            "quorvel-cli: 1 converted, 0 unchanged, 0 skipped (binary), 2 failed\n");
  shell("rm -f large small small2 out capped dos lf up");
}

// A standard input or output that the caller closed is not read as empty
// nor written into the void: the run fails before it begins (in place, the
// files do not need them).
TEST_F(StatelessCliTest, AClosedStandardInputOrOutputFailsTheRun) {
  dir_.Write("a.txt", "a\r\n");
  const struct {
    const char* command;
    int exitCode;
    const char* err;
  } cases[] = {
      {"printf 'x\\r\\n' | $Q --to=unix >&-", 1, "quorvel-cli: standard output: Bad file descriptor\n"},
      {"$Q --to=unix -O a.txt >&-", 1, "quorvel-cli: standard output: Bad file descriptor\n"},
      {"$Q --diff --to=unix a.txt >&-", 1, "quorvel-cli: standard output: Bad file descriptor\n"},
      {"$Q --to=unix - < a.txt >&-", 1, "quorvel-cli: standard output: Bad file descriptor\n"},
      {"$Q --help >&-", 1, "quorvel-cli: standard output: Bad file descriptor\n"},
      {"$Q --to=unix <&-", 1, "quorvel-cli: standard input: Bad file descriptor\n"},
      {"$Q --to=unix --files-from=- <&-", 1, "quorvel-cli: standard input: Bad file descriptor\n"},
      {"$Q --check --to=unix a.txt >&-", 1, "quorvel-cli: 1 of 1 file would change, 0 failed\n"},
      {"$Q -q --to=unix a.txt <&- >&-", 0, ""},
  };
  for (const auto& c : cases) {
    Outcome o = shell(c.command);
    EXPECT_EQ(o.exitCode, c.exitCode) << c.command;
    EXPECT_EQ(o.err, c.err) << c.command;
  }
  EXPECT_EQ(read("a.txt"), "a\n");  // by the last one only
}

TEST_F(StatelessCliTest, FilesFromLists) {
  dir_.Write("a b.txt", "1\r\n");
  dir_.Write("c.txt", "2\r\n");
  dir_.Write("x*.txt", "3\r\n");
  dir_.Write("xy.txt", "4\r\n");
  dir_.Write("list", "a b.txt\r\nc.txt\n");
  Outcome o = cli({"-q", "--to=unix", "--files-from=list"});
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(read("a b.txt"), "1\n");
  EXPECT_EQ(read("c.txt"), "2\n");

  // NUL-separated from standard input; entries are literal.
  o = cli({"-q", "-0", "--to=mac", "--files-from", "-"}, std::string("x*.txt\0a b.txt\0gone\0", 20));
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_EQ(o.err, "quorvel-cli: gone: No such file or directory\n");
  EXPECT_EQ(read("x*.txt"), "3\r");
  EXPECT_EQ(read("xy.txt"), "4\r\n");
  EXPECT_EQ(read("a b.txt"), "1\r");

  o = shell("printf 'c.txt\\0' | $Q -0q --to=dos --files-from=- && find . -name 'x*.txt' -print0 | $Q -0 --files-from=- --to=dos -q");
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(read("c.txt"), "2\r\n");
  EXPECT_EQ(read("x*.txt"), "3\r\n");

  o = cli({"--to=unix", "--files-from=missing"});
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_EQ(o.err.substr(0, 34), "quorvel-cli: missing: No such file");

  // A list that is no list of paths converts none of its entries, and is
  // read only as far as that shows: a stream of NULs or one endless line
  // holds no memory.
  o = cli({"-q", "--to=unix", "--files-from=-"}, std::string("c.txt\0x*.txt\0", 13));
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_EQ(o.err,
            "quorvel-cli: standard input: holds a NUL byte at offset 5 (a list of paths that end in NUL needs -0)\n");
  EXPECT_EQ(read("c.txt"), "2\r\n");
  o = shell("head -c 100000000 /dev/zero | $Q -q --to=unix --files-from=- c.txt");
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_EQ(o.err,
            "quorvel-cli: standard input: holds a NUL byte at offset 0 (a list of paths that end in NUL needs -0)\n");
  EXPECT_EQ(read("c.txt"), "2\n");  // the other entries still count
  o = shell("head -c 200000 /dev/zero | tr '\\0' x | $Q -q --to=unix --files-from=-");
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_EQ(o.err, "quorvel-cli: standard input: an entry is longer than 65536 bytes\n");
}

TEST_F(StatelessCliTest, Reports) {
  mixedTree();
  const std::string tree = dir_.Read("crlf.txt") + dir_.Read("cr.txt");
  Outcome o = cli({"--check", "--to=unix", "-r", "."});
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_EQ(o.out, "./cr.txt\n./crlf.txt\n./sub/deep.txt\n");
  EXPECT_EQ(o.err, "quorvel-cli: 3 of 5 files would change, 1 skipped (binary), 0 failed\n");
  EXPECT_EQ(dir_.Read("crlf.txt") + dir_.Read("cr.txt"), tree);

  o = cli({"--check", "-q", "--to=unix", "lf.txt"});
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(o.out + o.err, "");

  // With -0 the list is one for xargs -0: a name may hold a line end.
  dir_.Write("two\nlines.txt", "a\r\n");
  o = cli({"--check", "-0", "-q", "--to=unix", "cr.txt", "two\nlines.txt", "lf.txt"});
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_EQ(o.out, std::string("cr.txt") + '\0' + "two\nlines.txt" + '\0');
  ::unlink((dir_ / "two\nlines.txt").c_str());

  o = cli({"-i", "lf.txt", "crlf.txt", "cr.txt", "image.png"});
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(o.out,
            "      0       2       0  no-bom    text    unchanged  lf.txt\n"
            "      2       0       0  no-bom    text    unchanged  crlf.txt\n"
            "      0       0       2  no-bom    text    unchanged  cr.txt\n"
            "      2       1       1  no-bom    binary  skipped    image.png\n");
  dir_.Write("bom.txt", "\xEF\xBB\xBF" "a line of text\r\n");
  o = cli({"--info", "--to=unix", "-q", "bom.txt", "lf.txt"});
  EXPECT_EQ(o.out,
            "      1       0       0  UTF-8     text    change     bom.txt\n"
            "      0       2       0  no-bom    text    unchanged  lf.txt\n");

  // Standard input is reported as "-", in filter mode or among files.
  o = cli({"--check", "--to=unix"}, "a\r\n");
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_EQ(o.out, "-\n");
  EXPECT_EQ(o.err, "quorvel-cli: 1 of 1 file would change, 0 failed\n");
  o = cli({"-i", "lf.txt", "-"}, "x\r\ny\n");
  EXPECT_EQ(o.out,
            "      0       2       0  no-bom    text    unchanged  lf.txt\n"
            "      1       1       0  no-bom    text    unchanged  -\n");

  if (shell("command -v diff").exitCode != 0) GTEST_SKIP() << "no diff program on this system";
  o = cli({"--diff", "-q", "--case=upper", "lf.txt", "sub/deep.txt"});
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(o.out,
            "--- lf.txt\n+++ lf.txt (converted)\n@@ -1,2 +1,2 @@\n-one\n-two\n+ONE\n+TWO\n"
            "--- sub/deep.txt\n+++ sub/deep.txt (converted)\n@@ -1 +1 @@\n-deep\r\n+DEEP\r\n");
  EXPECT_EQ(read("lf.txt"), "one\ntwo\n");
  o = cli({"--diff", "-q", "--to=unix"}, "a\r\n");
  EXPECT_EQ(o.out, "--- -\n+++ - (converted)\n@@ -1 +1 @@\n-a\r\n+a\n");
  // diff calls UTF-16 binary: such a side is compared as UTF-8, and says so.
  dir_.Write("wide.txt", std::string("\xFF\xFEh\0i\0\r\0\n\0", 10));
  o = cli({"--diff", "-q", "--case=upper", "wide.txt"});
  EXPECT_EQ(o.out,
            "--- wide.txt (UTF-16LE, shown as UTF-8)\n+++ wide.txt (converted) (UTF-16LE, shown as UTF-8)\n"
            "@@ -1 +1 @@\n-\xEF\xBB\xBFhi\r\n+\xEF\xBB\xBFHI\r\n");
  EXPECT_EQ(read("wide.txt"), std::string("\xFF\xFEh\0i\0\r\0\n\0", 10));
}

// Run as root over another user's folder, the symlinks that user planted
// are named and not followed, met in the tree or named; the run ends well.
TEST_F(StatelessCliTest, ARootRunDoesNotFollowSymlinksPlantedByAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: only root can give a symlink to another user";
  dir_.Write("home/own.txt", "own\r\n");
  testing::WriteFile(dir_.outside("secret.txt"), "secret\r\n");
  ASSERT_EQ(::mkdir(dir_.outside("inner").c_str(), 0755), 0);
  testing::WriteFile(dir_.outside("inner/hidden.txt"), "hidden\r\n");
  ASSERT_EQ(::symlink(dir_.outside("secret.txt").c_str(), (dir_ / "home/link.txt").c_str()), 0);
  ASSERT_EQ(::symlink(dir_.outside("inner").c_str(), (dir_ / "home/folder-link").c_str()), 0);
  for (const char* link : {"home/link.txt", "home/folder-link"})
    ASSERT_EQ(::lchown((dir_ / link).c_str(), 4242, 4242), 0);
  Outcome o = cli({"--to=unix", "-r", "home"});
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(
      o.err,
      "quorvel-cli: Not following a symlink owned by another user: home/folder-link\n"
      "quorvel-cli: Not following a symlink owned by another user: home/link.txt\n"
      "quorvel-cli: 1 converted, 0 unchanged, 0 skipped (binary), 2 skipped (symlink of another user), 0 failed\n");
  EXPECT_EQ(read("home/own.txt"), "own\n");
  o = cli({"-q", "--case=upper", "home/link.txt", "home/folder-link"});
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(o.err, "");
  // Nor on the way to a named file or folder, however it is written.
  o = cli({"--case=upper", "-r", "home/folder-link/", "home/folder-link/.", "home/folder-link/*.txt",
           "home/folder-link/hidden.txt", "home/link.txt/"});
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(
      o.err,
      "quorvel-cli: Not following a symlink owned by another user: home/folder-link/\n"
      "quorvel-cli: Not following a symlink owned by another user: home/folder-link/.\n"
      "quorvel-cli: Not following a symlink owned by another user: home/folder-link/*.txt\n"
      "quorvel-cli: Not following a symlink owned by another user: home/folder-link/hidden.txt\n"
      "quorvel-cli: Not following a symlink owned by another user: home/link.txt/\n"
      "quorvel-cli: 0 converted, 0 unchanged, 0 skipped (binary), 5 skipped (symlink of another user), 0 failed\n");
  EXPECT_EQ(testing::ReadFile(dir_.outside("secret.txt")), "secret\r\n");
  EXPECT_EQ(testing::ReadFile(dir_.outside("inner/hidden.txt")), "hidden\r\n");
}

// Under -r (or a wildcard) a FIFO or a socket has no text to convert in
// place: it is skipped and said with -v, and the run goes well; named
// itself, it fails the run.
TEST_F(StatelessCliTest, FifosAndSocketsInATreeAreSkipped) {
  dir_.Write("tree/a.txt", "a\r\n");
  ASSERT_EQ(::mkfifo((dir_ / "tree/pipe").c_str(), 0600), 0);
  ASSERT_EQ(testing::makeSocket(dir_ / "tree/sock"), 0);
  Outcome o = cli({"-v", "--to=unix", "-r", "tree"});
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(o.err,
            "quorvel-cli: tree/a.txt: converted\n"
            "quorvel-cli: tree/pipe: skipped (not a regular file)\n"
            "quorvel-cli: tree/sock: skipped (not a regular file)\n"
            "quorvel-cli: 1 converted, 0 unchanged, 0 skipped (binary), 2 skipped (not a regular file), 0 failed\n");
  EXPECT_EQ(read("tree/a.txt"), "a\n");
  o = cli({"--check", "--to=unix", "tree/*"});
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(o.err, "quorvel-cli: 0 of 1 file would change, 2 skipped (not a regular file), 0 failed\n");
  for (const char* named : {"tree/pipe", "tree/sock"}) {
    o = cli({"--to=unix", named});
    EXPECT_EQ(o.exitCode, 1) << named;
    EXPECT_EQ(o.err, "quorvel-cli: " + std::string(named) + ": Not a regular file\n" +
                         "quorvel-cli: 0 converted, 0 unchanged, 0 skipped (binary), 1 failed\n");
  }
}

// A name's control bytes (a file may be named to set the terminal's title,
// or worse) are escapes on a terminal, in the messages and in the reports;
// a log or a pipe gets the name as it is.
TEST_F(StatelessCliTest, OnATerminalNamesShowTheirControlBytesAsEscapes) {
  const std::string name = "evil\x1b]0;owned\a.txt";
  dir_.Write(name, "a\r\n");
  testing::Pty pty;
  Outcome o = onTerminal(pty, {"-v", "--check", "--to=unix", "evil*"}, true);
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_EQ(shownBy(pty),
            "evil\\e]0;owned\\a.txt\nquorvel-cli: evil\\e]0;owned\\a.txt: would change\n"
            "quorvel-cli: 1 of 1 file would change, 0 failed\n");
  o = cli({"-v", "--to=unix", "evil*"});
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(o.err, "quorvel-cli: " + name + ": converted\n" +
                       "quorvel-cli: 1 converted, 0 unchanged, 0 skipped (binary), 0 failed\n");
}

// On a terminal a diff shows the bytes that a terminal would act on (a
// change of line ends alone looked like no change); in a pipe or a file it
// is the patch as diff wrote it.
TEST_F(StatelessCliTest, OnATerminalTheDiffShowsControlBytes) {
  if (shell("command -v diff").exitCode != 0) GTEST_SKIP() << "no diff program on this system";
  dir_.Write("log.txt", "\x1b[31mred\x1b[0m\r\n");
  testing::Pty pty;
  Outcome o = onTerminal(pty, {"--diff", "-q", "--to=unix", "--strip-colour", "log.txt"}, false);
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(shownBy(pty), "--- log.txt\n+++ log.txt (converted)\n@@ -1 +1 @@\n-^[[31mred^[[0m^M\n+red\n");
  o = cli({"--diff", "-q", "--to=unix", "--strip-colour", "log.txt"});
  EXPECT_EQ(o.out, "--- log.txt\n+++ log.txt (converted)\n@@ -1 +1 @@\n-\x1b[31mred\x1b[0m\r\n+red\n");
  EXPECT_EQ(read("log.txt"), "\x1b[31mred\x1b[0m\r\n");
}

// Several files at once give what one at a time gives: the same files, and
// the same messages and reports in the order of the file list.
TEST_F(StatelessCliTest, SeveralJobsGiveTheResultsOfOne) {
  auto generate = [&] {
    for (int d = 0; d < 8; ++d) {
      for (int f = 0; f < 40; ++f) {
        const std::string name = "t/d" + std::to_string(d) + "/f" + std::to_string(f);
        std::string text;
        for (int line = 0; line <= (d * 40 + f) % 23; ++line) text += "Line " + std::to_string(line) + " of " + name;
        text += f % 3 == 0 ? "\r\n" : f % 3 == 1 ? "\n" : "\r";
        dir_.Write(name + ".txt", f % 17 == 5 ? kPng : text);
      }
    }
  };
  auto everything = [&] {
    std::string all;
    for (const std::string& name : dir_.Tree()) all += name + "=" + (name.ends_with('/') ? "" : read(name)) + ";";
    return all;
  };
  const std::vector<std::vector<std::string>> commandLines = {
      {"-rv", "--to=unix", "--case=upper", "t", "missing.txt"},
      {"-v", "--to=dos", "--suffix=.qRv", "t/d3/f1*.txt"},
      {"-rv", "--tabs=4", "-b", "t"},
      {"-rv", "--from-charset=ISO-8859-1", "--to-charset=UTF-16LE", "t"},
      {"-rv", "--check", "--to=unix", "t"},
      {"-r", "--info", "--to=mac", "t"},
      {"-r", "-q", "--diff", "--case=lower", "t"},
  };
  for (const std::vector<std::string>& args : commandLines) {
    std::vector<std::string> one = {"-j1"}, eight = {"--jobs=8"};
    one.insert(one.end(), args.begin(), args.end());
    eight.insert(eight.end(), args.begin(), args.end());
    generate();
    Outcome o1 = cli(one);
    const std::string files1 = everything();
    shell("rm -rf t");
    generate();
    Outcome o8 = cli(eight);
    EXPECT_EQ(o8.exitCode, o1.exitCode) << args.front();
    EXPECT_EQ(o8.out, o1.out) << args.front();
    EXPECT_EQ(o8.err, o1.err) << args.front();
    EXPECT_EQ(everything(), files1) << args.front();
    EXPECT_GT(o1.out.size() + o1.err.size(), 200u) << args.front();  // each run reports per file
    shell("rm -rf t");
  }
}

// Each hard link is replaced on its own, so each is converted, once, from
// the text it had; a symlink to a file named too is that file.
TEST_F(StatelessCliTest, HardLinksAreEachConvertedOnce) {
  for (const char* jobs : {"-j1", "-j8"}) {
    dir_.Write("a.txt", "Ab\r\n");
    ASSERT_EQ(::link((dir_ / "a.txt").c_str(), (dir_ / "b.txt").c_str()), 0);
    ASSERT_EQ(::symlink("a.txt", (dir_ / "c.txt").c_str()), 0);
    Outcome o = cli({jobs, "-v", "--case=toggle", "a.txt", "b.txt", "c.txt", "./b.txt"});
    EXPECT_EQ(o.exitCode, 0) << jobs;
    EXPECT_EQ(o.err,
              "quorvel-cli: a.txt: converted\n"
              "quorvel-cli: b.txt: converted\n"
              "quorvel-cli: 2 converted, 0 unchanged, 0 skipped (binary), 0 failed\n")
        << jobs;
    EXPECT_EQ(read("a.txt"), "aB\r\n") << jobs;
    EXPECT_EQ(read("b.txt"), "aB\r\n") << jobs;
    shell("rm -f a.txt b.txt c.txt");
  }
}

// Ctrl-C and SIGTERM end a run with 128 + the signal, also while it waits
// for standard input.
TEST_F(StatelessCliTest, InterruptedRunsExitWithTheSignal) {
  QUORVEL_SKIP_SIGNAL_TEST_UNDER_TSAN();
  for (int signal : {SIGINT, SIGTERM}) {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    ::unlink(dir_.outside("stdout").c_str());
    pid_t pid = start({cliPath(), "--case=upper"}, pipeFds[0]);
    ASSERT_EQ(::write(pipeFds[1], "a\n", 2), 2);
    // The first line out means the program is running and watches signals.
    for (int i = 0; i < 1000 && testing::ReadFile(dir_.outside("stdout")).empty(); ++i) ::usleep(10000);
    EXPECT_EQ(testing::ReadFile(dir_.outside("stdout")), "A\n");
    ::kill(pid, signal);
    Outcome o = finish(pid);
    ::close(pipeFds[1]);
    EXPECT_EQ(o.exitCode, 128 + signal);
  }
}

// A file converted before Ctrl-C is saved, and still told: a user who runs
// again over the rest must not give a file a second prefix.
TEST_F(StatelessCliTest, AnInterruptedRunTellsEveryFileItReplaced) {
  QUORVEL_SKIP_SIGNAL_TEST_UNDER_TSAN();
  shell("mkdir t && for d in $(seq 40); do mkdir t/d$d; for f in $(seq 100); do echo x > t/d$d/f$f; done; done");
  const int null = ::open("/dev/null", O_RDONLY);
  pid_t pid = start({cliPath(), "-v", "--prefix=> ", "-r", "t"}, null);  // which closes it
  for (int i = 0; i < 2000 && read("t/d1/f1") == "x\n"; ++i) ::usleep(1000);
  ::kill(pid, SIGINT);
  Outcome o = finish(pid);
  EXPECT_TRUE(o.exitCode == 130 || o.exitCode == 0) << o.exitCode;
  const std::string replaced = shell("grep -rl '^> ' t | sort").out;
  std::vector<std::string> told;
  for (size_t at = 0; (at = o.err.find("quorvel-cli: t/", at)) != std::string::npos;) {
    const size_t end = o.err.find(": converted\n", at);
    ASSERT_NE(end, std::string::npos) << o.err;
    told.push_back(o.err.substr(at + 13, end - at - 13));
    at = end;
  }
  std::sort(told.begin(), told.end());
  std::string toldText;
  for (const std::string& path : told) toldText += path + "\n";
  EXPECT_EQ(toldText, replaced);
  EXPECT_NE(replaced, "");
}

// A limit of open files too low for the threads asked for makes fewer
// threads, not failed folders.
TEST_F(StatelessCliTest, ALowLimitOfOpenFilesMakesFewerThreads) {
  shell(
      "mkdir t && for d in $(seq 20); do mkdir t/d$d; for f in $(seq 50); do printf 'x\\r\\n' > t/d$d/f$f; done; done");
  Outcome o = shell("ulimit -n 48 && ulimit -Hn 48 && $Q -j32 --to=unix -r t");
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(o.err, "quorvel-cli: 1000 converted, 0 unchanged, 0 skipped (binary), 0 failed\n");
  EXPECT_EQ(shell("cat t/*/* | sort -u").out, "x\n");
}

// A file that standard output writes into is not read as an input too: it
// would read its own output (cat refuses it alike).
TEST_F(StatelessCliTest, AnInputThatIsTheOutputFileIsRefused) {
  dir_.Write("f", "a\r\n");
  Outcome o = shell("$Q --to=unix -O f >> f; echo $?; $Q --to=unix < f >> f; echo $?");
  EXPECT_EQ(o.out, "1\n1\n");
  EXPECT_EQ(o.err,
            "quorvel-cli: f: failed: input file is output file\n"
            "quorvel-cli: 0 converted, 0 unchanged, 0 skipped (binary), 1 failed\n"
            "quorvel-cli: -: input file is output file\n");
  EXPECT_EQ(read("f"), "a\r\n");
}

// A diff that cannot be made says why, and blames the file only when it is
// the file's fault.
// A report that does not reach standard output fails the run, as a full
// disk would leave a script with a cut list otherwise; so do --help and
// --version.
TEST_F(StatelessCliTest, AReportThatCannotBeWrittenFailsTheRun) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  for (int i = 0; i < 300; ++i) dir_.Write("many/f" + std::to_string(i) + ".txt", "a\r\n");
  for (const char* args :
       {"-q -i -r many", "-q --check --to=unix -r many", "-q -0 --check --to=unix -r many", "--help", "--version"}) {
    Outcome o = shell(std::string("$Q ") + args + " > /dev/full");
    EXPECT_EQ(o.exitCode, 1) << args;
    EXPECT_EQ(o.err, "quorvel-cli: standard output: No space left on device\n") << args;
  }
  shell("rm -r many");
}

// A diff into a pipe that its reader closed ends the run at once and
// quietly, as a program that writes there ends; and a run killed however
// leaves none of the texts it compares.
TEST_F(StatelessCliTest, ADiffIntoAClosedPipeEndsTheRun) {
  if (shell("command -v diff").exitCode != 0) GTEST_SKIP() << "no diff program on this system";
  for (int i = 0; i < 300; ++i) dir_.Write("many/f" + std::to_string(i) + ".txt", "a\r\n");
  Outcome o = shell("{ $Q --diff --to=unix -r many; echo $? > status; } | head -c1 > /dev/null; cat status");
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out, "141\n");
  // The same where the run was started with SIGPIPE ignored.
  o = shell("{ trap '' PIPE; $Q --diff --to=unix -r many; echo $? > status; } | head -c1 > /dev/null; cat status");
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out, "141\n");
  o = shell("$Q --diff --to=unix -j1 -r many > /dev/null & sleep 0.2; kill -KILL $!; wait $!; ls \"$TMPDIR\"");
  EXPECT_EQ(o.out, "");
  shell("rm -r many status");
}

TEST_F(StatelessCliTest, ADiffThatCannotBeMadeSaysWhy) {
  dir_.Write("d", "a\r\n");
  Outcome o = shell("PATH=/nonexistent $Q -q --diff --to=unix d; TMPDIR=/nonexistent $Q -q --diff --to=unix d");
  EXPECT_EQ(o.err,
            "quorvel-cli: d: failed: diff could not run: No such file or directory\n"
            "quorvel-cli: d: failed: cannot make a temporary file in /nonexistent/: No such file or directory\n");
}

// "--settings" keeps the window's grammar (its own tests are in
// cli_end_to_end_test.cpp); without it the same words are the stateless one.
TEST_F(StatelessCliTest, SettingsGrammarIsChosenByTheFirstArgument) {
  Outcome o = cli({"--help"});
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_NE(o.out.find("--to=unix|dos|mac|none"), std::string::npos);
  EXPECT_NE(o.out.find("--settings"), std::string::npos);
  EXPECT_EQ(cli({}).exitCode, 2);
  dir_.Write("a.txt", "a\n");
  o = cli({"-CU", "a.txt"});
  EXPECT_EQ(o.exitCode, 2);
  EXPECT_EQ(o.err, "quorvel-cli: unknown option '-C'\nTry 'quorvel-cli --help' for more information.\n");
}

}  // namespace
}  // namespace quorvel
