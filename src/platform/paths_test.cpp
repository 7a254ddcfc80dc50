/*
 * Checks the path helpers with tables of inputs and expected texts. The cases are pure text, so no
 * file or folder has to exist, and a failing row prints its input.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// The rows "/" and "/tmp/" show that a separator already there is not doubled, so a second call
// changes nothing.
TEST(PathsTest, AddTrailingBackslash) {
  struct Case {
    std::string in, out;
  } cases[] = {{"", "/"}, {"/", "/"}, {"/tmp", "/tmp/"}, {"/tmp/", "/tmp/"}, {"a", "a/"}};
  for (const Case& c : cases) {
    std::string path = c.in;
    addTrailingBackslash(path);
    EXPECT_EQ(path, c.out) << c.in;
  }
}

TEST(PathsTest, AbsolutePath) {
  struct Case {
    const char* path;
    const char* out;
  } cases[] = {
      {"*.txt", "/home/u/*.txt"},
      {"sub/a.txt", "/home/u/sub/a.txt"},
      {"./sub//a.txt", "/home/u/sub/a.txt"},
      {"../x/*.txt", "/home/x/*.txt"},
      {"/tmp/a.txt", "/tmp/a.txt"},
      {"/../..", "/"},
      {"sub/", "/home/u/sub/"},
      {"..", "/home/"},
      {"", "/home/u/"},
  };
  for (const Case& c : cases) EXPECT_EQ(AbsolutePath(c.path, "/home/u"), c.out) << c.path;
}

// In each row the directory followed by the name is the input again; "/a/b/" has an empty name
// because nothing follows its last separator.
TEST(PathsTest, DirectoryAndFileNamePart) {
  struct Case {
    const char* path;
    const char* directory;
    const char* name;
  } cases[] = {
      {"/a/b/c.txt", "/a/b/", "c.txt"},
      {"/a/b/", "/a/b/", ""},
      {"c.txt", "", "c.txt"},
      {"/quorvel", "/", "quorvel"},
      {"/opt/My Tools/quorvel", "/opt/My Tools/", "quorvel"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DirectoryPart(c.path), c.directory) << c.path;
    EXPECT_EQ(FileNamePart(c.path), c.name) << c.path;
  }
}

// "sub//./" needs several rounds: "sub//.", "sub//", "sub/", "sub". A lone "." and the name ".b"
// stay, as only a whole "/." component at the end is removed.
TEST(PathsTest, WithoutTrailingSeparators) {
  for (const auto& [path, stripped] : std::initializer_list<std::pair<const char*, const char*>>{{"sub/", "sub"},
                                                                                                 {"sub/.", "sub"},
                                                                                                 {"sub//./", "sub"},
                                                                                                 {"a/.b", "a/.b"},
                                                                                                 {".", "."},
                                                                                                 {"./", "."},
                                                                                                 {"/", "/"},
                                                                                                 {"/.", "/"},
                                                                                                 {"", ""}}) {
    EXPECT_EQ(WithoutTrailingSeparators(path), stripped) << path;
  }
}

}  // namespace
}  // namespace quorvel
