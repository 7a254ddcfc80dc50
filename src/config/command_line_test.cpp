/*
 * Runs argument lists through processCommandLine against a FakeCommandLineTarget and compares what
 * the fake recorded: settings, file list, jobs, status lines and counters. A table covers options
 * that only change settings; later tests cover plain entries, list files, text cutting, job starts
 * and longer command lines that combine them. The fake's state carries over from one argument to
 * the next, so order within a list matters, and job checks rest on the copy taken at each "-G".
 * The last test calls isUninstallArgument and upperCaseLetters directly, without a target.
 */
#include "config/command_line.h"

#include <functional>

#include <gtest/gtest.h>

#include "config/command_line_testutil.h"

namespace quorvel {
namespace {

using Args = std::vector<std::string>;
using S = ConversionSettings;
using From = ConvertFrom;
using To = ConvertTo;

// One table row: the arguments to process, and a function that makes the expected changes to
// default settings. An empty body states that the arguments leave the settings at their defaults.
struct SettingsCase {
  Args args;
  std::function<void(S&)> expect;  // applied to the start settings
};

// Each case starts from the window's start values and states every change;
// the whole settings record is compared, so nothing else may change.
TEST(CommandLine, OptionsChangeExactlyTheirSetting) {
  // Longer than the 255-byte limit, so the rows using it show the value cut; the option's own two
  // characters do not count towards the limit.
  const std::string long300(300, 'x');
  // A lone "-I" or "-T" turns its option off because both start on, while "-k" turns its own on.
  // An unknown letter, as in "-CX", gives position 0 and so selects NoChange, but a missing one,
  // as in "-C", returns early and keeps Upper. For lengths, at most ten digits are read:
  // 4294967297 is capped at the largest 32-bit value and then limited to 99999 instead of wrapping
  // to 1, and "00000000007" reads as 0, which is raised to 1.
  const SettingsCase cases[] = {
      {{"-Anew"}, [](S& s) { s.replaceString = "new"; }},
      {{"-A"}, [](S& s) { s.replaceString = ""; }},
      {{"-Bogus"}, [](S& s) { s.skipBinary = SkipBinary::Skip; }},
      {{"-CU"}, [](S& s) { s.caseConvert = CaseConvert::Upper; }},
      {{"-cl"}, [](S& s) { s.caseConvert = CaseConvert::Lower; }},
      {{"-CTx"}, [](S& s) { s.caseConvert = CaseConvert::Title; }},
      {{"-Cs"}, [](S& s) { s.caseConvert = CaseConvert::Sentence; }},
      {{"-CI"}, [](S& s) { s.caseConvert = CaseConvert::Toggle; }},
      {{"-CU", "-CX"}, [](S& s) { s.caseConvert = CaseConvert::NoChange; }},
      {{"-CU", "-C"}, [](S& s) { s.caseConvert = CaseConvert::Upper; }},
      {{"-CU", "-CL"}, [](S& s) { s.caseConvert = CaseConvert::Lower; }},
      {{"-Dxyz"}, [](S& s) { s.drawing = true; }},
      {{"-HA"}, [](S& s) { s.representation = Representation::AsciiToEbcdic; }},
      {{"-he"}, [](S& s) { s.representation = Representation::EbcdicToAscii; }},
      {{"-HA", "-HZ"}, [](S& s) { s.representation = Representation::NoChange; }},
      {{"-H"}, [](S&) {}},
      {{"-I"}, [](S& s) { s.recursion = false; }},
      {{"-I-", "-I+"}, [](S& s) { s.recursion = true; }},
      {{"-I+", "-I"}, [](S& s) { s.recursion = false; }},
      {{"-Ix"}, [](S& s) { s.recursion = false; }},
      {{"-K+"}, [](S& s) { s.caseMatch = true; }},
      {{"-k"}, [](S& s) { s.caseMatch = true; }},
      {{"-PA"}, [](S& s) { s.OEM = OemConvert::AnsiToOem; }},
      {{"-po"}, [](S& s) { s.OEM = OemConvert::OemToAnsi; }},
      {{"-PA", "-P?"}, [](S& s) { s.OEM = OemConvert::NoChange; }},
      {{"-P"}, [](S&) {}},
      {{"-Q> "}, [](S& s) { s.linePrefix = "> "; }},
      {{"-qQuote"}, [](S& s) { s.linePrefix = "Quote"; }},
      {{"-RA"}, [](S& s) { s.removeANSI = true; }},
      {{"-RAB"}, [](S& s) { s.removeANSI = true; }},
      {{"-rb"}, [](S& s) { s.removeBinary = true; }},
      {{"-RE"}, [](S& s) { s.removeEOLblanks = true; }},
      {{"-RF"}, [](S& s) { s.backspaces = Backspaces::Fix; }},
      {{"-RH"}, [](S& s) { s.removeHTML = true; }},
      {{"-RK"}, [](S& s) { s.backspaces = Backspaces::Remove; }},
      {{"-RL"}, [](S& s) { s.removeBlankLines = true; }},
      {{"-RO"}, [](S& s) { s.removeBad = true; }},
      {{"-RS"}, [](S& s) { s.removeSOLblanks = true; }},
      {{"-RT"}, [](S& s) { s.removeTerminal = true; }},
      {{"-rc"}, [](S& s) { s.applyCR = true; }},
      {{"-RZ"}, [](S&) {}},
      {{"-R"}, [](S&) {}},
      {{"-sFoo"}, [](S& s) { s.searchString = "Foo"; s.searchEnable = true; }},
      {{"-S"}, [](S&) {}},
      {{"-S" + long300}, [](S& s) { s.searchString = std::string(255, 'x'); s.searchEnable = true; }},
      {{"-A" + long300}, [](S& s) { s.replaceString = std::string(255, 'x'); }},
      {{"-T"}, [](S& s) { s.testMode = false; }},
      {{"-T", "-t"}, [](S&) {}},
      {{"-T-"}, [](S& s) { s.testMode = false; }},
      {{"-T-", "-T+"}, [](S& s) { s.testMode = true; }},
      // Character sets: a name as typed, the target back to the source's set
      // unless named; an unknown set changes nothing.
      {{"-Xwindows-1252"}, [](S& s) { s.fromCharset = "windows-1252"; }},
      {{"-XCP437:UTF-8"}, [](S& s) { s.fromCharset = "CP437"; s.toCharset = "UTF-8"; }},
      {{"-XAuto"}, [](S& s) { s.fromCharset = "auto"; }},
      {{"-XCP850:UTF-8", "-XCP437"}, [](S& s) { s.fromCharset = "CP437"; }},
      {{"-XCP850", "-X:UTF-16LE"}, [](S& s) { s.fromCharset = "CP850"; s.toCharset = "UTF-16LE"; }},
      {{"-XCP850:UTF-8", "-X-"}, [](S&) {}},
      {{"-Xno-such-set"}, [](S&) {}},
      {{"-XUTF-8:no-such-set"}, [](S&) {}},
      {{"-XCP850", "-X:auto"}, [](S& s) { s.fromCharset = "CP850"; }},
      {{"-XBR"}, [](S& s) { s.bom = "remove"; }},
      {{"-xba"}, [](S& s) { s.bom = "add"; }},
      {{"-XBA", "-XBK"}, [](S&) {}},
      {{"-XBZ"}, [](S&) {}},
      // Line ends: input letter, digits only after F, output letter.
      {{"-LFDU"}, [](S& s) { s.enableEOL = true; s.convertFrom = From::DOS; s.convertTo = To::Unix; }},
      {{"-lfmn"}, [](S& s) { s.enableEOL = true; s.convertFrom = From::Macintosh; s.convertTo = To::None; }},
      {{"-LFA"}, [](S& s) { s.enableEOL = true; s.convertFrom = From::AutoDetect; }},
      {{"-LFF72D"}, [](S& s) { s.enableEOL = true; s.convertFrom = From::FixedLength; s.fixedLength = 72; s.convertTo = To::DOS; }},
      {{"-LFF123456D"}, [](S& s) { s.enableEOL = true; s.convertFrom = From::FixedLength; s.fixedLength = 99999; s.convertTo = To::DOS; }},
      {{"-LFF99999999999999U"}, [](S& s) { s.enableEOL = true; s.convertFrom = From::FixedLength; s.fixedLength = 99999; s.convertTo = To::Unix; }},
      {{"-LFF4294967297"}, [](S& s) { s.enableEOL = true; s.convertFrom = From::FixedLength; s.fixedLength = 99999; }},
      {{"-LFF0U"}, [](S& s) { s.enableEOL = true; s.convertFrom = From::FixedLength; s.fixedLength = 1; s.convertTo = To::Unix; }},
      {{"-LFF00000000007"}, [](S& s) { s.enableEOL = true; s.convertFrom = From::FixedLength; s.fixedLength = 1; }},
      {{"-LFFD"}, [](S& s) { s.enableEOL = true; s.convertFrom = From::FixedLength; s.convertTo = To::DOS; }},  // length kept
      {{"-LFXU"}, [](S& s) { s.enableEOL = true; s.convertFrom = From::NoChoice; s.convertTo = To::Unix; }},
      {{"-LFDX"}, [](S& s) { s.enableEOL = true; s.convertFrom = From::DOS; s.convertTo = To::NoChoice; }},
      {{"-LFU5D"}, [](S& s) { s.enableEOL = true; s.convertFrom = From::Unix; s.convertTo = To::NoChoice; }},  // digits only after F
      {{"-LFDUjunk"}, [](S& s) { s.enableEOL = true; s.convertFrom = From::DOS; s.convertTo = To::Unix; }},
      {{"-LF"}, [](S&) {}},
  };
  for (const SettingsCase& c : cases) {
    // A new target for each row keeps settings from leaking into the next row. Within a row they
    // carry over, which pairs such as "-T", "-t" depend on.
    FakeCommandLineTarget target;
    processCommandLine(c.args, target);
    S expected;
    c.expect(expected);
    std::string shown;
    // Arguments are shortened to 20 characters so that the 300-character values do not flood a
    // failure message.
    for (const std::string& a : c.args) shown += a.substr(0, 20) + " ";
    EXPECT_EQ(target.current, expected) << shown;
    // Rows hold options alone, so an entry here would mean that an argument matched no option and
    // fell through to testThenAdd.
    EXPECT_TRUE(target.fileList.empty()) << shown;
    EXPECT_TRUE(target.jobs.empty()) << shown;
  }
}

TEST(CommandLine, SettingsChangedFollowsEveryOptionThatChangedSomething) {
  FakeCommandLineTarget target;
  // Only "-CU" and "-T" count. "-C" and "-LF" return early for want of a letter, "-RZ" names no
  // removal, "a.txt" goes to the file list, and "-E" sets the exit flag without touching the
  // settings.
  processCommandLine({"-CU", "-C", "-RZ", "-T", "-LF", "a.txt", "-E"}, target);
  EXPECT_EQ(target.changes, 2);
}

TEST(CommandLine, UnmatchedArgumentsAreEntriesAsTyped) {
  FakeCommandLineTarget target;
  // Near misses of real options: "-GO" and "-Ex" fail the exact match, "-F" lacks its "=", and
  // "-L" lacks the F. The empty argument and the repeated "*.txt" must survive too, since entries
  // are neither filtered nor merged.
  const Args args = {"*.txt", "*.txt", "Rel/Name.TXT", "-X", "-GO", "-F", "-Ex", "-L", "-", "", "/tmp/a.txt",
                     "-uninstall"};
  processCommandLine(args, target);
  EXPECT_EQ(target.fileList, args);
  EXPECT_EQ(target.current, S());
  EXPECT_FALSE(target.exitWhenDone);
}

TEST(CommandLine, TextValuesKeepTheirCaseAndListFilesAreRead) {
  FakeCommandLineTarget target;
  target.listFiles["/lists/Daily.lst"] = {"a.txt", "", "B.TXT"};
  // "-F=" with nothing after it still matches and passes an empty name on, so the target reports
  // the failure to open. The missing file in the middle does not stop the arguments after it.
  processCommandLine({"-f=/lists/Daily.lst", "-F=/missing", "-F="}, target);
  EXPECT_EQ(target.fileList, (Args{"a.txt", "", "B.TXT"}));
  EXPECT_EQ(target.status, (Args{"Processing /lists/Daily.lst", "Processing /missing", "Couldn't open /missing",
                                 "Processing ", "Couldn't open "}));
  FakeCommandLineTarget cut;
  // The name is cut before processFile receives it, so the fake's first status line shows the 255
  // bytes that arrived.
  processCommandLine({"-F=" + std::string(300, 'n')}, cut);
  EXPECT_EQ(cut.status.front(), "Processing " + std::string(255, 'n'));
}

TEST(CommandLine, TextCutAt255BytesNeverSplitsAUtf8Character) {
  // Characters of two, three and four bytes, placed so that the cut falls before, inside or after
  // them.
  const std::string e = "\xc3\xa9", euro = "\xe2\x82\xac", smile = "\xf0\x9f\x98\x80";
  auto x = [](size_t n) { return std::string(n, 'x'); };
  struct Case {
    std::string typed;
    std::string kept;
  };
  // With 253 x's and the euro sign, byte 255 is a continuation byte, so the cut steps back to the
  // lead byte at 253; 253 + 3 is 256, beyond 255, and the whole character goes. In the last two
  // rows no lead byte is found behind the cut, so it stays at 255.
  const Case cases[] = {
      {x(254) + e + "tail", x(254)},              // 2 bytes across the cut
      {x(253) + e + "tail", x(253) + e},          // ends right at the cut
      {x(253) + euro + "tail", x(253)},           // 3 bytes, 2 of them beyond it
      {x(254) + euro + "tail", x(254)},           // 3 bytes, 1 of them before it
      {x(252) + smile + "tail", x(252)},          // 4 bytes
      {x(251) + smile + "tail", x(251) + smile},
      {x(254) + "\xe9\xe9", x(254) + "\xe9"},     // Latin-1 is cut at 255
      {x(255) + "\xa0", x(255)},                  // a stray continuation byte
  };
  for (const Case& c : cases) {
    FakeCommandLineTarget target;
    // Both options take their value through the same helper, so they must keep the same bytes.
    processCommandLine({"-S" + c.typed, "-Q" + c.typed}, target);
    EXPECT_EQ(target.current.searchString, c.kept) << c.typed;
    EXPECT_EQ(target.current.linePrefix, c.kept) << c.typed;
  }
}

TEST(CommandLine, EachJobTakesTheListAndOptionsAsTheyStand) {
  FakeCommandLineTarget target;
  processCommandLine({"a.txt", "-G", "b.txt", "-G", "-G"}, target);
  // A fatal assertion, because the lines below index into jobs.
  ASSERT_EQ(target.jobs.size(), 3u);
  EXPECT_EQ(target.jobs[0].files, Args{"a.txt"});
  EXPECT_EQ(target.jobs[1].files, Args{"b.txt"});
  EXPECT_TRUE(target.jobs[2].files.empty());  // a job over no files
  EXPECT_TRUE(target.fileList.empty());
  // The list is emptied after each "-G", even the third, which found it empty already. That is why
  // the second job holds only "b.txt".
  EXPECT_EQ(target.clears, 3);
  EXPECT_TRUE(target.status.empty());
}

TEST(CommandLine, AJobWithoutFiltersIsRefusedInTheStatusLineAndTheListEmptied) {
  FakeCommandLineTarget target;
  target.haveFilters = false;
  // The refused "-g" must not end processing: the list is still cleared and the "-E" after it
  // still takes effect.
  processCommandLine({"a.txt", "-g", "-E"}, target);
  EXPECT_TRUE(target.jobs.empty());
  EXPECT_TRUE(target.fileList.empty());
  EXPECT_EQ(target.status, Args{"Error - no filters specified"});
  EXPECT_TRUE(target.exitWhenDone);
}

// The four worked examples, from the settings of a first run.
S firstRun() {
  // No option used below touches removeBad or spacesPerTab, so comparing whole records also shows
  // that these two pass through unchanged.
  S s;
  s.enableEOL = true;
  s.convertFrom = ConvertFrom::Unix;
  s.removeBad = true;
  s.spacesPerTab = 1;
  return s;
}

TEST(CommandLineExamples, LineEndsBlankLinesTestModeOffAndExit) {
  FakeCommandLineTarget target;
  target.current = firstRun();
  // The options stand before "-G" because a job copies the settings at that moment. The path with
  // a space and a wildcard is one argument and stays one entry, unexpanded.
  processCommandLine({"-LFDU", "-RL", "-T-", "/home/ann/My Files/*.txt", "-G", "-E"}, target);
  S expected = firstRun();
  expected.convertFrom = ConvertFrom::DOS;
  expected.convertTo = ConvertTo::Unix;
  expected.removeBlankLines = true;
  expected.testMode = false;
  ASSERT_EQ(target.jobs.size(), 1u);
  EXPECT_EQ(target.jobs[0].files, Args{"/home/ann/My Files/*.txt"});
  EXPECT_EQ(target.jobs[0].settings, expected);
  // Equal to the job's copy because only "-E" follows "-G", and it changes no setting.
  EXPECT_EQ(target.current, expected);
  EXPECT_TRUE(target.fileList.empty());
  EXPECT_TRUE(target.exitWhenDone);
}

TEST(CommandLineExamples, ListFileThenUppercase) {
  FakeCommandLineTarget target;
  target.current = firstRun();
  target.listFiles["/lists/daily.lst"] = {"/a/one.txt", "/b/*.log"};
  // "-CU" comes after the list file but still applies to its entries, since settings belong to the
  // job and not to single entries.
  processCommandLine({"-F=/lists/daily.lst", "-CU", "-G"}, target);
  ASSERT_EQ(target.jobs.size(), 1u);
  EXPECT_EQ(target.jobs[0].files, (Args{"/a/one.txt", "/b/*.log"}));
  EXPECT_EQ(target.jobs[0].settings.caseConvert, CaseConvert::Upper);
  EXPECT_TRUE(target.fileList.empty());
  EXPECT_FALSE(target.exitWhenDone);
}

TEST(CommandLineExamples, TwoJobsWithDifferentCase) {
  FakeCommandLineTarget target;
  target.current = firstRun();
  processCommandLine({"*.txt", "-G", "-CL", "*.doc", "-G", "-E"}, target);
  ASSERT_EQ(target.jobs.size(), 2u);
  EXPECT_EQ(target.jobs[0].files, Args{"*.txt"});
  // The later "-CL" must not reach back into the first job, which holds its own copy of the
  // settings. Clearing the list after "-G" leaves the settings alone, so the second job builds on
  // the same record.
  EXPECT_EQ(target.jobs[0].settings, firstRun());
  EXPECT_EQ(target.jobs[1].files, Args{"*.doc"});
  EXPECT_EQ(target.jobs[1].settings.caseConvert, CaseConvert::Lower);
  EXPECT_TRUE(target.exitWhenDone);
}

TEST(CommandLineExamples, PrefixSearchAndReplaceWithoutAJob) {
  FakeCommandLineTarget target;
  target.current = firstRun();
  processCommandLine({"-Q> ", "-Sold", "-Anew", "*.msg"}, target);
  EXPECT_EQ(target.current.linePrefix, "> ");
  EXPECT_EQ(target.current.searchString, "old");
  EXPECT_EQ(target.current.replaceString, "new");
  // Without a "-G" nothing clears the list, so the entry and the changed settings stay in the
  // target.
  EXPECT_EQ(target.fileList, Args{"*.msg"});
  EXPECT_TRUE(target.jobs.empty());
  EXPECT_FALSE(target.exitWhenDone);
}

// The whole argument is compared after upper-casing, so a longer word, a different prefix or no
// prefix fails.
TEST(CommandLine, UninstallArgumentIsRecognisedOnlyWhole) {
  EXPECT_TRUE(isUninstallArgument("-uninstall"));
  EXPECT_TRUE(isUninstallArgument("-UnInstall"));
  EXPECT_FALSE(isUninstallArgument("-uninstallx"));
  EXPECT_FALSE(isUninstallArgument("/uninstall"));
  EXPECT_FALSE(isUninstallArgument("uninstall"));
  // The byte E4 lies outside a to z and must stay as it is, whatever the locale. The hex escape
  // ends before the "z", which is no hex digit.
  EXPECT_EQ(upperCaseLetters("a\xe4z-1"), "A\xe4Z-1");
}

}  // namespace
}  // namespace quorvel
