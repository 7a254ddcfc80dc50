#include "job/binary_detection.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "job/processing_thread.h"

namespace quorvel {
namespace {

std::string times(std::string_view piece, size_t count) {
  std::string s;
  for (size_t i = 0; i < count; ++i) s += piece;
  return s;
}

TEST(Utf8PrefixTest, ValidFormsAndCutEnds) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain ASCII\r\n", true},
      {"caf\xc3\xa9 \xd0\x96 \xe4\xb8\xad \xf0\x9f\x98\x80", true},  // 2, 3 and 4 bytes
      {"\xed\x9f\xbf\xee\x80\x80\xf4\x8f\xbf\xbf", true},  // around the surrogates, U+10FFFF
      {"ab\xf0\x9f\x98", true},  // a character cut by the end
      {"ab\xe4", true},
      {"\x80", false},       // a lone continuation byte
      {"\xc3(", false},      // a lead byte without its continuation
      {"\xc0\xaf", false},   // overlong
      {"\xe0\x80\xaf", false},
      {"\xf0\x8f\xbf\xbf", false},
      {"\xed\xa0\x80", false},  // a surrogate
      {"\xf4\x90\x80\x80", false},  // past U+10FFFF
      {"\xf5\x80", false},
      {"\xff", false},
      {"\xe4\xb8(", false},  // cut inside, not at the end
  };
  for (const Case& c : cases) EXPECT_EQ(isUtf8Prefix(c.bytes), c.valid) << testing::PrintToString(c.bytes);
}

TEST(BinaryTest, NulBytesShareOfTextAndUtf8) {
  auto text = [](size_t textLike, size_t total, char other) {
    return std::string(textLike, 'a') + std::string(total - textLike, other);
  };
  const std::string cyrillic = times("\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 ", 900);
  struct Case {
    const char* what;
    std::string start;
    bool binary;
  };
  const Case cases[] = {
      {"empty", "", false},
      {"one NUL", std::string(1, '\0'), true},
      {"a fifth NUL", text(80, 100, '\0'), true},
      {"a NUL near the end of the first 8 KiB", std::string(8191, 'a') + '\0', true},
      {"a NUL past the first 8 KiB", std::string(8192, 'a') + '\0', false},
      {"too few text-like bytes, not UTF-8", text(79, 100, '\x81'), true},
      {"enough text-like bytes, not UTF-8", text(80, 100, '\x81'), false},
      {"byte 128 counts as text-like", std::string(100, '\x80'), false},
      {"only the first 100 bytes are counted", text(100, 100, 'a') + std::string(1000, '\x81'), false},
      {"Cyrillic UTF-8", cyrillic, false},
      {"with a UTF-8 byte order mark", "\xef\xbb\xbf" + cyrillic, false},
      {"a character cut at the 8 KiB edge", "x" + cyrillic, false},
      {"invalid UTF-8 inside the first 8 KiB", cyrillic.substr(0, 8000) + "\xff", true},
      {"invalid UTF-8 past the first 8 KiB", cyrillic.substr(0, 8192) + "\xff", false},
      {"UTF-16LE with a byte order mark", "\xff\xfe" + times(std::string("a\0", 2), 50), false},
      {"UTF-16BE with a byte order mark", "\xfe\xff" + times(std::string("\0a", 2), 50), false},
      {"UTF-16 without one", times(std::string("a\0", 2), 50), true},
      {"UTF-32LE, whose mark begins as UTF-16LE's", "\xff\xfe" + times(std::string("\0\0a\0", 4), 50), true},
  };
  for (const Case& c : cases) EXPECT_EQ(ProcessingThread::isBinaryFile(c.start), c.binary) << c.what;
}

TEST(BinaryTest, UnicodeTextsInSeveralScriptsAreText) {
  const char* const texts[] = {
      "\xd0\xa1\xd1\x8a\xd0\xb5\xd1\x88\xd1\x8c \xd0\xb5\xd1\x89\xd1\x91 \xd1\x8d\xd1\x82\xd0\xb8\xd1\x85 "
      "\xd0\xbc\xd1\x8f\xd0\xb3\xd0\xba\xd0\xb8\xd1\x85 \xd0\xb1\xd1\x83\xd0\xbb\xd0\xbe\xd0\xba\r\n",  // Cyrillic
      "\xce\x9e\xce\xb5\xcf\x83\xce\xba\xce\xb5\xcf\x80\xce\xac\xce\xb6\xcf\x89 \xcf\x84\xce\xb7\xce\xbd "
      "\xcf\x88\xcf\x85\xcf\x87\xce\xbf\xcf\x86\xce\xb8\xcf\x8c\xcf\x81\xce\xb1\n",  // Greek
      "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe6\x96\x87\xe7\xab\xa0\xe3\x80\x82"
      "\xe4\xb8\xad\xe6\x96\x87\xe6\x96\x87\xe6\x9c\xac\xe3\x80\x82\n",  // CJK
      "\xc3\x80 bient\xc3\xb4t, na\xc3\xafve fa\xc3\xa7""ade, \xc3\xa9t\xc3\xa9, Stra\xc3\x9f""e, "
      "\xc3\xa5\xc3\xa6\xc3\xb8 \xc3\xb1o\xc3\xb1o\n",  // accented Latin
  };
  for (const char* t : texts) {
    EXPECT_FALSE(ProcessingThread::isBinaryFile(times(t, 200))) << t;
    EXPECT_FALSE(ProcessingThread::isBinaryFile(t)) << t;
  }
}

