/*
 * Checks parseGnuOptions from arguments to plan, without touching any file. Most of the work is
 * done by tables: a row gives the arguments and either what the plan must hold or the exact error
 * text. Command lines that should succeed go through parsed, which reports an unexpected usage
 * error, while the error table calls parseGnuOptions directly. The first test fixes the starting
 * state that the others build on: with no option given, nothing is converted.
 */
#include "config/gnu_options.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Three rows of the error table expect this text, one for each option that auto refuses.
constexpr char kAutoTakesNoTarget[] =
    "--from-charset=auto writes each file back as it was found; it takes no --to-charset, --bom or --substitute";

// EXPECT_TRUE records a failure but does not stop the test, so after a usage error the partly
// filled plan is still returned and the checks that follow may fail as well. The first failure
// shows the cause.
ConversionPlan parsed(const std::vector<std::string>& args) {
  GnuParse p = parseGnuOptions(args);
  EXPECT_TRUE(p.ok()) << p.error;
  return p.plan;
}

TEST(GnuOptionsTest, NothingAskedConvertsNothing) {
  ConversionPlan plan = parsed({"a.txt"});
  // A lone file name must not switch anything on, although ConversionSettings itself starts with a
  // target of DOS line ends.
  EXPECT_FALSE(plan.convertsAnything());
  EXPECT_FALSE(plan.settings.enableEOL);
  EXPECT_FALSE(plan.recursive);
  EXPECT_FALSE(plan.convertBinary);
  EXPECT_FALSE(plan.keepDate);
  EXPECT_EQ(plan.jobs, 0);  // one per core
  EXPECT_TRUE(plan.skipVcs);
  EXPECT_EQ(plan.output, OutputMode::InPlace);
  EXPECT_EQ(plan.report, ReportMode::None);
  EXPECT_EQ(plan.operands, std::vector<std::string>{"a.txt"});
  // The window's own defaults never leak in.
  EXPECT_FALSE(create_filters(plan.settings, plan.replacements).head());
}

