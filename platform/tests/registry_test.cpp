/*
 * Tests HostRegistry against a real store file. The fixture gives each test a fresh temporary
 * folder through XDG_CONFIG_HOME, so no test sees another's values. Most checks go through the
 * registry's own calls, while the malformed-store test writes the file directly and compares its
 * bytes afterwards.
 */
#include "platform/host/registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so this must be a writable array.
        char templ[] = "/tmp/vorlano-registry-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        folder = templ;
        setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
        store = folder + "/config/vorlano/registry";
    }
    void TearDown() override {
        unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(folder);
    }
    // Binary mode keeps each byte as stored; a file that cannot be opened gives an empty string.
    std::string Read() const {
        std::ifstream in(store, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string folder, store;
};

TEST_F(RegistryTest, ValuesAreSetReadAndDeleted) {
    // A failed read must leave the caller's string alone.
    std::string value = "unchanged";
    EXPECT_FALSE(HostRegistry::GetValue("Missing", &value));
    EXPECT_EQ(value, "unchanged");
    // Newline, backslash and equals sign all matter to the line format, so they must survive a
    // round trip.
    const std::string odd = "two\nlines with \\ and = signs";
    ASSERT_TRUE(HostRegistry::SetValue("CrashReport/RecipientAddress", "a@example.org"));
    ASSERT_TRUE(HostRegistry::SetValue("Odd", odd));
    ASSERT_TRUE(HostRegistry::SetValue("Empty", ""));
    EXPECT_EQ(HostRegistry::SettingsFolder(), folder + "/config/vorlano");
    ASSERT_TRUE(HostRegistry::GetValue("CrashReport/RecipientAddress", &value));
    EXPECT_EQ(value, "a@example.org");
    ASSERT_TRUE(HostRegistry::GetValue("Odd", &value));
    EXPECT_EQ(value, odd);
    // An empty value is still found, unlike a missing key.
    ASSERT_TRUE(HostRegistry::GetValue("Empty", &value));
    EXPECT_EQ(value, "");
    ASSERT_TRUE(HostRegistry::SetValue("Odd", "replaced"));
    ASSERT_TRUE(HostRegistry::GetValue("Odd", &value));
    EXPECT_EQ(value, "replaced");
    ASSERT_TRUE(HostRegistry::DeleteValue("Odd"));
    EXPECT_FALSE(HostRegistry::GetValue("Odd", &value));
    // Deleting a key that is already gone counts as success.
    EXPECT_TRUE(HostRegistry::DeleteValue("Odd"));
    // Only the store itself is left: no temporary files of the atomic writes.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder + "/config/vorlano")) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1);
}

TEST_F(RegistryTest, KeysThatCannotBeStoredAreRefused) {
    // An equals sign or newline in a key would break its "key=value" line; the last key is one
    // byte over the limit.
    for (const std::string& key :
         {std::string(), std::string("a=b"), std::string("a\nb"), std::string("#a"),
          std::string(HostRegistry::kMaxKeyBytes + 1, 'k')}) {
        EXPECT_FALSE(HostRegistry::SetValue(key, "v")) << key;
        EXPECT_FALSE(HostRegistry::GetValue(key, nullptr)) << key;
    }
    EXPECT_FALSE(HostRegistry::SetValue("Big", std::string(HostRegistry::kMaxValueBytes + 1, 'v')));
}

// A store that cannot be read is never overwritten by a change: the user's data stays.
TEST_F(RegistryTest, AMalformedStoreIsNeitherReadNorReplaced) {
    ASSERT_TRUE(HostRegistry::SetValue("Kept", "1"));
    // In the first and last case the "Kept" line is itself valid, yet reading it must fail: one
    // fault rejects the whole store. The last text exceeds the size limit by the 7 bytes of
    // "Kept=1\n".
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"line without equals", "Kept=1\ngarbage\n"},
        {"bad escape", "Kept=\\x\n"},
        {"too large", "Kept=1\n" + std::string(HostRegistry::kMaxStoreBytes, '#')},
    };
    for (const auto& c : cases) {
        // The temporary stream closes at the end of this statement, so the text is in the file
        // before the registry reads it.
        std::ofstream(store, std::ios::binary | std::ios::trunc) << c.text;
        EXPECT_FALSE(HostRegistry::GetValue("Kept", nullptr)) << c.name;
        EXPECT_FALSE(HostRegistry::SetValue("New", "2")) << c.name;
        EXPECT_EQ(Read(), c.text) << c.name;
    }
}

TEST_F(RegistryTest, WithoutAConfigurationFolderNothingIsStored) {
    unsetenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    // Copied because unsetenv may invalidate the pointer from getenv; afterwards that pointer is
    // only tested for null.
    const std::string oldHome = home ? home : "";
    unsetenv("HOME");
    EXPECT_EQ(HostRegistry::SettingsFolder(), "");
    EXPECT_FALSE(HostRegistry::SetValue("Key", "v"));
    EXPECT_FALSE(HostRegistry::GetValue("Key", nullptr));
    if (home) setenv("HOME", oldHome.c_str(), 1);
}

} // namespace
