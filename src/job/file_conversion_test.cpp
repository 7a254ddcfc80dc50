#include "job/file_conversion.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "config/chain_assembly.h"
#include "filters/charset_conversion.h"
#include "filters/filter_testutil.h"
#include "filters/line_filters.h"
#include "filters/markup_filters.h"
#include "platform/file_search.h"
#include "platform/file_system_testutil.h"

namespace quorvel {
namespace {

using Kind = FileConversion::Kind;

FileConversionOptions options(FileAction action, std::string suffix = "", OutputStream* out = nullptr) {
  FileConversionOptions o;
  o.action = action;
  o.suffix = std::move(suffix);
  o.out = out;
  return o;
}

TEST(LineEndCounterTest, CountsAcrossPieces) {
  struct Case {
    std::vector<std::string> pieces;
    uint64_t crlf, lf, cr;
  } cases[] = {
      {{"a\r\nb\nc\rd"}, 1, 1, 1},
      {{"a\r", "\nb\r"}, 1, 0, 1},  // a CR LF cut between the two pieces
      {{"\r", "\r", "\n"}, 1, 0, 1},
      {{"\n\n", ""}, 0, 2, 0},
      {{}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    LineEndCounter counter;
    for (const std::string& piece : c.pieces) counter.add(piece);
    TextStats stats = counter.finish();
    EXPECT_EQ(stats.crlf, c.crlf);
    EXPECT_EQ(stats.lf, c.lf);
    EXPECT_EQ(stats.cr, c.cr);
  }
  // A UTF-16 text is counted in its units, also when a piece cuts one.
  const struct {
    const char* bom;
    std::vector<std::string> pieces;
    uint64_t crlf, lf, cr;
  } utf16[] = {
      {"UTF-16LE", {std::string("\xFF\xFE" "a\0\r\0\n\0b\0\n\0c\0\r", 15), std::string("\0", 1)}, 1, 1, 1},
      {"UTF-16BE", {std::string("\xFE\xFF\0a\0\r", 6), std::string("\0\n\0\r\0\r\0\n", 8)}, 2, 0, 1},
      {"UTF-16LE", {"\r\n\n\r"}, 0, 0, 0},  // U+0A0D and U+0D0A: no line ends
  };
  for (const auto& c : utf16) {
    LineEndCounter counter(c.bom);
    for (const std::string& piece : c.pieces) counter.add(piece);
    TextStats stats = counter.finish();
    EXPECT_EQ(stats.crlf, c.crlf) << c.bom;
    EXPECT_EQ(stats.lf, c.lf) << c.bom;
    EXPECT_EQ(stats.cr, c.cr) << c.bom;
  }
  EXPECT_EQ(byteOrderMark("\xEF\xBB\xBFx"), "UTF-8");
  EXPECT_EQ(byteOrderMark("\xFF\xFEx"), "UTF-16LE");
  EXPECT_EQ(byteOrderMark("\xFE\xFF"), "UTF-16BE");
  EXPECT_EQ(byteOrderMark(std::string_view("\xFF\xFE\0\0", 4)), "UTF-32LE");
  EXPECT_EQ(byteOrderMark(std::string_view("\0\0\xFE\xFF", 4)), "UTF-32BE");
  EXPECT_EQ(byteOrderMark("\xEF\xBB"), "");
}

class FileConversionTest : public ::testing::Test {
 protected:
  FileConversionTest() {
    ConversionSettings s;
    s.enableEOL = true;
    s.convertFrom = ConvertFrom::AutoDetect;
    s.convertTo = ConvertTo::Unix;
    chain_ = create_filters(s);
  }
  FileConversion convert(const std::string& name, const FileConversionOptions& o) {
    return convertOneFile(fs_, chain_.head(), dir_ / name, o);
  }

  testing::ScratchDir dir_;
  testing::FaultyFileSystem fs_;
  FilterChain chain_;
};

TEST_F(FileConversionTest, ActionsAndWhatTheyWrite) {
  struct Case {
    FileAction action;
    std::string content;
    Kind kind;
    bool changed;
    std::vector<std::string> tree;  // the folder afterwards
  } cases[] = {
      {FileAction::Replace, "a\r\n", Kind::Converted, true, {"f"}},
      {FileAction::Replace, "a\n", Kind::Unchanged, false, {"f"}},
      {FileAction::Backup, "a\r\n", Kind::Converted, true, {"f", "f.old"}},
      {FileAction::Backup, "a\n", Kind::Unchanged, false, {"f"}},
      {FileAction::Suffix, "a\n", Kind::Converted, false, {"f", "f.old"}},
      {FileAction::Report, "a\r\n", Kind::Unchanged, true, {"f"}},
      {FileAction::Report, "a\n", Kind::Unchanged, false, {"f"}},
  };
  for (const Case& c : cases) {
    for (const std::string& name : dir_.Tree()) ::unlink((dir_ / name).c_str());
    dir_.Write("f", c.content);
    FileConversion r = convert("f", options(c.action, ".old"));
    EXPECT_EQ(r.kind, c.kind) << c.content;
    EXPECT_EQ(r.changed, c.changed) << c.content;
    EXPECT_EQ(dir_.Tree(), c.tree);
    const bool replaced = c.changed && c.action != FileAction::Report;
    EXPECT_EQ(dir_.Read("f"), replaced ? "a\n" : c.content);
    if (c.tree.size() > 1) {
      EXPECT_EQ(dir_.Read("f.old"), c.action == FileAction::Suffix ? "a\n" : c.content);
    }
  }
}

TEST_F(FileConversionTest, StreamAndBinaryFiles) {
  const std::string binary(200, '\0');
  dir_.Write("bin", binary);
  dir_.Write("text", "x\r\n");
  MemoryOutput out;
  FileConversionOptions stream = options(FileAction::Stream, "", &out);
  EXPECT_EQ(convert("bin", stream).kind, Kind::SkippedBinary);
  EXPECT_EQ(convert("text", stream).kind, Kind::Converted);
  stream.convertBinary = true;
  EXPECT_EQ(convert("bin", stream).kind, Kind::Converted);
  EXPECT_EQ(out.data(), "x\n" + binary);
  EXPECT_EQ(dir_.Read("text"), "x\r\n");

  // A report still counts a binary file's line ends, and changes nothing.
  dir_.Write("bin", binary + "\r\n");
  FileConversion r = convert("bin", options(FileAction::Report));
  EXPECT_EQ(r.kind, Kind::SkippedBinary);
  EXPECT_TRUE(r.stats.binary);
  EXPECT_EQ(r.stats.crlf, 1u);
}

// A failure at any step leaves the original as it was and no file behind,
// whether the file is saved at once or later with others.
TEST_F(FileConversionTest, FailuresKeepTheOriginal) {
  struct Case {
    const char* what;
    testing::Faults faults;
  } cases[] = {
      {"rename", {.renameErrno = EACCES}},
      {"create", {.createErrno = ENOSPC}},
      {"write", {.writeErrno = EIO, .writeFailAt = 0}},
      {"read", {.readErrno = EIO, .readFailAt = 2}},
      {"not writable", {.checkWritableErrno = EACCES}},
  };
  for (const Case& c : cases) {
    for (bool later : {false, true}) {
      dir_.Write("f", "a\r\nb\r\n");
      fs_.faults = c.faults;
      FileConversionOptions o = options(later ? FileAction::Replace : FileAction::Backup, "~");
      o.deferSave = later;
      std::vector<FileConversion> results;
      results.push_back(convert("f", o));
      saveConverted(results);
      const FileConversion& r = results.front();
      EXPECT_EQ(r.kind, Kind::Failed) << c.what << later;
      EXPECT_FALSE(r.reason.empty()) << c.what << later;
      EXPECT_EQ(dir_.Read("f"), "a\r\nb\r\n") << c.what << later;
      EXPECT_EQ(dir_.Tree(), std::vector<std::string>{"f"}) << c.what << later;
    }
  }
}

// A full device is named as the reason, for a small result held in memory
// and for a large one written while it is converted.
TEST_F(FileConversionTest, AWriteThatFailsSaysWhy) {
  for (size_t lines : {size_t{10}, size_t{300000}}) {
    std::string text;
    for (size_t i = 0; i < lines; ++i) text += "a line\r\n";
    dir_.Write("f", text);
    fs_.faults = {.writeErrno = ENOSPC, .writeFailAt = 0};
    FileConversion r = convert("f", options(FileAction::Replace));
    EXPECT_EQ(r.kind, Kind::Failed) << lines;
    EXPECT_EQ(r.reason, "No space left on device") << lines;
    EXPECT_EQ(dir_.Read("f"), text) << lines;
  }
}

// A backup that cannot be made (its name is a folder) fails the file, and
// the reason names the backup, not only the file.
TEST_F(FileConversionTest, ABackupThatCannotBeMadeIsNamed) {
  dir_.Write("f", "a\r\n");
  ASSERT_EQ(::mkdir((dir_ / "f~").c_str(), 0755), 0);
  FileConversion r = convert("f", options(FileAction::Backup, "~"));
  EXPECT_EQ(r.kind, Kind::Failed);
  EXPECT_EQ(r.reason, "cannot keep the original as f~: Is a directory");
  EXPECT_EQ(dir_.Read("f"), "a\r\n");
  // So is a result beside the file that cannot be written, saved at once or
  // later with others.
  ASSERT_EQ(::mkdir((dir_ / "f.new").c_str(), 0755), 0);
  for (bool later : {false, true}) {
    FileConversionOptions o = options(FileAction::Suffix, ".new");
    o.deferSave = later;
    std::vector<FileConversion> results;
    results.push_back(convert("f", o));
    saveConverted(results);
    EXPECT_EQ(results.front().kind, Kind::Failed) << later;
    EXPECT_EQ(results.front().reason, "cannot write " + (dir_ / "f.new") + ": Is a directory") << later;
  }
}

// In place, a privileged run refuses a symlink that another user planted
// even where no walk saw it (it may come after the walk): what it points to
// is left as it was. The running user's own link is followed.
TEST_F(FileConversionTest, InPlaceAPrivilegedRunRefusesAPlantedSymlink) {
  dir_.Write("target", "a\r\n");
  ASSERT_EQ(::symlink((dir_ / "target").c_str(), (dir_ / "link").c_str()), 0);
  fs_.faults.user = UserIdentity{.uid = static_cast<uint32_t>(::geteuid()), .privileged = true};
  fs_.faults.linkOwners[dir_ / "link"] = 4242;
  FileConversion r = convert("link", options(FileAction::Replace));
  EXPECT_EQ(r.kind, Kind::Failed);
  EXPECT_EQ(r.reason, kUntrustedSymlink);
  EXPECT_EQ(dir_.Read("target"), "a\r\n");
  fs_.faults.linkOwners.clear();
  EXPECT_EQ(convert("link", options(FileAction::Replace)).kind, Kind::Converted);
  EXPECT_EQ(dir_.Read("target"), "a\n");
  struct stat st {};
  ASSERT_EQ(::lstat((dir_ / "link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// A folder of the tree swapped for a symlink after the walk found its file:
// the name leads to another file (of another user, say), which is left alone
// in every mode.
TEST_F(FileConversionTest, ANameThatLeadsElsewhereThanWhenFoundIsNotRead) {
  ASSERT_EQ(::mkdir((dir_ / "b").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((dir_ / "private").c_str(), 0700), 0);
  dir_.Write("b/passwd", "found\r\n");
  dir_.Write("private/passwd", "secret\r\n");
  FileInfo found;
  ASSERT_TRUE(fs_.Stat(dir_ / "b/passwd", &found).ok());
  ASSERT_EQ(::rename((dir_ / "b").c_str(), (dir_ / "b.old").c_str()), 0);
  ASSERT_EQ(::symlink((dir_ / "private").c_str(), (dir_ / "b").c_str()), 0);
  for (FileAction action : {FileAction::Replace, FileAction::Backup, FileAction::Suffix, FileAction::Report}) {
    FileConversionOptions o = options(action, ".old");
    o.expected = found.id;
    FileConversion r = convert("b/passwd", o);
    EXPECT_EQ(r.kind, Kind::Failed);
    EXPECT_EQ(r.reason, kNotTheFileFound);
  }
  EXPECT_EQ(dir_.Read("private/passwd"), "secret\r\n");
  EXPECT_EQ(dir_.Tree(), (std::vector<std::string>{"b", "b.old/", "b.old/passwd", "private/", "private/passwd"}));
  // Where the walk found it, the file is converted.
  FileConversionOptions o = options(FileAction::Replace);
  o.expected = found.id;
  EXPECT_EQ(convert("b.old/passwd", o).kind, Kind::Converted);
  EXPECT_EQ(dir_.Read("b.old/passwd"), "found\n");
}

// Saved later, files of one folder (kept open from file to file) land
// together, each as it would alone; an unchanged one is not saved at all.
TEST_F(FileConversionTest, SavedTogetherLater) {
  SaveFolderCache folders(fs_);
  FileConversionOptions o = options(FileAction::Replace);
  o.deferSave = true;
  o.folders = &folders;
  std::vector<FileConversion> results;
  for (const char* name : {"a", "b", "c"}) {
    dir_.Write(name, std::string(name) == "b" ? "b\n" : std::string(name) + "\r\n");
    results.push_back(convert(name, o));
  }
  EXPECT_EQ(dir_.Read("a"), "a\r\n");  // nothing lands before the save
  EXPECT_EQ(results[1].save, nullptr);
  saveConverted(results);
  EXPECT_EQ(results[0].kind, Kind::Converted);
  EXPECT_EQ(results[1].kind, Kind::Unchanged);
  EXPECT_EQ(results[2].kind, Kind::Converted);
  EXPECT_EQ(dir_.Read("a"), "a\n");
  EXPECT_EQ(dir_.Read("b"), "b\n");
  EXPECT_EQ(dir_.Read("c"), "c\n");
  EXPECT_EQ(dir_.Tree(), (std::vector<std::string>{"a", "b", "c"}));

  // A device too full for the run's new files at once still takes them one
  // by one: a save that found no room is made again alone.
  dir_.Write("a", "a\r\n");
  dir_.Write("c", "c\r\n");
  fs_.faults.createErrno = ENOSPC;
  fs_.faults.onlyCall = 1;
  results.clear();
  for (const char* name : {"a", "c"}) results.push_back(convert(name, o));
  saveConverted(results);
  EXPECT_EQ(results[0].kind, Kind::Converted);
  EXPECT_EQ(results[1].kind, Kind::Converted) << results[1].reason;
  EXPECT_EQ(dir_.Read("c"), "c\n");
  fs_.faults = {};

  // A run that ends before its saves leaves the originals and nothing else.
  dir_.Write("a", "a\r\n");
  { FileConversion dropped = convert("a", o); }
  EXPECT_EQ(dir_.Read("a"), "a\r\n");
  EXPECT_EQ(dir_.Tree(), (std::vector<std::string>{"a", "b", "c"}));
}

// A filter that refuses the text names the reason, and the file stays.
TEST_F(FileConversionTest, InvalidTextFailsWithTheFiltersReason) {
  FilterChain chain;
  chain.Add<CharsetConversion>(CharsetConversionOptions{"UTF-8", "ISO-8859-1"});
  dir_.Write("f", "ok\nbad \xff\n");
  FileConversion r = convertOneFile(fs_, chain.head(), dir_ / "f", options(FileAction::Replace, ""));
  EXPECT_EQ(r.kind, Kind::Failed);
  EXPECT_EQ(r.reason, "invalid UTF-8 at byte 7");
  EXPECT_EQ(dir_.Read("f"), "ok\nbad \xff\n");
  EXPECT_EQ(dir_.Tree(), std::vector<std::string>{"f"});

  // A stream names the same reason, not a write error.
  std::unique_ptr<ReadableFile> in;
  ASSERT_TRUE(fs_.OpenForReading(dir_ / "f", &in).ok());
  MemoryOutput out;
  EXPECT_EQ(convertStream(*in, chain.head(), out).message(), "invalid UTF-8 at byte 7");
}

TEST_F(FileConversionTest, KeptResultForADiff) {
  dir_.Write("f", "a\r\n");
  dir_.MakeDir("keep");
  FileConversionOptions report = options(FileAction::Report);
  report.keepResultIn = dir_ / "keep/";
  FileConversion r = convert("f", report);
  EXPECT_TRUE(r.changed);
  // Open, and already without a name: nothing is left if the run is killed.
  ASSERT_TRUE(r.result.valid());
  char text[8] = {};
  EXPECT_EQ(::pread(r.result.get(), text, sizeof text, 0), 2);
  EXPECT_STREQ(text, "a\n");
  EXPECT_EQ(dir_.Tree(), (std::vector<std::string>{"f", "keep/"}));
  EXPECT_EQ(dir_.Read("f"), "a\r\n");
}

TEST_F(FileConversionTest, StreamFailsOnAWriteError) {
  class Refusing : public OutputStream {
   public:
    size_t Write(const char*, size_t) override { return 0; }
  } refusing;
  dir_.Write("f", "text\r\n");
  std::unique_ptr<ReadableFile> in;
  ASSERT_TRUE(fs_.OpenForReading(dir_ / "f", &in).ok());
  EXPECT_FALSE(convertStream(*in, chain_.head(), refusing).ok());
  std::atomic<bool> stop{true};
  ASSERT_TRUE(fs_.OpenForReading(dir_ / "f", &in).ok());
  MemoryOutput out;
  EXPECT_FALSE(convertStream(*in, chain_.head(), out, &stop).ok());
  ASSERT_TRUE(fs_.OpenForReading(dir_ / "f", &in).ok());
  EXPECT_TRUE(convertStream(*in, chain_.head(), out).ok());
  EXPECT_EQ(out.data(), "text\n");
}

// A long stream through several stages runs across threads and answers as on
// one: the same text, the filter's reason for text it refuses late, and a
// write error when the output stops taking it.
TEST_F(FileConversionTest, ALongStreamAnswersAsOnOneThread) {
  class FullAfter : public OutputStream {
   public:
    size_t Write(const char*, size_t size) override {
      const size_t n = std::min(size, limit - std::min(limit, taken));
      taken += n;
      return n;
    }
    size_t limit = 1u << 20;
    size_t taken = 0;
  };
  FilterChain chain;
  chain.Add<CharsetConversion>(CharsetConversionOptions{"UTF-8", "ISO-8859-1"});
  chain.Add<TRemoveBlanksFromEOL>();
  chain.Add<TRemoveHTML>();
  chain.Add<TTabsToSpaces>(4);
  std::string text;
  while (text.size() < (4u << 20)) text += "caf\xc3\xa9 <b>au</b>\tlait  \n";
  // What the chain answers on this thread, in one call.
  auto onOneThread = [&](const std::string& input, OutputStream* out) {
    chain.head()->Reset();
    AttachedSink sink(chain.head(), out);
    if (chain.head()->Process(input) && chain.head()->Flush()) return std::string();
    const std::string why = chainFailure(chain.head());
    return why.empty() ? std::string("write error") : why;
  };
  for (const auto& [input, full] : {std::pair{text, false}, std::pair{text + "\xff" + text, false}, std::pair{text, true}}) {
    MemoryOutput plainOut, out;
    FullAfter plainFull, outFull;
    const std::string expected = onOneThread(input, full ? static_cast<OutputStream*>(&plainFull) : &plainOut);
    dir_.Write("f", input);
    std::unique_ptr<ReadableFile> in;
    ASSERT_TRUE(fs_.OpenForReading(dir_ / "f", &in).ok());
    const Status s = convertStream(*in, chain.head(), full ? static_cast<OutputStream&>(outFull) : out);
    EXPECT_EQ(s.ok() ? std::string() : s.message(), expected);
    EXPECT_TRUE(out.data() == plainOut.data());
  }
}

}  // namespace
}  // namespace quorvel