// The first bytes of the system's own files of each kind, as the job reads
// them. Kinds missing from this system are left out.
TEST(BinaryTest, SystemFilesOfEveryBinaryKindAreBinary) {
  namespace fs = std::filesystem;
  const std::vector<std::pair<std::string, std::vector<std::string>>> kinds = {
      {"ELF program", {"/usr/bin/ls", "/usr/bin/env", "/bin/sh"}},
      {"ELF object", {"/usr/lib/x86_64-linux-gnu/crt1.o", "/usr/lib/x86_64-linux-gnu/crti.o",
                      "/usr/lib/aarch64-linux-gnu/crt1.o"}},
  };
  auto firstBytes = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::string s(ProcessingThread::kBinaryTestBytes, '\0');
    in.read(s.data(), static_cast<std::streamsize>(s.size()));
    s.resize(static_cast<size_t>(in.gcount()));
    return s;
  };
  // A few files found by name under a folder, for the kinds without a fixed path.
  auto findByExtension = [](const std::vector<std::string>& roots, const std::string& ext) {
    std::vector<std::string> found;
    for (const std::string& root : roots) {
      std::error_code ec;
      for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
           it != end && found.size() < 3; it.increment(ec)) {
        if (ec) break;
        if (it->is_regular_file(ec) && it->path().extension() == ext && it->file_size(ec) > 200) {
          found.push_back(it->path());
        }
      }
    }
    return found;
  };
  auto all = kinds;
  all.emplace_back("static library", findByExtension({"/usr/lib/x86_64-linux-gnu", "/usr/lib"}, ".a"));
  all.emplace_back("PNG", findByExtension({"/usr/share"}, ".png"));
  all.emplace_back("gzip", findByExtension({"/usr/share/doc"}, ".gz"));
  all.emplace_back("PDF", findByExtension({"/usr/share/doc", "/usr/share"}, ".pdf"));
  int checked = 0;
  std::string missing;
  for (const auto& [kind, paths] : all) {
    bool any = false;
    for (const std::string& p : paths) {
      std::error_code ec;
      if (!fs::is_regular_file(p, ec)) continue;
      any = true;
      ++checked;
      EXPECT_TRUE(ProcessingThread::isBinaryFile(firstBytes(p))) << kind << ": " << p;
    }
    if (!any) missing += " " + kind;
  }
  if (!missing.empty()) std::cout << "[ INFO     ] no file on this system of kind:" << missing << "\n";
  if (checked == 0) GTEST_SKIP() << "no binary file of a known kind on this system";
}

// Text of a set the user named may be all high bytes (Cyrillic in KOI8-R)
// or full of NUL bytes (UTF-16): only what cannot be that text is binary.
TEST(BinaryDetectionTest, ANamedSetTellsWhatTextIs) {
  const std::string koi8(100, '\xd0');  // "п" a hundred times
  const std::string utf16("a\0b\0", 4);
  struct Case {
    const char* set;
    BinaryTest test;
    bool koi8Binary, utf16Binary;
  } const cases[] = {
      {"", BinaryTest::Guess, true, true},
      {"auto", BinaryTest::Guess, true, true},
      {"UTF-8", BinaryTest::Guess, true, true},
      {"KOI8-R", BinaryTest::NulBytes, false, true},
      {"Shift_JIS", BinaryTest::NulBytes, false, true},
      {"UTF-16LE", BinaryTest::Utf16Le, false, false},  // D0D0 is a Hangul syllable
      {"UTF-32", BinaryTest::Utf32, true, true},        // big-endian without a mark: past U+10FFFF
  };
  for (const Case& c : cases) {
    EXPECT_EQ(binaryTestFor(c.set), c.test) << c.set;
    EXPECT_EQ(ProcessingThread::isBinaryFile(koi8, c.test), c.koi8Binary) << c.set;
    EXPECT_EQ(ProcessingThread::isBinaryFile(utf16, c.test), c.utf16Binary) << c.set;
  }
}

// Read in UTF-16 or UTF-32, a binary file still shows itself: a NUL unit or
// a unit that is no character.
TEST(BinaryDetectionTest, WideUnitsTellBinaryFiles) {
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  const std::string elf(
      "\x7f"
      "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0",
      16);
  const std::string cut("\x3d\xd8", 2);  // UTF-16LE: a lead surrogate cut by the end
  struct Case {
    std::string start;
    BinaryTest test;
    bool binary;
  } const cases[] = {
      {png, BinaryTest::Utf16Le, true},
      {elf, BinaryTest::Utf16Le, true},
      {png, BinaryTest::Utf32Le, true},
      {std::string("\xfe\xff\0a\0\r\0\n", 8), BinaryTest::Utf16, false},  // by its mark, big-endian
      {std::string("\xff\xfe"
                   "a\0",
                   4),
       BinaryTest::Utf16, false},
      {std::string("\x3d\xd8\x00\xde", 4), BinaryTest::Utf16Le, false},  // U+1F600
      {std::string("\x00\xde\x3d\xd8", 4), BinaryTest::Utf16Le, true},   // the trail first
      {"a" + std::string(1, '\0') + cut, BinaryTest::Utf16Le, false},
      {std::string("\0\x01\xf6\x00", 4), BinaryTest::Utf32Be, false},  // U+1F600
      {std::string("\0\0\xd8\x3d", 4), BinaryTest::Utf32Be, true},     // a surrogate
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProcessingThread::isBinaryFile(c.start, c.test), c.binary) << testing::PrintToString(c.start);
  }
}

}  // namespace
}  // namespace quorvel
