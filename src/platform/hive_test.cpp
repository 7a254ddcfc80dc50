/*
 * Exercises the hive tree in memory, without a file. Keys are created, changed and deleted through
 * backslash-separated paths, then looked up again in another case or after their neighbours have
 * gone. The last test covers typed values and the path check on its own.
 */
#include "platform/hive.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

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
  // Empty parts are refused, and so are a leading minus, which marks a deletion in REGEDIT4 text,
  // and a line break, which would split the key's line.
  for (const char* path : {"", "R\\", "\\R", "R\\\\A", "-R", "R\nX"}) {
    EXPECT_FALSE(hive.createKey(path).ok()) << path;
  }
  EXPECT_FALSE(hive.setValue("R", "bad\nname", RegValue::Dword(1)).ok());
  std::string deep = "R";
  // The root counts as one part and the loop adds 511, so 512 parts are accepted and the 513th is
  // refused.
  for (int i = 1; i < 512; ++i) deep += "\\k";
  EXPECT_TRUE(hive.createKey(deep).ok());
  EXPECT_FALSE(hive.createKey(deep + "\\k").ok());
}

TEST(HiveTree, DeletingKeepsTheOrderAndTheLookupOfWhatFollows) {
  Hive hive;
  for (const char* name : {"a", "b", "c", "d"}) {
    hive.setValue("R", name, RegValue::String(name));
    hive.createKey(std::string("R\\") + name);
  }
  // Once b is gone, c and d move up one place; a lookup by remembered positions would then find
  // the wrong entry.
  EXPECT_TRUE(hive.deleteValue("R", "B"));
  EXPECT_TRUE(hive.deleteKey("r\\b"));
  hive.setValue("R", "C", RegValue::Dword(3));  // replaced in place, first spelling kept
  const RegNode* node = hive.findKey("R");
  ASSERT_NE(node, nullptr);
  std::vector<std::string> values, keys;
  for (const auto& [name, value] : node->values) values.push_back(name);
  for (const RegNode& child : node->subkeys) keys.push_back(child.name);
  EXPECT_EQ(values, (std::vector<std::string>{"a", "c", "d"}));
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "c", "d"}));
  EXPECT_EQ(*hive.findValue("R", "c"), RegValue::Dword(3));
  EXPECT_EQ(*hive.findValue("R", "D"), RegValue::String("d"));
  EXPECT_EQ(hive.findValue("R", "b"), nullptr);
  EXPECT_TRUE(hive.keyExists("R\\D"));
  EXPECT_FALSE(hive.keyExists("R\\b"));
  hive.setValue("R\\d", "x", RegValue::Dword(1));
  EXPECT_EQ(*hive.findValue("R\\D", "X"), RegValue::Dword(1));
}

TEST(HiveTree, DwordIsReadOnlyFromFourBytesOfItsType) {
  EXPECT_EQ(RegValue::Dword(0xDEADBEEF).dword(), 0xDEADBEEFu);
  EXPECT_EQ((RegValue{kRegDword, "\x01\x02"}).dword(), std::nullopt);
  // Four valid bytes are not enough: the type must be a dword too.
  EXPECT_EQ((RegValue{kRegBinary, RegValue::Dword(7).data}).dword(), std::nullopt);
  EXPECT_EQ(checkKeyPath("R\\\\A").code(), Status::kInvalid);
  EXPECT_EQ(checkKeyPath("R\\\\A").message(), "invalid registry key \"R\\\\A\"");
}

}  // namespace
}  // namespace quorvel
