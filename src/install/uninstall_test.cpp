/*
 * Runs the uninstall functions against a registry store whose keys and values can be read back
 * directly, so the effects are checked as well as the return values. The registry tests build a
 * store and a Registry of their own; the dialog flow is driven through lambdas that count calls
 * and record texts. No state passes from one test to the next.
 */
#include "install/uninstall.h"

#include <gtest/gtest.h>

#include "config/settings_store.h"
#include "platform/hive_testutil.h"

namespace quorvel {
namespace {

TEST(Uninstall, EntryNamesTheQuotedExecutable) {
  MemoryHiveStore store;
  Registry registry(store);
  ASSERT_TRUE(createUninstallRegistryEntry(registry, "/opt/My Tools/quorvel"));
  EXPECT_EQ(*store.hive.findValue(kUninstallKey, "DisplayName"), RegValue::String("Quorvel"));
  EXPECT_EQ(*store.hive.findValue(kUninstallKey, "UninstallString"),
            RegValue::String("\"/opt/My Tools/quorvel\" -uninstall"));
  // Written anew at every start: the last executable wins.
  ASSERT_TRUE(createUninstallRegistryEntry(registry, "/usr/bin/quorvel"));
  EXPECT_EQ(*store.hive.findValue(kUninstallKey, "UninstallString"), RegValue::String("\"/usr/bin/quorvel\" -uninstall"));
}

TEST(Uninstall, QuotingKeepsShellCharactersLiteral) {
  EXPECT_EQ(quotedPath("/a b/q"), "\"/a b/q\"");
  // Unescaped, the expected text is "/x/\$(rm)/\`id\`/\"q\"\\" with its outer quotes; the
  // parentheses need no backslash once the $ before them has one.
  EXPECT_EQ(quotedPath("/x/$(rm)/`id`/\"q\"\\"), "\"/x/\\$(rm)/\\`id\\`/\\\"q\\\"\\\\\"");
}

TEST(Uninstall, EntryIsNotWrittenWhenTheKeyCannotBeCreated) {
  MemoryHiveStore store;
  // Set before the entry is written, so creating the key is what fails; the hive must then be
  // empty, without even a bare key.
  store.failWrites = true;
  Registry registry(store);
  EXPECT_FALSE(createUninstallRegistryEntry(registry, "/q"));
  EXPECT_TRUE(store.hive.empty());
}

TEST(Uninstall, RemovalDeletesBothKeysAndLeavesTheParent) {
  MemoryHiveStore store;
  Registry registry(store);
  createUninstallRegistryEntry(registry, "/q");
  ConversionSettings settings;
  saveRegistry(registry, settings);
  // A key below the settings makes the removal prove that it deletes a whole tree, not only a key
  // without children.
  store.hive.createKey(std::string(kSettingsKey) + "\\Below");
  removeRegistryData(registry);
  EXPECT_FALSE(store.hive.keyExists(kUninstallKey));
  EXPECT_FALSE(store.hive.keyExists(kSettingsKey));
  EXPECT_TRUE(store.hive.keyExists("HKEY_LOCAL_MACHINE\\SOFTWARE\\Tolvane Software"));
  EXPECT_TRUE(store.hive.keyExists("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"));
  removeRegistryData(registry);  // nothing left to delete: no harm
}

TEST(Uninstall, OnlyYesRemovesAndShowsTheClosingMessage) {
  // Both answers run through the same checks: a No must leave the count at 0 and the message
  // empty.
  for (bool yes : {false, true}) {
    int removals = 0;
    std::string asked, shown;
    bool removed = confirmUninstall(
        "Quorvel", [&] { ++removals; },
        [&](const std::string& q) {
          asked = q;
          return yes;
        },
        [&](const std::string& m) { shown = m; }, "/opt/q/");
    EXPECT_EQ(asked, "Are you sure you wish to Uninstall Quorvel ?");
    EXPECT_EQ(removed, yes);
    EXPECT_EQ(removals, yes ? 1 : 0);
    EXPECT_EQ(shown.empty(), !yes);
  }
  EXPECT_EQ(uninstallCompleteText("Quorvel", "/opt/q/"),
            "Quorvel Uninstall Complete!\r\n\r\n"
            "Please exit Quorvel and then remove the Quorvel files from the installation directory, /opt/q/\r\n\r\n"
            "Thanks for trying Quorvel\r\n\r\n" +
                std::string(kAuthorName) + "\r\nTolvane Software");
}

}  // namespace
}  // namespace quorvel
