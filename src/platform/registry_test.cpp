/*
 * Checks opening, reading, writing and deleting keys against an in-memory store, including the
 * status codes and messages of failed reads. Most setups put values straight into the store's
 * hive, which leaves its update counter untouched, so the counter reflects only what the accessor
 * writes. Pending writes reach the store when the key is destroyed, which is why the write test
 * looks at the store both inside and after a block.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>

#include "platform/hive_testutil.h"

namespace quorvel {
namespace {

constexpr char kKey[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Tolvane Software\\Quorvel";

TEST(RegKeyReads, TypesAreCheckedAndStringsEndAtNul) {
  MemoryHiveStore store;
  store.hive.setValue(kKey, "sz", RegValue{kRegSz, std::string("ab\0cd", 5)});
  store.hive.setValue(kKey, "expand", RegValue::ExpandString("$HOME"));
  // Zero bytes, so there is no NUL to stop at; the text is simply empty.
  store.hive.setValue(kKey, "zero", RegValue{kRegSz, ""});
  store.hive.setValue(kKey, "num", RegValue::Dword(7));
  // One byte instead of four: the value exists, but reading it as a number fails.
  store.hive.setValue(kKey, "short", RegValue{kRegDword, "\x01"});
  Registry registry(store);
  Result<RegKey> key = registry.openKey(kKey);
  ASSERT_TRUE(key.ok());
  EXPECT_EQ(key.value().readString("sz").value(), "ab");
  EXPECT_EQ(key.value().readString("expand").value(), "$HOME");
  EXPECT_EQ(key.value().readString("zero").value(), "");
  EXPECT_FALSE(key.value().readString("num").ok());
  EXPECT_FALSE(key.value().readString("absent").ok());
  // A wrong type and a missing value give different codes, so a caller can tell them apart.
  EXPECT_EQ(key.value().readString("num").status().code(), Status::kWrongType);
  EXPECT_EQ(key.value().readString("num").status().message(), "value \"num\" is not a string");
  EXPECT_EQ(key.value().readDword("absent").status().code(), Status::kNotFound);
  EXPECT_EQ(key.value().readDword("absent").status().message(), "no value \"absent\"");
  // Stored as "num": value names match regardless of letter case.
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
    Result<RegKey> key = registry.openKey(kKey);
    ASSERT_TRUE(key.ok());
    EXPECT_EQ(store.updates, 1);  // the key was created
    key.value().writeString("s", "text");
    key.value().writeDword("n", 5);
    EXPECT_EQ(key.value().readDword("n").value(), 5u);  // reads see own writes
    EXPECT_EQ(store.hive.findValue(kKey, "n"), nullptr);
  }
  // Two updates for three changes: the key's creation, then both values together.
  EXPECT_EQ(store.updates, 2);
  EXPECT_EQ(*store.hive.findValue(kKey, "s"), RegValue::String("text"));
  EXPECT_EQ(*store.hive.findValue(kKey, "n"), RegValue::Dword(5));
}

TEST(RegistryOpen, FailsOnlyWhenAMissingKeyCannotBeCreated) {
  MemoryHiveStore store;
  store.failWrites = true;
  Registry registry(store);
  EXPECT_FALSE(registry.openKey(kKey).ok());
  // Added directly to the hive because update() is set to fail; an existing key opens without a
  // write.
  store.hive.createKey(kKey);
  EXPECT_TRUE(registry.openKey(kKey).ok());
  store.failReads = true;
  EXPECT_FALSE(registry.openKey(kKey).ok());
  EXPECT_FALSE(registry.openKey("bad\\\\path").ok());
}

TEST(RegistryDelete, RemovesTheKeyAndLeavesItsParent) {
  MemoryHiveStore store;
  store.hive.setValue("HKEY_LOCAL_MACHINE\\SOFTWARE\\Tolvane Software\\Quorvel\\Deep", "v", RegValue::Dword(1));
  Registry registry(store);
  EXPECT_TRUE(registry.deleteKey(kKey).ok());
  EXPECT_FALSE(store.hive.keyExists(kKey));
  EXPECT_TRUE(store.hive.keyExists("HKEY_LOCAL_MACHINE\\SOFTWARE\\Tolvane Software"));
  int updates = store.updates;
  // Deleting twice succeeds, and the unchanged counter shows that the second call stored nothing.
  EXPECT_TRUE(registry.deleteKey(kKey).ok());  // absent: nothing written
  EXPECT_EQ(store.updates, updates);
}

}  // namespace
}  // namespace quorvel