// Each conversion option sets what the window's control would, and nothing
// else asks for a conversion.
TEST(GnuOptionsTest, ConversionOptions) {
  using Check = bool (*)(const ConversionPlan&);
  // One command line with a test of the plan it gives. The checks are plain function pointers, so
  // the lambdas in the table cannot capture anything and must judge by the plan alone.
  struct Case {
    std::vector<std::string> args;
    Check check;
  } cases[] = {
      {{"--to=unix"}, [](const ConversionPlan& p) { return p.settings.enableEOL && p.settings.convertTo == ConvertTo::Unix && p.settings.convertFrom == ConvertFrom::AutoDetect; }},
      {{"--to", "dos", "--from", "mac"}, [](const ConversionPlan& p) { return p.settings.convertTo == ConvertTo::DOS && p.settings.convertFrom == ConvertFrom::Macintosh && !p.settings.removeBad; }},
      {{"--to=none", "--from=fixed:72"}, [](const ConversionPlan& p) { return p.settings.convertTo == ConvertTo::None && p.settings.convertFrom == ConvertFrom::FixedLength && p.settings.fixedLength == 72; }},
      {{"--to=mac", "--from=unix", "--remove-stray-eol"}, [](const ConversionPlan& p) { return p.settings.convertTo == ConvertTo::Macintosh && p.settings.removeBad; }},
      {{"--case=title"}, [](const ConversionPlan& p) { return p.settings.caseConvert == CaseConvert::Title; }},
      {{"--case=toggle"}, [](const ConversionPlan& p) { return p.settings.caseConvert == CaseConvert::Toggle; }},
      {{"--to-ebcdic"}, [](const ConversionPlan& p) { return p.settings.representation == Representation::AsciiToEbcdic; }},
      {{"--ebcdic=from"}, [](const ConversionPlan& p) { return p.settings.representation == Representation::EbcdicToAscii; }},
      {{"--codepage=oem-to-ansi"}, [](const ConversionPlan& p) { return p.settings.OEM == OemConvert::OemToAnsi; }},
      {{"--drawing"}, [](const ConversionPlan& p) { return p.settings.drawing; }},
      {{"--tabs"}, [](const ConversionPlan& p) { return p.settings.tabsToSpaces && p.settings.spacesPerTab == 8; }},
      {{"--tabs=4"}, [](const ConversionPlan& p) { return p.settings.tabsToSpaces && p.settings.spacesPerTab == 4; }},
      {{"--strip-color", "--strip-binary"}, [](const ConversionPlan& p) { return p.settings.removeANSI && p.settings.removeBinary; }},
      {{"--strip-terminal"}, [](const ConversionPlan& p) { return p.settings.removeTerminal && !p.settings.applyCR; }},
      {{"--apply-cr"}, [](const ConversionPlan& p) { return p.settings.applyCR && !p.settings.removeTerminal; }},
      {{"--strip-trailing", "--strip-leading"}, [](const ConversionPlan& p) { return p.settings.removeEOLblanks && p.settings.removeSOLblanks; }},
      {{"--strip-blank-lines", "--strip-tags"}, [](const ConversionPlan& p) { return p.settings.removeBlankLines && p.settings.removeHTML; }},
      {{"--backspaces=apply"}, [](const ConversionPlan& p) { return p.settings.backspaces == Backspaces::Fix; }},
      {{"--backspaces", "remove"}, [](const ConversionPlan& p) { return p.settings.backspaces == Backspaces::Remove; }},
      {{"--prefix=> "}, [](const ConversionPlan& p) { return p.settings.linePrefix == "> "; }},
      {{"--replace=a=b=c", "-s", "x=y", "-R", "", "-sq", "-Rz", "--ignore-case"},
       [](const ConversionPlan& p) {
         // Covers the ways to write a pair. "a=b=c" splits at its first '=', "x=y" can be searched
         // for only through -s, an empty -R deletes, and "-sq" and "-Rz" carry their values
         // attached. The comparison also fixes the order, which is the order of the command line.
         return p.replacements == std::vector<SearchPair>{{"a", "b=c"}, {"x=y", ""}, {"q", "z"}} && !p.settings.caseMatch;
       }},
      {{"--replace=a=", "--match-case"}, [](const ConversionPlan& p) { return p.replacements.size() == 1 && p.settings.caseMatch; }},
      {{"--from-charset=windows-1252", "--to-charset", "UTF-16LE"},
       [](const ConversionPlan& p) {
         // Naming the two sets must leave the byte order mark and substitution policies at their
         // defaults.
         return p.charset && p.charset->from == "windows-1252" && p.charset->to == "UTF-16LE" &&
                p.charset->bom == BomPolicy::Keep && p.charset->substitution == CharsetSubstitution::None;
       }},
      {{"--bom=add", "--substitute"},
       [](const ConversionPlan& p) {
         // No set is named here, so both sides must be UTF-8, and a bare --substitute must choose
         // the replacement character.
         return p.charset && p.charset->from == "UTF-8" && p.charset->to == "UTF-8" && p.charset->bom == BomPolicy::Add &&
                p.charset->substitution == CharsetSubstitution::ReplacementCharacter;
       }},
      {{"--from-charset=auto"}, [](const ConversionPlan& p) { return p.charset && p.charset->from == "auto"; }},
      {{"--bom=remove", "--substitute=question"},
       [](const ConversionPlan& p) {
         // Reads through charset without testing it first, which relies on --bom having created
         // it.
         return p.charset->bom == BomPolicy::Remove && p.charset->substitution == CharsetSubstitution::QuestionMark;
       }},
  };
  for (const Case& c : cases) {
    ConversionPlan plan = parsed(c.args);
    EXPECT_TRUE(c.check(plan)) << c.args.front();
    // Each row must count as a conversion by itself. A new conversion option that is forgotten in
    // convertsAnything fails here once it has a row.
    EXPECT_TRUE(plan.convertsAnything()) << c.args.front();
    // Shows that separate values, such as the "dos" in "--to dos", were taken by their option and
    // not left over as files.
    EXPECT_TRUE(plan.operands.empty());
  }
}

