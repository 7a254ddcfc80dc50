#include "filters/terminal_filters.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "filters/cut_check_testutil.h"
#include "filters/filter_testutil.h"

namespace quorvel {
namespace {

using testing::cutIndependent;
using testing::givesAllWays;
using testing::printable;
using testing::randomText;

using Case = testing::TextCase;
using testing::expectCases;

const std::string kEsc = "\x1b";

TEST(RemoveTerminalSequencesTest, RemovesEverySequence) {
  const std::string csi64 = kEsc + "[" + std::string(61, '1') + "m";
  std::string osc = kEsc + "]8;;http://example.org/";
  osc.resize(RemoveTerminalSequences::kMaxStringBytes, 'x');
  expectCases<RemoveTerminalSequences>({
      {kEsc + "[01;31m" + kEsc + "[Kred" + kEsc + "[m" + kEsc + "[K rest", "red rest"},
      {kEsc + "[2K" + kEsc + "[1G" + kEsc + "[?25lbar" + kEsc + "[?25h", "bar"},
      {kEsc + "[2 q" + kEsc + "[>4;1m" + kEsc + "[!p.", "."},  // intermediates, private parameters
      {kEsc + "]0;window title\x07text", "text"},                  // OSC up to BEL
      {kEsc + "]8;;file:///tmp/caf\xc3\xa9" + kEsc + "\\link" + kEsc + "]8;;" + kEsc + "\\", "link"},
      {kEsc + "P1$r0m" + kEsc + "\\" + kEsc + "_app" + kEsc + "\\x", "x"},  // DCS, APC
      {kEsc + "(B" + kEsc + ")0" + kEsc + "#8" + kEsc + "7" + kEsc + "8" + kEsc + "=" + kEsc + "c.", "."},
      {kEsc + kEsc + "[0m", kEsc},  // the second ESC starts the sequence
      // Not sequences: kept whole, and what follows is plain text.
      {kEsc + "\x01" + "a", kEsc + "\x01" + "a"},
      {kEsc + "[1\nm", kEsc + "[1\nm"},
      {kEsc + "[1" + kEsc + "[Kx", kEsc + "[1x"},
      {kEsc + "[1;\xc3\xa9m", kEsc + "[1;\xc3\xa9m"},
      {kEsc + "]title\nnext", kEsc + "]title\nnext"},  // a line end ends a title
      // An ESC in a title that is no ST starts a sequence of its own.
      {kEsc + "]title" + kEsc + "[Kx", kEsc + "]titlex"},
      {kEsc + "(" + kEsc + "(B.", kEsc + "(."},
      // Held bytes leave at the end of the file.
      {"abc" + kEsc, "abc" + kEsc},
      {"abc" + kEsc + "]0;ti", "abc" + kEsc + "]0;ti"},
      // The bounds: 64 bytes are a sequence, 65 are not; a control string
      // of more than 4096 bytes is not one either.
      {csi64 + "x", "x"},
      {kEsc + "[" + std::string(62, '1') + "mx", kEsc + "[" + std::string(62, '1') + "mx"},
      {osc.substr(0, 4095) + "\x07x", "x"},
      {osc + "\x07x", osc + "\x07x"},
  });
}

TEST(ApplyCarriageReturnsTest, TextAfterALoneCrReplacesTheLine) {
  const std::string longLine(ApplyCarriageReturns::kMaxHeldLine, 'a');
  expectCases<ApplyCarriageReturns>({
      {"progress 10%\rprogress 50%\n", "progress 50%\n"},
      {"progress 10%\rprogress 50%\rdone\r\nnext\n", "done\r\nnext\n"},
      {"dos\r\nlines\r\n", "dos\r\nlines\r\n"},
      {"unix\nlines", "unix\nlines"},
      // A CR with no text after it on its line leaves the line.
      {"100%\r\r\n", "100%\r\n"},
      {"100%\r\n\r\n", "100%\r\n\r\n"},
      {"100%\r\n\rx\n", "100%\r\nx\n"},
      {"last\r", "last\r"},
      {"\r\r\r", "\r"},
      // A line beyond the bound goes out; a CR then replaces what came since.
      {longLine + "bc\rX\n", longLine + "X\n"},
  });
}

TEST(TerminalFiltersTest, OutputDoesNotDependOnHowInputIsCut) {
  const std::string alphabet = "\x1b[]()?;1mK\x07\\\r\nab \xc3\xa9";
  for (int which = 0; which < 2; ++which) {
    FilterChain chain;
    if (which == 0) {
      chain.Add<RemoveTerminalSequences>();
    } else {
      chain.Add<ApplyCarriageReturns>();
    }
    for (uint32_t seed = 1; seed <= 60; ++seed) {
      ASSERT_TRUE(cutIndependent(chain.head(), randomText(seed, seed * 11, alphabet))) << which;
    }
  }
}

// A command's standard output, or nothing when it cannot run.
std::string outputOf(const std::string& command, bool* ran) {
  std::string out;
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  *ran = pipe != nullptr;
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t got = 0;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  *ran = pclose(pipe) == 0;
  return out;
}

std::string removeSequences(const std::string& input, bool applyCr = false) {
  FilterChain chain;
  if (applyCr) chain.Add<ApplyCarriageReturns>();
  chain.Add<RemoveTerminalSequences>();
  return testing::RunWhole(chain.head(), input);
}

// The coloured output of ls, grep and git, made here: without its sequences
// it is the plain output of the same command.
TEST(TerminalFiltersTest, CapturedColouredOutputBecomesThePlainOutput) {
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "quorvel-terminal-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  for (const char* name : {"notes.txt", "run.sh", "archive.tar.gz"}) std::ofstream(dir / name) << "the match\nnone\n";
  fs::permissions(dir / "run.sh", fs::perms::owner_exec, fs::perm_options::add);
  fs::create_directory(dir / "sub");
  const std::string cd = "cd '" + dir.string() + "' && ";
  const std::string git =
      "env HOME=. GIT_CONFIG_NOSYSTEM=1 GIT_AUTHOR_NAME=a GIT_AUTHOR_EMAIL=a@b GIT_COMMITTER_NAME=a "
      "GIT_COMMITTER_EMAIL=a@b git -c init.defaultBranch=main -c color.ui=always ";
  const std::string makeRepo = cd + git + "init -q . && " + git + "add notes.txt && " + git +
                               "commit -qm one && " + git + "checkout -qb side && " + git +
                               "commit -q --allow-empty -m two && " + git + "checkout -q main && " + git +
                               "commit -q --allow-empty -m three && " + git + "merge -q --no-edit side";
  struct Capture {
    std::string name, coloured, plain;
  };
  const Capture captures[] = {
      {"ls", "ls --color=always -F -1", "ls --color=never -F -1"},
      {"grep", "grep --color=always -n match *.txt run.sh", "grep --color=never -n match *.txt run.sh"},
      {"git log", git + "log --color --graph --decorate --format='%h %d %s'",
       git + "log --no-color --graph --decorate --format='%h %d %s'"},
  };
  bool repo = false;
  outputOf(makeRepo, &repo);
  for (const Capture& c : captures) {
    if (c.name == "git log" && !repo) {
      std::cout << "[ INFO     ] no git repository could be made: git log not checked\n";
      continue;
    }
    bool ranColoured = false, ranPlain = false;
    const std::string coloured = outputOf(cd + c.coloured, &ranColoured);
    const std::string plain = outputOf(cd + c.plain, &ranPlain);
    if (!ranColoured || !ranPlain) {
      std::cout << "[ INFO     ] " << c.name << " could not run here\n";
      continue;
    }
    ASSERT_NE(coloured.find(kEsc), std::string::npos) << c.name << " gave no colour";
    EXPECT_EQ(removeSequences(coloured), plain) << c.name << ": " << printable(coloured);
  }
  fs::remove_all(dir);
}

TEST(TerminalFiltersTest, ProgressBarKeepsItsLastState) {
  // As a downloader draws it: the cursor hidden, the line cleared, a bar
  // redrawn after a CR, a title set, and the cursor shown again.
  std::string bar = kEsc + "]0;fetching\x07" + kEsc + "[?25l";
  for (int percent = 0; percent <= 100; percent += 25) {
    const int filled = percent / 10;
    bar += "\r" + kEsc + "[2K" + kEsc + "[32m[" + std::string(filled, '#') + std::string(10 - filled, ' ') +
           "]" + kEsc + "[0m " + std::to_string(percent) + "%";
  }
  bar += kEsc + "[?25h\r\ndone\r\n";
  EXPECT_EQ(removeSequences(bar, /*applyCr=*/true), "[##########] 100%\r\ndone\r\n");
  EXPECT_EQ(removeSequences(bar).substr(0, 16), "\r[          ] 0%");
}

}  // namespace
}  // namespace quorvel
