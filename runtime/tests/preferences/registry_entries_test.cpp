// The file-type entries of 'wReg' resources: how each flag opens or makes its key, the program's
// path in value texts, keys closed by depth, and a key made only when new leaving an existing
// one and its subtree alone; then the program's own entries for documents and templates.
#include "core/streams/file_stream.h"
#include "core/tests/child_process.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/test_domain_list.h"
#include "host/registry/registry.h"
#include "runtime/application/application.h"
#include "runtime/preferences/registry_entries.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

namespace {

using HostRegistry::TRoot;

// Each test has its own preferences folder (XDG_CONFIG_HOME) and store files in it.
class RegistryEntriesTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        ASSERT_FALSE(temp.path.empty());
        const char* old = std::getenv("XDG_CONFIG_HOME");
        if (old) savedConfig = old;
        hadConfig = old != nullptr;
        setenv("XDG_CONFIG_HOME", (temp.path + "/config").c_str(), 1);
        HostRegistry::SetStoreFiles({});
    }
    void TearDown() override {
        HostRegistry::SetStoreFiles({});
        if (hadConfig)
            setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        KernelTest::TearDown();
    }
    // The text of a value below the classes root; "(none)" when it is missing.
    static std::string Value(const std::string& key, const std::string& name = "") {
        HostRegistry::TValue value;
        const std::string path = std::string(kRegClassesRoot) + (key.empty() ? "" : "\\" + key);
        if (HostRegistry::QueryValue(TRoot::kLocalMachine, path, name, &value) != 0)
            return "(none)";
        return value.data;
    }
    static bool KeyExists(const std::string& key) {
        return HostRegistry::OpenKey(TRoot::kLocalMachine,
                                     std::string(kRegClassesRoot) + "\\" + key) == 0;
    }
    TestChild::TTempFolder temp;
    std::string savedConfig;
    bool hadConfig = false;
};

TEST_F(RegistryEntriesTest, FlagsOpenOrMakeKeysThatCloseByDepth) {
    const std::map<int16_t, std::string> strings = {{1, "A"},    {2, "B"}, {3, "C"},    {4, "val"},
                                                    {5, "^0 x"}, {6, "D"}, {7, "name"}, {8, "E"}};
    auto text = [&strings](int16_t n) {
        const auto it = strings.find(n);
        return it == strings.end() ? std::string() : it->second;
    };
    const std::vector<TRegistryEntry> entries = {
        {0, kRegCreateOrOpen, 1, 0, 4},                   // A = val
        {1, kRegCreateOrOpen | kRegProgramPath, 2, 7, 5}, // A\B name = "<program> x"
        {2, kRegOpenExisting, 3, 0, 4},                   // A\B\C is not there: missing
        {3, kRegCreateOrOpen, 6, 0, 4},                   // nothing below a missing key
        {1, kRegCreateOrOpen, 8, 0, 4},                   // back at depth 1: A\E = val
        {0, kRegOpenExisting, 1, 7, 4},                   // A exists: A name = val
        {0, kRegCreateOrOpen, 6, 0, 5},                   // without 0x100 the text stays
        {0, kRegCreateNewOnly, 1, 0, 5},                  // A exists: left alone
        {1, kRegCreateOrOpen, 2, 0, 4},                   // so nothing below it
        {0, kRegCreateOrOpen, 0, 0, 4},                   // no key name: no key, no value
        {1, kRegCreateOrOpen, 3, 0, 4},                   // nor anything below it
    };
    WriteRegistryEntries(entries, text, "/opt/vorlano/program/vorlano");
    EXPECT_EQ(Value("A"), "val");
    EXPECT_EQ(Value("A\\B", "name"), "/opt/vorlano/program/vorlano x");
    EXPECT_FALSE(KeyExists("A\\B\\C"));
    EXPECT_FALSE(KeyExists("A\\B\\C\\D"));
    EXPECT_EQ(Value("A\\E"), "val");
    EXPECT_EQ(Value("A", "name"), "val");
    EXPECT_EQ(Value("D"), "^0 x");
    EXPECT_EQ(Value("A\\B"), "(none)");
    EXPECT_EQ(Value(""), "(none)");
    EXPECT_FALSE(KeyExists("C"));
}

TEST_F(RegistryEntriesTest, TheProgramRegistersItsDocumentAndTemplateTypes) {
    TEnglishProgramResources resources;
    // A template class that is there already keeps its own commands.
    const std::string custom =
        std::string(kRegClassesRoot) + "\\Vorlano.Template.6\\shell\\open\\command";
    ASSERT_EQ(
        HostRegistry::SetValue(TRoot::kLocalMachine, custom, "", HostRegistry::TextValue("custom")),
        0u);
    auto* application = new CApplication;
    application->RegisterFileExtensions(kRegistryEntriesDocuments);
    const std::string program = application->AppFile().PathString();
    application->Release();
    EXPECT_EQ(Value(".vld"), "Vorlano.Document.6");
    EXPECT_EQ(Value(".vld", "Content Type"), "application/x-vorlano-document");
    EXPECT_EQ(Value(".vlt"), "Vorlano.Template.6");
    EXPECT_EQ(Value("Vorlano.Document.6"), "Vorlano Document");
    EXPECT_EQ(Value("Vorlano.Document.6\\shell\\open\\command"), "\"" + program + "\" \"%1\"");
    EXPECT_EQ(Value("Vorlano.Document.6\\shell\\print\\command"), "\"" + program + "\" /P \"%1\"");
    EXPECT_EQ(Value("Vorlano.Template.6\\shell\\open\\command"), "custom");
    EXPECT_FALSE(KeyExists("Vorlano.Template.6\\shell\\print"));
    EXPECT_EQ(Value("Vorlano.Template.6"), "(none)");
}

TEST_F(RegistryEntriesTest, AMissingResourceWritesNothing) {
    TEnglishProgramResources resources;
    auto* application = new CApplication;
    application->RegisterFileExtensions(31999);
    application->Release();
    EXPECT_FALSE(KeyExists(".vld"));
}

} // namespace