TEST(GnuOptionsTest, RunOptionsAndBundles) {
  // Mixes several things on purpose: four bundled letters, a list file given both with '=' and as
  // the next argument, and an option after the operands.
  ConversionPlan p = parsed({"-rqO0", "--files-from=list", "--files-from", "-", "--binary=convert", "--keep-date",
                             "--no-skip-vcs", "x", "-", "--to=unix"});
  EXPECT_TRUE(p.recursive);
  EXPECT_EQ(p.verbosity, Verbosity::Quiet);
  EXPECT_EQ(p.output, OutputMode::Stdout);
  EXPECT_TRUE(p.nulSeparated);
  // The "-" right after --files-from is its value. The later one stands alone and so appears among
  // the operands below.
  EXPECT_EQ(p.filesFrom, (std::vector<std::string>{"list", "-"}));
  EXPECT_TRUE(p.convertBinary);
  EXPECT_TRUE(p.keepDate);
  EXPECT_FALSE(p.skipVcs);
  EXPECT_EQ(p.operands, (std::vector<std::string>{"x", "-"}));

  // One way to choose the output or the report, with the three plan fields it affects, so a row
  // also shows that the other fields keep their starting values.
  struct Case {
    std::vector<std::string> args;
    OutputMode output;
    std::string suffix;
    ReportMode report;
  } cases[] = {
      {{"-b"}, OutputMode::Backup, "~", ReportMode::None},
      {{"--backup=.orig"}, OutputMode::Backup, ".orig", ReportMode::None},
      {{"--suffix=.qRv"}, OutputMode::Suffix, ".qRv", ReportMode::None},
      {{"--suffix", ".new"}, OutputMode::Suffix, ".new", ReportMode::None},
      {{"-vi"}, OutputMode::InPlace, "", ReportMode::Info},
      {{"--check"}, OutputMode::InPlace, "", ReportMode::Check},
      {{"--diff", "--diff"}, OutputMode::InPlace, "", ReportMode::Diff},
  };
  // The rows include "-b", which must fall back to "~", and a doubled --diff, which is no conflict
  // because both ask for the same report.
  for (const Case& c : cases) {
    ConversionPlan plan = parsed(c.args);
    EXPECT_EQ(plan.output, c.output) << c.args.front();
    EXPECT_EQ(plan.suffix, c.suffix) << c.args.front();
    EXPECT_EQ(plan.report, c.report) << c.args.front();
  }
  // The "-vi" row above checks the report; this checks that the first letter of the bundle took
  // effect as well.
  EXPECT_EQ(parsed({"-vi"}).verbosity, Verbosity::Verbose);
  EXPECT_EQ(parsed({"-j", "3"}).jobs, 3);
  // The value is attached inside a bundle: r is applied first, then j takes the "1" that is left.
  EXPECT_EQ(parsed({"-rj1"}).jobs, 1);
  // The largest number accepted. The other end of the range is covered by "-j0" among the usage
  // errors.
  EXPECT_EQ(parsed({"--jobs=1024"}).jobs, 1024);
  EXPECT_TRUE(parsed({"-h"}).help);
  EXPECT_TRUE(parsed({"--version"}).version);
}

TEST(GnuOptionsTest, DoubleDashEndsOptions) {
  // What follows "--" includes a name with a leading '-', a valid option and a lone "-", and none
  // of them may be interpreted.
  ConversionPlan p = parsed({"--to=unix", "--", "-t.txt", "--case=upper", "-"});
  EXPECT_EQ(p.operands, (std::vector<std::string>{"-t.txt", "--case=upper", "-"}));
  // "--case=upper" came after the "--", so it must be a file name and leave the case setting
  // alone.
  EXPECT_EQ(p.settings.caseConvert, CaseConvert::NoChange);
}

// Compares whole messages, so a change of wording in the parser has to be made here too. The rows
// cover errors found while reading an option, such as an unknown name, as well as those found at
// the end, such as --from without --to.
TEST(GnuOptionsTest, UsageErrors) {
  // Arguments and the one error they must give. "-s a -s b" names 'a', the search left open. With
  // "--substitute" before "--from-charset=auto" the conflict is still found, because it is checked
  // after the last argument.
  struct Case {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--frmo=dos"}, "unknown option '--frmo'"},
      {{"-rx"}, "unknown option '-x'"},
      {{"-b.bak"}, "unknown option '-.' in '-b.bak' (a value for '-b' is given as --backup=VALUE)"},
      {{"--to=linux"}, "invalid value 'linux' for '--to' (unix, dos, mac or none)"},
      {{"--to"}, "option '--to' needs a value"},
      {{"-s"}, "option '-s' needs a value"},
      {{"--drawing=yes"}, "option '--drawing' takes no value"},
      {{"--from=dos"}, "--from needs --to"},
      {{"--to=unix", "--from=fixed:0"},
       "invalid value 'fixed:0' for '--from' (auto, unix, dos, mac or fixed:N with N from 1 to 99999)"},
      {{"--to=unix", "--from=fixed:100000"},
       "invalid value 'fixed:100000' for '--from' (auto, unix, dos, mac or fixed:N with N from 1 to 99999)"},
      {{"--to=unix", "--remove-stray-eol"}, "--remove-stray-eol needs --from=unix, dos or mac"},
      {{"--from-charset=auto", "--to-charset=windows-1252"}, kAutoTakesNoTarget},
      {{"--substitute", "--from-charset=auto"}, kAutoTakesNoTarget},
      {{"--from-charset=auto", "--bom=remove"}, kAutoTakesNoTarget},
      {{"--tabs=0"}, "invalid value '0' for '--tabs' (a width from 1 to 255)"},
      {{"--tabs=4x"}, "invalid value '4x' for '--tabs' (a width from 1 to 255)"},
      {{"--case=Upper"}, "invalid value 'Upper' for '--case' (upper, lower, title, sentence or toggle)"},
      {{"--replace=abc"}, "invalid value 'abc' for '--replace' (OLD=NEW with a non-empty OLD)"},
      {{"--replace==x"}, "invalid value '=x' for '--replace' (OLD=NEW with a non-empty OLD)"},
      {{"-s", "a"}, "-s 'a' has no -R"},
      {{"-s", "a", "-s", "b"}, "-s 'a' has no -R"},
      {{"-R", "b"}, "'-R' follows no -s"},
      {{"--binary=maybe"}, "invalid value 'maybe' for '--binary' (skip or convert)"},
      {{"-O", "--suffix=.x"}, "'--suffix' cannot be combined with an earlier --stdout, --suffix or --backup"},
      {{"--info", "--check"}, "only one of --info, --check and --diff"},
      {{"--check", "-b"}, "--info, --check and --diff change nothing; they take no --stdout, --suffix or --backup"},
      {{"--suffix="}, "invalid value '' for '--suffix' (a non-empty suffix without '/')"},
      {{"--suffix=/../x"}, "invalid value '/../x' for '--suffix' (a non-empty suffix without '/')"},
      {{"--backup=.d/x"}, "invalid value '.d/x' for '--backup' (a non-empty suffix without '/')"},
      {{"-j0"}, "invalid value '0' for '-j' (a number of files from 1 to 1024)"},
      {{"--jobs=many"}, "invalid value 'many' for '--jobs' (a number of files from 1 to 1024)"},
      {{"--to-charset=klingon"},
       "invalid value 'klingon' for '--to-charset' (a character set such as UTF-8, UTF-16LE, windows-1252 or CP437)"},
      {{"--bom=yes"}, "invalid value 'yes' for '--bom' (keep, remove or add)"},
      {{"--substitute=x"}, "invalid value 'x' for '--substitute' (fffd or question)"},
  };
  for (const Case& c : cases) {
    GnuParse p = parseGnuOptions(c.args);
    // A command line that is wrongly accepted gives an empty error, so it fails this comparison
    // too without a separate check of ok().
    EXPECT_EQ(p.error, c.error) << c.args.front();
  }
}

}  // namespace
}  // namespace quorvel
